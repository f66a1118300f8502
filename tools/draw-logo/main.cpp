// Draws the square logo at assets/brand/testvale.png: a violet tile with a white exam sheet
// and a tick. Run by hand: draw-logo OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const int n = 512;
    QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, n, n);
    bg.setColorAt(0, QColor(0x8B, 0x5C, 0xF6));
    bg.setColorAt(1, QColor(0x5B, 0x21, 0xB6));
    p.fillRect(img.rect(), bg);
    // The sheet.
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(136, 96, 240, 320), 28, 28);
    p.fillPath(sheet, QColor(255, 255, 255, 245));
    p.setPen(QPen(QColor(0x6D, 0x28, 0xD9, 90), 18, Qt::SolidLine, Qt::RoundCap));
    for (int y : {168, 216, 264})
        p.drawLine(QPointF(184, y), QPointF(328, y));
    // The tick.
    p.setPen(QPen(QColor(0x10, 0xB9, 0x81), 34, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(196, 338);
    tick.lineTo(240, 380);
    tick.lineTo(330, 300);
    p.drawPath(tick);
    p.end();
    return img.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
