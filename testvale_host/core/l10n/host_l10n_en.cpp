/*
 * Supplies the English wording of the panel: fixed texts stored once when the catalogue is built,
 * and sentences put together on request around a count, a path or another value. The methods join
 * their parts with +, so a value enters the sentence unchanged and a percent sign in a path is not
 * taken for a placeholder. The plural choice in warnings() and moreItems() passes the
 * constructor's localeName to pluralCategory(). Fields that begin or end with a space are parts of
 * a longer text, and the code that reads them adds the value.
 */
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/tool_trust.h>

namespace testvale {

// A QString member starts out null, so a field left out here still compiles and shows as blank
// text, whereas a missing override of a pure virtual text stops the build. A field added to
// HostL10n therefore needs a line here and one in the Vietnamese constructor.
HostL10nEn::HostL10nEn()
{
    // The plural choice depends on this name: with "en", a count of 1 falls in the category "one",
    // while 0 and 2 fall in "other".
    localeName = QStringLiteral("en");

    appTitle = QStringLiteral("Orvan Testvale");
    failureTitle = QStringLiteral("Could not read the server status");
    toolMissing = QStringLiteral("The Orvan Testvale server component was not found. Run the installer again.");
    statusUnreadable = QStringLiteral("Could not read the server status. Try again; if it keeps failing, run the installer again.");
    retry = QStringLiteral("Try again");
    brandSubtitle = QStringLiteral("Local exam server");
    brandNote = QStringLiteral("Try a practice exam before using it for a real one.");

    // States a cause and no remedy, because another sentence comes before it. promptNoAgent stands
    // alone and so opens with its own "That did not work".
    promptDismissed = QStringLiteral("The administrator password prompt was closed without a password.");
    promptNoAgent = QStringLiteral("That did not work: no administrator password prompt can be shown in this session, because no authentication agent is running. Sign in at this computer's own screen, then try again.");
    // Covers both a cancelled password prompt and a real failure, so it is worded as a condition
    // and not as a finding. "Cancel" is the prompt's button, not stopDialogCancel, and the log
    // folder is the one that openLogFolder names.
    controlFailed = QStringLiteral("That did not work. If you just pressed Cancel at the password prompt, try again; if it keeps failing, open the log folder and send it to support.");
    notInstalledTitle = QStringLiteral("The exam server service is not installed");
    notInstalledDetail = QStringLiteral("Run the Orvan Testvale installer again.");
    runningTitle = QStringLiteral("The exam server is running");
    runningDetail = QStringLiteral("It keeps running after you close this window.");
    notRespondingTitle = QStringLiteral("The exam server does not respond");
    notRespondingDetail = QStringLiteral("Restart it. If it keeps failing, open the log folder and send it to support.");
    notRunningTitle = QStringLiteral("The exam server is not running");
    notRunningDetail = QStringLiteral("Exam machines cannot connect until the exam server runs.");
    startButton = QStringLiteral("Start exam server");
    restartButton = QStringLiteral("Restart exam server");
    moreActions = QStringLiteral("More actions");
    stopMenuEntry = QStringLiteral("Stop exam server\u2026");
    stopDialogTitle = QStringLiteral("Stop the exam server?");
    stopDialogBody = QStringLiteral("Your computer keeps running; only the exam server software stops. All exam machines lose their connection until it runs again. Saved data is not lost.");
    // Names the outcome instead of saying "Cancel", so the two buttons read as a choice between
    // keeping the server running and stopping it.
    stopDialogCancel = QStringLiteral("Keep running");
    stopDialogConfirm = QStringLiteral("Stop exam server");
    autostartTitle = QStringLiteral("Start at boot");
    autostartSubtitle = QStringLiteral("Turn on for a fixed exam server. Turn off for a personal machine you carry around.");
    setupRootTitle = QStringLiteral("No administrator yet");
    setupRootSubtitle = QStringLiteral("A new server needs a root administrator. It can only be created on this machine; there is no default account.");
    setupRootButton = QStringLiteral("Create administrator");

    addressTitle = QStringLiteral("Address for exam machines");
    addressSubtitle = QStringLiteral("Exam machines on the same network open this address or scan the QR code.");
    noAddress = QStringLiteral("This machine is not on a local network. Plug in a cable or turn on Wi-Fi.");

    userGuide = QStringLiteral("User guide");
    openLogFolder = QStringLiteral("Open log folder");

    checkRowTitle = QStringLiteral("Check this machine");
    checkRowSubtitle = QStringLiteral("Personal computers have limits that servers do not.");
    checking = QStringLiteral("Checking\u2026");
    checkFailed = QStringLiteral("Could not check");
    checkReady = QStringLiteral("Ready");

    // The final space is part of the text, since the version follows directly: "Version 2.1.0".
    // updateInstalledPrefix and updateDialogTitlePrefix hold the same English word but differ in
    // Vietnamese, so the three cannot be merged into one field.
    versionPrefix = QStringLiteral("Version ");
    // A complete sentence for use without a reason. updateCheckErrorPrefix has the same words but
    // ends in a colon and a space so that the reason can follow.
    updateCheckFailed = QStringLiteral("Could not check for a new version.");

    projectionInstruction = QStringLiteral("Open a browser, enter the address or scan the QR code");
    projectionNetworkNote = QStringLiteral("The machine must be on the same network as the exam server.");
    projectionClose = QStringLiteral("Close");
    projectionPortSeparator = QStringLiteral(":");
    projectionPagePrefix = QStringLiteral("Projected address ");
    // Names the button by the text of projectionClose, so a new label there has to be repeated
    // here.
    projectionLeaveHint = QStringLiteral("Press Escape or the Close button to go back to the panel.");
    languageSwitched = QStringLiteral("The panel is now in English.");
    working = QStringLiteral("Working, please wait.");
    checkFixPrefix = QStringLiteral("Fix: ");
    qrLabelPrefix = QStringLiteral("QR code of the address ");
    // A QR code holds a limited amount of data, so a long enough address cannot be encoded at all.
    // The text therefore offers typing as the way out.
    qrTooLong = QStringLiteral("This address is too long for a QR code. Type it in the browser instead.");
    checkLevelOk = QStringLiteral("Passed");
    checkLevelWarn = QStringLiteral("Warning");
    checkLevelFail = QStringLiteral("Problem");
    checkLevelInfo = QStringLiteral("Information");

    checkRowOpens = QStringLiteral("Opens the list of checks, each with its detail and suggested fix.");
    makerWebsite = QStringLiteral("Maker's website");
    writeToSupport = QStringLiteral("Write to support");
    userGuideLeads = QStringLiteral("Opens the user guide in the browser");

    projectAddresses = QStringLiteral("Project address and QR code");
    openOnThisMachine = QStringLiteral("Open on this machine");
    copyAddress = QStringLiteral("Copy address");
    addressCopied = QStringLiteral("Address copied");
    // The second sentence is true only if the address has reached the clipboard before this text
    // appears.
    linkNotOpened = QStringLiteral("This computer could not open the link. Its address is copied: paste it into a browser or mail program.");
    addressNotCopied = QStringLiteral("Could not copy the address. Select it with the mouse and copy it.");
    projectionNotResponding = QStringLiteral("The exam server is not responding. Exam machines cannot open this address now.");
    projectionAddressChanged = QStringLiteral("This machine's address has changed. Close and project again.");
    projectionNotAnswering = QStringLiteral("This address does not answer from this computer. Exam machines may not open it now.");
    // Update section, update run and its dialog
    updateChecking = QStringLiteral("Checking for a new version\u2026");
    updateLatest = QStringLiteral("You are on the latest version.");
    updateCheckErrorPrefix = QStringLiteral("Could not check for a new version: ");
    updateCheckButton = QStringLiteral("Check for a new version");
    // With version 2.1.0 between prefix and suffix the text reads "New version 2.1.0 is
    // available." The spaces around the version sit inside the two parts, so trimming either one
    // would run the words together.
    updateAvailablePrefix = QStringLiteral("New version ");
    updateAvailableSuffix = QStringLiteral(" is available.");
    updateButton = QStringLiteral("Update");
    updateInstalledPrefix = QStringLiteral("Version ");
    updateInstalledSuffix = QStringLiteral(" is installed. Reopen the app to use the new interface.");
    updateReopenButton = QStringLiteral("Reopen app");
    freeDiskPrefix = QStringLiteral("Free disk: ");
    // Goes after the amount, as in "Free disk: 3 GB — running low." Without it, the prefix and the
    // amount already make a complete text.
    freeDiskLowSuffix = QStringLiteral(" \u2014 running low. Delete old backups or free up disk space.");
    updateStateDownloading = QStringLiteral("Downloading the new version\u2026");
    updateStateStopping = QStringLiteral("Stopping the server and backing up data\u2026");
    updateStateInstalling = QStringLiteral("Installing\u2026");
    updateStateVerifying = QStringLiteral("Checking the server after installing\u2026");
    // Names no stage, so it fits a state that none of the four texts above describes.
    updateStateOther = QStringLiteral("Updating\u2026");
    updateExamOpen = QStringLiteral("An exam is open. Updates can only run when no exam is open.");
    updateRolledBack = QStringLiteral("The new version failed, so the server returned to the old version. Data is intact.");
    // Mentions the password prompt because the attempt may have ended there. updateNotRunAfterWait
    // leaves the prompt out and advises trying later; both texts assure the user that the old
    // version stays.
    updateNotRunAfterCommand = QStringLiteral("The update did not run. If you just pressed Cancel at the password prompt, try again; the server stays on the old version.");
    updateNotRunAfterWait = QStringLiteral("The update did not run; the server stays on the old version. Try again later.");
    updateDialogTitlePrefix = QStringLiteral("Version ");
    updateDialogTitleSuffix = QStringLiteral(" is available");
    updateDialogCurrentPrefix = QStringLiteral("Current version ");
    // Stands between two versions: after updateDialogCurrentPrefix, the values 2.0.3 and 2.1.0
    // give "Current version 2.0.3 → new version 2.1.0".
    updateDialogNewInfix = QStringLiteral(" \u2192 new version ");
    updateDialogPause = QStringLiteral("The exam server pauses for about a minute. Data is backed up before installing; if the new version fails, the server returns to the old one.");
    updateDialogLater = QStringLiteral("Later");
    updateDialogNow = QStringLiteral("Update now");

    // Diagnostic report
    reportTitle = QStringLiteral("Orvan Testvale diagnostic report");
    // The report's labels and answers carry no closing colon, space or period, so the code that
    // lays out the report has to supply the separators.
    reportCreated = QStringLiteral("Created");
    reportPanel = QStringLiteral("Control panel");
    reportVersion = QStringLiteral("Version");
    reportBuild = QStringLiteral("Build");
    reportSystem = QStringLiteral("Operating system");
    reportQt = QStringLiteral("Qt");
    reportTool = QStringLiteral("Exam server tool");
    reportToolPath = QStringLiteral("Path");
    reportToolPresent = QStringLiteral("Present");
    reportTrustCheck = QStringLiteral("Safe to run with administrator rights");
    // The same words as reportYes and reportNo, but in fields of their own, so the answer to
    // reportTrustCheck can be reworded without changing the other yes and no answers.
    reportTrustPassed = QStringLiteral("yes");
    reportTrustFailed = QStringLiteral("no");
    reportNotChecked = QStringLiteral("not checked");
    reportYes = QStringLiteral("yes");
    reportNo = QStringLiteral("no");
    reportNone = QStringLiteral("(none)");
    reportNotKnown = QStringLiteral("not known yet");
    reportStatus = QStringLiteral("Last status, as the tool printed it");
    reportChecks = QStringLiteral("Machine check");
    reportCheckFailed = QStringLiteral("Could not check");
    reportFix = QStringLiteral("Fix");
    reportUpdates = QStringLiteral("Updates");
    reportInstalledVersion = QStringLiteral("Installed version");
    reportLatestVersion = QStringLiteral("Latest version");
    reportUpdateAvailable = QStringLiteral("New version available");
    reportError = QStringLiteral("Error");
    reportLastUpdateRun = QStringLiteral("Last update run");
    reportExitCode = QStringLiteral("exit code");
    reportState = QStringLiteral("state");
    reportMessage = QStringLiteral("message");
    reportReadiness = QStringLiteral("Ready for the exam");
    reportHolds = QStringLiteral("holds");
    reportFails = QStringLiteral("does not hold");
    reportAddresses = QStringLiteral("Addresses, from this machine");
    reportAnswers = QStringLiteral("answers");
    reportUntrustedCertificate = QStringLiteral("certificate not trusted by this machine");
    reportNoAnswer = QStringLiteral("no answer");
    reportProbing = QStringLiteral("checking");
    // The reasons are lower-case fragments without a period, so they can stand inside a line of
    // the report, for example beside "no answer".
    reportReasonTimeout = QStringLiteral("timed out");
    reportReasonRefused = QStringLiteral("connection refused");
    reportReasonNotHttp = QStringLiteral("not a web server");
    reportReasonUnreachable = QStringLiteral("cannot be reached");
    reportReasonInvalid = QStringLiteral("not a web address");
    reportChecked = QStringLiteral("checked");
    reportRuns = QStringLiteral("Last tool runs, oldest first");
    reportElevated = QStringLiteral("with administrator rights");
    reportUnderWay = QStringLiteral("still running");
    reportStartFailed = QStringLiteral("could not be started");
    reportRefused = QStringLiteral("refused by the safety check");
    reportStderr = QStringLiteral("standard error");
    // A unit and not a label: it belongs after a number, as in "350 ms".
    reportDuration = QStringLiteral("ms");

    // Readiness line and the report's actions
    readyPrefix = QStringLiteral("Ready for the exam: exam machines can open ");
    readinessNotRunning = QStringLiteral("Not ready: the exam server is not running. Start it with “Start exam server” above.");
    readinessNotResponding = QStringLiteral("Not ready: the exam server does not respond. Restart it above; if it keeps failing, copy the diagnostic report and send it to support.");
    // Takes a count between prefix and suffix in the wording of problems(): 2 gives "Not ready:
    // the machine check found 2 problems to fix. Open “Check this machine” below and fix them."
    // The quoted name repeats checkRowTitle.
    readinessProblemsPrefix = QStringLiteral("Not ready: the machine check found ");
    readinessProblemsSuffix = QStringLiteral(". Open “Check this machine” below and fix them.");
    // Begins with neither "Not ready" nor "Not confirmed", unlike the lines around it, so it reads
    // as advice and not as a verdict.
    readinessDiskLow = QStringLiteral("Free disk space is running low. Delete old backups or free up disk space before the exam.");
    readinessNoAddress = QStringLiteral("Not ready: the exam server has no address for exam machines. Check that this computer is connected to the network.");
    readinessNoAnswer = QStringLiteral("Not ready: the exam server’s address does not answer from this machine. Restart the exam server; if it keeps failing, check this computer’s firewall.");
    // "Not confirmed" marks an unknown result, "Not ready" a fault that was found. "Yet" is added
    // where a check is still going on, here and in readinessProbing, but not where the check could
    // not run or the disk space is unknown.
    readinessChecking = QStringLiteral("Not confirmed yet: the machine check is still running.");
    readinessCheckFailed = QStringLiteral("Not confirmed: the machine check could not run.");
    readinessDiskUnknown = QStringLiteral("Not confirmed: the free disk space is not known.");
    readinessProbing = QStringLiteral("Not confirmed yet: checking that the address answers…");
    readinessServerCriterion = QStringLiteral("The exam server runs and responds");
    readinessChecksCriterion = QStringLiteral("The machine check finds nothing that stops the exam");
    readinessDiskCriterion = QStringLiteral("Free disk space is not running low");
    readinessAddressCriterion = QStringLiteral("There is an address for exam machines");
    readinessAnswersCriterion = QStringLiteral("The address answers from this machine");
    readinessHolds = QStringLiteral("Yes");
    readinessFails = QStringLiteral("No");
    readinessUnknown = QStringLiteral("Not checked yet");
    readinessNoAddressToCheck = QStringLiteral("No address to check.");
    readinessDetails = QStringLiteral("Details");
    copyReport = QStringLiteral("Copy diagnostic report");
    saveReport = QStringLiteral("Save report…");
    saveReportTitle = QStringLiteral("Save diagnostic report");
    reportCopied = QStringLiteral("Diagnostic report copied");
    reportNotCopied = QStringLiteral("Could not copy the report: the clipboard is not available.");
    // The file ends the message, so there is no suffix and no period that could be taken for part
    // of the path.
    reportSavedTo = QStringLiteral("Diagnostic report saved to ");
    reportNotSavedPrefix = QStringLiteral("Could not save the report to ");
    reportNotSavedSuffix = QStringLiteral(". Choose another folder.");
    openFolder = QStringLiteral("Open folder");
    folderNotOpenedPrefix = QStringLiteral("This computer could not open the folder ");
    folderNotOpenedSuffix = QStringLiteral(". Its path is copied: paste it into a file manager.");
    languageNotSavedPrefix = QStringLiteral("The language could not be saved for the next start: ");
    languageNotSavedSuffix = QStringLiteral(". It stays in use until the panel closes.");
    // Fits between languageNotSavedPrefix and languageNotSavedSuffix, hence the lower case and the
    // missing period: "The language could not be saved for the next start: the disk is full. It
    // stays in use until the panel closes."
    saveDiskFull = QStringLiteral("the disk is full");
    saveNotWritable = QStringLiteral("the home folder cannot be written");
    readinessRootCriterion = QStringLiteral("An administrator account exists");
    // Quotes the label of setupRootButton, so the two have to change together.
    readinessNoRoot = QStringLiteral("Not ready: the exam server has no administrator yet. Create one with “Create administrator” below.");
    // Continues the text of warnings(), which is why it begins with a comma: 2 gives "2 warnings,
    // none of them in the way of the exam".
    readinessWarningsSuffix = QStringLiteral(", none of them in the way of the exam");
    // Only the noun after %1 differs from the text below, "read" against "reads"; "failed" fits
    // any number. A rewording may move the three markers but must not renumber them, because the
    // number decides which value goes where.
    reportStatusReadOne = QStringLiteral("%1 status read since %2, %3 failed");
    reportStatusReads = QStringLiteral("%1 status reads since %2, %3 failed");
    reportEarlierRuns = QStringLiteral("Tool runs before this panel was opened, oldest first");
    reportTimedOut = QStringLiteral("the tool did not answer in time");
    reportTooMuchOutput = QStringLiteral("the tool wrote more than the panel reads");
    reportNoLauncher = QStringLiteral("the administrator password prompt could not be shown");
    reportVersions = QStringLiteral("versions");
    updateWaitedSeconds = QStringLiteral("waited %1 s");
    // Two minutes and five seconds, with 2 for %1 and 5 for %2, read "waited 2 min 5 s". The
    // abbreviated units need no plural form.
    updateWaitedMinutes = QStringLiteral("waited %1 min %2 s");
    updateStillWaiting = QStringLiteral("Still waiting for the updater to report back. If nothing changes, copy the diagnostic report and send it to support.");
    updateConfirming = QStringLiteral("Checking that the exam server runs the new version\u2026");
    updateNotConfirmedPrefix = QStringLiteral("The updater reported that it finished, but the exam server still reports version ");
    updateNotConfirmedSuffix = QStringLiteral(". Copy the diagnostic report and send it to support.");
}

QString HostL10nEn::warnings(qint64 count) const
{
    // The rule comes from pluralCategory(), and the digit can be fixed in the text because 1 is
    // the only whole count that English puts in "one".
    if (pluralCategory(localeName, count) == QLatin1String("one"))
        return QStringLiteral("1 warning");
    // Zero comes here too and gives "0 warnings". QString::number() writes plain digits without
    // grouping, so 1200 stays "1200".
    return QString::number(count) + QStringLiteral(" warnings");
}

QString HostL10nEn::problems(qint64 count) const
{
    return QString::number(count) + QStringLiteral(" problems to fix");
}

// ---- elevation refused by the trust check ----

QString HostL10nEn::toolTrustReason(const ToolTrustProblem &p) const
{
    using Kind = ToolTrustProblem::Kind;
    // There is no default, so a compiler that warns about unhandled enum values points here when
    // Kind gains one. Each case builds a whole sentence around entry; owner is read only for
    // notOwnedByRoot and group only for groupWritable.
    switch (p.kind) {
    case Kind::notAbsolute:
    case Kind::notPlain:
        // Both kinds share this sentence because "plain full path" denies both qualities at once;
        // the user is not told which of the two is lacking.
        return p.entry + QStringLiteral(" is not a plain full path.");
    case Kind::cannotInspect:
        return p.entry + QStringLiteral(" cannot be looked at.");
    case Kind::symbolicLink:
        return p.entry + QStringLiteral(" is a symbolic link.");
    case Kind::notOwnedByRoot:
        return p.entry + QStringLiteral(" belongs to ") + p.owner + QStringLiteral(", not to the system administrator (root).");
    case Kind::groupWritable:
        return p.entry + QStringLiteral(" is writable by the group ") + p.group + QStringLiteral(".");
    case Kind::othersWritable:
        return p.entry + QStringLiteral(" is writable by every user.");
    case Kind::notRegular:
        return p.entry + QStringLiteral(" is not an ordinary file or folder.");
    }
    // Reached only if kind matches none of the cases. The caller then gets a null string, which
    // adds no text to a message.
    return QString();
}

QString HostL10nEn::toolSaid(const QString &line) const
{
    // The quotation marks set the tool's words apart from the panel's. The line goes in as given,
    // in whatever language the tool wrote it, and no period is added.
    return QStringLiteral("The tool said: \u201c") + line + QStringLiteral("\u201d");
}

QString HostL10nEn::untrustedTool(const QString &path) const
{
    // Names the tool and the remedy but not the cause, which toolTrustReason() gives as a separate
    // sentence.
    return QStringLiteral("The exam server tool at ") + path
           + QStringLiteral(" is not safe to run with administrator rights. Reinstall the exam server.");
}

QString HostL10nEn::moreItems(qint64 count) const
{
    // Chooses the form as warnings() does: 1 gives "and 1 more", 5 gives "and 5 more". Zero would
    // give "and 0 more", so the call makes sense only when something was left out.
    if (pluralCategory(localeName, count) == QLatin1String("one"))
        return QStringLiteral("and 1 more");
    return QStringLiteral("and ") + QString::number(count) + QStringLiteral(" more");
}

// ---- no administrator prompt: its launcher is missing ----

QString HostL10nEn::promptUnavailable(const QString &launcher) const
{
    // "Install it" refers back to launcher, so the argument has to be the name of a program and
    // not a description of the failure.
    return QStringLiteral("The administrator password prompt cannot be shown because ") + launcher
           + QStringLiteral(" is missing. Install it, then try again.");
}

// ---- diagnostic report ----

QString HostL10nEn::supportMailSubject(const QString &panelVersion, const std::optional<QString> &serverVersion) const
{
    // Without a server version, panel 2.1.0 gives a subject that ends in "panel 2.1.0, server not
    // known". value_or() replaces only an absent value; a present but empty string stays empty.
    // The result is plain text with spaces and is not encoded for use in a link.
    return QStringLiteral("Orvan Testvale support: panel ") + panelVersion + QStringLiteral(", server ")
           + serverVersion.value_or(QStringLiteral("not known"));
}

} // namespace testvale
