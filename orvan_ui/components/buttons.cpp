/*
 * Builds the kit's push and icon buttons on Qt's own button classes and marks them with dynamic
 * properties for the style to draw by. The role that makeButton sets is read back by
 * setButtonGlyph to choose the glyph's colour, so the role has to be there first. The danger
 * button is a filled one with one more property.
 */
#include <orvan_ui/components/buttons.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/icon.h>


namespace orvan::ui {

QPushButton *makeButton(ButtonKind kind, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // Indexed by the value of kind, so the order must match ButtonKind: outlined is 1 and gives
    // "outlined".
    static const char *roles[] = {"filled", "outlined", "text"};
    // The kit's style draws it by its role.
    b->setProperty("orvanRole", QString::fromLatin1(roles[static_cast<int>(kind)]));
    b->setFont(OrvanTheme::of(parent).style(TextRole::labelLarge).withWeight(600).font()); // the button text
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    // A push button in a QDialog is auto-default and would take over the default role when
    // focused; with this off, the dialog's chosen default keeps it.
    b->setAutoDefault(false);
    b->setAccessibleName(text);
    adoptKitButtonAccessibility(b);
    enableFocusRing(b, 8);
    return b;
}

QPushButton *makeDangerButton(const QString &text, QWidget *parent)
{
    auto *b = makeButton(ButtonKind::filled, text, parent);
    b->setProperty("orvanDanger", QStringLiteral("true"));
    return b;
}

void setButtonGlyph(QPushButton *button, const QString &glyph)
{
    const QString role = button->property("orvanRole").toString();
    const auto &scheme = OrvanTheme::of(button).scheme;
    // A role that is neither filled nor outlined, an unset one included, gets the primary colour.
    const QColor color = role == QLatin1String("filled") ? scheme.onPrimary
                       : role == QLatin1String("outlined") ? scheme.onSurface
                                                          : scheme.primary;
    button->setIcon(materialIcon(glyph, color, 18));
    button->setIconSize(QSize(18, 18));
    button->setProperty("orvanGlyph", glyph);
}

QToolButton *makeIconButton(const QString &glyph, const QString &label, QWidget *parent)
{
    installKitAccessibility();
    auto *b = new OrvanIconButton(parent);
    b->setProperty("orvanRole", QStringLiteral("icon"));
    b->setProperty("orvanGlyph", glyph);
    b->setIcon(materialIcon(glyph, OrvanTheme::of(parent).scheme.onSurfaceVariant.isValid()
                                       ? OrvanTheme::of(parent).scheme.onSurfaceVariant
                                       : colors::muted(),
                            24));
    b->setIconSize(QSize(24, 24));
    b->setToolTip(label);
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoRaise(true);
    enableFocusRing(b, 8);
    return b;
}

} // namespace orvan::ui
