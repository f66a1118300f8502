#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/address_choice.h>
#include <testvale_host/core/providers.h>

#include <orvan_ui/components/text.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

class QClipboard;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvan::ui {
class OrvanCard;
} // namespace orvan::ui

namespace testvale {

// Puts exactly `text` on the clipboard; false when there is no clipboard or it did not take
// the text (nothing is then claimed to be copied).
APP_EXPORT bool putOnClipboard(QClipboard *clipboard, const QString &text);

namespace detail {

// Plain text that the user can select with the mouse and copy in part. It wraps anywhere
// when one word is longer than the line (a long host name), so nothing runs off the card.
class APP_EXPORT SelectableText final : public QTextEdit {
    Q_OBJECT
public:
    SelectableText(const orvan::ui::OrvanTextStyle &style, QWidget *parent);
    void setText(const QString &text);
    QString text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize idealSize() const; // unwrapped
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_text;
    // The last measures, for this text in this font.
    struct Measured {
        QFont font;
        QList<std::pair<int, int>> heights; // width, height: the few widths layouts ask for
        QFont idealFont;
        int idealWidth = -1;
        int idealHeight = 0; // on one line, where nothing wraps
    };
    mutable Measured m_measured;
};

// One address: its text, selectable, and a button that copies all of it.
class APP_EXPORT AddressRow final : public QWidget {
    Q_OBJECT
public:
    explicit AddressRow(QWidget *parent);
    void apply(const QString &address, const HostL10n &l10n);
    // What kind of interface the address is on ("Wi-Fi · Recommended"); empty: no line.
    void setLabel(const QString &label);
    QString label() const { return m_labelText; }
    QString address() const { return m_address; }
    SelectableText *text() const { return m_text; }
    QToolButton *copyButton() const { return m_copy; }

private:
    // Puts the row's address on the clipboard, then says so if the row is still shown.
    QCoro::Task<void> _copy();

    QString m_address;
    QString m_labelText;
    SelectableText *m_text;
    orvan::ui::OrvanText *m_label;
    QToolButton *m_copy;
};

} // namespace detail

// The addresses that exam machines open, as the tool reports them, with the ways to copy,
// open and project them. Built from each status; rows are made or removed only when the
// number of addresses changes.
class APP_EXPORT AddressCard final : public QWidget {
    Q_OBJECT
public:
    explicit AddressCard(QWidget *parent);
    void apply(const HostStatus &status, const HostL10n &l10n);

    // In the order shown: the recommended address first, else the tool's order.
    QStringList shownAddresses() const { return m_shown.ordered(); }
    QList<detail::AddressRow *> rows() const;
    orvan::ui::OrvanCard *card() const { return m_card; }
    // Null when there is no address: then there is no button at all.
    QPushButton *projectButton() const;
    QPushButton *openButton() const;
    // Null when there are addresses.
    orvan::ui::OrvanText *noAddressText() const { return m_none; }

    // Projects all addresses, as the card's button does (one projection at a time).
    void project() { _project(); }

    // The exam server as this machine opens it.
    static QString localUrl(qint64 port);

private:
    // Shows all addresses full screen until the projection is closed.
    QCoro::Task<void> _project();

    void setComposition(bool hasAddresses);

    orvan::ui::OrvanCard *m_card;
    QWidget *m_body;
    QVBoxLayout *m_column;
    QPointer<orvan::ui::OrvanText> m_none;
    QPointer<QWidget> m_rowsBox;
    QPointer<orvan::ui::OrvanText> m_more; // "and N more" under a long list
    QPointer<QWidget> m_actions;
    QList<QPointer<detail::AddressRow>> m_rows;
    // The addresses as the tool gave them and the order they are shown in; only the first
    // few are ever turned into rows and texts.
    ShownAddresses m_shown;
    QList<NetworkInterfaceFacts> m_interfaces; // those m_shown was chosen under
    qint64 m_port = 8080;
    bool m_projecting = false;
};

} // namespace testvale
