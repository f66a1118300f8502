#pragma once

#include <QMainWindow>

#include <optional>

namespace orvan::engine {
class ViewController;
}

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // The size and position the interface description gives; awakeFromNib replaces them.
    explicit MainWindow(const QRect &frame = QRect(0, 0, 800, 600), QWidget *parent = nullptr);
    // Run once after the window was made: starts the engine, sizes and centres the window,
    // registers the plug-ins.
    void awakeFromNib();
    orvan::engine::ViewController *viewController() const { return m_controller; }

    static constexpr QSize contentSize{760, 820};
    // The screen's available area awakeFromNib fits the window into; unset: the window's screen.
    std::optional<QRect> availableArea;

private:
    orvan::engine::ViewController *m_controller = nullptr;
};
