/*
 * Draws the framed card and keeps its header, body and corner mask in step. The card paints the
 * surface, its children paint over that, and the mask cuts the corners and draws the border, so
 * the mask has to stay the topmost child. The header is built from the stored texts and rebuilt
 * when one of them appears or disappears. The body layout stays in place and holds one child,
 * which the card owns.
 */
#include <orvan_ui/components/card.h>

#include <orvan_ui/components/list_row.h>

#include <QChildEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvan::ui {

namespace {
// Lies over the card's children: paints what is outside the rounded shape in the colour
// behind the card (anti-aliased), then the border. So nothing inside paints over the corners.
class CornerMask final : public QWidget {
public:
    explicit CornerMask(QWidget *card)
        : QWidget(card)
    {
        // Clicks go through to the widgets under the mask, which covers the whole card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so the 1 wide pen fills whole pixels; the radius drops by the same
        // half, from 12 to 11.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), OrvanCard::radius, OrvanCard::radius);
        outside = outside.subtracted(shape);
        // The card's own parent gives the colour behind it; a card without a parent falls back to
        // the page colour.
        const QWidget *behind = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        p.fillPath(outside, behind ? behind->palette().color(QPalette::Window) : colors::page());
        p.setPen(QPen(OrvanPalette::of(this).line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, OrvanCard::radius - 0.5, OrvanCard::radius - 0.5);
    }
};
} // namespace

OrvanCard::OrvanCard(Options options, QWidget *parent)
    : QWidget(parent)
    , m_titleText(std::move(options.title))
    , m_subtitleText(std::move(options.subtitle))
    , m_trailing(options.trailing)
    , m_padding(options.padding)
{
    m_corners = new CornerMask(this);
    m_layout = new QVBoxLayout(this);
    m_bodyLayout = new QVBoxLayout;
    if (!options.key.isEmpty())
        setObjectName(options.key);
    setAttribute(Qt::WA_StyledBackground, false);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_bodyLayout->setContentsMargins(m_padding);
    m_bodyLayout->setSpacing(0);
    rebuildHeader();
    m_layout->addLayout(m_bodyLayout);
    m_layout->addStretch(1); // the card's parts take only the height they need
    setChild(options.child);
    // setChild returns early for a null child, before its own raise.
    m_corners->raise();
}

// Deletes the header and builds a new one only if there is a title; a subtitle or a trailing view
// alone makes none.
void OrvanCard::rebuildHeader()
{
    if (m_header) {
        if (m_trailing && m_trailing->parentWidget() == m_header)
            m_trailing->setParent(this); // the caller's view outlives a header change
        // Takes the title, subtitle and rule with it, as they are its children, so their pointers
        // are cleared too.
        delete m_header;
        m_header = nullptr;
        m_title = nullptr;
        m_subtitle = nullptr;
        m_rule = nullptr;
    }
    if (!m_titleText) {
        if (m_trailing) { // owned, but not shown without a title
            m_trailing->setParent(this);
            m_trailing->hide();
        }
        return;
    }
    const OrvanTheme &theme = OrvanTheme::of(this);
    m_header = new QWidget(this);
    auto *column = new QVBoxLayout(m_header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 8, 16);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_title = new OrvanText(*m_titleText, theme.style(TextRole::titleSmall), m_header);
    m_title->setObjectName(QStringLiteral("orvan-card-title"));
    texts->addWidget(m_title);
    if (m_subtitleText) {
        texts->addSpacing(2);
        m_subtitle = new OrvanText(*m_subtitleText, theme.style(TextRole::bodySmall), m_header);
        m_subtitle->setObjectName(QStringLiteral("orvan-card-subtitle"));
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    if (m_trailing) {
        m_trailing->setParent(m_header);
        // setParent hides a widget, hence the explicit show.
        m_trailing->show();
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    m_rule = makeOrvanDivider(m_header);
    m_rule->setObjectName(QStringLiteral("orvan-card-rule"));
    column->addWidget(m_rule);
    m_layout->insertWidget(0, m_header);
    // Shown now: a layout shows a child added to a visible widget only on a later turn, so
    // the header would come a frame after the card and move everything below it.
    m_header->show();
    m_corners->raise();
}

void OrvanCard::setHeaderText(std::optional<QString> &slot, const std::optional<QString> &text, OrvanText *shown)
{
    // Past this test, an unchanged has_value means that both sides hold a text: "A" to "B" only
    // sets the words, none to "A" rebuilds.
    if (text == slot)
        return;
    // Appearing or disappearing changes the header's make-up; a new text only its words.
    const bool structural = text.has_value() != slot.has_value();
    slot = text;
    // A subtitle without a title has no label to update; the slot keeps it until a title builds
    // the header.
    if (structural)
        rebuildHeader();
    else if (shown)
        shown->setText(*text);
}

void OrvanCard::setTitle(const std::optional<QString> &title)
{
    setHeaderText(m_titleText, title, m_title);
}

void OrvanCard::setSubtitle(const std::optional<QString> &subtitle)
{
    setHeaderText(m_subtitleText, subtitle, m_subtitle);
}

void OrvanCard::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    // Deferred, so a handler running in the old child may call this. m_child reads as null if the
    // child was destroyed elsewhere.
    if (m_child)
        m_child->deleteLater();
    m_child = child;
    if (child)
        m_bodyLayout->addWidget(child);
    m_corners->raise();
}

void OrvanCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvanTheme::of(this).scheme.surface.isValid() ? OrvanTheme::of(this).scheme.surface : colors::white());
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

void OrvanCard::resizeEvent(QResizeEvent *)
{
    // The mask is in no layout, so its size is set by hand.
    m_corners->setGeometry(rect());
}

bool OrvanCard::event(QEvent *e)
{
    // A new child lands on top of its siblings, so the mask goes back up. m_corners is still null
    // while the constructor adds the mask itself.
    if (e->type() == QEvent::ChildAdded && m_corners)
        m_corners->raise();
    return QWidget::event(e);
}

} // namespace orvan::ui
