/*
 * Exports marked symbols while building the engine library, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(ORVAN_ENGINE_LIBRARY)
#define ORVAN_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define ORVAN_ENGINE_EXPORT Q_DECL_IMPORT
#endif
