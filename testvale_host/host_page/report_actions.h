#pragma once

// The diagnostic report as the panel knows it at this moment, and the two ways to hand it to
// support: the clipboard and a file.

#include <testvale_host/app_export.h>
#include <testvale_host/core/diagnostic_report.h>

#include <QString>

class QWidget;

namespace testvale {

// The inputs of the report from the shared state of `view`'s container. Providers that do
// not exist yet are not started for it: what was never asked is "not known".
APP_EXPORT DiagnosticInputs currentDiagnosticInputs(QWidget *view);
APP_EXPORT QString currentDiagnosticReport(QWidget *view);

// Puts the report on the clipboard and says so in a toast (a danger toast when the clipboard
// does not take it).
APP_EXPORT void copyDiagnosticReport(QWidget *view);
// Asks where to save it (a dialog opened with open(), never exec()), then writes it there.
APP_EXPORT void saveDiagnosticReport(QWidget *view);
// Writes the report to `path`; a location that cannot be written gives a danger toast.
APP_EXPORT bool saveDiagnosticReportTo(QWidget *view, const QString &path);

} // namespace testvale
