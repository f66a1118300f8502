/*
 * Declares the card and the options it is built from. The title and subtitle texts are kept apart
 * from the labels that show them, since the labels exist only while the header does. Later changes
 * go through the setters, which rebuild the header when its make-up changes.
 */
#pragma once

#include <orvan_ui/export.h>
#include <orvan_ui/components/text.h>

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace orvan::ui {

// The framed section every screen is built from: white, radius 12, a hairline border, an
// optional header (title, subtitle, trailing view) over a rule, and the body in its padding.
class ORVAN_UI_EXPORT OrvanCard final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString key = {};
        std::optional<QString> title = std::nullopt;
        std::optional<QString> subtitle = std::nullopt;
        // The card takes it over as a child, shown in the header or kept hidden while there is no
        // title.
        QWidget *trailing = nullptr;
        QWidget *child = nullptr;
        QMargins padding{16, 16, 16, 16};
    };
    explicit OrvanCard(Options options, QWidget *parent = nullptr);

    void setTitle(const std::optional<QString> &title);
    void setSubtitle(const std::optional<QString> &subtitle);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    // Follows the title alone; a subtitle without one makes no header.
    bool hasHeader() const { return m_header != nullptr; }
    OrvanText *titleText() const { return m_title; }
    OrvanText *subtitleText() const { return m_subtitle; }
    QWidget *rule() const { return m_rule; }

    static constexpr int radius = 12;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    void rebuildHeader();
    void setHeaderText(std::optional<QString> &slot, const std::optional<QString> &text, OrvanText *shown);

    std::optional<QString> m_titleText;
    std::optional<QString> m_subtitleText;
    // Null once the view is deleted elsewhere.
    QPointer<QWidget> m_trailing;
    QPointer<QWidget> m_child;
    QMargins m_padding;
    QVBoxLayout *m_layout = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_header = nullptr;
    // This and the next two are null without a header, and m_subtitle also without a subtitle
    // text.
    OrvanText *m_title = nullptr;
    OrvanText *m_subtitle = nullptr;
    QWidget *m_rule = nullptr;
    QWidget *m_corners = nullptr;
};

} // namespace orvan::ui
