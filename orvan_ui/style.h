#pragma once

#include <orvan_ui/export.h>
#include <orvan_ui/theme.h>

#include <QProxyStyle>

namespace orvan::ui {

// The application's style: the platform's, with the kit's parts drawn in the theme's colours.
// The kit's buttons say which part they are with the property "orvanRole" ("filled",
// "outlined", "text" or "icon"; "orvanDanger" true draws a filled one in the error colour,
// "orvanOnInk" true a text one in the inverse primary, for the dark toast);
// every menu, text field and tooltip of the application takes the kit's look. Until a scheme
// is given it is the platform's style alone.
class ORVAN_UI_EXPORT OrvanStyle final : public QProxyStyle {
public:
    explicit OrvanStyle(const QString &baseStyle);

    void setScheme(const OrvanColorScheme &scheme);
    const OrvanColorScheme &scheme() const { return m_scheme; }

    void polish(QWidget *widget) override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *out) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents, const QWidget *widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;

private:
    bool m_themed = false;
    OrvanColorScheme m_scheme;
};

} // namespace orvan::ui
