#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/check_summary.h>
#include <testvale_host/core/providers.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/tokens.h>

#include <QWidget>

class QVBoxLayout;

namespace orvan::ui {
class OrvanIcon;
class OrvanListRow;
class OrvanText;
} // namespace orvan::ui

namespace testvale {

// The summary of the machine check as shown: its text and tone.
struct CheckSummary {
    QString text;
    orvan::ui::OrvanTone tone;
    bool operator==(const CheckSummary &) const = default;
};

// "Check this machine": the summary at its end, and the checks below it while expanded.
class APP_EXPORT MachineCheckRow final : public QWidget {
    Q_OBJECT
public:
    explicit MachineCheckRow(QWidget *parent);
    void retranslate(const HostL10n &l10n);
    bool expanded() const { return m_expanded; }
    void toggle();
    CheckSummary summary() const { return m_summary; }
    // The check lines shown at the moment.
    int shownLines() const;

protected:
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    void render();
    void showOpenedLines();

    state::ProviderContainer *m_container; // found once: it outlives every view
    orvan::ui::OrvanThemeLookup m_theme;
    bool m_expanded = false;
    bool m_hover = false;
    CheckSummary m_summary;
    std::shared_ptr<const HostL10n> m_l10n;
    orvan::ui::OrvanListRow *m_head;
    orvan::ui::OrvanText *m_title;
    orvan::ui::OrvanText *m_subtitle;
    orvan::ui::OrvanText *m_summaryText;
    orvan::ui::OrvanIcon *m_chevron;
    QWidget *m_lines;
    QVBoxLayout *m_linesLayout;
    QList<HostCheck> m_shownChecks; // the whole list last received
    bool m_built = false;
    QString m_linesLanguage;
    int m_lineCount = 0;             // how many of them have a line
    orvan::ui::OrvanText *m_moreLine = nullptr;
};

} // namespace testvale
