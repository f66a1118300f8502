/*
 * Chooses export or import linkage for public symbols, depending on whether ORVAN_UI_LIBRARY is
 * defined.
 */
#pragma once

#include <QtGlobal>

#if defined(ORVAN_UI_LIBRARY)
#define ORVAN_UI_EXPORT Q_DECL_EXPORT
#else
#define ORVAN_UI_EXPORT Q_DECL_IMPORT
#endif
