#pragma once

#include <testvale_host/app_export.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

namespace testvale {

class HostL10n;

// One encoded QR symbol: a square matrix of dark and light modules.
class APP_EXPORT QrSymbol final {
public:
    // The longest payload a symbol at level M can carry (version 40).
    static constexpr int maxPayloadBytes = 2331;

    // `text` as its UTF-8 bytes in one byte-mode segment, error correction level M, the
    // smallest version from 1 to 40 that holds it, the mask picked by the standard's penalty
    // rule. Nothing when the payload does not fit any version.
    static std::shared_ptr<const QrSymbol> encode(const QString &text);

    // Payloads up to this size are encoded where they are asked for; longer ones (a symbol of
    // a high version takes several milliseconds) on the parsing thread.
    static constexpr int inlineEncodeBytes = 512;
    // Starts encoding `text` off the UI thread, as soon as the address is known, so that the
    // projection page finds its symbol made. The last few symbols are kept.
    static void prepare(const QString &text);

    int size() const { return m_size; } // module count: 4 x version + 17
    int version() const { return m_version; }
    int mask() const { return m_mask; }
    bool isDark(int row, int column) const { return m_modules[std::size_t(row) * m_size + column]; }

private:
    QrSymbol() = default;
    int m_size = 0;
    int m_version = 0;
    int m_mask = 0;
    std::vector<bool> m_modules;
};

// Draws the symbol with a quiet zone of 4 modules on each side, black on opaque white, into
// the square at the top-left corner of `size` whose side is the shorter side; the rest of
// `size` is white.
APP_EXPORT void paintQrSymbol(QPainter &painter, const QSizeF &size, const QrSymbol &symbol);

// The QR code of one text, drawn into whatever size its parent gives it. Exposed to
// assistive technology as an image labelled with the text.
class APP_EXPORT QrCodeView final : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(const QString &data = {}, QWidget *parent = nullptr);

    void setData(const QString &data);
    QString data() const { return m_data; }
    // Null when the text is too long for any QR code; the view then says so in its square.
    // Also null while a long text is still being encoded (the square is white meanwhile).
    std::shared_ptr<const QrSymbol> symbol() const { return m_symbol; }
    bool encoding() const { return m_encoding; }
    // Follows the catalogue of the application root when there is one; else English.
    void setL10n(std::shared_ptr<const HostL10n> l10n);
    QString label() const;

    // No size of its own: it takes what the parent imposes.
    QSize sizeHint() const override { return {}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refreshLabel();
    void paintTooLong(QPainter &painter);
    void takeSymbol();

    QString m_data;
    std::shared_ptr<const QrSymbol> m_symbol;
    bool m_encoding = false;
    std::shared_ptr<const HostL10n> m_l10n;
};

} // namespace testvale
