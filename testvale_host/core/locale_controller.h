#pragma once

#include <testvale_host/core/export.h>

#include <QLocale>
#include <QString>

#include <state/provider_container.h>

namespace testvale {

// The UI language: settled from the language file or the platform, changed by the footer.
class TESTVALE_CORE_EXPORT HostLocaleController final : public state::Notifier<QLocale> {
public:
    QLocale build() override;
    void set(const QString &code);
};

// The language code ("en" or "vi") of a locale the controller made.
TESTVALE_CORE_EXPORT QString hostLanguageCode(const QLocale &locale);
TESTVALE_CORE_EXPORT QLocale hostLocaleFor(const QString &code);

} // namespace testvale
