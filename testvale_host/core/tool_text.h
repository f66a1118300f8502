#pragma once

// Bounds on what the tool may put on screen. A status or a check list is data from another
// program: thousands of addresses or a text of a hundred kilobytes must not reach the labels
// (laying those out froze the window for seconds).

#include <testvale_host/core/host_status.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace testvale {

inline constexpr qsizetype maxShownAddresses = 20;
inline constexpr qsizetype maxShownChecks = 50;
inline constexpr qsizetype maxToolTextLength = 500; // characters, the ellipsis included

// `text` itself when short enough; otherwise its start and "…", `max` characters in all.
// A character made of two UTF-16 units is kept whole or left out.
inline QString cutToolText(const QString &text, qsizetype max = maxToolTextLength)
{
    if (text.size() <= max)
        return text;
    qsizetype keep = std::max<qsizetype>(0, max - 1);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

inline std::optional<QString> cutToolText(const std::optional<QString> &text)
{
    return text ? std::optional<QString>(cutToolText(*text)) : std::nullopt;
}

// The first items of a list, each cut to length, and how many were left out.
template<class T>
struct ShownList {
    QList<T> shown;
    qsizetype more = 0;
};

inline ShownList<QString> capAddresses(const QStringList &urls)
{
    ShownList<QString> out;
    const qsizetype n = std::min(urls.size(), maxShownAddresses);
    out.shown.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.shown << cutToolText(urls[i]);
    out.more = urls.size() - n;
    return out;
}

inline ShownList<HostCheck> capChecks(const QList<HostCheck> &checks)
{
    ShownList<HostCheck> out;
    const qsizetype n = std::min(checks.size(), maxShownChecks);
    out.shown.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        HostCheck c = checks[i];
        c.level = cutToolText(c.level);
        c.title = cutToolText(c.title);
        c.detail = cutToolText(c.detail);
        c.fix = cutToolText(c.fix);
        out.shown << c;
    }
    out.more = checks.size() - n;
    return out;
}

} // namespace testvale
