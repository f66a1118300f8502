#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/providers.h>
#include <testvale_host/core/readiness.h>

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace orvan::ui {
class OrvanIcon;
class OrvanText;
} // namespace orvan::ui

namespace testvale {

// "Ready for the exam?" in one tinted sentence below the status card, and behind a
// disclosure every criterion with its state and the report's actions. Watching the probe
// from here starts it: it runs once a line is shown.
class APP_EXPORT ReadinessLine final : public QWidget {
    Q_OBJECT
public:
    explicit ReadinessLine(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n);

    const HostReadiness &readiness() const { return m_readiness; }
    bool expanded() const { return m_expanded; }
    void toggle();
    // Who holds the server's port, at the top of the details; empty: no such line.
    void setPortHolderLine(const QString &line);
    QString portHolderLine() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void render();
    void fillCriteria();

    std::optional<HostStatus> m_status;
    std::shared_ptr<const HostL10n> m_l10n;
    HostReadiness m_readiness;
    bool m_rendered = false;
    bool m_expanded = false;
    orvan::ui::OrvanIcon *m_icon;
    orvan::ui::OrvanText *m_text;
    QPushButton *m_toggle;
    QWidget *m_details;
    QVBoxLayout *m_list;
    orvan::ui::OrvanText *m_portHolder = nullptr;
    QPushButton *m_copy;
    QPushButton *m_save;
};

} // namespace testvale
