#pragma once

// The texts of the status icon, its menu, its notifications and its setting: a catalogue of
// their own beside the main one, in the same two languages.

#include <testvale_host/core/export.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/watch.h>

#include <QString>

namespace testvale {

class TESTVALE_CORE_EXPORT WatchTexts {
public:
    virtual ~WatchTexts() = default;
    QString localeName;

    QString openPanel;
    QString projectAddress;
    QString quit;
    QString keepWatchingTitle;
    QString keepWatchingSubtitle;

    // The title and body of a notice's notification; the detail goes into the body.
    QString title(WatchEvent event) const;
    virtual QString body(const WatchNotice &notice) const = 0;

protected:
    QString stoppedAnsweringTitle;
    QString answersAgainTitle;
    QString addressChangedTitle;
    QString addressNotAnsweringTitle;
    QString updateInstalledTitle;
    QString updateRolledBackTitle;
    QString updateFailedTitle;
};

TESTVALE_CORE_EXPORT const WatchTexts &watchTexts(const HostL10n &l10n);

} // namespace testvale
