/*
 * Declares the brand's texts and logo path as one comparable value, and a widget that shows them,
 * taking the localised default when given none.
 */
#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/l10n/host_l10n.h>

#include <QWidget>

#include <optional>

namespace orvan::ui {
class OrvanText;
}

namespace testvale {

struct APP_EXPORT HostBranding {
    QString name;
    QString subtitle;
    QString note;
    QString logoAsset;
    bool operator==(const HostBranding &) const = default;
};

APP_EXPORT HostBranding brandingFor(const HostL10n &l10n);

// The logo (rounded at 0.22 x size) and the product name, with an optional subtitle.
class APP_EXPORT BrandMark final : public QWidget {
    Q_OBJECT
public:
    BrandMark(std::optional<HostBranding> branding, int size, bool showSubtitle, QWidget *parent = nullptr);
    // Updates the texts and the logo's accessible name; the picture stays the one given at
    // construction.
    void setBranding(const HostBranding &branding);
    QWidget *logo() const { return m_logo; }
    orvan::ui::OrvanText *nameText() const { return m_name; }
    // Null if the mark was built with showSubtitle false, so check before use.
    orvan::ui::OrvanText *subtitleText() const { return m_subtitle; }

private:
    QWidget *m_logo;
    orvan::ui::OrvanText *m_name;
    orvan::ui::OrvanText *m_subtitle = nullptr;
};

} // namespace testvale
