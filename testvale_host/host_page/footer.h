#pragma once

#include <testvale_host/core/links.h>
#include <testvale_host/core/providers.h>

#include <QWidget>

class QPushButton;

namespace orvan::ui {
class OrvanText;
}

namespace testvale {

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
    QPushButton *m_copyReport;
    QString m_mailSubject;
    HostStatus m_status;
};

} // namespace testvale
