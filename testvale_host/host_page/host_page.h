#pragma once

#include "../app_export.h"
#include "../host_controller.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace testvale {

class Panel;

// What the failure card says for an error of the status read.
APP_EXPORT QString describeHostError(const HostL10n &l10n, std::exception_ptr error);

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

    Shown m_shown = Shown::loading;
    bool m_hasContent = false;
    QWidget *m_brandBar;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QPointer<QWidget> m_content;
};

} // namespace testvale
