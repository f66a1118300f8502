#include <testvale_host/platform/url_opener.h>
#include <testvale_host/host_page/address_card.h>
#include <testvale_host/core/tool_text.h>
#include <testvale_host/core/visible_text.h>
#include <testvale_host/core/l10n/network_l10n.h>
#include <testvale_host/core/network_state.h>

#include <testvale_host/projection/projection_page.h>
#include <testvale_host/projection/qr_code_view.h>

#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/card.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/components/wrap.h>
#include <orvan_ui/theme.h>

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFocusEvent>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace testvale {

using namespace orvan::ui;

bool putOnClipboard(QClipboard *clipboard, const QString &text)
{
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // A platform without a working clipboard drops the text silently: read it back.
    return clipboard->text(QClipboard::Clipboard) == text;
}

namespace detail {

// ---- selectable text ---------------------------------------------------------------------

namespace {
QTextOption wrapAnywhere()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
} // namespace

SelectableText::SelectableText(const OrvanTextStyle &style, QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus); // the copy button is the keyboard's way in
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptRichText(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    document()->setDocumentMargin(0);
    setFont(style.font());
    document()->setDefaultFont(style.font());
    QPalette pal = palette();
    if (style.color.isValid())
        pal.setColor(QPalette::Text, style.color);
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

void SelectableText::setText(const QString &text)
{
    if (text == m_text)
        return; // an unchanged poll keeps the user's selection
    m_text = text;
    m_measured = {};
    setPlainText(text);
    setAccessibleName(text);
    updateGeometry();
}

int SelectableText::heightForWidth(int width) const
{
    // Layouts ask for the same widths many times while a page is built; each answer lays the
    // text out in a document of its own, so the last one is kept.
    width = std::max(1, width);
    // As wide as its text or wider, nothing wraps: the height is that of the unwrapped text,
    // measured once (most addresses fit; each layout of a text costs its shaping again).
    const QSize ideal = idealSize();
    if (width >= ideal.width())
        return ideal.height();
    if (m_measured.font != font()) {
        m_measured.font = font();
        m_measured.heights.clear();
    }
    for (const auto &[w, h] : m_measured.heights)
        if (w == width)
            return h;
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font());
    doc.setDefaultTextOption(wrapAnywhere());
    doc.setPlainText(m_text.isEmpty() ? QStringLiteral(" ") : m_text);
    doc.setTextWidth(width);
    const int height = int(std::ceil(doc.size().height()));
    if (m_measured.heights.size() >= 4)
        m_measured.heights.removeFirst();
    m_measured.heights.append({width, height});
    return height;
}

QSize SelectableText::idealSize() const
{
    if (m_measured.idealFont != font() || m_measured.idealWidth < 0) {
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(font());
        doc.setPlainText(m_text.isEmpty() ? QStringLiteral(" ") : m_text);
        m_measured.idealFont = font();
        m_measured.idealWidth = int(std::ceil(doc.idealWidth()));
        m_measured.idealHeight = int(std::ceil(doc.size().height()));
    }
    return QSize(m_measured.idealWidth, m_measured.idealHeight);
}

QSize SelectableText::sizeHint() const
{
    const int w = idealSize().width();
    return QSize(w, heightForWidth(width() > 0 ? width() : w));
}

QSize SelectableText::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).height());
}

void SelectableText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    updateGeometry(); // the height follows the new width
}

void SelectableText::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A selection left behind would look like a second, highlighted address.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() && event->reason() != Qt::PopupFocusReason) {
        cursor.clearSelection();
        setTextCursor(cursor);
    }
}

// ---- one address -------------------------------------------------------------------------

AddressRow::AddressRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-address-row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4); // 4 below each row
    row->setSpacing(8);
    m_text = new SelectableText(OrvanTheme::of(parent).style(TextRole::titleMedium), this);
    m_text->setObjectName(QStringLiteral("host-address-text"));
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(m_text);
    m_label = new OrvanText(QString(), OrvanTheme::of(parent).style(TextRole::bodySmall), this);
    m_label->setObjectName(QStringLiteral("host-address-label"));
    m_label->hide();
    texts->addWidget(m_label);
    row->addLayout(texts, 1);
    m_copy = makeIconButton(QStringLiteral("content_copy"), QString(), this);
    m_copy->setObjectName(QStringLiteral("host-address-copy"));
    row->addWidget(m_copy, 0, Qt::AlignTop);
    connect(m_copy, &QToolButton::clicked, this, [this] { _copy(); });
}

void AddressRow::apply(const QString &address, const HostL10n &l10n)
{
    // Shown, copied and read out as it is, with its hidden characters written out: a copy
    // pasted into a browser must not read as another address either.
    m_address = visibleText(address); // copied whole
    m_text->setText(cutToolText(m_address));
    m_copy->setToolTip(l10n.copyAddress);
    m_copy->setAccessibleName(l10n.copyAddress);
    // Which of several "Copy address" buttons.
    m_copy->setAccessibleDescription(m_labelText.isEmpty() ? m_address : m_address + QStringLiteral(", ") + m_labelText);
}

void AddressRow::setLabel(const QString &label)
{
    if (label == m_labelText)
        return;
    m_labelText = label;
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    m_copy->setAccessibleDescription(label.isEmpty() ? m_address : m_address + QStringLiteral(", ") + label);
}

QCoro::Task<void> AddressRow::_copy()
{
    QPointer<AddressRow> self(this);
    const QString address = m_address;
    const bool copied = putOnClipboard(QGuiApplication::clipboard(), address);
    // The clipboard belongs to the platform: give it a turn of the loop to take the text over
    // and tell its watchers before the row reports. A status update may remove the row meanwhile.
    const auto oneTurn = std::chrono::milliseconds(0);
    co_await QCoro::sleepFor(oneTurn);
    if (!self || !self->isVisible())
        co_return;
    const auto l10n = HostL10n::of(self);
    if (copied)
        showOrvanToast(self, l10n->addressCopied);
    else
        showOrvanToast(self, l10n->addressNotCopied, OrvanTone::danger);
}

} // namespace detail

// ---- the card ----------------------------------------------------------------------------

QString AddressCard::localUrl(qint64 port)
{
    return QStringLiteral("http://localhost:") + QString::number(port);
}

AddressCard::AddressCard(QWidget *parent)
    : QWidget(parent)
{
    m_body = new QWidget(this);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_card = new OrvanCard({.key = QStringLiteral("host-address-card"), .title = QString(), .child = m_body}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    setObjectName(QStringLiteral("host-address-slot"));
}

QList<detail::AddressRow *> AddressCard::rows() const
{
    QList<detail::AddressRow *> out;
    for (const auto &r : m_rows)
        if (r)
            out << r.data();
    return out;
}

QPushButton *AddressCard::projectButton() const
{
    return m_actions ? m_actions->findChild<QPushButton *>(QStringLiteral("host-address-project")) : nullptr;
}

QPushButton *AddressCard::openButton() const
{
    return m_actions ? m_actions->findChild<QPushButton *>(QStringLiteral("host-address-open")) : nullptr;
}

namespace {
// A child made inside a shown widget is shown at once; inside a hidden one (a card still being
// made) it is shown with it, not laid out first at a size it never has.
void showInParent(QWidget *child)
{
    if (child->parentWidget()->isVisible())
        child->show();
}

template<class W>
void drop(QLayout *layout, QPointer<W> &slot)
{
    if (!slot)
        return;
    layout->removeWidget(slot);
    slot->hide();
    slot->deleteLater();
    slot = nullptr;
}
} // namespace

void AddressCard::setComposition(bool hasAddresses)
{
    const auto &theme = OrvanTheme::of(this);
    if (!hasAddresses) {
        for (auto &r : m_rows)
            r = nullptr; // they go with their box
        m_rows.clear();
        m_more = nullptr;
        drop(m_column, m_rowsBox);
        drop(m_column, m_actions);
        if (!m_none) {
            m_none = new OrvanText(QString(), theme.style(TextRole::bodyMedium), m_body);
            m_none->setObjectName(QStringLiteral("host-address-none"));
            m_column->addWidget(m_none);
            showInParent(m_none);
        }
        return;
    }
    drop(m_column, m_none);
    if (!m_rowsBox) {
        m_rowsBox = new QWidget(m_body);
        m_rowsBox->setObjectName(QStringLiteral("host-address-rows"));
        auto *rows = new QVBoxLayout(m_rowsBox);
        rows->setContentsMargins(0, 0, 0, 8); // the small gap before the buttons
        rows->setSpacing(0);
        m_column->insertWidget(0, m_rowsBox);
        showInParent(m_rowsBox);
    }
    if (!m_actions) {
        m_actions = new QWidget(m_body);
        m_actions->setObjectName(QStringLiteral("host-address-actions"));
        auto *line = new OrvanFlowLayout(8, 8, m_actions);
        auto *project = makeButton(ButtonKind::filled, QString(), m_actions);
        project->setObjectName(QStringLiteral("host-address-project"));
        setButtonGlyph(project, QStringLiteral("qr_code_2"));
        line->addWidget(project);
        auto *open = makeButton(ButtonKind::outlined, QString(), m_actions);
        open->setObjectName(QStringLiteral("host-address-open"));
        line->addWidget(open);
        connect(project, &QPushButton::clicked, this, [this] { _project(); });
        connect(open, &QPushButton::clicked, this, [this] {
            openUrlFrom(this, localUrl(m_port)); // a link nothing opened is told and copied
        });
        m_column->addWidget(m_actions);
        showInParent(m_actions);
    }
}

void AddressCard::apply(const HostStatus &status, const HostL10n &l10n)
{
    m_port = status.port;
    const bool hasAddresses = !status.urls.isEmpty();
    // Every text is set again on each call: a language switch brings an equal status.
    m_card->setTitle(l10n.addressTitle);
    m_card->setSubtitle(hasAddresses ? std::optional<QString>(l10n.addressSubtitle) : std::nullopt);
    setComposition(hasAddresses);
    // Each address labelled by its interface, the one to give the room first.
    const auto network = state::ProviderContainer::of(this)->read(hostSystemNetworkProvider);
    QList<NetworkInterfaceFacts> interfaces = network->interfaces();
    // The same list under the same interfaces (a language switch, a poll that changed
    // something else) keeps its order as it is.
    if (!(status.urls == m_shown.urls && interfaces == m_interfaces))
        m_shown = chosenAddresses(status.urls, interfaces);
    m_interfaces = std::move(interfaces);
    const NetworkTexts &texts = networkTexts(l10n);
    QStringList labels;
    for (const LabelledAddress &a : m_shown.first) {
        QString label = texts.label(a.label);
        if (a.recommended)
            label = label.isEmpty() ? texts.recommended : label + QStringLiteral(" · ") + texts.recommended;
        labels << label;
    }
    if (!m_shown.isEmpty())
        QrSymbol::prepare(projectedAddress(m_shown.at(0)).text); // the projection opens on it: its code is made now
    if (m_none)
        m_none->setText(l10n.noAddress);
    if (m_rowsBox) {
        auto *rows = static_cast<QVBoxLayout *>(m_rowsBox->layout());
        // Rows are kept while the number of addresses stays; only their texts follow.
        // A long list shows its first addresses and one line for the rest; the projection
        // still gets them all.
        const qsizetype shown = std::min(m_shown.first.size(), maxShownAddresses);
        const qsizetype more = m_shown.size() - shown;
        if (more == 0)
            drop(rows, m_more);
        while (m_rows.size() > shown) {
            QPointer<detail::AddressRow> last = m_rows.takeLast();
            drop(rows, last);
        }
        // Each child shown in a shown box lays out the whole page again: new rows are added
        // to a hidden box, which is then shown once.
        const bool reshow = m_rows.size() < shown && m_rowsBox->isVisible();
        if (reshow)
            m_rowsBox->hide();
        while (m_rows.size() < shown) {
            auto *row = new detail::AddressRow(m_rowsBox);
            rows->insertWidget(m_rows.size(), row);
            showInParent(row);
            m_rows << row;
        }
        for (int i = 0; i < shown; ++i) {
            m_rows[i]->setLabel(labels[i]);
            m_rows[i]->apply(m_shown.first[i].url, l10n);
        }
        if (more > 0) {
            if (!m_more) {
                m_more = new OrvanText(QString(), OrvanTheme::of(this).style(TextRole::bodySmall), m_rowsBox);
                m_more->setObjectName(QStringLiteral("host-address-more"));
                rows->addWidget(m_more);
                showInParent(m_more);
            }
            m_more->setText(l10n.moreItems(more));
        }
        if (reshow)
            m_rowsBox->show();
    }
    if (QPushButton *project = projectButton()) {
        project->setText(l10n.projectAddresses);
        project->setAccessibleName(l10n.projectAddresses);
    }
    if (QPushButton *open = openButton()) {
        open->setText(l10n.openOnThisMachine);
        open->setAccessibleName(l10n.openOnThisMachine);
    }
}

QCoro::Task<void> AddressCard::_project()
{
    if (m_projecting || m_shown.isEmpty())
        co_return; // one projection at a time
    QPointer<AddressCard> self(this);
    m_projecting = true;
    const QStringList urls = m_shown.ordered(); // all of them, not only the first
    QPointer<QWidget> context(this);
    try {
        QCoro::Task<void> projection = showProjection(context, urls);
        co_await std::move(projection);
    } catch (const std::exception &e) {
        // The window could not leave full screen; the person sees it, nothing else to do here.
        qWarning("projection: %s", e.what());
    }
    if (self)
        self->m_projecting = false;
}

} // namespace testvale
