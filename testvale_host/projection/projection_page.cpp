#include <testvale_host/projection/projection_page.h>

#include <testvale_host/core/watch.h>

#include <testvale_host/projection/qr_code_view.h>

#include <testvale_host/branding.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/core/tool_text.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/visible_text.h>
#include <testvale_host/navigator.h>
#include <testvale_host/platform/plugins.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/chip.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/modal.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/components/wrap.h>
#include <orvan_ui/theme.h>

#include <state/signal_wait.h>
#include <state/provider_container.h>

#include <QAccessible>
#include <QCoro/QCoroSignal>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace testvale {

using namespace orvan::ui;

// ---- layout ------------------------------------------------------------------------------

QRectF projectionContentArea(const QSizeF &page)
{
    return QRectF(projectionInsetLeft, projectionInsetTop,
                  std::max<qreal>(0, page.width() - projectionInsetLeft - projectionInsetRight),
                  std::max<qreal>(0, page.height() - projectionInsetTop - projectionInsetBottom));
}

ProjectionLayout projectionLayout(const QSizeF &content)
{
    constexpr qreal minSide = 120;
    const qreal w = std::max<qreal>(0, content.width());
    const qreal h = std::max<qreal>(0, content.height());
    ProjectionLayout l;
    l.landscape = w >= h;
    const qreal wanted = l.landscape ? 0.42 * w : w;
    const qreal upper = l.landscape ? 0.9 * h : 0.5 * h;
    // In an area too small for the lower bound the upper one wins: the code stays within its
    // share of the page instead of covering the text or running off the edge.
    qreal s = std::min(std::max(wanted, minSide), upper);
    s = std::max<qreal>(0, std::min({s, w, h}));
    l.side = s;
    if (l.landscape) {
        constexpr qreal gap = 32;
        l.textArea = QRectF(0, 0, std::max<qreal>(0, w - gap - s), h);
        l.qr = QRectF(w - s, (h - s) / 2, s, s);
    } else {
        constexpr qreal gap = 24;
        l.textArea = QRectF(0, 0, w, std::max<qreal>(0, h - gap - s));
        l.qr = QRectF((w - s) / 2, h - s, s, s);
    }
    return l;
}

// ---- addresses ---------------------------------------------------------------------------

ProjectedAddress projectedAddress(const QString &url)
{
    ProjectedAddress a;
    // A whole room reads it: hidden characters are written out, in the line, the chip and the
    // QR code alike, so the page never shows one address while holding another.
    a.text = visibleText(url);
    a.host = a.text;
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return a;
    QString host = u.host(QUrl::FullyDecoded);
    // A name in its ASCII form shows as it was written (máy-chủ.local, not xn--…).
    bool ascii = std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && host.contains(QLatin1String("xn--"))) {
        const QString unicode = QUrl::fromAce(host.toLatin1(), QUrl::IgnoreIDNWhitelist);
        if (!unicode.isEmpty())
            host = unicode;
    }
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    a.parsed = true;
    a.host = visibleText(host);
    a.port = u.port(-1);
    if (a.port < 0) {
        const QString scheme = u.scheme().toLower();
        a.port = scheme == QLatin1String("http") ? 80 : scheme == QLatin1String("https") ? 443 : -1;
    }
    return a;
}

QString ProjectedAddress::line(const QString &separator) const
{
    if (!parsed)
        return text;
    return port >= 0 ? host + separator + QString::number(port) : host;
}

// ---- the address text block --------------------------------------------------------------

namespace detail {

// One line of text in its natural size, scaled down uniformly (never up) to the size it gets.
class AddressLine final : public QWidget {
public:
    explicit AddressLine(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("projection-address"));
        OrvanTextStyle style;
        style.size = 96;
        style.weight = 700;
        m_font = style.font();
    }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        update();
    }
    QString text() const { return m_text; }
    QSizeF natural() const
    {
        const QFontMetricsF fm(m_font);
        return QSizeF(fm.horizontalAdvance(m_text), fm.height());
    }
    // The factor the line is drawn at within `room`.
    qreal scaleFor(const QSizeF &room) const
    {
        const QSizeF n = natural();
        qreal k = 1;
        if (n.width() > 0)
            k = std::min(k, room.width() / n.width());
        if (n.height() > 0)
            k = std::min(k, room.height() / n.height());
        return std::max<qreal>(0, k);
    }
    qreal scale() const { return scaleFor(size()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal k = scale();
        p.scale(k, k);
        p.setFont(m_font);
        p.setPen(QColor(0, 0, 0));
        p.drawText(QPointF(0, QFontMetricsF(m_font).ascent()), m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// The instruction, the address line, the network note and, with several addresses, the chips:
// a column aligned left and centred vertically in its space.
class AddressText final : public QWidget {
public:
    explicit AddressText(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("projection-address-text"));
        const auto &theme = OrvanTheme::of(parent);
        m_instruction = new OrvanText(QString(), theme.style(TextRole::headlineSmall), this);
        m_instruction->setObjectName(QStringLiteral("projection-instruction"));
        m_line = new AddressLine(this);
        m_note = new OrvanText(QString(), theme.style(TextRole::titleLarge), this);
        m_note->setObjectName(QStringLiteral("projection-note"));
    }

    void setTexts(const QString &instruction, const QString &note)
    {
        m_instruction->setText(instruction);
        m_note->setText(note);
        relayout();
    }
    void setLine(const QString &line)
    {
        m_line->setText(line);
        relayout();
    }
    AddressLine *line() const { return m_line; }

    QWidget *selector() const { return m_selector; }
    QWidget *makeSelector()
    {
        m_selector = new QWidget(this);
        m_selector->setObjectName(QStringLiteral("projection-selector"));
        new OrvanFlowLayout(8, 8, m_selector);
        return m_selector;
    }

    // The block's own width when it may take up to `maxWidth`.
    int naturalWidth(int maxWidth) const
    {
        qreal w = std::max<qreal>(m_instruction->sizeHint().width(), m_line->natural().width());
        w = std::max<qreal>(w, m_note->sizeHint().width());
        if (m_selector)
            w = std::max<qreal>(w, m_selector->layout()->sizeHint().width());
        return std::min(maxWidth, int(std::ceil(w)));
    }

    void relayout()
    {
        const int w = width();
        const int hInstruction = m_instruction->heightForWidth(w);
        const int hNote = m_note->heightForWidth(w);
        const int hSelector = m_selector ? m_selector->layout()->heightForWidth(w) : 0;
        const int fixed = hInstruction + 16 + 16 + hNote + (m_selector ? 24 + hSelector : 0);
        // The line shrinks to the width, and also to the height left when the block is short.
        const qreal k = m_line->scaleFor(QSizeF(w, std::max(0, height() - fixed)));
        const QSizeF n = m_line->natural();
        const int hLine = int(std::ceil(n.height() * k));
        const int total = fixed + hLine;
        int y = std::max(0, (height() - total) / 2);
        m_instruction->setGeometry(0, y, w, hInstruction);
        y += hInstruction + 16;
        m_line->setGeometry(0, y, std::min(w, int(std::ceil(n.width() * k))), hLine);
        y += hLine + 16;
        m_note->setGeometry(0, y, w, hNote);
        y += hNote;
        if (m_selector)
            m_selector->setGeometry(0, y + 24, w, hSelector);
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

private:
    OrvanText *m_instruction;
    AddressLine *m_line;
    OrvanText *m_note;
    QWidget *m_selector = nullptr;
};

// A danger-toned strip with a large message, readable from the back of the room.
class ProjectionBanner final : public QWidget {
public:
    static constexpr int padding = 20, iconSize = 40, gap = 16, radius = 8;

    explicit ProjectionBanner(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("projection-banner"));
        const OrvanToneColors tone = OrvanPalette::of(parent).tone(OrvanTone::danger);
        m_icon = new OrvanIcon(toneGlyph(OrvanTone::danger), iconSize, tone.foreground, this);
        m_text = new OrvanText(QString(), OrvanTheme::of(parent).style(TextRole::headlineLarge).withColor(tone.foreground), this);
        m_text->setObjectName(QStringLiteral("projection-banner-text"));
        hide();
    }
    void setMessage(const QString &message)
    {
        m_text->setText(message);
        setAccessibleName(message);
        layoutChildren();
    }
    QString message() const { return m_text->text(); }
    int heightFor(int w) const
    {
        const int textWidth = std::max(0, w - 2 * padding - iconSize - gap);
        return 2 * padding + std::max(iconSize, m_text->heightForWidth(textWidth));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const OrvanToneColors tone = OrvanPalette::of(this).tone(OrvanTone::danger);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tone.border, 2));
        p.setBrush(tone.background);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
    void resizeEvent(QResizeEvent *) override { layoutChildren(); }

private:
    void layoutChildren()
    {
        const int textWidth = std::max(0, width() - 2 * padding - iconSize - gap);
        const int textHeight = m_text->heightForWidth(textWidth);
        const int inner = std::max(iconSize, textHeight);
        m_icon->setGeometry(padding, padding + (inner - iconSize) / 2, iconSize, iconSize);
        m_text->setGeometry(padding + iconSize + gap, padding + (inner - textHeight) / 2, textWidth, textHeight);
    }

    OrvanIcon *m_icon;
    OrvanText *m_text;
};

} // namespace detail

ProjectionWarning projectionWarning(const state::AsyncValue<HostStatus> &status, const QString &projected,
                                     const HostReachability *reach)
{
    // A failed read wins over the value kept beside it, as on the host page.
    if (status.hasError())
        return ProjectionWarning::notResponding;
    if (!status.hasValue())
        return ProjectionWarning::none; // nothing known yet
    const HostStatus &s = status.value();
    if (!s.live())
        return ProjectionWarning::notResponding;
    if (!s.urls.contains(projected))
        return ProjectionWarning::addressChanged;
    // The status says the server responds; the room needs this very address to answer.
    if (reach) {
        const std::optional<AddressProbe> probe = reach->of(projected);
        if (probe && probe->outcome == ProbeOutcome::noAnswer)
            return ProjectionWarning::notAnswering;
    }
    return ProjectionWarning::none;
}

// ---- the page ----------------------------------------------------------------------------

ProjectionPage::ProjectionPage(QStringList urls, QWidget *parent)
    : QWidget(parent)
    , m_urls(std::move(urls))
{
    setObjectName(QStringLiteral("projection-page"));
    // Not a stop of its own: focus is always on one of its controls, where the ring shows it.
    setFocusPolicy(Qt::NoFocus);
    // It covers the whole window and nothing behind it can be reached while it shows.
    setAccessibleRole(this, QAccessible::Dialog, true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_urls.isEmpty()) // no caller offers an empty list; the page still shows something sound
        m_urls << QString();

    auto *container = state::ProviderContainer::of(parent);
    m_l10n = container ? container->read(hostL10nProvider) : std::make_shared<const HostL10nEn>();

    // Three layers, each over the one before: the content, the brand mark, the close button.
    m_text = new detail::AddressText(this);
    m_square = new QWidget(this);
    m_square->setObjectName(QStringLiteral("projection-qr"));
    auto *squareLayout = new QVBoxLayout(m_square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    m_qr = new QrCodeView(projectedAddress(m_urls.value(0)).text, m_square);
    squareLayout->addWidget(m_qr);

    if (m_urls.size() >= 2) {
        QWidget *selector = m_text->makeSelector();
        // Chips for the first addresses only, and a line for the rest: thousands of chips took
        // the window half a second to make and would not fit on the page anyway.
        const int chipCount = int(std::min(m_urls.size(), maxShownAddresses));
        for (int i = 0; i < chipCount; ++i) {
            auto *chip = new OrvanChoiceChip(projectedAddress(m_urls[i]).host, selector);
            chip->setObjectName(QStringLiteral("projection-chip-%1").arg(i));
            selector->layout()->addWidget(chip);
            // Choosing the chip already chosen keeps it chosen.
            connect(chip, &QAbstractButton::clicked, this, [this, i] { select(i); });
        }
        if (m_urls.size() > chipCount) {
            m_moreChips = new OrvanText(QString(), OrvanTheme::of(this).style(TextRole::titleMedium), selector);
            m_moreChips->setObjectName(QStringLiteral("projection-more"));
            selector->layout()->addWidget(m_moreChips);
        }
    }

    m_brand = new BrandMark(brandingFor(*m_l10n), 32, false, this);
    m_brand->setObjectName(QStringLiteral("projection-brand"));

    m_close = makeIconButton(QStringLiteral("close"), m_l10n->projectionClose, this);
    m_close->setObjectName(QStringLiteral("projection-close"));
    m_close->setIcon(materialIcon(QStringLiteral("close"), OrvanTheme::of(this).scheme.onSurfaceVariant.isValid()
                                                               ? OrvanTheme::of(this).scheme.onSurfaceVariant
                                                               : colors::muted(),
                                  32));
    m_close->setIconSize(QSize(32, 32));
    m_close->setFixedSize(48, 48);
    connect(m_close, &QToolButton::clicked, this, &ProjectionPage::_close);

    m_banner = new detail::ProjectionBanner(this);
    if (const auto chipList = chips(); !chipList.isEmpty() && chipList.first())
        QWidget::setTabOrder(m_close, chipList.first());

    if (container) {
        container->listen(hostL10nProvider, this, [this](const std::shared_ptr<const HostL10n> &l10n) {
            m_l10n = l10n;
            applyL10n(*l10n);
        });
        // The list stays as it was taken; only the warning follows the status.
        m_status = container->read(hostStatusProvider);
        container->listen(hostStatusProvider, this, [this](const state::AsyncValue<HostStatus> &status) {
            m_status = status;
            updateWarning();
        });
        // Watching keeps the probe of the addresses renewed while the page is open.
        container->listen(hostReachabilityProvider, this, [this](const HostReachability &reach) {
            m_reach = reach;
            updateWarning();
        });
        m_reach = container->read(hostReachabilityProvider);
        m_watch = container->read(hostWatchProvider);
    }
    applyL10n(*m_l10n);
}

ProjectionPage::~ProjectionPage()
{
    if (m_watch)
        m_watch->observeProjection(ProjectedLook::fine, QString()); // nothing is projected any more
}

void ProjectionPage::applyL10n(const HostL10n &l10n)
{
    if (m_moreChips)
        m_moreChips->setText(l10n.moreItems(m_urls.size() - std::min(m_urls.size(), maxShownAddresses)));
    m_text->setTexts(l10n.projectionInstruction, l10n.projectionNetworkNote);
    m_close->setToolTip(l10n.projectionClose);
    m_close->setAccessibleName(l10n.projectionClose);
    m_close->setAccessibleDescription(l10n.projectionLeaveHint); // heard with it when the page opens
    setAccessibleDescription(l10n.projectionLeaveHint);
    m_brand->setBranding(brandingFor(l10n));
    m_qr->setL10n(m_l10n);
    render();
}

QWidget *ProjectionPage::banner() const
{
    return m_banner;
}

QString ProjectionPage::bannerText() const
{
    switch (m_warning) {
    case ProjectionWarning::notResponding: return m_l10n->projectionNotResponding;
    case ProjectionWarning::addressChanged: return m_l10n->projectionAddressChanged;
    case ProjectionWarning::notAnswering: return m_l10n->projectionNotAnswering;
    case ProjectionWarning::none: break;
    }
    return QString();
}

void ProjectionPage::updateWarning()
{
    if (!m_banner)
        return;
    const ProjectionWarning was = m_warning;
    const QString before = m_banner->message();
    m_warning = projectionWarning(m_status, m_urls.value(m_selected), m_reach ? &*m_reach : nullptr);
    const QString text = bannerText();
    if (m_watch) {
        const ProjectedLook look = m_warning == ProjectionWarning::addressChanged ? ProjectedLook::changed
                                   : m_warning == ProjectionWarning::notAnswering ? ProjectedLook::notAnswering
                                   : m_warning == ProjectionWarning::notResponding ? ProjectedLook::serverDown
                                                                                    : ProjectedLook::fine;
        m_watch->observeProjection(look, projectedAddress(m_urls.value(m_selected)).line());
    }
    if (m_warning == was && text == before)
        return; // an unchanged poll changes nothing on screen
    m_banner->setMessage(text);
    m_banner->setVisible(m_warning != ProjectionWarning::none);
    relayout();
    if (m_warning != ProjectionWarning::none && m_warning != was) {
        QAccessibleEvent alert(m_banner, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
        announce(this, text, Politeness::assertive); // the alert alone is not spoken
    }
}

QWidget *ProjectionPage::addressLine() const
{
    return m_text->line();
}

QList<OrvanChoiceChip *> ProjectionPage::chips() const
{
    if (!m_text->selector())
        return {};
    QList<OrvanChoiceChip *> list;
    for (int i = 0; i < std::min(m_urls.size(), maxShownAddresses); ++i)
        list << m_text->selector()->findChild<OrvanChoiceChip *>(QStringLiteral("projection-chip-%1").arg(i));
    return list;
}

void ProjectionPage::select(int index)
{
    if (index < 0 || index >= m_urls.size())
        return;
    m_selected = index;
    render();
}

void ProjectionPage::render()
{
    const QString u = m_urls.value(m_selected);
    const QString line = projectedAddress(u).line(m_l10n->projectionPortSeparator);
    m_text->setLine(line);
    setAccessibleName(m_l10n->projectionPagePrefix + line);
    m_qr->setData(projectedAddress(u).text); // the whole address, not only host and port
    const auto chipList = chips();
    for (int i = 0; i < chipList.size(); ++i)
        if (chipList[i])
            chipList[i]->setSelected(i == m_selected);
    updateWarning(); // another address may be one the server no longer lists
    relayout();
}

ProjectionLayout ProjectionPage::currentLayout() const
{
    return projectionLayout(contentArea().size());
}

QRectF ProjectionPage::contentArea() const
{
    QRectF content = projectionContentArea(size());
    if (m_banner && m_warning != ProjectionWarning::none) {
        // The banner takes the top of the content area; the rest keeps its rules.
        constexpr qreal gap = 24;
        const int h = m_banner->heightFor(int(content.width()));
        content.setTop(std::min(content.bottom(), content.top() + h + gap));
    }
    return content;
}

void ProjectionPage::relayout()
{
    if (m_banner && m_warning != ProjectionWarning::none) {
        const QRectF area = projectionContentArea(size());
        m_banner->setGeometry(int(area.x()), int(area.y()), int(area.width()), m_banner->heightFor(int(area.width())));
    }
    const QRectF content = contentArea();
    const ProjectionLayout l = projectionLayout(content.size());
    m_square->setGeometry(l.qr.translated(content.topLeft()).toRect());
    QRectF text = l.textArea.translated(content.topLeft());
    if (!l.landscape) {
        // The block is as wide as its widest part and centred horizontally.
        const int w = m_text->naturalWidth(int(text.width()));
        text = QRectF(text.x() + (text.width() - w) / 2, text.y(), w, text.height());
    }
    m_text->setGeometry(text.toRect());
    m_text->relayout();
    m_brand->setGeometry(QRect(QPoint(24, 16), m_brand->sizeHint()));
    m_close->move(width() - 8 - m_close->width(), 8);
    m_banner->raise();
    m_brand->raise();
    m_close->raise();
}

void ProjectionPage::_close()
{
    if (m_closing)
        return;
    HostNavigator *nav = HostNavigator::of(this);
    if (!nav || nav->routeCount() < 2) // never the host page itself
        return;
    QWidget *top = nav->topRoute();
    if (top == this)
        m_closing = true; // a key repeat before the page is gone must not pop another route
    nav->remove(top);
}

void ProjectionPage::keyPressEvent(QKeyEvent *event)
{
    // Escape alone; held down, its repeats count too.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        event->accept();
        _close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProjectionPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

void ProjectionPage::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ProjectionPage::showEvent(QShowEvent *)
{
    relayout();
    // The close button takes the keyboard: Escape reaches the page from there, a screen reader
    // hears how to leave, and its ring sits in a corner, away from what the room reads.
    if (isTabStop(m_close))
        m_close->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> ProjectionPage::focusOrder() const
{
    // From the top: the close button, then the chips.
    QList<QWidget *> stops;
    if (isTabStop(m_close))
        stops << m_close;
    for (QWidget *w : tabStopsIn(const_cast<ProjectionPage *>(this)))
        if (w != m_close)
            stops << w;
    return stops;
}

bool ProjectionPage::focusNextPrevChild(bool next)
{
    // Tab and Backtab go round the page's own controls; nothing of the page under it, and the
    // page itself is no stop.
    QWidget *current = window()->focusWidget();
    if (current && isAncestorOf(current)) {
        // A toast that came while one of the page's controls had focus has its buttons right
        // after that control: they stay reachable. A toast from before the page is not a stop
        // of the page (Escape there would not reach it).
        QWidget *beside = next ? current->nextInFocusChain() : current->previousInFocusChain();
        if (isTabStop(beside))
            for (QWidget *w = beside; w; w = w->parentWidget())
                if (qobject_cast<OrvanToast *>(w))
                    return QWidget::focusNextPrevChild(next);
    }
    const QList<QWidget *> stops = focusOrder();
    if (stops.isEmpty())
        return true;
    const qsizetype n = stops.size();
    const qsizetype at = stops.indexOf(current);
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    // With one control, focus stays where it is: focusing it again would have a screen
    // reader read the whole page out once more.
    if (stops[to] != current)
        stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---- opening and closing -----------------------------------------------------------------

namespace {

// Hears the page go, whether or not the wait has begun. It tells once: a second queued
// wake-up would reach an awaiter that is already gone.
class PageRelay final : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void settle()
    {
        if (done)
            return;
        done = true;
        emit settled();
    }
signals:
    void settled();
};

QCoro::Task<void> fullScreenInBackground(std::shared_ptr<orvan::engine::WindowManagerFacility> windowManager, bool on)
{
    try {
        co_await _setFullScreen(std::move(windowManager), on);
    } catch (const std::exception &e) {
        qWarning("could not switch full screen: %s", e.what());
    }
}

} // namespace

QCoro::Task<void> _setFullScreen(std::shared_ptr<orvan::engine::WindowManagerFacility> windowManager, bool on)
{
    try {
        co_await requireWindowManager(windowManager).setFullScreen(on);
    } catch (const orvan::engine::MissingPluginError &) {
        // No window manager in this application: the page stays inside the normal window.
    }
}

QCoro::Task<void> showProjection(QPointer<QWidget> context, QStringList urls)
{
    HostNavigator *nav = context ? HostNavigator::of(context) : nullptr;
    auto *container = nav ? state::ProviderContainer::of(nav) : nullptr;
    if (!nav || !container)
        co_return;
    // Held here for the whole projection, so the plug-in answers both requests.
    const std::shared_ptr<orvan::engine::WindowManagerFacility> windowManager = container->read(hostWindowManagerProvider);
    fullScreenInBackground(windowManager, true); // not waited for
    QPointer<ProjectionPage> page = new ProjectionPage(std::move(urls), nav);
    PageRelay relay;
    QObject::connect(page.data(), &QObject::destroyed, &relay, &PageRelay::settle);
    // Popped means off the route stack, even before the widget itself is gone.
    QObject::connect(nav, &HostNavigator::routesChanged, &relay, [r = &relay, page, nav] {
        if (!page || nav->routeOf(page) == nullptr)
            r->settle();
    });
    // No deadline: the page stays as long as the person in charge wants it.
    state::SignalWait closed(&relay, &PageRelay::settled, [r = &relay] { return r->done; });
    nav->push(page);
    const bool ended = co_await closed;
    Q_UNUSED(ended);
    co_await _setFullScreen(windowManager, false);
}

} // namespace testvale

#include "projection_page.moc"
