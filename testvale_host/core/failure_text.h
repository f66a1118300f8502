#pragma once

// What a failed action says: its own sentence, and then why, when the panel knows it.

#include <testvale_host/core/cli_result.h>
#include <testvale_host/core/export.h>

#include <QString>

#include <optional>

namespace testvale {

class HostL10n;

// The first line of the tool's error output, made safe to show (no control or invisible
// character acts) and cut to one short line; empty when it wrote nothing.
TESTVALE_CORE_EXPORT QString firstErrorLine(const QString &stderrText);

// Nothing for a success. `throughPrompt`: the run went through the administrator prompt,
// whose launcher's own codes (126 dismissed, 127 no prompt possible) then mean what they say.
// A refused tool or a missing launcher has its own message; otherwise `sentence` with the
// reason added.
TESTVALE_CORE_EXPORT std::optional<QString> describeActionFailure(const HostL10n &l10n, const CliResult &result,
                                                                  bool throughPrompt, const QString &sentence);

} // namespace testvale
