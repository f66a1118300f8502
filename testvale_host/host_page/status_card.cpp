/*
 * Shows the server's state with an icon and texts, and offers the actions that fit it. apply() is
 * the centre: it derives the state from the status, picks the matching look, updates the texts,
 * and shows or disables the controls while looking after keyboard focus. Presses go out through
 * the runners given to setRunners(), except for copying the report, which the card starts itself.
 * The card changes no state on a press; what it shows follows from the next apply().
 */
#include <testvale_host/host_page/status_card.h>

#include <testvale_host/host_page/report_actions.h>

#include <testvale_host/frame_timing.h>

#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/card.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/menu.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/components/wrap.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

// The order of the tests decides. Not installed wins over the other flags, and responding counts
// only while running: installed and running but not responding gives notResponding, while a
// stopped server gives notRunning whatever responding says.
StatusCard::State StatusCard::stateOf(const HostStatus &s)
{
    if (!s.installed)
        return State::notInstalled;
    if (s.running && s.responding)
        return State::running;
    if (s.running)
        return State::notResponding;
    return State::notRunning;
}

StatusCard::StatusCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-status-card"));
    const auto &theme = OrvanTheme::of(parent);
    auto *body = new QWidget(this);
    auto *split = new OrvanSplitLayout(16, 16, body);

    auto *block = new QWidget(body);
    block->setMaximumWidth(400);
    auto *blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(0, 0, 0, 0);
    blockRow->setSpacing(12);
    m_icon = new OrvanIcon(QStringLiteral("error"), 36, theme.scheme.error, block);
    m_icon->setObjectName(QStringLiteral("host-status-icon"));
    m_icon->setDecorative(true); // the title beside it says the same
    blockRow->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new OrvanText(QString(), theme.style(TextRole::titleLarge), block);
    m_title->setObjectName(QStringLiteral("host-status-title"));
    m_detail = new OrvanText(QString(), theme.style(TextRole::bodySmall), block);
    m_detail->setObjectName(QStringLiteral("host-status-detail"));
    m_connected = new OrvanText(QString(), theme.style(TextRole::labelLarge), block);
    m_connected->setObjectName(QStringLiteral("host-status-connected"));
    // Hidden explicitly from the start, so connectedLine() reports an empty line until
    // setConnectedLine() gets a text.
    m_connected->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addWidget(m_connected);
    blockRow->addLayout(texts, 1);
    split->addWidget(block);

    m_actions = new QWidget(body);
    m_actions->setObjectName(QStringLiteral("host-status-actions"));
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    m_start = makeButton(ButtonKind::filled, QString(), m_actions);
    m_start->setObjectName(QStringLiteral("host-start"));
    m_restart = makeButton(ButtonKind::outlined, QString(), m_actions);
    m_restart->setObjectName(QStringLiteral("host-restart"));
    m_more = makeIconButton(QStringLiteral("more_vert"), QString(), m_actions);
    m_more->setObjectName(QStringLiteral("host-more-actions"));
    m_menu = new OrvanMenu(m_more);
    m_menu->setObjectName(QStringLiteral("host-more-menu"));
    m_stopEntry = m_menu->addAction(QString());
    m_stopEntry->setObjectName(QStringLiteral("host-stop-entry"));
    m_copyReportEntry = m_menu->addAction(QString());
    m_copyReportEntry->setObjectName(QStringLiteral("host-copy-report-entry"));
    // The filter sits on the menu because the open popup receives the keys, not the card.
    m_menu->installEventFilter(this); // Space chooses the entry, as Return does
    // popup(), not exec(): the menu must not run an event loop of its own.
    connect(m_more, &QToolButton::clicked, this, [this] {
        // Below the button, its right edge at the button's, so it stays inside the window.
        const QPoint below = m_more->mapToGlobal(QPoint(m_more->width(), m_more->height()));
        // popup() takes the menu's top left corner. With the button's right edge at x 900 and a
        // menu 200 wide, it opens at x 700 and ends at 900.
        m_menu->popup(below - QPoint(m_menu->sizeHint().width(), 0));
    });
    actions->addWidget(m_start);
    actions->addWidget(m_restart);
    actions->addWidget(m_more);
    split->addWidget(m_actions);

    // The runners are tested when the button is pressed, so the card can be built and shown before
    // setRunners() is called; until then Start, Restart and the stop entry do nothing.
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_runAction)
            m_runAction(QStringLiteral("start"));
    });
    connect(m_restart, &QPushButton::clicked, this, [this] {
        if (m_runAction)
            m_runAction(QStringLiteral("restart"));
    });
    connect(m_copyReportEntry, &QAction::triggered, this, [this] { copyDiagnosticReport(this); });
    connect(m_stopEntry, &QAction::triggered, this, [this] {
        // The menu has closed; the dialog decides whether anything stops.
        if (m_runStop)
            m_runStop();
    });

    auto *card = new OrvanCard({.child = body}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

void StatusCard::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    noteStatusCardPainted(); // opt-in start-up timing for scripts/bench
}

void StatusCard::setRunners(ActionRunner action, StopRunner stop)
{
    m_runAction = std::move(action);
    m_runStop = std::move(stop);
}

void StatusCard::apply(const HostStatus &status, const HostL10n &l10n, bool busy)
{
    const auto &scheme = OrvanTheme::of(this).scheme;
    m_state = stateOf(status);
    struct Look {
        const char *glyph;
        QColor color;
        QString title;
        QString detail;
    };
    // Indexed by the value of State, so the rows must stay in the order of the enum: notResponding
    // is 2 and picks the third row. A state added to the enum needs its row at the same position
    // here.
    const Look looks[] = {
        {"error", scheme.error, l10n.notInstalledTitle, l10n.notInstalledDetail},
        {"check_circle", scheme.primary, l10n.runningTitle, l10n.runningDetail},
        {"error", scheme.error, l10n.notRespondingTitle, l10n.notRespondingDetail},
        {"pause_circle", scheme.outline, l10n.notRunningTitle, l10n.notRunningDetail},
    };
    const Look &look = looks[static_cast<int>(m_state)];
    m_icon->setGlyph(QString::fromLatin1(look.glyph));
    m_icon->setColor(look.color);
    m_title->setText(look.title);
    m_detail->setText(look.detail);

    // Only what changed is set: an unchanged poll sends assistive technology nothing.
    const auto setTexts = [](QAbstractButton *b, const QString &text) {
        if (b->text() != text)
            b->setText(text);
        if (b->accessibleName() != text)
            b->setAccessibleName(text);
    };
    setTexts(m_start, l10n.startButton);
    setTexts(m_restart, l10n.restartButton);
    if (m_more->toolTip() != l10n.moreActions)
        m_more->setToolTip(l10n.moreActions);
    if (m_more->accessibleName() != l10n.moreActions)
        m_more->setAccessibleName(l10n.moreActions);
    if (m_stopEntry->text() != l10n.stopMenuEntry)
        m_stopEntry->setText(l10n.stopMenuEntry);
    if (m_copyReportEntry->text() != l10n.copyReport)
        m_copyReportEntry->setText(l10n.copyReport);

    // Actions exist only for an installed server; Start while stopped, Restart and the menu
    // while it runs. While an action runs they stay visible but disabled.
    // The control that started an action keeps the focus while it is disabled; when it goes
    // (Start gives way to Restart), the one in its place takes it.
    QWidget *focused = window()->focusWidget();
    // Only focus inside the actions is this card's concern. Focus elsewhere in the window, or none
    // at all, is dropped here so that the code below never pulls it over.
    if (!m_actions->isAncestorOf(focused))
        focused = nullptr;
    // Must be set before the first control is hidden or disabled and cleared after the last, since
    // each of these calls can make Qt move the focus through focusNextPrevChild().
    m_holdFocus = true;
    m_actions->setVisible(status.installed);
    m_start->setVisible(status.installed && !status.running);
    m_restart->setVisible(status.installed && status.running);
    m_more->setVisible(status.installed && status.running);
    m_start->setEnabled(!busy);
    m_restart->setEnabled(!busy);
    m_more->setEnabled(!busy);
    m_holdFocus = false;
    // A control that was merely disabled is still visible and keeps the focus. When Start had it
    // and the server now runs, Start is hidden and Restart takes over. With no action left, as for
    // a server no longer installed, the focus moves on in the tab order; m_holdFocus is already
    // false, so that move is let through.
    if (focused && !focused->isVisible()) {
        QWidget *heir = firstControl();
        if (heir)
            heir->setFocus(Qt::OtherFocusReason);
        else
            focusNextChild();
    }
    // A menu opened before the action began would still offer its entries, as disabling the button
    // does not close it.
    if (busy && m_menu->isVisible())
        m_menu->close();
}

QWidget *StatusCard::firstControl() const
{
    // Tried in the order they stand on the card. isVisibleTo() asks whether a control would show
    // once the window does, so this also works before the window is on screen, where isVisible()
    // would be false for each of them. The null result has to be handled by the caller.
    for (QWidget *w : {static_cast<QWidget *>(m_start), static_cast<QWidget *>(m_restart), static_cast<QWidget *>(m_more)})
        if (w->isVisibleTo(window()) && m_actions->isVisibleTo(window()))
            return w;
    return nullptr;
}

bool StatusCard::eventFilter(QObject *watched, QEvent *event)
{
    // Repeats from a held key are left out, so holding Space does not choose again and again.
    if (watched == m_menu && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
        // The menu is closed before the entry is triggered, so the stop runner starts with the
        // popup gone. The entry is picked first, because closing can clear the active action.
        if (QAction *chosen = m_menu->activeAction(); chosen && chosen->isEnabled()) {
            m_menu->close();
            chosen->trigger();
        }
        // The press is consumed even when no enabled entry is active, so the menu does not handle
        // Space a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString StatusCard::spokenStatus() const
{
    // Read back from the labels, so it gives the texts of the last apply(); before the first one
    // both parts are empty and only the separator is left.
    return m_title->text() + QStringLiteral(". ") + m_detail->text();
}

void StatusCard::setConnectedLine(const QString &line)
{
    if (m_connected->text() != line)
        m_connected->setText(line);
    // An empty line hides the label, so it takes no room in the layout below the detail.
    m_connected->setVisible(!line.isEmpty());
}

QString StatusCard::connectedLine() const
{
    // isHidden() tells whether the label itself was hidden, not whether it is on screen, so a line
    // set before the window is shown is still returned.
    return m_connected->isHidden() ? QString() : m_connected->text();
}

bool StatusCard::focusNextPrevChild(bool next)
{
    // Disabling or hiding a focused control asks to move the focus on; while the card sets
    // its controls, it stays where it is.
    if (m_holdFocus)
        return true;
    return QWidget::focusNextPrevChild(next);
}

} // namespace testvale
