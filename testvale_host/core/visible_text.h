#pragma once

// Text that a person must read exactly as it is (an address on the wall of an exam room):
// characters that draw nothing, or that reorder what follows them, would let it read as
// something else ("http://\u202Eevil.com" shows as "http://moc.live"). They are written out
// as escapes instead, so what is shown is what the text holds.

#include <testvale_host/core/export.h>

#include <QString>

namespace testvale {

// Whether `c` is a code point that must not reach the screen as itself: C0 and C1 controls,
// DEL, format characters (bidirectional marks, embeddings, overrides and isolates, zero-width
// characters, tags) and the line and paragraph separators.
TESTVALE_CORE_EXPORT bool isHiddenCodePoint(char32_t c);

// `text` with each such code point written as "\uXXXX" (four hex digits, upper case; six for
// code points past U+FFFF: "\U0E0001"). Everything else, and a lone surrogate, is left as it is.
TESTVALE_CORE_EXPORT QString visibleText(const QString &text);
// The escape of one code point, as visibleText writes it.
TESTVALE_CORE_EXPORT QString escapedCodePoint(char32_t c);

} // namespace testvale
