#include <testvale_host/host_page/machine_check_row.h>

#include <testvale_host/core/tool_text.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/list_row.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace testvale {

using namespace orvan::ui;

namespace {

OrvanTone toneOf(CheckOutcome outcome)
{
    switch (outcome) {
    case CheckOutcome::checking:
        return OrvanTone::neutral;
    case CheckOutcome::problems:
        return OrvanTone::danger;
    case CheckOutcome::ready:
        return OrvanTone::success;
    case CheckOutcome::failed:
    case CheckOutcome::warnings:
        break;
    }
    return OrvanTone::warning;
}

} // namespace

namespace {

// One check: icon and colour by level, then title, detail and a fix that can be copied.
class CheckLine final : public QWidget {
public:
    CheckLine(const HostCheck &check, const HostL10n &l10n, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("host-check-line"));
        const auto &theme = OrvanTheme::of(parent);
        QString glyph = QStringLiteral("info_outline");
        QColor color = theme.scheme.outline;
        QString level = l10n.checkLevelInfo;
        if (check.level == QLatin1String("ok")) {
            glyph = QStringLiteral("check_circle_outline");
            color = theme.scheme.primary;
            level = l10n.checkLevelOk;
        } else if (check.level == QLatin1String("warn")) {
            glyph = QStringLiteral("warning_amber");
            color = argb(0xFFB45309);
            level = l10n.checkLevelWarn;
        } else if (check.level == QLatin1String("fail")) {
            glyph = QStringLiteral("error_outline");
            color = theme.scheme.error;
            level = l10n.checkLevelFail;
        }
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *icon = new OrvanIcon(glyph, 20, color, this);
        icon->setObjectName(QStringLiteral("host-check-icon"));
        icon->setAccessibleName(level);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *title = new OrvanText(check.title, theme.style(TextRole::bodyMedium), this);
        title->setObjectName(QStringLiteral("host-check-title"));
        column->addWidget(title);
        if (check.detail) {
            auto *detail = new OrvanText(*check.detail, theme.style(TextRole::bodySmall), this);
            detail->setObjectName(QStringLiteral("host-check-detail"));
            column->addWidget(detail);
        }
        if (check.fix) {
            auto *fix = new QLabel(*check.fix, this);
            fix->setObjectName(QStringLiteral("host-check-fix"));
            fix->setTextFormat(Qt::PlainText);
            fix->setWordWrap(true);
            fix->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            fix->setFocusPolicy(Qt::StrongFocus); // a suggested command is reached and copied by keyboard too
            fix->setFont(theme.style(TextRole::bodySmall).font());
            QPalette p = fix->palette();
            p.setColor(QPalette::WindowText, theme.style(TextRole::bodySmall).color);
            fix->setPalette(p);
            column->addWidget(fix);
        }
        row->addLayout(column, 1);
        // A stop of its own, read whole with its level: which check a command belongs to is
        // heard with it.
        QStringList spoken{level + QStringLiteral(": ") + check.title};
        if (check.detail)
            spoken << *check.detail;
        if (check.fix)
            spoken << l10n.checkFixPrefix + *check.fix;
        setAccessibleRole(this, QAccessible::StaticText);
        setAccessibleName(spoken.join(QStringLiteral(". ")));
        setFocusPolicy(Qt::StrongFocus);
        enableFocusRing(this, 4, FocusRingPlacement::inside);
    }
};

} // namespace

MachineCheckRow::MachineCheckRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-machine-check"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A full-width row: the ring lies inside its edge, and only for the keyboard.
    enableFocusRing(this, 0, FocusRingPlacement::inside);
    makeDisclosure(this, [this] { toggle(); });
    const auto &theme = OrvanTheme::of(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_head = new OrvanListRow(this);
    m_title = m_head->title();
    m_title->setObjectName(QStringLiteral("host-machine-check-title"));
    m_subtitle = m_head->subtitle();
    m_subtitle->setObjectName(QStringLiteral("host-machine-check-subtitle"));
    m_summaryText = new OrvanText(QString(), theme.style(TextRole::bodyMedium).withWeight(600), m_head);
    m_summaryText->setObjectName(QStringLiteral("host-machine-check-summary"));
    m_summaryText->setWrap(false);
    m_head->addTrailing(m_summaryText);
    m_chevron = new OrvanIcon(QStringLiteral("expand_more"), 24, theme.scheme.onSurfaceVariant, m_head);
    m_chevron->setObjectName(QStringLiteral("host-machine-check-chevron"));
    m_chevron->setDecorative(true); // the expanded state says it
    m_head->addTrailing(m_chevron);
    column->addWidget(m_head);

    m_lines = new QWidget(this);
    m_lines->setObjectName(QStringLiteral("host-check-lines"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(16, 0, 16, 16);
    m_linesLayout->setSpacing(8);
    m_lines->hide();
    column->addWidget(m_lines);

    m_container = state::ProviderContainer::of(parent);
    auto *container = m_container;
    m_l10n = container->read(hostL10nProvider);
    // Watching runs the checks; the provider goes when this row goes.
    container->listen(hostDoctorProvider, this, [this](const auto &) { render(); });
    render();
}

void MachineCheckRow::retranslate(const HostL10n &l10n)
{
    if (m_l10n && m_l10n->localeName == l10n.localeName)
        return; // the same language: nothing of the row changes
    m_l10n = lookupHostL10n(QLocale(l10n.localeName));
    render();
}

void MachineCheckRow::toggle()
{
    m_expanded = !m_expanded;
    render();
    if (m_expanded)
        QTimer::singleShot(0, this, [this] { showOpenedLines(); });
}

// A row opened near the bottom of the window shows its first lines, its own line kept in view.
void MachineCheckRow::showOpenedLines()
{
    QScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !area->widget() || !m_expanded || !m_lines->isVisible())
        return;
    if (QLayout *layout = area->widget()->layout())
        layout->activate();
    const int shown = std::min(m_lines->height(), 3 * 72);
    const QPoint linesEnd = m_lines->mapTo(area->widget(), QPoint(0, shown));
    const QPoint rowTop = mapTo(area->widget(), QPoint(0, 0));
    area->ensureVisible(linesEnd.x(), linesEnd.y(), 0, 16);
    area->ensureVisible(rowTop.x(), rowTop.y(), 0, 16);
}

int MachineCheckRow::shownLines() const
{
    return m_expanded ? m_lineCount : 0;
}

void MachineCheckRow::render()
{
    auto *container = m_container;
    const auto checks = container->read(hostDoctorProvider);
    m_title->setText(m_l10n->checkRowTitle);
    m_subtitle->setText(m_l10n->checkRowSubtitle);
    const HostCheckSummary summary = summarizeChecks(checks, *m_l10n);
    m_summary = {summary.text, toneOf(summary.outcome)};
    m_summaryText->setText(m_summary.text);
    const OrvanTheme &theme = m_theme.of(this);
    const OrvanPalette palette = theme.palette ? *theme.palette : OrvanPalette::light(theme.scheme.primary);
    m_summaryText->setColor(palette.tone(m_summary.tone).foreground);
    m_chevron->setGlyph(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    // The name says what opening the row shows; set only when it changes, so a poll or a
    // re-run with the same outcome tells assistive technology nothing.
    const QString name = m_l10n->checkRowTitle + QStringLiteral(": ") + m_summary.text + QStringLiteral(". ")
        + m_l10n->checkRowOpens;
    if (accessibleName() != name)
        setAccessibleName(name);
    if (accessibleDescription() != m_l10n->checkRowSubtitle)
        setAccessibleDescription(m_l10n->checkRowSubtitle);
    setDisclosureExpanded(this, m_expanded);

    // The most recent list stays while a new run is under way or after one failed.
    const QList<HostCheck> list = checks.hasValue() ? checks.value() : QList<HostCheck>();
    if (list != m_shownChecks || !m_built || m_linesLanguage != m_l10n->localeName) {
        m_built = true;
        m_linesLanguage = m_l10n->localeName;
        // A list of thousands takes a while to free: the one replaced goes a moment later, apart
        // from the drawing of the new lines.
        QTimer::singleShot(100, this, [old = std::exchange(m_shownChecks, list)] { Q_UNUSED(old); });
        while (QLayoutItem *item = m_linesLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Lines put into a shown list show one by one, each showing laying the whole page out
        // again: they go in while the list is hidden and show together below.
        m_lines->hide();
        m_moreLine = nullptr;
        // A tool may list thousands: lines for the first ones, then how many are left.
        const ShownList<HostCheck> capped = capChecks(list);
        for (const HostCheck &c : capped.shown)
            m_linesLayout->addWidget(new CheckLine(c, *m_l10n, m_lines));
        m_lineCount = int(capped.shown.size());
        if (capped.more > 0) {
            m_moreLine = new OrvanText(QString(), m_theme.of(this).style(TextRole::bodySmall), m_lines);
            m_moreLine->setObjectName(QStringLiteral("host-check-more"));
            m_linesLayout->addWidget(m_moreLine);
        }
    }
    if (m_moreLine)
        m_moreLine->setText(m_l10n->moreItems(m_shownChecks.size() - m_lineCount));
    const bool showLines = m_expanded && !list.isEmpty();
    // Lines never shown yet still have a widget's first size, a narrow one: showing them lays
    // every text out at that width first. They get the row's width, as the row's layout will.
    if (showLines && !m_lines->isVisible() && m_lines->width() != width())
        m_lines->resize(width(), m_lines->height());
    m_lines->setVisible(showLines);
}

void MachineCheckRow::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_head->geometry().contains(e->position().toPoint()))
        toggle();
}

void MachineCheckRow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MachineCheckRow::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void MachineCheckRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void MachineCheckRow::paintEvent(QPaintEvent *)
{
    // The grey of focus is for keyboard focus only: a click leaves no grey behind.
    const bool focused = hasVisibleFocus(this);
    if (!m_hover && !focused)
        return;
    QPainter p(this);
    p.fillRect(m_head->geometry(), withAlpha(m_theme.of(this).scheme.onSurface, focused ? 0.10 : 0.08));
}

void MachineCheckRow::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    update();
}

void MachineCheckRow::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    update();
}

} // namespace testvale
