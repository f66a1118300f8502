/*
 * Builds the product's brand data and the widget that shows it, a rounded logo beside a name and
 * an optional subtitle. The name and logo path are fixed, while the subtitle and note come from
 * the localisation object. The mark creates its child widgets once, then passes the same branding
 * through its setter, which later changes also use. The logo picks its image while painting, by
 * widget width and screen scale, and keeps it for later paints.
 */
#include <testvale_host/branding.h>

#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace testvale {

HostBranding brandingFor(const HostL10n &l10n)
{
    return HostBranding{QStringLiteral("Orvan Testvale"), l10n.brandSubtitle, l10n.brandNote,
                        QStringLiteral("assets/brand/testvale.png")};
}

namespace {
// The logo image, its corners rounded with anti-aliasing.
class Logo final : public QWidget {
public:
    Logo(const QString &asset, int size, QWidget *parent)
        : QWidget(parent)
        , m_asset(asset)
    {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("host-brand-logo"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The radius follows the width: a logo 100 wide gets corners of radius 22.
        const qreal r = 0.22 * width();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), r, r);
        p.setClipPath(clip);
        // Any ratio above 1 takes the double image, so 1.5 does too; drawing into the widget's
        // rectangle scales it to fit.
        p.drawPixmap(rect(), image(devicePixelRatioF() > 1 ? 2 : 1));
    }

private:
    // The build makes the logo at the sizes the marks show, as drawing the whole image would
    // come out; the whole image only for another size. Loaded at the first paint.
    const QPixmap &image(int scale)
    {
        // The scale starts at 0, which no caller passes, so the first paint loads; a change of
        // scale loads again.
        if (m_scale != scale || m_image.isNull()) {
            m_scale = scale;
            QString sized = QStringLiteral(":/") + m_asset;
            sized.insert(sized.lastIndexOf(QLatin1Char('.')),
                         QStringLiteral("-%1%2").arg(width()).arg(scale > 1 ? QStringLiteral("@2x") : QString()));
            m_image = orvan::ui::pngPixmap(sized);
            if (m_image.isNull())
                m_image = orvan::ui::pngPixmap(QStringLiteral(":/") + m_asset);
            else
                m_image.setDevicePixelRatio(scale);
        }
        return m_image;
    }

    QString m_asset;
    QPixmap m_image;
    int m_scale = 0;
};
} // namespace

BrandMark::BrandMark(std::optional<HostBranding> branding, int size, bool showSubtitle, QWidget *parent)
    : QWidget(parent)
{
    const HostBranding b = branding ? *branding : brandingFor(*HostL10n::of(parent));
    const auto &theme = orvan::ui::OrvanTheme::of(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_logo = new Logo(b.logoAsset, size, this);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    m_name = new orvan::ui::OrvanText(b.name, theme.style(orvan::ui::TextRole::titleMedium).withWeight(700), this);
    m_name->setObjectName(QStringLiteral("host-brand-name"));
    column->addWidget(m_name);
    if (showSubtitle) {
        m_subtitle = new orvan::ui::OrvanText(b.subtitle, theme.style(orvan::ui::TextRole::bodySmall), this);
        m_subtitle->setObjectName(QStringLiteral("host-brand-subtitle"));
        column->addWidget(m_subtitle);
    }
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Must come after the children exist, since it uses them; it also gives the logo its
    // accessible name.
    setBranding(b);
}

void BrandMark::setBranding(const HostBranding &b)
{
    m_logo->setAccessibleName(QStringLiteral("Logo ") + b.name);
    m_name->setText(b.name);
    // Null when the mark was built without a subtitle.
    if (m_subtitle)
        m_subtitle->setText(b.subtitle);
}

} // namespace testvale
