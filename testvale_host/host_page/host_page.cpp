#include <testvale_host/host_page/host_page.h>

#include <testvale_host/core/reachability.h>
#include <testvale_host/host_page/column_layout.h>
#include <testvale_host/host_page/panel.h>
#include <testvale_host/host_page/report_actions.h>
#include <testvale_host/host_page/status_card.h>
#include <testvale_host/branding.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/card.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/progress.h>
#include <orvan_ui/components/text.h>

#include <QApplication>
#include <QImage>
#include <QTextLayout>
#include <QTimer>
#include <utility>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

namespace {

// The fixed top bar: surface colour, a hairline along the bottom, the brand mark.
class BrandBar final : public QWidget {
public:
    explicit BrandBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("host-brand-bar"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(24, 16, 24, 16);
        m_mark = new BrandMark(std::nullopt, 40, true, this);
        row->addWidget(m_mark, 0, Qt::AlignLeft | Qt::AlignVCenter);
        row->addStretch(1);
        auto *container = state::ProviderContainer::of(parent);
        container->listen(hostL10nProvider, this,
                          [this](const std::shared_ptr<const HostL10n> &l10n) { m_mark->setBranding(brandingFor(*l10n)); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &theme = m_theme.of(this);
        p.fillRect(rect(), theme.scheme.surface);
        p.fillRect(QRect(0, height() - 1, width(), 1), theme.scheme.outlineVariant);
    }

private:
    BrandMark *m_mark;
    OrvanThemeLookup m_theme;
};

// The card shown when the status cannot be read.
class FailedCard final : public QWidget {
public:
    explicit FailedCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("host-failed"));
        const auto &theme = OrvanTheme::of(parent);
        auto *body = new QWidget(this);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_title = new OrvanText(QString(), theme.style(TextRole::titleLarge), body);
        m_title->setObjectName(QStringLiteral("host-failed-title"));
        column->addWidget(m_title);
        column->addSpacing(8);
        m_detail = new OrvanText(QString(), theme.style(TextRole::bodyMedium), body);
        m_detail->setObjectName(QStringLiteral("host-failed-detail"));
        column->addWidget(m_detail);
        column->addSpacing(16);
        m_retry = makeButton(ButtonKind::filled, QString(), body);
        m_retry->setObjectName(QStringLiteral("host-failed-retry"));
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(8);
        actions->addWidget(m_retry);
        // What support asks for when the status cannot be read.
        m_copyReport = makeButton(ButtonKind::text, QString(), body);
        m_copyReport->setObjectName(QStringLiteral("host-failed-copy-report"));
        m_saveReport = makeButton(ButtonKind::text, QString(), body);
        m_saveReport->setObjectName(QStringLiteral("host-failed-save-report"));
        actions->addWidget(m_copyReport);
        actions->addWidget(m_saveReport);
        actions->addStretch(1);
        column->addLayout(actions);
        QObject::connect(m_copyReport, &QPushButton::clicked, this, [this] { copyDiagnosticReport(this); });
        QObject::connect(m_saveReport, &QPushButton::clicked, this, [this] { saveDiagnosticReport(this); });
        QObject::connect(m_retry, &QPushButton::clicked, this, [this] {
            // Read again at once; this card stays until that read ends.
            auto *container = state::ProviderContainer::of(this);
            container->invalidate(hostStatusProvider);
            probeReachabilityNow(container);
        });
        auto *card = new OrvanCard({.child = body}, this);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(card);
    }

    void apply(const HostL10n &l10n, std::exception_ptr error)
    {
        m_title->setText(l10n.failureTitle);
        m_detail->setText(describeHostError(l10n, error));
        if (m_retry->text() != l10n.retry)
            m_retry->setText(l10n.retry);
        if (m_retry->accessibleName() != l10n.retry)
            m_retry->setAccessibleName(l10n.retry);
        for (QPushButton *b : {m_copyReport, m_saveReport}) {
            const QString &text = b == m_copyReport ? l10n.copyReport : l10n.saveReport;
            if (b->text() != text)
                b->setText(text);
            if (b->accessibleName() != text)
                b->setAccessibleName(text);
        }
    }
    QPushButton *retry() const { return m_retry; }
    QString spoken() const { return m_title->text() + QStringLiteral(". ") + m_detail->text(); }

private:
    OrvanText *m_title;
    OrvanText *m_detail;
    QPushButton *m_retry;
    QPushButton *m_copyReport;
    QPushButton *m_saveReport;
};

// While the tool is asked, the fonts the panel draws with are made ready, one a turn: the
// first use of a style finds its face, builds its shaper and renders its glyphs, which would
// otherwise all fall in the moment the answer turns into the page.
class FontWarmer final : public QObject {
public:
    explicit FontWarmer(const OrvanTheme &theme, QObject *parent)
        : QObject(parent)
        , m_canvas(160, 64, QImage::Format_ARGB32_Premultiplied)
    {
        for (const OrvanTextStyle &style : theme.text)
            m_fonts << style.font();
        for (const int size : {20, 24, 36, 48}) {
            QFont f(iconFontFamily());
            f.setPixelSize(size);
            f.setStyleStrategy(QFont::NoFontMerging);
            m_fonts << f;
        }
        m_timer.setInterval(0); // a turn whenever the loop is idle
        connect(&m_timer, &QTimer::timeout, this, [this] { warmNext(); });
        m_timer.start();
    }

private:
    void warmNext()
    {
        if (m_next >= m_fonts.size()) {
            m_timer.stop();
            return;
        }
        const QFont &font = m_fonts[m_next++];
        QString sample;
        if (font.family() == iconFontFamily()) {
            for (const char *name : {"error", "check_circle", "expand_more", "help_outline", "info_outline",
                                     "content_copy", "more_vert", "open_in_new"}) {
                const char32_t code = materialCodepoint(QString::fromLatin1(name));
                sample += QString::fromUcs4(&code, 1);
            }
        } else {
            sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?/()-%'\u2026");
        }
        QTextLayout layout(sample, font);
        layout.beginLayout();
        layout.createLine().setLineWidth(1e6);
        layout.endLayout();
        QPainter p(&m_canvas);
        p.setRenderHint(QPainter::TextAntialiasing);
        layout.draw(&p, QPointF(0, 0));
    }

    QList<QFont> m_fonts;
    qsizetype m_next = 0;
    QImage m_canvas;
    QTimer m_timer;
};

class LoadingView final : public QWidget {
public:
    explicit LoadingView(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("host-loading"));
        auto *layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto *progress = new OrvanCircularProgress(36, 4, this);
        progress->setObjectName(QStringLiteral("host-loading-progress"));
        layout->addWidget(progress, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        new FontWarmer(OrvanTheme::of(parent), this);
    }
};

QWidget *firstFocusStop(QWidget *inside)
{
    for (QWidget *w = inside->nextInFocusChain(); w != inside && inside->isAncestorOf(w); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(inside) && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace

HostPage::HostPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-page"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_brandBar = new BrandBar(this);
    layout->addWidget(m_brandBar);
    // The kit's interfaces answer for the scroll area from its first query on.
    orvan::ui::installKitAccessibility();
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("host-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus); // not a stop of its own: its controls are
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("host-column"));
    auto *columnLayout = new CenteredColumnLayout(640, m_column);
    columnLayout->setContentsMargins(24, 24, 24, 24);
    columnLayout->setScrollArea(m_scroll);
    m_scroll->setWidget(m_column);
    // Nothing of the scroll area is filled: the page's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    // A control that takes keyboard focus out of view is scrolled into it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_column->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now, 16, 16);
    });

    m_container = state::ProviderContainer::of(parent);
    auto *container = m_container;
    container->listen(hostStatusProvider, this, [this](const auto &) { render(); });
    container->listen(hostL10nProvider, this, [this](const auto &) { render(); });
    // The machine check runs beside the first status read instead of after it: held here
    // until the panel's row watches it (or, without a row, let go unseen).
    m_doctorEarly = new QObject(this);
    container->listen(hostDoctorProvider, m_doctorEarly, [](const auto &) {});
    m_restLater = new QTimer(this);
    m_restLater->setSingleShot(true);
    m_restLater->setInterval(0);
    connect(m_restLater, &QTimer::timeout, this, [this] { render(); });
    render();
}

HostPage::Shown HostPage::shown() const
{
    if (m_shown == Shown::panel && !(m_panelWhole && panel() && panel()->whole()))
        return Shown::loading;
    return m_shown;
}

Panel *HostPage::panel() const
{
    return qobject_cast<Panel *>(m_content.data());
}

void HostPage::render()
{
    auto *container = m_container;
    const auto status = container->read(hostStatusProvider);
    const auto l10n = container->read(hostL10nProvider);
    // A failure wins over the value kept beside it; a rebuild keeps showing the last outcome.
    const Shown want = status.hasError() ? Shown::failure : status.hasValue() ? Shown::panel : Shown::loading;
    auto *layout = static_cast<CenteredColumnLayout *>(m_column->layout());
    // A panel of an installed server shows the readiness line, which probes the addresses:
    // asked before the panel is made, the request goes out ahead of the panel's own first
    // reads and its answer comes while the cards are made and laid out.
    QObject probing; // holds the probes until the line watches them
    if (want == Shown::panel && status.value().installed && !(panel() && panel()->readinessLine())) {
        container->listen(hostReachabilityProvider, &probing, [](const auto &) {});
        container->notifier(hostReachabilityProvider)->follow(status.value());
    }
    bool focusFollows = false;
    bool made = false;
    if (!m_content || want != m_shown) {
        made = true;
        // Focus inside what goes (Try again, a card's button) moves to what comes, not nowhere.
        focusFollows = m_content && m_content->isAncestorOf(window()->focusWidget());
        m_focusFollowsLater = false;
        if (m_content) {
            layout->removeWidget(m_content);
            m_content->hide();
            m_content->deleteLater();
        }
        m_shown = want;
        m_panelTurn = 0;
        switch (want) {
        case Shown::loading: m_content = new LoadingView(m_column); break;
        case Shown::failure: m_content = new FailedCard(m_column); break;
        case Shown::panel: m_content = new Panel(m_column); break; // a new panel state: not busy
        }
        layout->setFillHeight(want == Shown::loading);
        layout->addWidget(m_content);
        m_content->show();
    }
    QWidget *first = nullptr;
    if (want == Shown::failure) {
        auto *failed = static_cast<FailedCard *>(m_content.data());
        failed->apply(*l10n, status.error());
        first = failed->retry();
        announceOutcome(-1, failed->spoken(), Politeness::assertive);
    } else if (want == Shown::panel) {
        auto *panel = static_cast<Panel *>(m_content.data());
        if (made && isVisible()) {
            // What the person at the machine looks for first is painted first: the status
            // card goes on screen before the cards below it are made.
            panel->applyStatusCard(status.value(), *l10n);
            // Its size reaches up from the card to the window, one layout after the other.
            for (QWidget *w = panel->statusCard(); w; w = w->isWindow() ? nullptr : w->parentWidget())
                QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
            window()->repaint();
            // The rest on a turn of its own, once the loop has nothing else waiting (a timer,
            // not a posted call: posted work would run on at once), so that the window is
            // not held for the card, the rest and the rest's first frame at once; until then
            // the card is all there is.
            m_focusFollowsLater = focusFollows;
            m_panelWhole = false;
            m_panelTurn = 1;
            m_restLater->start();
            return;
        }
        if (m_panelTurn == 1 && isVisible()) {
            // The rest is made and filled unseen, then shown on a turn of its own together
            // with its first layout and frame.
            panel->holdNewCards(true);
            panel->apply(status.value(), *l10n);
            m_panelTurn = 2;
            m_restLater->start();
            return;
        }
        m_restLater->stop();
        m_panelTurn = 0;
        m_panelWhole = true;
        panel->holdNewCards(false);
        focusFollows = focusFollows || std::exchange(m_focusFollowsLater, false);
        panel->apply(status.value(), *l10n);
        StatusCard *card = panel->statusCard();
        first = card->firstControl();
        if (!first) // not installed: no action; the first control below it
            first = firstFocusStop(panel);
        const auto state = card->state();
        const bool calm = state == StatusCard::State::running || state == StatusCard::State::notRunning;
        announceOutcome(int(state), card->spokenStatus(), calm ? Politeness::polite : Politeness::assertive);
    }
    if (m_doctorEarly && want != Shown::loading)
        delete m_doctorEarly.data();
    // When the window opens, keyboard focus starts on the first control of what is shown.
    if (first && (!m_focusPlaced || focusFollows)) {
        m_focusPlaced = true;
        QWidget *fw = window()->focusWidget();
        if (focusFollows || !fw || !isAncestorOf(fw))
            first->setFocus(Qt::OtherFocusReason);
    }
}

void HostPage::announceOutcome(int key, const QString &text, Politeness politeness)
{
    // Once per change: the same outcome again (a poll, a language change) says nothing.
    if (m_announced == key)
        return;
    m_announced = key;
    announce(this, text, politeness);
}

} // namespace testvale
