#pragma once

#include <testvale_host/core/export.h>

#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class QObject;

namespace testvale {

struct ToolTrustProblem;

// The message catalogue: one text per message, in one language. Texts that take a value
// are functions; the rest are plain fields filled by the language's catalogue.
class TESTVALE_CORE_EXPORT HostL10n {
public:
    virtual ~HostL10n() = default;

    QString localeName; // "en" or "vi"

    // Shell and host page
    QString appTitle;
    QString failureTitle;
    QString toolMissing;
    QString statusUnreadable;
    QString retry;
    QString brandSubtitle;
    QString brandNote;

    // Status and control
    QString controlFailed;
    QString notInstalledTitle;
    QString notInstalledDetail;
    QString runningTitle;
    QString runningDetail;
    QString notRespondingTitle;
    QString notRespondingDetail;
    QString notRunningTitle;
    QString notRunningDetail;
    QString startButton;
    QString restartButton;
    QString moreActions;
    QString stopMenuEntry;
    QString stopDialogTitle;
    QString stopDialogBody;
    QString stopDialogCancel;
    QString stopDialogConfirm;
    QString autostartTitle;
    QString autostartSubtitle;
    QString setupRootTitle;
    QString setupRootSubtitle;
    QString setupRootButton;

    // Address card
    QString addressTitle;
    QString addressSubtitle;
    QString noAddress;

    // Footer
    QString userGuide;
    QString openLogFolder;

    // Machine check
    QString checkRowTitle;
    QString checkRowSubtitle;
    QString checking;
    QString checkFailed;
    QString checkReady;
    virtual QString warnings(qint64 count) const = 0;
    virtual QString problems(qint64 count) const = 0;

    // Update check
    QString updateCheckFailed;
    QString versionPrefix;

    // Elevation refused by the trust check
    virtual QString untrustedTool(const QString &path) const = 0;
    // What the trust check found, as one sentence ("/usr/local is writable by the group staff.")
    virtual QString toolTrustReason(const ToolTrustProblem &problem) const = 0;
    // Why an action failed, added after the failure's own sentence
    QString promptDismissed;   // the administrator prompt was closed without a password
    QString promptNoAgent;     // a whole message: no prompt can be shown in this session
    virtual QString toolSaid(const QString &line) const = 0; // the tool's own first line
    // No administrator prompt: its launcher is missing
    virtual QString promptUnavailable(const QString &launcher) const = 0;
    // Projection page and its QR code
    QString projectionInstruction;
    QString projectionNetworkNote;
    QString projectionClose;
    QString projectionPortSeparator;
    // What a screen reader says of the page: its name before the address, and how to leave it.
    QString projectionPagePrefix;
    QString projectionLeaveHint;
    // Said once the language has switched, in the new language; said when an action lasts.
    QString languageSwitched;
    QString working;
    // Before a check's suggested command, where a screen reader reads the check whole.
    QString checkFixPrefix;
    QString qrLabelPrefix;
    QString qrTooLong;
    // Long lists from the tool (addresses, check lines): the line after the last one shown.
    virtual QString moreItems(qint64 count) const = 0;
    // What a screen reader says for the icon of a check line, by level.
    QString checkLevelOk;
    QString checkLevelWarn;
    QString checkLevelFail;
    QString checkLevelInfo;

    // Address card actions and the projection's watch on the server
    QString projectAddresses;
    QString openOnThisMachine;
    QString copyAddress;
    QString addressCopied;
    QString linkNotOpened; // the system opened nothing; the address went to the clipboard
    QString addressNotCopied;
    QString projectionNotResponding;
    QString projectionAddressChanged;
    QString projectionNotAnswering;
    // Update section, update run and its dialog (texts around a value come as prefix and suffix)
    QString updateChecking;
    QString updateLatest;
    QString updateCheckErrorPrefix;
    QString updateCheckButton;
    QString updateAvailablePrefix;
    QString updateAvailableSuffix;
    QString updateButton;
    QString updateInstalledPrefix;
    QString updateInstalledSuffix;
    QString updateReopenButton;
    QString freeDiskPrefix;
    QString freeDiskLowSuffix;
    QString updateStateDownloading;
    QString updateStateStopping;
    QString updateStateInstalling;
    QString updateStateVerifying;
    QString updateStateOther;
    QString updateExamOpen;
    QString updateRolledBack;
    QString updateNotRunAfterCommand;
    QString updateNotRunAfterWait;
    QString updateDialogTitlePrefix;
    QString updateDialogTitleSuffix;
    QString updateDialogCurrentPrefix;
    QString updateDialogNewInfix;
    QString updateDialogPause;
    QString updateDialogLater;
    QString updateDialogNow;

    // Diagnostic report (labels only; values stay as they are)
    QString reportTitle;
    QString reportCreated;
    QString reportPanel;
    QString reportVersion;
    QString reportBuild;
    QString reportSystem;
    QString reportQt;
    QString reportTool;
    QString reportToolPath;
    QString reportToolPresent;
    QString reportTrustCheck;
    QString reportTrustPassed;
    QString reportTrustFailed;
    QString reportNotChecked;
    QString reportYes;
    QString reportNo;
    QString reportNone;
    QString reportNotKnown;
    QString reportStatus;
    QString reportChecks;
    QString reportCheckFailed;
    QString reportFix;
    QString reportUpdates;
    QString reportInstalledVersion;
    QString reportLatestVersion;
    QString reportUpdateAvailable;
    QString reportError;
    QString reportLastUpdateRun;
    QString reportExitCode;
    QString reportState;
    QString reportMessage;
    QString reportReadiness;
    QString reportHolds;
    QString reportFails;
    QString reportAddresses;
    QString reportAnswers;
    QString reportUntrustedCertificate; // an https answer whose certificate this machine does not trust
    QString reportNoAnswer;
    QString reportProbing;
    QString reportReasonTimeout;
    QString reportReasonRefused;
    QString reportReasonNotHttp;
    QString reportReasonUnreachable;
    QString reportReasonInvalid;
    QString reportChecked;
    QString reportRuns;
    QString reportElevated;
    QString reportUnderWay;
    QString reportStartFailed;
    QString reportRefused;
    QString reportStderr;
    QString reportDuration;
    // Readiness line and the report's actions (texts around a value come as prefix and suffix)
    QString readyPrefix;
    QString readinessNotRunning;
    QString readinessNotResponding;
    QString readinessProblemsPrefix;
    QString readinessProblemsSuffix;
    QString readinessDiskLow;
    QString readinessNoAddress;
    QString readinessNoAnswer;
    QString readinessChecking;
    QString readinessCheckFailed;
    QString readinessDiskUnknown;
    QString readinessProbing;
    QString readinessServerCriterion;
    QString readinessChecksCriterion;
    QString readinessDiskCriterion;
    QString readinessAddressCriterion;
    QString readinessAnswersCriterion;
    QString readinessHolds;
    QString readinessFails;
    QString readinessUnknown;
    QString readinessNoAddressToCheck;
    QString readinessDetails;
    QString copyReport;
    QString saveReport;
    QString saveReportTitle;
    QString reportCopied;
    QString reportNotCopied;
    QString reportSavedTo; // followed by the file
    QString reportNotSavedPrefix;
    QString reportNotSavedSuffix;
    QString openFolder;               // the saved report's toast offers its folder
    QString folderNotOpenedPrefix;    // followed by the folder, then the suffix
    QString folderNotOpenedSuffix;    // the folder's path went to the clipboard
    // A language that could not be kept for the next start: the prefix, the reason, the suffix
    QString languageNotSavedPrefix;
    QString languageNotSavedSuffix;
    QString saveDiskFull;     // a reason: no room left
    QString saveNotWritable;  // a reason: the folder or the file may not be written
    // Readiness: the administrator, and warnings that do not stand in the way
    QString readinessRootCriterion;
    QString readinessNoRoot;
    QString readinessWarningsSuffix; // after the count of warnings
    // The report: status reads counted, runs of earlier sessions, what the panel itself ended
    QString reportStatusReadOne; // the count is one; as below
    QString reportStatusReads;   // %1: how many, %2: since when, %3: how many failed
    QString reportEarlierRuns;
    QString reportTimedOut;
    QString reportTooMuchOutput;
    QString reportNoLauncher;
    QString reportVersions; // before "2.0.3 → 2.1.0"
    // An update that waits visibly, and an end that the next status confirms
    QString updateWaitedSeconds; // %1: seconds
    QString updateWaitedMinutes; // %1: minutes, %2: seconds
    QString updateStillWaiting;
    QString updateConfirming;
    QString updateNotConfirmedPrefix; // before the version the server still reports
    QString updateNotConfirmedSuffix;
    // What a screen reader hears beyond the visible texts: what opening the machine check
    // shows, and where the footer's links lead.
    QString checkRowOpens;
    QString makerWebsite;
    QString writeToSupport;
    QString userGuideLeads;

    // The support e-mail's subject; the server's version is nothing when not known.
    virtual QString supportMailSubject(const QString &panelVersion, const std::optional<QString> &serverVersion) const = 0;

    // The catalogue in effect for a view: the one its application root installed.
    static std::shared_ptr<const HostL10n> of(const QObject *view);
};

class TESTVALE_CORE_EXPORT HostL10nEn final : public HostL10n {
public:
    HostL10nEn();
    QString warnings(qint64 count) const override;
    QString problems(qint64 count) const override;
    QString untrustedTool(const QString &path) const override;
    QString toolTrustReason(const ToolTrustProblem &problem) const override;
    QString toolSaid(const QString &line) const override;
    QString moreItems(qint64 count) const override;
    QString promptUnavailable(const QString &launcher) const override;
    QString supportMailSubject(const QString &panelVersion, const std::optional<QString> &serverVersion) const override;
};

class TESTVALE_CORE_EXPORT HostL10nVi final : public HostL10n {
public:
    HostL10nVi();
    QString warnings(qint64 count) const override;
    QString problems(qint64 count) const override;
    QString untrustedTool(const QString &path) const override;
    QString toolTrustReason(const ToolTrustProblem &problem) const override;
    QString toolSaid(const QString &line) const override;
    QString moreItems(qint64 count) const override;
    QString promptUnavailable(const QString &launcher) const override;
    QString supportMailSubject(const QString &panelVersion, const std::optional<QString> &serverVersion) const override;
};

class TESTVALE_CORE_EXPORT UnsupportedLocaleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The language code of a locale in its canonical form ("en", "vi", ...).
TESTVALE_CORE_EXPORT QString canonicalLanguageCode(const QLocale &locale);

TESTVALE_CORE_EXPORT std::shared_ptr<const HostL10n> lookupHostL10n(const QLocale &locale);

// The CLDR plural category ("one", "other", ...) of `count` for a locale name, from ICU's rules
// ("other" for a locale ICU has no rules for).
TESTVALE_CORE_EXPORT QString pluralCategory(const QString &localeName, qint64 count);

// How the view tree loads the catalogue.
class TESTVALE_CORE_EXPORT HostL10nDelegate {
public:
    static bool isSupported(const QLocale &locale);
    static std::shared_ptr<const HostL10n> load(const QLocale &locale);
    static bool shouldReload(const HostL10nDelegate &) { return false; }
};

} // namespace testvale
