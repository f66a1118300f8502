#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/host_error.h>
#include <testvale_host/core/providers.h>

#include <orvan_ui/components/accessibility.h>

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QTimer;

namespace testvale {

class Panel;

// The main window's one page: the brand bar over a scrolling column that shows the first
// load, the failure card or the panel.
class APP_EXPORT HostPage final : public QWidget {
    Q_OBJECT
public:
    explicit HostPage(QWidget *parent);

    enum class Shown { loading, failure, panel };
    // The panel counts as shown once all of it is made, not while its status card is alone.
    Shown shown() const;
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
    bool m_panelWhole = false;        // the cards below the status card are made too
    int m_panelTurn = 0;              // of a new panel: 1 the card is shown, 2 the rest is made
    QTimer *m_restLater = nullptr;    // makes them on a turn of their own
    state::ProviderContainer *m_container = nullptr; // found once: it outlives every view
    QPointer<QObject> m_doctorEarly;
};

} // namespace testvale
