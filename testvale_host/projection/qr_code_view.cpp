#include <testvale_host/projection/qr_code_view.h>

#include <testvale_host/core/providers.h>
#include <testvale_host/core/l10n/host_l10n.h>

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

QAccessibleInterface *qrAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("testvale::QrCodeView") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

std::shared_ptr<const HostL10n> englishCatalogue()
{
    static const auto en = std::make_shared<const HostL10nEn>();
    return en;
}

} // namespace

QrCodeView::QrCodeView(const QString &data, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
    , m_symbol(QrSymbol::encode(data))
{
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(qrAccessible); });
    setObjectName(QStringLiteral("projection-qr-code"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto *container = state::ProviderContainer::of(parent)) {
        m_l10n = container->read(hostL10nProvider);
        container->listen(hostL10nProvider, this, [this](const std::shared_ptr<const HostL10n> &l10n) { setL10n(l10n); });
    } else {
        m_l10n = englishCatalogue();
    }
    refreshLabel();
}

void QrCodeView::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    m_symbol = QrSymbol::encode(data);
    refreshLabel();
    update();
}

void QrCodeView::setL10n(std::shared_ptr<const HostL10n> l10n)
{
    m_l10n = l10n ? std::move(l10n) : englishCatalogue();
    refreshLabel();
    if (!m_symbol)
        update();
}

QString QrCodeView::label() const
{
    return m_symbol ? m_l10n->qrLabelPrefix + m_data : m_l10n->qrTooLong;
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
    painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal margin = side * 0.08;
    const QRectF box = square.adjusted(margin, margin, -margin, -margin);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QString text = m_l10n->qrTooLong;
    orvan::ui::OrvanTextStyle style;
    style.weight = 600;
    QFont font = style.font();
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
