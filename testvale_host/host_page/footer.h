#pragma once

#include "../host_controller.h"

#include <QWidget>

class QPushButton;

namespace orvan::ui {
class OrvanText;
}

namespace testvale {

// The maker's build-time settings.
APP_EXPORT QString makerDomain();
APP_EXPORT QString supportEmail();
APP_EXPORT QString onlineGuideHost();

// The URLs the footer opens.
APP_EXPORT QString userGuideUrl(const HostStatus &status);
APP_EXPORT QString logFolderUrl(const QString &logDir);

// The last element of the panel: the branding note and the row of links, with the one
// place where the user changes the language.
class Footer final : public QWidget {
    Q_OBJECT
public:
    explicit Footer(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n);

private:
    orvan::ui::OrvanText *m_note;
    QPushButton *m_guide;
    QPushButton *m_language;
    QPushButton *m_website;
    QPushButton *m_email;
    QPushButton *m_logs;
    HostStatus m_status;
};

} // namespace testvale
