/*
 * Turns a text into a QR symbol and paints it in a widget. A short text is encoded on the spot; a
 * longer one goes to another thread, and its result lands in a small cache shared by the views,
 * whose signal wakes those still waiting for that text. A view therefore holds a symbol, waits
 * with a white square, or has neither and paints a message that the text is too long. The cache
 * has no lock, so views and `prepare` belong on the UI thread.
 */
#include <testvale_host/projection/qr_code_view.h>

#include <testvale_host/core/providers.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/off_thread.h>

#include <orvan_ui/theme.h>

#include <state/provider_container.h>

#include <qrcodegen.hpp>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <mutex>

namespace testvale {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

// Null means that no symbol can carry the text: either the byte limit stops it before any
// encoding, or the library throws. The limit counts UTF-8 bytes, not characters, so "é" counts as
// two.
std::shared_ptr<const QrSymbol> QrSymbol::encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > maxPayloadBytes)
        return nullptr;
    const std::vector<std::uint8_t> bytes(utf8.cbegin(), utf8.cend());
    const std::vector<QrSegment> segments{QrSegment::makeBytes(bytes)};
    try {
        // Byte mode only (no ECI header), level M kept as asked rather than raised when the
        // version has room to spare.
        const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION,
                                                   QrCode::MAX_VERSION, -1, false);
        std::shared_ptr<QrSymbol> symbol(new QrSymbol);
        symbol->m_size = code.getSize();
        symbol->m_version = code.getVersion();
        symbol->m_mask = code.getMask();
        symbol->m_modules.resize(std::size_t(symbol->m_size) * symbol->m_size);
        // Modules are stored row by row, while `getModule` takes x (the column) first. With a size
        // of 21, row 2, column 3 lands at index 2 * 21 + 3 = 45.
        for (int r = 0; r < symbol->m_size; ++r)
            for (int c = 0; c < symbol->m_size; ++c)
                symbol->m_modules[std::size_t(r) * symbol->m_size + c] = code.getModule(c, r);
        return symbol;
    } catch (const qrcodegen::data_too_long &) {
        return nullptr;
    }
}

void paintQrSymbol(QPainter &painter, const QSizeF &size, const QrSymbol &symbol)
{
    const int n = symbol.size();
    // The 8 extra modules are the quiet zone, four on each side, which scanners need. 21 modules
    // in a 290 square give m = 290 / 29 = 10, so the first module starts at 40.
    const qreal m = std::min(size.width(), size.height()) / (n + 8);
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Each module half a unit larger, so neighbours overlap and no hairline seam shows
    // between them; positions stay fractional.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (symbol.isDark(r, c))
                painter.drawRect(QRectF((c + 4) * m, (r + 4) * m, m + 0.5, m + 0.5));
    painter.restore();
}

namespace {

// The symbols made off the UI thread, newest last; touched on the UI thread only.
class SymbolCache final : public QObject {
    Q_OBJECT
public:
    static SymbolCache &instance()
    {
        static auto *cache = new SymbolCache; // lives as long as the process
        return *cache;
    }
    static constexpr int kept = 4;
    struct Entry {
        QString text;
        std::shared_ptr<const QrSymbol> symbol; // null: too long for any version
    };
    // The pointer goes into the list and holds only until the list next changes; copy the symbol
    // out at once.
    const Entry *find(const QString &text) const
    {
        for (const Entry &e : m_entries)
            if (e.text == text)
                return &e;
        return nullptr;
    }
    bool pending(const QString &text) const { return m_pending.contains(text); }
    void start(const QString &text)
    {
        // An entry with a null symbol counts as found too, so a text known to be too long is not
        // encoded again while it stays cached.
        if (find(text) || pending(text))
            return;
        m_pending << text;
        encodeOffThread(text);
    }

signals:
    void made(const QString &text);

private:
    // The text is taken by value because the coroutine still needs it after the wait, when the
    // caller's string may be gone.
    static QCoro::Task<void> encodeOffThread(QString text)
    {
        std::function<std::shared_ptr<const QrSymbol>()> work = [text] { return QrSymbol::encode(text); };
        std::shared_ptr<const QrSymbol> symbol = co_await offThread(std::move(work));
        SymbolCache &cache = instance();
        cache.m_pending.removeAll(text);
        cache.m_entries.removeIf([&](const Entry &e) { return e.text == text; });
        cache.m_entries.append({text, std::move(symbol)});
        // The oldest result goes first: a fifth text pushes out the one that was finished
        // earliest.
        while (cache.m_entries.size() > kept)
            cache.m_entries.removeFirst();
        // Sent last, since the views answer by looking the text up and must find its entry.
        emit cache.made(text);
    }

    QList<Entry> m_entries;
    QStringList m_pending;
};

// A text over the limit counts as inline too: `encode` turns it down before the costly work, so it
// needs no thread.
bool encodesInline(const QString &text)
{
    const qsizetype bytes = text.toUtf8().size();
    return bytes <= QrSymbol::inlineEncodeBytes || bytes > QrSymbol::maxPayloadBytes;
}

QAccessibleInterface *qrAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("testvale::QrCodeView") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    // Null leaves other classes to Qt's remaining factories.
    return nullptr;
}

std::shared_ptr<const HostL10n> englishCatalogue()
{
    static const auto en = std::make_shared<const HostL10nEn>();
    return en;
}

} // namespace

void QrSymbol::prepare(const QString &text)
{
    if (!encodesInline(text))
        SymbolCache::instance().start(text);
}

QrCodeView::QrCodeView(const QString &data, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
{
    connect(&SymbolCache::instance(), &SymbolCache::made, this, [this](const QString &text) {
        // The signal reaches each view, whichever text was made; one that has moved on to other
        // data ignores it.
        if (m_encoding && text == m_data) {
            takeSymbol();
            update();
        }
    });
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(qrAccessible); });
    setObjectName(QStringLiteral("projection-qr-code"));
    // Qt no longer clears the background, so each branch of `paintEvent` has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto *container = state::ProviderContainer::of(parent)) {
        m_l10n = container->read(hostL10nProvider);
        container->listen(hostL10nProvider, this, [this](const std::shared_ptr<const HostL10n> &l10n) { setL10n(l10n); });
    } else {
        m_l10n = englishCatalogue();
    }
    // Comes after the language is set, because the label it refreshes reads `m_l10n`.
    takeSymbol();
}

// The symbol of the data: made here for a short text, else from the cache, else asked of the
// parsing thread (the view is white until it comes).
void QrCodeView::takeSymbol()
{
    m_encoding = false;
    if (encodesInline(m_data)) {
        m_symbol = QrSymbol::encode(m_data);
    } else if (const auto *made = SymbolCache::instance().find(m_data)) {
        // May be null, which with `m_encoding` false means too long.
        m_symbol = made->symbol;
    } else {
        m_symbol = nullptr;
        m_encoding = true;
        SymbolCache::instance().start(m_data);
    }
    refreshLabel();
}

void QrCodeView::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    takeSymbol();
    update();
}

void QrCodeView::setL10n(std::shared_ptr<const HostL10n> l10n)
{
    m_l10n = l10n ? std::move(l10n) : englishCatalogue();
    refreshLabel();
    // Only the too-long message has words in it; a painted symbol looks the same in any language.
    if (!m_symbol)
        update();
}

QString QrCodeView::label() const
{
    // While encoding, the label already names the data, as if the symbol were there.
    return m_symbol || m_encoding ? m_l10n->qrLabelPrefix + m_data : m_l10n->qrTooLong;
}

void QrCodeView::refreshLabel()
{
    setAccessibleName(label());
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_symbol) {
        paintQrSymbol(painter, size(), *m_symbol);
        return;
    }
    if (m_encoding) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    paintTooLong(painter);
}

// No QR code can carry the text: the square says so plainly, in the largest type that fits.
void QrCodeView::paintTooLong(QPainter &painter)
{
    painter.fillRect(rect(), Qt::white);
    const int side = std::min(width(), height());
    if (side <= 0)
        return;
    const QRectF square(0, 0, side, side);
    painter.setPen(orvan::ui::colors::ink());
    // Half a pixel inwards keeps the one-pixel outline inside the square.
    painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal margin = side * 0.08;
    const QRectF box = square.adjusted(margin, margin, -margin, -margin);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QString text = m_l10n->qrTooLong;
    orvan::ui::OrvanTextStyle style;
    style.weight = 600;
    QFont font = style.font();
    // Tries sizes from 28 down until the wrapped text fits the box; a side of 200 has margins of
    // 16 and a box of 168. If even 6 is too large, the text is drawn at 6 anyway.
    for (int px = 28; px >= 6; --px) {
        font.setPixelSize(px);
        painter.setFont(font);
        const QRectF needed = painter.boundingRect(box, text, option);
        if (needed.height() <= box.height() && needed.width() <= box.width() + 0.5)
            break;
    }
    painter.drawText(box, text, option);
}

} // namespace testvale

#include "qr_code_view.moc"
