/*
 * Finds code points that would be invisible or reorder their neighbours and spells them out. A
 * first pass only searches, and a second starts building the output where the search stopped.
 */
#include <testvale_host/core/visible_text.h>

#include <QChar>

namespace testvale {

bool isHiddenCodePoint(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c == 0x2028 || c == 0x2029)
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

QString escapedCodePoint(char32_t c)
{
    if (c > 0xFFFF)
        return QStringLiteral("\\U") + QStringLiteral("%1").arg(uint(c), 6, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\\u") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString visibleText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Most addresses hold none: hand the same string back without copying it.
    for (; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        // Leaving before the skip below keeps i on the first half of a pair, so left(i) cannot
        // split it.
        if (isHiddenCodePoint(c))
            break;
        if (c > 0xFFFF)
            ++i;
    }
    if (i == n)
        return text;
    QString out = text.left(i);
    for (; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        if (isHiddenCodePoint(c)) {
            out += escapedCodePoint(c);
        } else {
            out += text.at(i);
            if (pair)
                out += text.at(i + 1);
        }
        // Escaped or copied, a pair is used up whole; otherwise its low half would come round
        // again as a lone surrogate.
        if (pair)
            ++i;
    }
    return out;
}

} // namespace testvale
