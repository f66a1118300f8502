#include <testvale_host/host_page/update_section.h>

#include <testvale_host/core/watch.h>

#include <QScopeGuard>

#include <testvale_host/core/tool_text.h>
#include <testvale_host/core/l10n/network_l10n.h>
#include <testvale_host/core/network_state.h>

#include <testvale_host/core/update_run.h>
#include <testvale_host/core/update_text.h>
#include <testvale_host/host_page/report_actions.h>
#include <testvale_host/navigator.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/modal.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/progress.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

namespace {

// A block of the section: its text, and a button (or an indicator) beside it.
QWidget *blockRow(QWidget *parent, const QString &name, QWidget *lead, OrvanText *text, QWidget *trail)
{
    auto *block = new QWidget(parent);
    block->setObjectName(name);
    block->setMinimumHeight(40); // as tall as a button, so the card keeps its height between blocks
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(lead ? 8 : 16);
    if (lead) {
        lead->setParent(block);
        row->addWidget(lead, 0, Qt::AlignVCenter);
    }
    text->setParent(block);
    row->addWidget(text, 1, Qt::AlignVCenter);
    if (trail) {
        trail->setParent(block);
        row->addWidget(trail, 0, Qt::AlignVCenter);
    }
    return block;
}

void setButtonText(QPushButton *button, const QString &text)
{
    button->setText(text);
    button->setAccessibleName(text);
}

} // namespace

UpdateSection::UpdateSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-update-section"));
    const auto &theme = OrvanTheme::of(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    m_version = new OrvanText(QString(), theme.style(TextRole::bodyMedium), this);
    m_version->setObjectName(QStringLiteral("host-version"));
    column->addWidget(m_version);
    m_disk = new OrvanText(QString(), theme.style(TextRole::bodyMedium), this);
    m_disk->setObjectName(QStringLiteral("host-disk-free"));
    column->addWidget(m_disk);
    column->addSpacing(8);

    m_installedText = new OrvanText(QString(), theme.style(TextRole::bodyMedium));
    m_installedText->setObjectName(QStringLiteral("host-update-installed-text"));
    m_reopen = makeButton(ButtonKind::filled, QString());
    m_reopen->setObjectName(QStringLiteral("host-update-reopen"));
    m_installed = blockRow(this, QStringLiteral("host-update-installed"), nullptr, m_installedText, m_reopen);

    m_spinner = OrvanCircularProgress::small();
    m_spinner->setObjectName(QStringLiteral("host-update-spinner"));
    m_progressLine = new OrvanText(QString(), theme.style(TextRole::bodyMedium));
    m_progressLine->setObjectName(QStringLiteral("host-update-progress-text"));
    // A stop of its own while the update runs: focus stays in the section (not on the footer)
    // when the button that started it goes.
    m_progressLine->setFocusPolicy(Qt::StrongFocus);
    enableFocusRing(m_progressLine, 4);
    m_progress = blockRow(this, QStringLiteral("host-update-progress"), m_spinner, m_progressLine, nullptr);

    // Below the progress once the updater has been quiet for long: say so, and offer the report.
    m_stillWaitingText = new OrvanText(QString(), theme.style(TextRole::bodySmall));
    m_stillWaitingText->setObjectName(QStringLiteral("host-update-still-waiting-text"));
    m_stillWaitingReport = makeButton(ButtonKind::text, QString());
    m_stillWaitingReport->setObjectName(QStringLiteral("host-update-copy-report"));
    setButtonGlyph(m_stillWaitingReport, QStringLiteral("content_copy"));
    m_stillWaiting = blockRow(this, QStringLiteral("host-update-still-waiting"), nullptr, m_stillWaitingText, m_stillWaitingReport);
    connect(m_stillWaitingReport, &QPushButton::clicked, this, [this] { copyDiagnosticReport(this); });

    m_checkLine = new OrvanText(QString(), theme.style(TextRole::bodySmall));
    m_checkLine->setObjectName(QStringLiteral("host-update-status"));
    // It holds focus while the check button is disabled by a check under way.
    m_checkLine->setFocusPolicy(Qt::StrongFocus);
    enableFocusRing(m_checkLine, 4);
    m_checkButton = makeButton(ButtonKind::text, QString());
    m_checkButton->setObjectName(QStringLiteral("host-update-check"));
    m_check = blockRow(this, QStringLiteral("host-update-check-block"), nullptr, m_checkLine, m_checkButton);
    setButtonGlyph(m_checkButton, QStringLiteral("refresh"));

    m_availableText = new OrvanText(QString(), theme.style(TextRole::bodyMedium));
    m_availableText->setObjectName(QStringLiteral("host-update-available-text"));
    m_updateButton = makeButton(ButtonKind::filled, QString());
    m_updateButton->setObjectName(QStringLiteral("host-update-button"));
    m_available = blockRow(this, QStringLiteral("host-update-available"), nullptr, m_availableText, m_updateButton);
    setButtonGlyph(m_updateButton, QStringLiteral("system_update"));

    for (QWidget *block : {m_installed, m_progress, m_stillWaiting, m_check, m_available}) {
        block->hide();
        column->addWidget(block);
    }

    connect(m_checkButton, &QPushButton::clicked, this, [this] {
        // A new check at once; the line says so while it runs.
        state::ProviderContainer::of(this)->invalidate(hostUpdateProvider);
    });
    connect(m_updateButton, &QPushButton::clicked, this, [this] {
        const auto check = state::ProviderContainer::of(this)->read(hostUpdateProvider);
        if (check.hasValue() && check.value().available && !m_updating)
            _confirmAndUpdate(check.value());
    });
    connect(m_reopen, &QPushButton::clicked, this, &UpdateSection::relaunch);

    auto *container = state::ProviderContainer::of(parent);
    m_l10n = container->read(hostL10nProvider);
    // The first watch makes the check; the provider is kept for the rest of the run.
    container->listen(hostUpdateProvider, this, [this](const auto &) { render(); });
    render();
}

UpdateSection::~UpdateSection()
{
    if (m_pollTimer)
        m_pollTimer->stop();
}

void UpdateSection::apply(const HostStatus &status, const HostL10n &l10n)
{
    auto catalogue = lookupHostL10n(QLocale(l10n.localeName));
    if (m_status == status && catalogue == m_l10n)
        return; // an unchanged poll
    m_status = status;
    m_l10n = std::move(catalogue);
    render();
}

void UpdateSection::render()
{
    const HostL10n &l10n = *m_l10n;
    const auto check = state::ProviderContainer::of(this)->read(hostUpdateProvider);
    const std::optional<HostUpdateInfo> result = check.hasValue() ? std::optional(check.value()) : std::nullopt;

    m_version->setText(m_status ? versionLine(l10n, *m_status) : QString());
    const bool knowsFree = m_status && m_status->diskFreeBytes.has_value();
    m_disk->setVisible(knowsFree);
    if (knowsFree) {
        const qint64 free = *m_status->diskFreeBytes;
        m_disk->setText(freeDiskLine(l10n, free));
        const auto level = diskLevel(free);
        const auto &palette = OrvanPalette::of(this);
        m_disk->setColor(level == DiskLevel::nearlyFull ? palette.tone(OrvanTone::danger).foreground
                         : level == DiskLevel::low      ? palette.tone(OrvanTone::warning).foreground
                                                        : OrvanTheme::of(this).style(TextRole::bodyMedium).color);
    }

    QWidget *shownBlock = blockWidget(m_block);
    QWidget *focus = QApplication::focusWidget();
    const bool focusInBlock = focus && shownBlock && shownBlock->isVisible() && shownBlock->isAncestorOf(focus);
    const Block was = m_block;
    if (m_installedVersion)
        m_block = Block::installed;
    else if (m_updating)
        m_block = Block::updating;
    else if (!result || !result->available)
        m_block = Block::check;
    else
        m_block = Block::available;

    switch (m_block) {
    case Block::installed:
        m_installedText->setText(l10n.updateInstalledPrefix + *m_installedVersion + l10n.updateInstalledSuffix);
        setButtonText(m_reopen, l10n.updateReopenButton);
        break;
    case Block::updating: {
        // How long it has waited, so a wait that never ends shows as one.
        const QString base = m_confirming ? m_runL10n->updateConfirming
                                          : m_progressText.value_or(describeUpdateState(*m_runL10n, std::nullopt));
        const QString waited = m_runClock.isValid() ? QStringLiteral(" (") + updateWaitedText(*m_runL10n, m_runClock.elapsed())
                                                          + QLatin1Char(')')
                                                    : QString();
        m_progressLine->setText(base + waited);
        m_spinner->setAccessibleName(base); // read out once, not at every second
        m_stillWaitingText->setText(m_runL10n->updateStillWaiting);
        setButtonText(m_stillWaitingReport, m_runL10n->copyReport);
        break;
    }
    case Block::check: {
        const bool checking = check.isLoading(); // a first check, a renewal or a pending retry
        QString line = l10n.updateLatest;
        if (checking)
            line = l10n.updateChecking;
        else if (result && result->error)
            line = l10n.updateCheckErrorPrefix + *result->error;
        m_checkLine->setText(line);
        setButtonText(m_checkButton, l10n.updateCheckButton);
        if (checking && m_checkButton->hasFocus())
            focusAndReveal(m_checkLine); // not on to the footer as Qt would
        m_checkButton->setEnabled(!checking);
        break;
    }
    case Block::available:
        m_availableText->setText(l10n.updateAvailablePrefix + cutToolText(result->latest.value_or(QString())) + l10n.updateAvailableSuffix);
        setButtonText(m_updateButton, l10n.updateButton);
        break;
    }
    m_installed->setVisible(m_block == Block::installed);
    m_progress->setVisible(m_block == Block::updating);
    m_stillWaiting->setVisible(m_block == Block::updating && stillWaiting());
    m_check->setVisible(m_block == Block::check);
    m_available->setVisible(m_block == Block::available);
    if (focusInBlock && m_block != was) {
        // The control that had focus went with its block: the new block's first one takes it.
        const QList<QWidget *> stops = tabStopsIn(blockWidget(m_block));
        if (!stops.isEmpty())
            focusAndReveal(stops.first());
    }
    // Each step of an update and its outcome are heard once.
    QString spoken;
    if (m_block == Block::updating)
        spoken = m_progressLine->text();
    else if (m_block == Block::installed)
        spoken = m_installedText->text();
    if (!spoken.isEmpty() && spoken != m_spoken)
        announce(this, spoken);
    m_spoken = spoken;

    if (result && result->available)
        scheduleAskOnce(*result);
}

QWidget *UpdateSection::blockWidget(Block block) const
{
    switch (block) {
    case Block::installed: return m_installed;
    case Block::updating: return m_progress;
    case Block::check: return m_check;
    case Block::available: return m_available;
    }
    return nullptr;
}

void UpdateSection::scheduleAskOnce(const HostUpdateInfo &result)
{
    const bool scheduled = m_askPending.has_value();
    m_askPending = result; // the newest readable result when the frame is done
    if (scheduled)
        return;
    QTimer::singleShot(0, this, [this] {
        const HostUpdateInfo r = *m_askPending;
        m_askPending.reset();
        _askOnce(r);
    });
}

void UpdateSection::_askOnce(HostUpdateInfo result)
{
    if (!result.available || !result.latest)
        return;
    if (m_updating || m_installedVersion)
        return;
    auto *container = state::ProviderContainer::of(this);
    if (container->read(hostUpdateAskedProvider) == result.latest)
        return;
    // Depending on the route: when the cover over the page goes, the section renders again.
    auto *navigator = HostNavigator::of(this);
    if (navigator != m_navigator) {
        if (m_navigator)
            disconnect(m_navigator, nullptr, this, nullptr);
        m_navigator = navigator;
        if (navigator)
            connect(navigator, &HostNavigator::routesChanged, this, &UpdateSection::render);
    }
    if (!navigator || !navigator->isTopMost(this))
        return;
    container->notifier(hostUpdateAskedProvider)->set(*result.latest);
    _confirmAndUpdate(result);
}

namespace {
enum class UpdateAnswer { later = 1, now = 2 };
} // namespace

QCoro::Task<void> UpdateSection::_confirmAndUpdate(HostUpdateInfo info)
{
    QPointer<UpdateSection> self(this);
    const auto l10n = HostL10n::of(this); // the dialog's texts are chosen once, when it opens
    // Versions come from the tool: a runaway text must not reach the dialog whole.
    const QString current = cutToolText(info.current.value_or(m_status ? m_status->version.value_or(QString()) : QString()));
    const QString latest = cutToolText(info.latest.value_or(QString()));
    QPointer<OrvanDialog> dialog =
        new OrvanDialog(this, l10n->updateDialogTitlePrefix + latest + l10n->updateDialogTitleSuffix);
    dialog->setObjectName(QStringLiteral("host-update-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!current.isEmpty())
        dialog->addContentText(l10n->updateDialogCurrentPrefix + current + l10n->updateDialogNewInfix + latest,
                               QStringLiteral("host-update-dialog-versions"));
    dialog->addContentText(l10n->updateDialogPause, QStringLiteral("host-update-dialog-pause"));
    // Who loses the connection, while any are connected.
    if (auto *container = state::ProviderContainer::of(this); container->exists(hostNetworkProvider)) {
        const ConnectedMachines connected = container->read(hostNetworkProvider).connected;
        if (!connected.empty()) {
            const QString line = networkTexts(*l10n).willLoseConnection(connected);
            dialog->addContentText(line, QStringLiteral("host-update-dialog-connected"));
        }
    }
    auto *later = makeButton(ButtonKind::text, l10n->updateDialogLater);
    later->setObjectName(QStringLiteral("host-update-later"));
    dialog->addAction(later, UpdateAnswer::later);
    auto *now = makeButton(ButtonKind::filled, l10n->updateDialogNow);
    now->setObjectName(QStringLiteral("host-update-now"));
    dialog->addAction(now, UpdateAnswer::now);
    if (auto *navigator = HostNavigator::of(this))
        navigator->pushDialog(dialog);
    const std::optional<UpdateAnswer> answer = co_await awaitAnswer<UpdateAnswer>(dialog);
    if (!self || answer != UpdateAnswer::now)
        co_return; // Later, Escape, a click beside it, or the section went meanwhile
    co_await _update(info);
}

QCoro::Task<void> UpdateSection::_update(HostUpdateInfo info)
{
    QPointer<UpdateSection> self(this);
    auto *container = state::ProviderContainer::of(this);
    // One catalogue for the whole run, whatever the language does meanwhile.
    m_runCli = container->read(hostCliProvider);
    m_runL10n = container->read(hostL10nProvider);
    m_updating = true;
    m_confirming = false;
    m_progressText.reset();
    m_runClock.start();
    m_stillWaitingAfter = container->read(hostUpdateStillWaitingAfterProvider);
    render();
    m_runLogDir = m_status ? m_status->logDir : QString();
    // A status file older than this run (with room for a coarse file clock) is an earlier
    // update's: its "done" must not pass for this one's.
    m_runNotBefore = QDateTime::currentDateTimeUtc().addSecs(-statusFileClockSlack.count());

    if (m_pollTimer)
        m_pollTimer->deleteLater();
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(container->read(hostUpdateProgressEveryProvider));
    connect(m_pollTimer, &QTimer::timeout, this, &UpdateSection::tick);
    m_pollTimer->start();

    UpdateRunSettings settings;
    settings.logDir = m_runLogDir;
    settings.notBefore = m_runNotBefore;
    settings.waitEvery = container->read(hostUpdateEndWaitEveryProvider);
    settings.history = container->read(hostRunHistoryProvider);
    settings.fromVersion = info.current.value_or(QString());
    settings.toVersion = info.latest.value_or(QString());
    // The server goes down and up again while it is updated: that is no news of its own.
    const std::shared_ptr<HostWatch> watch = container->read(hostWatchProvider);
    watch->ownWorkBegins();
    const auto ownWorkEnded = qScopeGuard([watch] { watch->ownWorkEnds(); });
    QCoro::Task<std::optional<QString>> running = runUpdateToEnd(m_runCli, m_runL10n, settings);
    const std::optional<QString> message = co_await std::move(running);

    if (!self)
        co_return; // torn down meanwhile (its timer went with it): nothing to show or renew
    std::optional<QString> shownMessage = message;
    if (!message && info.latest && !(m_status && m_status->version == info.latest)) {
        // The updater's end can be read while the server still answers from the old version:
        // "installed" waits for a status that shows the new one.
        m_confirming = true;
        render();
        std::optional<QString> now;
        for (int reads = 0; reads < updateConfirmReads; ++reads) {
            if (reads > 0)
                co_await QCoro::sleepFor(settings.waitEvery);
            if (!self)
                co_return;
            QCoro::Task<std::optional<QString>> reading = readServerVersion(m_runCli);
            now = co_await std::move(reading);
            if (!self)
                co_return;
            if (now == info.latest)
                break;
        }
        m_confirming = false;
        if (now != info.latest)
            shownMessage = m_runL10n->updateNotConfirmedPrefix + cutToolText(now.value_or(QStringLiteral("?")))
                           + m_runL10n->updateNotConfirmedSuffix;
    }
    if (m_pollTimer) {
        m_pollTimer->stop();
        m_pollTimer->deleteLater();
        m_pollTimer = nullptr;
    }
    m_updating = false;
    if (!shownMessage && info.latest)
        m_installedVersion = info.latest;
    render();
    if (shownMessage)
        showOrvanToast(this, *shownMessage, OrvanTone::danger);
    container = state::ProviderContainer::of(this);
    // The status icon tells it too, for a window nobody looks at.
    if (shownMessage)
        container->read(hostWatchProvider)->updateEnded(
            *shownMessage == m_runL10n->updateRolledBack ? UpdateEnd::rolledBack : UpdateEnd::failed, *shownMessage);
    else if (m_installedVersion)
        container->read(hostWatchProvider)->updateEnded(
            UpdateEnd::installed, m_runL10n->updateInstalledPrefix + *m_installedVersion + m_runL10n->updateInstalledSuffix);
    container->invalidate(hostStatusProvider);
    container->invalidate(hostUpdateProvider);
}

bool UpdateSection::stillWaiting() const
{
    return m_updating && !m_confirming && m_runClock.isValid() && m_runClock.elapsed() >= m_stillWaitingAfter.count();
}

void UpdateSection::tick()
{
    if (m_updating)
        render(); // the time waited, and past the long wait the offer of the report
    if (!m_tickReading) // a read that hangs must not pile up behind it
        _tick();
}

QCoro::Task<void> UpdateSection::_tick()
{
    QPointer<UpdateSection> self(this);
    m_tickReading = true;
    QCoro::Task<std::optional<QString>> reading = readProgressLine(m_runCli, m_runL10n, m_runLogDir, m_runNotBefore);
    const std::optional<QString> line = co_await std::move(reading);
    if (!self)
        co_return;
    m_tickReading = false;
    if (!line || !m_updating)
        co_return;
    m_progressText = line;
    render();
}

void UpdateSection::relaunch()
{
    try {
        state::ProviderContainer::of(this)->read(hostCliProvider)->relaunchApp();
    } catch (const std::exception &) {
        // "open" could not be started: this instance keeps running, and the button stays.
    }
}

} // namespace testvale
