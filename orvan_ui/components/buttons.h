#pragma once

#include <orvan_ui/export.h>

#include <QPushButton>
#include <QToolButton>

namespace orvan::ui {

enum class ButtonKind { filled, outlined, text };

// A kit button: 64 x 40 at least, radius 8, the button text style.
ORVAN_UI_EXPORT QPushButton *makeButton(ButtonKind kind, const QString &text, QWidget *parent = nullptr);
// A filled button drawn in the error colour.
ORVAN_UI_EXPORT QPushButton *makeDangerButton(const QString &text, QWidget *parent = nullptr);
// Puts a glyph of the icon font in front of the label.
ORVAN_UI_EXPORT void setButtonGlyph(QPushButton *button, const QString &glyph);
// The icon button of the kit (a QToolButton; its own class so the accessibility tree can say
// that it opens a menu when an OrvanMenu belongs to it).
class ORVAN_UI_EXPORT OrvanIconButton final : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};

// An icon-only button with a rounded-square highlight; `label` is its tooltip and its
// accessible name.
ORVAN_UI_EXPORT QToolButton *makeIconButton(const QString &glyph, const QString &label, QWidget *parent = nullptr);

} // namespace orvan::ui
