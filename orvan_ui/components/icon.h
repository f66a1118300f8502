#pragma once

#include <orvan_ui/export.h>

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace orvan::ui {

// The code point of a Material icon by its glyph name in the filled font. Style suffixes it does
// not carry ("_outlined", "_rounded", "_sharp") fall back to the base glyph. 0 when unknown.
ORVAN_UI_EXPORT char32_t materialCodepoint(const QString &name);

// Where a glyph name is drawn from: an "_outlined" name from the outlined icon font when that
// has it, every other name (and an outlined one it lacks) from the filled font.
struct MaterialGlyph {
    QString family;
    char32_t code = 0; // 0 when unknown
};
ORVAN_UI_EXPORT MaterialGlyph materialGlyph(const QString &name);

// A glyph of the icon font, drawn at `size` in `color`.
class ORVAN_UI_EXPORT OrvanIcon final : public QWidget {
    Q_OBJECT
public:
    OrvanIcon(const QString &name, int size, QColor color, QWidget *parent = nullptr);
    void setGlyph(const QString &name);
    void setColor(QColor color);
    QString glyph() const { return m_name; }
    QColor color() const { return m_color; }
    // A decorative icon (one that repeats the text beside it) is left out of what assistive
    // technology reads.
    void setDecorative(bool decorative);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    int m_size;
    QColor m_color;
};

// The glyph as a QIcon, for buttons and menus.
ORVAN_UI_EXPORT QIcon materialIcon(const QString &name, QColor color, int size = 18);

// A PNG image read as PNG alone (null if it is not one): an image read the usual way is first
// offered to every image plugin (JPEG, GIF, ICO...), each loaded for good.
ORVAN_UI_EXPORT QPixmap pngPixmap(const QString &path);

} // namespace orvan::ui
