#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/host_error.h>
#include <testvale_host/core/providers.h>

#include <orvan_ui/components/accessibility.h>

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace testvale {

class Panel;

// The main window's one page: the brand bar over a scrolling column that shows the first
// load, the failure card or the panel.
class APP_EXPORT HostPage final : public QWidget {
    Q_OBJECT
public:
    explicit HostPage(QWidget *parent);

    enum class Shown { loading, failure, panel };
    Shown shown() const { return m_shown; }
    QWidget *content() const { return m_content; }
    Panel *panel() const;

private:
    void render();
    void announceOutcome(int key, const QString &text, orvan::ui::Politeness politeness);

    Shown m_shown = Shown::loading;
    bool m_hasContent = false;
    QWidget *m_brandBar;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QPointer<QWidget> m_content;
    std::optional<int> m_announced; // the outcome last told to assistive technology
    bool m_focusPlaced = false;
    bool m_focusFollowsLater = false; // the new panel takes the focus once it is made
    state::ProviderContainer *m_container = nullptr; // found once: it outlives every view
    QPointer<QObject> m_doctorEarly;
};

} // namespace testvale
