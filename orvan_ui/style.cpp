/*
 * Restyles buttons, menus, text fields and tooltips on top of a base style, which still handles
 * whatever the overrides pass on. Widgets opt in through the orvanRole property, read afresh on
 * each query; text fields qualify by having a frame, menus by the theme alone. Apart from tooltips
 * and polish, the overrides wait for setScheme to set m_themed. Sizes, content rects and painting
 * are answered by separate methods that share the padding constants, so a change to one of these
 * methods has to be matched in the others or text will be clipped or off centre.
 */
#include <orvan_ui/style.h>

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace orvan::ui {

namespace {
// none leaves the widget to the base style.
enum class Role { none, filled, outlined, text, icon };

// A null widget, a missing property and an unknown name all give none, so callers can pass the
// widget on unchecked. Any other result proves the widget is not null.
Role roleOf(const QWidget *w)
{
    if (!w)
        return Role::none;
    const QVariant v = w->property("orvanRole");
    if (!v.isValid())
        return Role::none;
    const QString role = v.toString();
    if (role == QLatin1String("filled"))
        return Role::filled;
    if (role == QLatin1String("outlined"))
        return Role::outlined;
    if (role == QLatin1String("text"))
        return Role::text;
    if (role == QLatin1String("icon"))
        return Role::icon;
    return Role::none;
}

bool isDanger(const QWidget *w)
{
    // Compared as text, so a bool property set to true matches as well as the string. The widget
    // is dereferenced here, so call this only after roleOf has given a role.
    return w->property("orvanDanger").toString() == QLatin1String("true");
}

// A text button on the dark fill of a toast.
bool isOnInk(const QWidget *w)
{
    return w->property("orvanOnInk").toString() == QLatin1String("true");
}

// The kit's button metrics: 40 high, 64 wide at least, radius 8, the label 16 from the sides
// (12 for text buttons; the outlined button's border counts); the icon button 40 square at
// least, 43 when it has room.
constexpr int buttonHeight = 40;
constexpr int buttonMinWidth = 64;
constexpr qreal radius = 8;
constexpr int iconLabelGap = 8; // between a button's icon and its label
constexpr int iconButtonSize = 40;

int sidePadding(Role role)
{
    return role == Role::text ? 12 : 16;
}

// A state layer: `over` at `opacity` laid on `base`.
QColor layer(const QColor &base, const QColor &over, qreal opacity)
{
    // A straight mix per channel that keeps the alpha of `base`: black at 0.08 over white gives
    // 0.92 in each channel. The result is as opaque as `base`, unlike a translucent fill.
    return QColor::fromRgbF(base.redF() * (1 - opacity) + over.redF() * opacity,
                            base.greenF() * (1 - opacity) + over.greenF() * opacity,
                            base.blueF() * (1 - opacity) + over.blueF() * opacity, base.alphaF());
}

struct Look {
    QColor fill; // invalid: none
    QColor text;
    QColor border; // invalid: none
};

// The colours of a kit button in a state: disabled first, then pressed, then hovered.
Look lookOf(Role role, bool danger, QStyle::State state, const OrvanColorScheme &s, bool onInk = false)
{
    const QColor ink = s.onSurface;
    const bool enabled = state & QStyle::State_Enabled;
    // A checked button counts as pressed, so it keeps the stronger layer for as long as it is on.
    const bool pressed = state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hovered = state & QStyle::State_MouseOver;
    // The layers do not add up: a button both pressed and hovered gets 0.12, not 0.20.
    const qreal opacity = pressed ? 0.12 : hovered ? 0.08 : 0;
    switch (role) {
    case Role::filled: {
        if (!enabled)
            return {withAlpha(ink, 0.12), withAlpha(ink, 0.38), {}};
        const QColor base = danger ? s.error : s.primary;
        const QColor on = danger ? s.onError : s.onPrimary;
        // The layer is made from the label's colour, so the fill moves towards its own text,
        // whichever way the scheme contrasts them.
        return {opacity > 0 ? layer(base, on, opacity) : base, on, {}};
    }
    case Role::outlined:
        if (!enabled)
            return {s.surface, withAlpha(ink, 0.38), withAlpha(ink, 0.12)};
        return {opacity > 0 ? layer(s.surface, ink, opacity) : s.surface, ink, s.outline};
    case Role::text: {
        // On ink the brand colour does not read: the inverse primary takes its place.
        const QColor accent = onInk ? s.inversePrimary : s.primary;
        if (!enabled)
            return {{}, withAlpha(onInk ? s.inverseOnSurface : ink, 0.38), {}};
        // With no fill of its own, a text button lays the translucent accent straight on whatever
        // is behind it, and at rest draws no panel.
        return {opacity > 0 ? withAlpha(accent, opacity) : QColor(), accent, {}};
    }
    case Role::icon:
        // drawComplexControl takes just the fill from this look; a disabled icon is dimmed by its
        // QIcon::Disabled pixmap instead.
        if (!enabled)
            return {{}, ink, {}};
        return {opacity > 0 ? withAlpha(ink, opacity) : QColor(), ink, {}};
    case Role::none:
        break;
    }
    return {};
}

// A rounded panel, filled and then outlined with a hairline inside its edge.
void drawPanel(QPainter *p, const QRect &rect, const QColor &fill, const QColor &border, int borderWidth = 1)
{
    if (!fill.isValid() && !border.isValid())
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (fill.isValid()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), radius, radius);
        p->fillPath(shape, fill);
    }
    if (border.isValid() && borderWidth > 0) {
        // A pen is centred on its path, so the path moves in by half the pen's width. For a border
        // of 2 that is an inset of 1 and a radius of 7, which puts the outer edge of the stroke
        // exactly on the rect with radius 8.
        const qreal half = borderWidth / 2.0;
        p->setPen(QPen(border, borderWidth));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(rect).adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    p->restore();
}

// The label of a kit button: its icon and text centred together in `rect`.
void drawButtonLabel(const QStyle *style, const QStyleOptionButton *b, const QRect &rect, const QColor &color, QPainter *p,
                     const QWidget *w)
{
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    // Without this the ampersand's underline would show even where the style asks for it to be
    // hidden; the ampersand itself is removed either way.
    if (!style->styleHint(QStyle::SH_UnderlineShortcut, b, w))
        flags |= Qt::TextHideMnemonic;
    QRect textRect = rect;
    if (!b->icon.isNull()) {
        QIcon::Mode mode = !(b->state & QStyle::State_Enabled) ? QIcon::Disabled
                         : (b->state & QStyle::State_HasFocus) ? QIcon::Active
                                                                : QIcon::Normal;
        const QPixmap pixmap = b->icon.pixmap(b->iconSize, p->device()->devicePixelRatio(), mode,
                                              (b->state & QStyle::State_On) ? QIcon::On : QIcon::Off);
        // The pixmap is measured in device pixels, while the layout needs logical ones: 32 pixels
        // at a ratio of 2 take up 16.
        const QSize size = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
        int width = size.width();
        if (!b->text.isEmpty())
            width += b->fontMetrics.boundingRect(rect, flags, b->text).width() + iconLabelGap;
        // Icon, gap and text are centred as one group. In a rect 100 wide at 0, an icon of 16 and
        // a text of 40 make 64 with the gap, so the icon starts at 18 and the text at 42.
        QRect iconRect(rect.x() + (rect.width() - width) / 2, rect.y() + (rect.height() - size.height()) / 2, size.width(),
                       size.height());
        // Right-to-left mirrors the icon within the rect; the text then ends before the icon
        // instead of starting after it.
        iconRect = QStyle::visualRect(b->direction, rect, iconRect);
        if (b->direction == Qt::RightToLeft) {
            flags |= Qt::AlignRight;
            textRect.setRight(iconRect.left() - iconLabelGap);
        } else {
            flags |= Qt::AlignLeft;
            textRect.setLeft(iconRect.left() + iconRect.width() + iconLabelGap);
        }
        p->drawPixmap(iconRect, pixmap);
    } else {
        // With no icon there is no group to position, so the text centres itself.
        flags |= Qt::AlignHCenter;
    }
    if (b->text.isEmpty())
        return;
    p->save();
    p->setPen(color);
    p->drawText(textRect, flags, b->text);
    p->restore();
}

// A text field with a frame of its own (not the one inside a combo box or a spin box).
bool isLineEdit(const QWidget *w)
{
    // The cast gives null for a null widget or one of another class, so callers need no check of
    // their own. Painting, size and contents all ask this same question and so agree on which
    // fields are the kit's.
    const auto *edit = qobject_cast<const QLineEdit *>(w);
    return edit && edit->hasFrame();
}

// Menus: the panel 4 above and below its entries, each entry 16 by 10 around its text.
constexpr int menuVMargin = 4;
constexpr int menuItemHPadding = 16;
constexpr int menuItemVPadding = 10;
constexpr int menuIconSize = 16;
constexpr int menuIconGap = 4;
// Text fields: the text 12 from the sides and 14 from the top and bottom, border included.
constexpr int fieldHPadding = 12;
constexpr int fieldVPadding = 14;
} // namespace

OrvanStyle::OrvanStyle(const QString &baseStyle)
    : QProxyStyle(baseStyle)
{
}

void OrvanStyle::setScheme(const OrvanColorScheme &scheme)
{
    // Only stores the colours. Nothing here repaints or polishes again, so widgets already on
    // screen keep their old look until something else refreshes them.
    m_scheme = scheme;
    m_themed = true;
}

void OrvanStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // QTipLabel is private to Qt and can be recognised only by its class name. Together with the
    // label's own margin the text sits 8 from the sides and 4 from the top and bottom.
    if (widget->inherits("QTipLabel"))
        widget->setContentsMargins(7, 3, 7, 3); // and the label's margin of 1
    // Hover and press layers: repainted on entering and leaving, whatever the base style does.
    const Role role = roleOf(widget);
    // The role is read at this moment, so orvanRole has to be set before the widget is polished;
    // set later, it changes the painting but brings neither the hover attribute nor the minimum
    // size.
    if (role != Role::none)
        widget->setAttribute(Qt::WA_Hover, true);
    if (role == Role::icon)
        widget->setMinimumSize(iconButtonSize, iconButtonSize);
}

int OrvanStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    // Qt's tooltip label adds this to a margin of 1, so zero leaves just the 1 that polish counts
    // on. It applies with or without a scheme.
    case PM_ToolTipLabelFrameWidth:
        return 0;
    // Room for the hairline that PE_PanelMenu draws inside the panel's edge.
    case PM_MenuPanelWidth:
        if (m_themed)
            return 1;
        break;
    case PM_MenuHMargin:
        if (m_themed)
            return 0;
        break;
    case PM_MenuVMargin:
        if (m_themed)
            return menuVMargin;
        break;
    // Keeps the label of a kit button still while it is pressed; the state layer shows the press.
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        if (m_themed && roleOf(widget) != Role::none)
            return 0;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int OrvanStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *out) const
{
    // Cuts the tooltip's window to the same radius of 8 that PE_PanelTipLabel paints, so no square
    // corners show behind it. Returning 1 tells the caller that the mask was filled in; with
    // another kind of return data the base style answers.
    if (hint == SH_ToolTip_Mask && option) {
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(out)) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option->rect), 8, 8);
            mask->region = QRegion(shape.toFillPolygon().toPolygon());
            return 1;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, out);
}

void OrvanStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_PanelTipLabel:
        // The kit's tooltip: ink, radius 8.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // The colour comes from the palette, not the scheme, so tooltips are drawn this way even
        // before setScheme.
        painter->setBrush(option->palette.toolTipBase());
        painter->drawRoundedRect(QRectF(option->rect), 8, 8);
        painter->restore();
        return;
    // With contents margins of 6, 4, 6 and 8, as OrvanMenu sets, a rect of 200 by 100 leaves a
    // panel of 188 by 88 at (6, 4).
    case PE_PanelMenu:
        if (!m_themed)
            break;
        // Surface, radius 8, a hairline; inside the margins a menu keeps for its shadow.
        drawPanel(painter, widget ? option->rect.marginsRemoved(widget->contentsMargins()) : option->rect, m_scheme.surface,
                  colors::line());
        return;
    case PE_FrameMenu:
        if (!m_themed)
            break;
        return; // the panel has its hairline
    case PE_PanelLineEdit:
        if (!m_themed || !isLineEdit(widget))
            break;
        {
            // Outlined, radius 8: 2 pixels in primary (or the error colour) when focused.
            const bool error = widget->property("orvanError").toBool();
            const bool focused = option->state & State_HasFocus;
            // An error outranks focus, and being disabled outranks both. The width follows focus
            // alone, so a field in error without focus has a red-role border of 1 and gets 2 once
            // focused.
            QColor border = error ? m_scheme.error : focused ? m_scheme.primary : m_scheme.outline;
            if (!(option->state & State_Enabled))
                border = colors::line();
            drawPanel(painter, option->rect, m_scheme.surface, border, focused && (option->state & State_Enabled) ? 2 : 1);
        }
        return;
    case PE_FrameLineEdit:
        if (m_themed && isLineEdit(widget))
            return; // the panel has its border
        break;
    case PE_FrameFocusRect:
        if (m_themed && roleOf(widget) != Role::none)
            return; // the kit's own ring shows keyboard focus
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void OrvanStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    if (!m_themed) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    switch (element) {
    case CE_PushButton: {
        const Role role = roleOf(widget);
        const auto *b = qstyleoption_cast<const QStyleOptionButton *>(option);
        // A push button with the icon role stays with the base style; that role is painted for
        // tool buttons in drawComplexControl.
        if (!b || role == Role::none || role == Role::icon)
            break;
        const Look look = lookOf(role, isDanger(widget), b->state, m_scheme, isOnInk(widget));
        drawPanel(painter, b->rect, look.fill, look.border);
        const int pad = sidePadding(role);
        drawButtonLabel(this, b, b->rect.adjusted(pad, 0, -pad, 0), look.text, painter, widget);
        return;
    }
    case CE_MenuItem: {
        const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        // Separators and entries that open a submenu are left to the base style, here and in
        // sizeFromContents alike.
        if (!mi || mi->menuItemType == QStyleOptionMenuItem::Separator || mi->menuItemType == QStyleOptionMenuItem::SubMenu)
            break;
        const QColor ink = m_scheme.onSurface;
        const bool enabled = mi->state & State_Enabled;
        // The highlight covers the full row, padding included, and goes down first so the icon and
        // text lie on top.
        if ((mi->state & State_Selected) && enabled)
            painter->fillRect(mi->rect, withAlpha(ink, 0.08));
        QRect textRect = mi->rect.adjusted(menuItemHPadding, menuItemVPadding, -menuItemHPadding, -menuItemVPadding);
        if (!mi->icon.isNull()) {
            const QIcon::Mode mode = !enabled ? QIcon::Disabled : (mi->state & State_Selected) ? QIcon::Active : QIcon::Normal;
            const QPixmap pixmap = mi->icon.pixmap(QSize(menuIconSize, menuIconSize), painter->device()->devicePixelRatio(), mode,
                                                   mi->checked ? QIcon::On : QIcon::Off);
            const QSize size = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
            const QRect iconRect = visualRect(mi->direction, mi->rect,
                                              QRect(QPoint(textRect.left(), textRect.top() + (textRect.height() - size.height()) / 2), size));
            painter->drawPixmap(iconRect, pixmap);
        }
        // The text moves by the menu's widest icon, not this entry's own, so labels line up
        // whether or not they have an icon. In a row 200 wide, with an icon width of 20 and 40
        // kept for shortcuts, the label runs from 36 for 108.
        textRect.setLeft(textRect.left() + mi->maxIconWidth);
        textRect.setWidth(textRect.width() - mi->reservedShortcutWidth);
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        if (!styleHint(SH_UnderlineShortcut, mi, widget, nullptr))
            flags |= Qt::TextHideMnemonic;
        QString text = mi->text;
        painter->save();
        painter->setPen(enabled ? ink : withAlpha(ink, 0.38));
        // Qt joins the label and its shortcut with a tab. The shortcut is drawn first, from the
        // label's right end to the row's edge, then cut off so that the label is drawn without it.
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            const QRect shortcut(textRect.topRight(), QPoint(mi->rect.right(), textRect.bottom()));
            painter->drawText(visualRect(mi->direction, mi->rect, shortcut), flags, text.mid(tab + 1));
            text.truncate(tab);
        }
        painter->drawText(visualRect(mi->direction, mi->rect, textRect), flags, text);
        painter->restore();
        return;
    }
    case CE_MenuEmptyArea:
        return; // the panel is drawn
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void OrvanStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (control == CC_ToolButton && m_themed && roleOf(widget) == Role::icon) {
        if (const auto *t = qstyleoption_cast<const QStyleOptionToolButton *>(option)) {
            // A rounded-square highlight behind the icon; no arrow, no frame.
            const Look look = lookOf(Role::icon, false, t->state, m_scheme);
            drawPanel(painter, t->rect, look.fill, QColor());
            if (!t->icon.isNull()) {
                // Here the active icon needs both hover and auto-raise; focus plays no part,
                // unlike in drawButtonLabel.
                const QIcon::Mode mode = !(t->state & State_Enabled) ? QIcon::Disabled
                                       : ((t->state & State_MouseOver) && (t->state & State_AutoRaise)) ? QIcon::Active
                                                                                                         : QIcon::Normal;
                // The icon is limited to the button's rect, so a button smaller than its icon size
                // gets a smaller pixmap rather than one that spills over.
                const QPixmap pixmap = t->icon.pixmap(t->rect.size().boundedTo(t->iconSize), painter->device()->devicePixelRatio(),
                                                      mode, (t->state & State_On) ? QIcon::On : QIcon::Off);
                const QSize size = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
                painter->drawPixmap(alignedRect(t->direction, Qt::AlignCenter, size, t->rect), pixmap);
            }
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QSize OrvanStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents, const QWidget *widget) const
{
    if (m_themed) {
        switch (type) {
        case CT_PushButton: {
            const Role role = roleOf(widget);
            if (role == Role::none || role == Role::icon)
                break;
            // QPushButton counts 4 between an icon and the label; the kit leaves iconLabelGap.
            const auto *b = qstyleoption_cast<const QStyleOptionButton *>(option);
            // With an icon and a label, contents 80 wide become 80 + 4 + 32 = 116 for a filled
            // button and 108 for a text button. A bare label of 20 comes to 52 and is raised to
            // the minimum of 64.
            const int gap = b && !b->icon.isNull() && !b->text.isEmpty() ? iconLabelGap - 4 : 0;
            return QSize(contents.width() + gap + 2 * sidePadding(role), buttonHeight).expandedTo(QSize(buttonMinWidth, buttonHeight));
        }
        case CT_ToolButton:
            if (roleOf(widget) != Role::icon)
                break;
            // 43 square asked for, 40 at least (polish): the highlight fills what it is given.
            return contents.expandedTo(QSize(iconButtonSize, iconButtonSize)) + QSize(3, 3);
        case CT_MenuItem: {
            const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            if (!mi || mi->menuItemType == QStyleOptionMenuItem::Separator || mi->menuItemType == QStyleOptionMenuItem::SubMenu)
                break;
            QSize size = contents;
            if (mi->text.contains(QLatin1Char('\t')))
                size.rwidth() += 12; // room between an entry and its shortcut
            // An icon takes the place of the check column, so an entry gets one or the other:
            // contents 60 by 16 with an icon grow to 80, then to 112 by 36 with the padding.
            if (!mi->icon.isNull())
                size.rwidth() += menuIconSize + menuIconGap;
            else if (mi->checkType != QStyleOptionMenuItem::NotCheckable)
                size.rwidth() += mi->maxIconWidth;
            size = size.expandedTo(
                mi->fontMetrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, mi->text).size());
            return size + QSize(2 * menuItemHPadding, 2 * menuItemVPadding);
        }
        case CT_LineEdit:
            if (!isLineEdit(widget))
                break;
            // SE_LineEditContents takes off exactly what is added here: contents of 100 by 17 ask
            // for 124 by 45 and get their 100 by 17 back.
            return contents + QSize(2 * fieldHPadding, 2 * fieldVPadding);
        default:
            break;
        }
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

QRect OrvanStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (m_themed) {
        switch (element) {
        // The same inset that drawControl gives the label, so the contents rect matches where the
        // label is painted.
        case SE_PushButtonContents:
            if (roleOf(widget) != Role::none)
                return option->rect.adjusted(sidePadding(roleOf(widget)), 0, -sidePadding(roleOf(widget)), 0);
            break;
        case SE_PushButtonFocusRect:
            if (roleOf(widget) != Role::none)
                return option->rect;
            break;
        // Has to mirror the padding in CT_LineEdit; a larger inset here would squeeze the text
        // line.
        case SE_LineEditContents:
            if (isLineEdit(widget))
                return option->rect.adjusted(fieldHPadding, fieldVPadding, -fieldHPadding, -fieldVPadding);
            break;
        default:
            break;
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

} // namespace orvan::ui
