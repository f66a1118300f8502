/*
 * Builds a list row from nested layouts: a column of two texts takes the spare width, and a
 * trailing layout after it stays empty until widgets are added. A separate function makes the
 * dividing line.
 */
#include <orvan_ui/components/list_row.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/text.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvan::ui {

OrvanListRow::OrvanListRow(QWidget *parent)
    : QWidget(parent)
{
    const auto &theme = OrvanTheme::of(parent);
    // A two-line row is 72 high, its lines centred in it.
    setMinimumHeight(72);
    auto *row = new QHBoxLayout(this);
    // With 8 above and below, the minimum height leaves 56 for the two lines.
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = new OrvanText(QString(), theme.style(TextRole::bodyMedium).withWeight(500), this);
    m_subtitle = new OrvanText(QString(), theme.style(TextRole::bodySmall), this);
    // Stretches above and below centre the lines; the lines keep the height their width needs.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(4);
    row->addLayout(m_trailing);
}

void OrvanListRow::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

// Reparents `widget` to the row and appends it after those added earlier, 4 apart, at its own
// height.
void OrvanListRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_trailing->addWidget(widget, 0, Qt::AlignVCenter);
}

QWidget *makeOrvanDivider(QWidget *parent)
{
    auto *d = new QWidget(parent);
    d->setObjectName(QStringLiteral("orvan-divider"));
    d->setFixedHeight(1);
    // A plain QWidget doesn't fill its background by itself; this makes it paint the Window colour
    // set below, which is read once at creation.
    d->setAutoFillBackground(true);
    QPalette p = d->palette();
    p.setColor(QPalette::Window, OrvanPalette::of(parent).line);
    d->setPalette(p);
    return d;
}

} // namespace orvan::ui
