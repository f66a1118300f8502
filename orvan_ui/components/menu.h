#pragma once

#include <orvan_ui/export.h>

#include <QMenu>

namespace orvan::ui {

// A pop-up menu: surface colour, radius 8 with a hairline. Where the window system always
// composites (macOS, Wayland, Windows) it is a see-through window with the soft shadow of
// elevation 4 around it; elsewhere (X11, whose window manager may not composite) it is an
// opaque window cut to its rounded shape, so no black corners show.
// It opens with its first entry active, is named after the button it belongs to (unless it
// has a name of its own), and an icon button that is its parent says that it opens a menu.
class ORVAN_UI_EXPORT OrvanMenu final : public QMenu {
    Q_OBJECT
public:
    explicit OrvanMenu(QWidget *parent = nullptr);
    int shadowMargin() const { return m_shadow; }
    // Whether this platform draws see-through windows without help from a compositor.
    static bool translucencyAvailable();

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int m_shadow;
};

} // namespace orvan::ui
