/*
 * Gathers what the panel currently knows into a diagnostic report and hands it to the clipboard or
 * to a file. currentDiagnosticInputs() reads the shared providers of the view's container, and
 * currentDiagnosticReport() turns those inputs into localized text. The copy and save paths both
 * go through that one function, and nothing is cached, so each call describes the state at that
 * moment. Toasts on the view tell the user how it went.
 */
#include <testvale_host/host_page/report_actions.h>

#include <testvale_host/core/host_error.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/core/readiness.h>
#include <testvale_host/core/reachability.h>
#include <testvale_host/core/run_history.h>
#include <testvale_host/core/whole_save.h>

#include <orvan_ui/components/feedback.h>

#include <orvan/build_settings.h>

#include <QClipboard>
#include <QDir>
#include <orvan_ui/theme.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include <testvale_host/core/l10n/network_l10n.h>
#include <testvale_host/core/network_state.h>
#include <testvale_host/platform/url_opener.h>

namespace testvale {

using orvan::ui::OrvanTone;
using orvan::ui::showOrvanToast;

DiagnosticInputs currentDiagnosticInputs(QWidget *view)
{
    auto *container = state::ProviderContainer::of(view);
    DiagnosticInputs in;
    in.createdAt = QDateTime::currentDateTimeUtc();
    in.panelVersion = QStringLiteral(ORVAN_APP_VERSION);
    in.systemName = diagnosticSystemName();
    in.qtVersion = diagnosticQtVersion();

    // Run recording wraps the real client, so one such layer is taken off to reach the client that
    // knows its path. With no client, or one of another kind, both casts give null and the path
    // and trust fields keep their defaults.
    std::shared_ptr<HostCli> cli = container->read(hostCliProvider);
    in.tool.present = cli && cli->available();
    HostCli *inner = cli.get();
    if (auto *recording = dynamic_cast<RecordingHostCli *>(inner))
        inner = recording->inner().get();
    if (auto *system = dynamic_cast<SystemHostCli *>(inner)) {
        in.tool.path = system->path();
        in.tool.trustChecked = true;
        // An empty trustProblem beside trustChecked means the check ran and gave no reason;
        // without trustChecked it only means that nobody looked.
        in.tool.trustProblem = untrustedToolReason(system->path()).value_or(QString());
    }

    const std::shared_ptr<HostRunHistory> history = container->read(hostRunHistoryProvider);
    in.statusText = history->lastStatusText();
    // Every run of this session but the status reads that went well, which are counted.
    in.runs = history->keptRecords();
    in.runsShown = HostRunHistory::keptRuns;
    in.polls = history->polls();
    in.earlierRuns = history->earlierRecords();
    in.lastUpdateRun = history->lastUpdateRun();

    std::optional<state::AsyncValue<QList<HostCheck>>> checks;
    // Asking exists() first matters because a read would bring the provider to life and start its
    // work. The optional also remembers for the readiness part below that the checks were never
    // asked for.
    if (container->exists(hostDoctorProvider)) {
        checks = container->read(hostDoctorProvider);
        if (checks->hasValue())
            in.checks = checks->value();
        // An error counts as a failure only once nothing is loading. While the checks are being
        // run again, an old error is not reported as the outcome.
        in.checksFailed = checks->hasError() && !checks->isLoading();
    }
    if (container->exists(hostUpdateProvider)) {
        const auto update = container->read(hostUpdateProvider);
        if (update.hasValue())
            in.update = update.value();
    }
    std::optional<HostReachability> reach;
    if (container->exists(hostReachabilityProvider))
        reach = container->read(hostReachabilityProvider);
    in.reachability = reach;

    if (container->exists(hostNetworkProvider)) {
        const HostNetworkState &net = container->read(hostNetworkProvider);
        in.connected = net.connected;
        if (net.portHolder)
            in.portHolder = networkTexts(*container->read(hostL10nProvider)).portUsedBy(net.port, *net.portHolder);
    }
    // Status and texts are read without an exists() test, unlike the providers above. Three
    // outcomes follow: an error gives a single unknown criterion, an installed server gets the
    // full assessment, and anything else, such as a status with no value yet, leaves the readiness
    // as it was constructed.
    const auto status = container->read(hostStatusProvider);
    const auto l10n = container->read(hostL10nProvider);
    if (status.hasError()) {
        // What the window says, not the last status that could be read.
        DiagnosticReadiness unreadable;
        unreadable.criteria << DiagnosticCriterion{l10n->readinessServerCriterion, CriterionState::unknown,
                                                   l10n->failureTitle + QStringLiteral(": ") + describeHostError(*l10n, status.error())};
        in.readiness = unreadable;
    } else if (status.hasValue() && status.value().installed) {
        // Checks that were never asked for are assessed as still loading, and a missing
        // reachability as a default one, so the assessment gets an argument for each input either
        // way.
        const HostReadiness r = assessReadiness(status.value(), checks.value_or(state::AsyncValue<QList<HostCheck>>::loading()),
                                                reach.value_or(HostReachability{}), *container->read(hostL10nProvider));
        in.readiness = r.forReport();
    }
    return in;
}

QString currentDiagnosticReport(QWidget *view)
{
    auto *container = state::ProviderContainer::of(view);
    return diagnosticReport(currentDiagnosticInputs(view), *container->read(hostL10nProvider));
}

void copyDiagnosticReport(QWidget *view)
{
    auto *container = state::ProviderContainer::of(view);
    const auto l10n = container->read(hostL10nProvider);
    // The text is built once and kept, because the comparison below needs the very same string. A
    // second build would carry a new creation time and could differ.
    const QString report = currentDiagnosticReport(view);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard)
        clipboard->setText(report);
    // A clipboard that does not hold what was put on it did not take it.
    if (!clipboard || clipboard->text() != report) {
        showOrvanToast(view, l10n->reportNotCopied, OrvanTone::danger);
        return;
    }
    showOrvanToast(view, l10n->reportCopied);
}

bool saveDiagnosticReportTo(QWidget *view, const QString &path)
{
    auto *container = state::ProviderContainer::of(view);
    const auto l10n = container->read(hostL10nProvider);
    const QByteArray bytes = currentDiagnosticReport(view).toUtf8();
    // Only the toasts use this form, so on Windows the user reads backslashes; the write itself
    // takes the path as it was given.
    const QString shown = QDir::toNativeSeparators(path);
    // A report that did not reach the disk whole is not "saved", and any file it was to
    // replace stays as it was.
    if (saveWhole(path, bytes)) {
        showOrvanToast(view, l10n->reportNotSavedPrefix + shown + l10n->reportNotSavedSuffix, OrvanTone::danger);
        return false;
    }
    // Its folder, a press away. What asks for it is the window's root, which outlives the view
    // that saved (the page may have changed meanwhile).
    const auto *area = orvan::ui::MessageArea::of(view);
    // Without a message area the view itself is the anchor. The toast's action can be pressed much
    // later, so the guarded pointer is tested again before the folder is opened.
    QPointer<QWidget> anchor(area ? area->parentWidget() : view);
    const QString dir = QFileInfo(path).absolutePath();
    showOrvanToast(view, l10n->reportSavedTo + shown, OrvanTone::success,
                   orvan::ui::OrvanToastAction{l10n->openFolder, [anchor, dir] {
                                                   if (anchor)
                                                       openFolderFrom(anchor, dir);
                                               }});
    return true;
}

void saveDiagnosticReport(QWidget *view)
{
    auto *container = state::ProviderContainer::of(view);
    const auto l10n = container->read(hostL10nProvider);
    auto *dialog = new QFileDialog(view->window(), l10n->saveReportTitle);
    dialog->setObjectName(QStringLiteral("host-save-report-dialog"));
    // The dialog belongs to the window, not to the view, and deletes itself on closing, so nobody
    // has to keep or free it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QDir::homePath());
    // The stamp is in UTC and taken as the dialog opens: 14:05:09 UTC ends the name in
    // "-140509.txt". The report is built only after a file is chosen, so its own creation time can
    // be later.
    dialog->selectFile(QStringLiteral("orvan-testvale-report-")
                       + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".txt"));
    // The dialog can outlive the view when the page changes. With the view as context the
    // connection ends with it, and the guarded pointer covers the same case inside the handler.
    QPointer<QWidget> target(view);
    QObject::connect(dialog, &QFileDialog::fileSelected, view, [target](const QString &path) {
        if (target && !path.isEmpty())
            saveDiagnosticReportTo(target, path);
    });
    // Returns at once; the choice arrives later through fileSelected, and cancelling leaves
    // nothing written.
    dialog->open();
}

} // namespace testvale
