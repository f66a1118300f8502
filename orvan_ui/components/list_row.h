#pragma once

#include <orvan_ui/export.h>

#include <QWidget>

class QHBoxLayout;

namespace orvan::ui {

class OrvanText;

// A list row: title (body medium, weight 500) over subtitle (body small), 16 in from the
// sides, and a trailing part at its end.
class ORVAN_UI_EXPORT OrvanListRow final : public QWidget {
    Q_OBJECT
public:
    explicit OrvanListRow(QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &subtitle);
    void addTrailing(QWidget *widget);
    OrvanText *title() const { return m_title; }
    OrvanText *subtitle() const { return m_subtitle; }

private:
    OrvanText *m_title;
    OrvanText *m_subtitle;
    QHBoxLayout *m_trailing;
};

// A hairline across the full width in the line colour, taking 1 pixel of height.
ORVAN_UI_EXPORT QWidget *makeOrvanDivider(QWidget *parent);

} // namespace orvan::ui
