/*
 * Draws a choice chip by hand and reports its state to accessibility tools. A click changes
 * nothing here: the owner hears clicked and calls setSelected, which stores the state, announces
 * it and asks for a new size and a repaint. sizeHint and paintEvent rely on the same measures and
 * have to change together.
 */
#include <orvan_ui/components/chip.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/icon.h>

#include <QAccessible>

#include <QPainter>

namespace orvan::ui {

OrvanChoiceChip::OrvanChoiceChip(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    // The chosen state lives in m_selected, so a press does not toggle it.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFont(OrvanTheme::of(parent).style(TextRole::labelLarge).font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    installKitAccessibility();
    enableFocusRing(this, 8);
}

void OrvanChoiceChip::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        QAccessible::State changed;
        // Marks which state changed, not its new value.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
        updateGeometry();
        update();
    }
}

QSize OrvanChoiceChip::sizeHint() const
{
    const int advance = fontMetrics().horizontalAdvance(text());
    // 32 for the sides and 22 for the check (18 and a gap of 4): a label 50 wide gives 82, or 104
    // when selected.
    return QSize(advance + 32 + (m_selected ? 22 : 0), 32);
}

void OrvanChoiceChip::paintEvent(QPaintEvent *)
{
    const auto &theme = OrvanTheme::of(this);
    const OrvanToneColors primary = OrvanPalette::of(this).tone(OrvanTone::primary);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_selected ? primary.background : theme.scheme.surface;
    if (underMouse() && isEnabled())
        fill = m_selected ? primary.border : withAlpha(theme.scheme.onSurface, 0.08);
    p.setBrush(fill);
    p.setPen(QPen(m_selected ? primary.border : OrvanPalette::of(this).line, 1));
    p.drawRoundedRect(r, 7.5, 7.5);
    int x = 16;
    const QColor ink = isEnabled() ? (m_selected ? theme.scheme.primary : theme.scheme.onSurface) : withAlpha(theme.scheme.onSurface, 0.38);
    if (m_selected) {
        materialIcon(QStringLiteral("check"), ink, 18).paint(&p, QRect(x - 4, (height() - 18) / 2, 18, 18));
        x += 22;
    }
    p.setPen(ink);
    // With that label the text box is 54 wide either way: 82 - 16 - 12, or 104 - 38 - 12.
    p.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace orvan::ui
