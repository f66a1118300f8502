#pragma once

#include <QtGlobal>

// The core is linked whole into App, which exports these symbols.
#if defined(TESTVALE_CORE_LIBRARY)
#define TESTVALE_CORE_EXPORT Q_DECL_EXPORT
#else
#define TESTVALE_CORE_EXPORT Q_DECL_IMPORT
#endif
