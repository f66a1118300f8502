// Makes the application icon at the sizes desktops ask for, from the one square logo:
//   icon-sizes hicolor SOURCE.png OUT_DIR NAME SIZE...   OUT_DIR/SIZExSIZE/apps/NAME.png
//   icon-sizes icns SOURCE.png OUT.icns                  a macOS icon file
//   icon-sizes marks SOURCE.png OUT_DIR NAME SIZE...     OUT_DIR/NAME-SIZE.png and @2x, drawn as
//                                                        a painter draws the source at that size
// Runs at build time, so the build needs no image tool of the system.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cstdio>

namespace {

QImage scaled(const QImage &source, int size)
{
    return source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int fail(const char *what)
{
    std::fprintf(stderr, "icon-sizes: %s\n", what);
    return 1;
}

int hicolor(const QImage &source, const QString &outDir, const QString &name, const QStringList &sizes)
{
    for (const QString &text : sizes) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size <= 0 || size > 1024)
            return fail("a size must be a whole number from 1 to 1024");
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        if (!QDir().mkpath(dir))
            return fail("cannot make the output folder");
        if (!scaled(source, size).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"))
            return fail("cannot write a PNG");
    }
    return 0;
}

// An .icns file is a big-endian "icns" header and a list of typed PNG entries.
int icns(const QImage &source, const QString &out)
{
    struct Entry { const char *type; int size; };
    static constexpr Entry entries[] = {
        {"icp4", 16},  {"icp5", 32},   {"icp6", 64},   {"ic07", 128}, {"ic08", 256},
        {"ic09", 512}, {"ic11", 32},   {"ic12", 64},  {"ic13", 256}, {"ic14", 512},
    };
    QByteArray body;
    for (const Entry &e : entries) {
        const QByteArray data = png(scaled(source, e.size));
        body.append(e.type, 4);
        const quint32 length = qToBigEndian<quint32>(quint32(data.size() + 8));
        body.append(reinterpret_cast<const char *>(&length), 4);
        body.append(data);
    }
    QByteArray file("icns", 4);
    const quint32 total = qToBigEndian<quint32>(quint32(body.size() + 8));
    file.append(reinterpret_cast<const char *>(&total), 4);
    file.append(body);
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return fail("cannot write the icns file");
    return 0;
}

// The source drawn into a square of `pixels` the way the brand mark paints it (smooth
// transform, anti-aliased), so a mark drawn from this image at 1:1 looks exactly the same.
QImage painted(const QImage &source, int pixels)
{
    const QImage from = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                        : QImage::Format_RGB32);
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, pixels, pixels), from);
    p.end();
    return out;
}

int marks(const QImage &source, const QString &outDir, const QString &name, const QStringList &sizes)
{
    if (!QDir().mkpath(outDir))
        return fail("cannot make the output folder");
    for (const QString &text : sizes) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size <= 0 || size > 512)
            return fail("a size must be a whole number from 1 to 512");
        const QString base = QStringLiteral("%1/%2-%3").arg(outDir, name).arg(size);
        if (!painted(source, size).save(base + QStringLiteral(".png"), "PNG")
            || !painted(source, 2 * size).save(base + QStringLiteral("@2x.png"), "PNG"))
            return fail("cannot write a PNG");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 2)
        return fail("usage: icon-sizes hicolor SOURCE OUT_DIR NAME SIZE... | icns SOURCE OUT.icns");
    const QImage source(args.at(1));
    if (source.isNull() || source.width() != source.height())
        return fail("the source must be a square image");
    if (args.at(0) == QLatin1String("hicolor") && args.size() >= 5)
        return hicolor(source, args.at(2), args.at(3), args.mid(4));
    if (args.at(0) == QLatin1String("icns") && args.size() == 3)
        return icns(source, args.at(2));
    if (args.at(0) == QLatin1String("marks") && args.size() >= 5)
        return marks(source, args.at(2), args.at(3), args.mid(4));
    return fail("usage: icon-sizes hicolor SOURCE OUT_DIR NAME SIZE... | icns SOURCE OUT.icns");
}
