#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/host_status.h>
#include <testvale_host/core/reachability.h>

#include <engine/plugins.h>
#include <memory>
#include <state/async_value.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QToolButton;

namespace orvan::ui {
class OrvanChoiceChip;
class OrvanText;
} // namespace orvan::ui

namespace testvale {

class BrandMark;
class HostL10n;
class HostWatch;
class QrCodeView;

// Where the parts of the page go, from the size of the content area alone.
struct APP_EXPORT ProjectionLayout {
    bool landscape = true;
    qreal side = 0;  // the QR square's side
    QRectF textArea; // the space of the address text block
    QRectF qr;       // the QR square
};

// The content area's insets inside the page.
inline constexpr qreal projectionInsetLeft = 32, projectionInsetTop = 64, projectionInsetRight = 32,
                       projectionInsetBottom = 32;

// Landscape when w >= h. The QR side is 0.42 w (landscape) or w (portrait), at least 120 and
// at most 0.9 h (landscape) or 0.5 h (portrait). Rectangles are relative to the content area.
APP_EXPORT ProjectionLayout projectionLayout(const QSizeF &content);
APP_EXPORT QRectF projectionContentArea(const QSizeF &page);

// What the page writes for one address: the host (IPv6 in brackets, as a browser wants it
// typed) and the port written in it or its scheme's default (80 for http, 443 for https).
struct APP_EXPORT ProjectedAddress {
    QString text;        // the address as given; the QR code carries all of it
    bool parsed = false; // false: not an address with a host; the line shows the text as it is
    QString host;        // for the line and the chip
    int port = -1;       // -1 when neither written nor known for the scheme
    QString line(const QString &separator = QStringLiteral(":")) const;
};
APP_EXPORT ProjectedAddress projectedAddress(const QString &url);

// What the page warns about while it is shown. The address it shows stays as it was taken:
// nobody is sent to a new address without the person in charge seeing it.
enum class ProjectionWarning {
    none,
    notResponding,  // the server is not live, or its status could not be read
    addressChanged, // the server is live but no longer lists the projected address
    notAnswering,   // listed, but this machine's probe finds the address not answering
};
// The warning for the latest status outcome (a rebuild keeps the one before it) and, when
// given, what the probe of the projected address last found.
APP_EXPORT ProjectionWarning projectionWarning(const state::AsyncValue<HostStatus> &status, const QString &projected,
                                               const HostReachability *reach = nullptr);

namespace detail {
class AddressText;
class ProjectionBanner;
} // namespace detail

// One address in very large type beside (or above) its QR code, on a white page with the
// brand mark; chips pick the address when there are several. Escape or the close button ends it.
// While shown it follows the server's status and puts a banner above the content when the
// projected address cannot be opened now.
class APP_EXPORT ProjectionPage final : public QWidget {
    Q_OBJECT
public:
    // `urls` is taken once and holds at least one address.
    explicit ProjectionPage(QStringList urls, QWidget *parent = nullptr);
    ~ProjectionPage() override;

    const QStringList &urls() const { return m_urls; }
    int selectedIndex() const { return m_selected; }
    void select(int index);
    ProjectionLayout currentLayout() const;

    QrCodeView *qrCode() const { return m_qr; }
    QWidget *qrSquare() const { return m_square; }
    QToolButton *closeButton() const { return m_close; }
    BrandMark *brandMark() const { return m_brand; }
    QWidget *addressLine() const;
    QList<orvan::ui::OrvanChoiceChip *> chips() const;
    ProjectionWarning warning() const { return m_warning; }
    // Shown only while there is a warning.
    QWidget *banner() const;
    QString bannerText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    // Pops the top-most route of the navigator (once, however often it is asked).
    void _close();

    // The page's controls in the order Tab takes them.
    QList<QWidget *> focusOrder() const;
    void render();
    void relayout();
    void applyL10n(const HostL10n &l10n);
    void updateWarning();
    QRectF contentArea() const;

    QStringList m_urls;
    int m_selected = 0;
    bool m_closing = false;
    BrandMark *m_brand;
    QToolButton *m_close;
    QWidget *m_square;
    QrCodeView *m_qr;
    detail::AddressText *m_text;
    detail::ProjectionBanner *m_banner = nullptr;
    orvan::ui::OrvanText *m_moreChips = nullptr; // "and N more" after the chips of a long list
    state::AsyncValue<HostStatus> m_status = state::AsyncValue<HostStatus>::loading();
    std::optional<HostReachability> m_reach;
    ProjectionWarning m_warning = ProjectionWarning::none;
    std::shared_ptr<const HostL10n> m_l10n;
    std::shared_ptr<HostWatch> m_watch; // told of each warning, for the status icon's notices
};

// Switches the window to full screen, shows the page over the host page until it is closed,
// then leaves full screen and waits for that. `context` is any view inside the application.
APP_EXPORT QCoro::Task<void> showProjection(QPointer<QWidget> context, QStringList urls);

// Asks the window manager for full screen on or off and waits for its answer; a window manager
// that is not there is no error, any other failure is passed on.
APP_EXPORT QCoro::Task<void> _setFullScreen(std::shared_ptr<orvan::engine::WindowManagerFacility> windowManager, bool on);

} // namespace testvale
