#pragma once

#include <orvan_ui/export.h>

#include <QColor>
#include <QMap>

class QWidget;

namespace orvan::ui {

enum class OrvanTone { neutral, primary, success, warning, danger, info };
inline constexpr OrvanTone allOrvanTones[] = {OrvanTone::neutral, OrvanTone::primary, OrvanTone::success,
                                              OrvanTone::warning, OrvanTone::danger, OrvanTone::info};

struct OrvanToneColors {
    QColor foreground;
    QColor background;
    QColor border;
    bool operator==(const OrvanToneColors &) const = default;
};

class ORVAN_UI_EXPORT OrvanPalette {
public:
    QColor line;
    QColor muted;
    QMap<OrvanTone, OrvanToneColors> tones;

    // The light palette for the primary colour p.
    static OrvanPalette light(QColor primary);
    // The palette of the theme in effect for `view`; the light palette of the theme's
    // primary colour when the theme carries none.
    static OrvanPalette of(const QWidget *view);

    const OrvanToneColors &tone(OrvanTone t) const;
    bool operator==(const OrvanPalette &) const = default;
};

// An opaque ARGB value.
inline QColor argb(quint32 v)
{
    return QColor::fromRgba(v);
}

// p with its alpha replaced by a fraction of full opacity (rounded to 8 bits).
ORVAN_UI_EXPORT QColor withAlpha(QColor p, double fraction);

} // namespace orvan::ui
