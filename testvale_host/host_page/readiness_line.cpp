/*
 * Shows in one tinted box a sentence on whether the host is ready, with details that open below
 * it. The status and language come in through apply(), the check and reachability answers through
 * two listeners set up in the constructor; both paths end in render(), which assesses everything
 * anew and touches the widgets only if the result or the language changed. The assessment it keeps
 * is shared: painting takes the tone from it and the criterion lines their texts. The line about
 * the port's holder stays outside this path and is set directly by the owner.
 */
#include <testvale_host/host_page/readiness_line.h>

#include <testvale_host/core/reachability.h>
#include <testvale_host/core/visible_text.h>
#include <testvale_host/host_page/report_actions.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/theme.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace testvale {

using namespace orvan::ui;

namespace {

OrvanTone toneOf(ReadinessTone t)
{
    // No default branch, so a compiler can warn when a tone is added and not handled; a value
    // outside the enum falls through to the return below.
    switch (t) {
    case ReadinessTone::success: return OrvanTone::success;
    case ReadinessTone::warning: return OrvanTone::warning;
    case ReadinessTone::danger: return OrvanTone::danger;
    }
    return OrvanTone::warning;
}

QString glyphOf(ReadinessTone t)
{
    switch (t) {
    case ReadinessTone::success: return QStringLiteral("check_circle_outline");
    case ReadinessTone::warning: return QStringLiteral("warning_amber");
    case ReadinessTone::danger: return QStringLiteral("error_outline");
    }
    // Reached only by a value outside the enum; it is the glyph the line also has before its first
    // render.
    return QStringLiteral("info_outline");
}

// One criterion of the list: its icon, its name with its state, and what was found. Kept
// and updated as the answers come: only the texts that changed are set again.
class CriterionLine final : public QWidget {
public:
    // Both styles are taken from the parent's theme once and kept, because detail texts are made
    // later, in apply(), and must match those made before.
    explicit CriterionLine(QWidget *parent)
        : QWidget(parent)
        , m_bodyStyle(OrvanTheme::of(parent).style(TextRole::bodyMedium))
        , m_detailStyle(OrvanTheme::of(parent).style(TextRole::bodySmall))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_icon = new OrvanIcon(QStringLiteral("help_outline"), 20, OrvanTheme::of(parent).scheme.outline, this);
        // The state is also written out in the name beside it, so the icon adds nothing that needs
        // to be read aloud.
        m_icon->setDecorative(true);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        m_column = new QVBoxLayout;
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        m_name = new OrvanText(QString(), m_bodyStyle, this);
        m_name->setObjectName(QStringLiteral("host-readiness-criterion"));
        m_column->addWidget(m_name);
        row->addLayout(m_column, 1);
        setAccessibleRole(this, QAccessible::StaticText);
        setFocusPolicy(Qt::StrongFocus);
        enableFocusRing(this, 4, FocusRingPlacement::inside);
    }

    // Starts from the look of an unknown state and replaces glyph, colour and word together for
    // "holds" or "fails"; any other state therefore reads as unknown.
    void apply(const ReadinessCriterion &c, const HostL10n &l10n)
    {
        const auto &theme = OrvanTheme::of(this);
        const auto &palette = OrvanPalette::of(this);
        QString glyph = QStringLiteral("help_outline");
        QColor color = theme.scheme.outline;
        QString state = l10n.readinessUnknown;
        if (c.shown.state == CriterionState::holds) {
            glyph = QStringLiteral("check_circle_outline");
            color = palette.tone(OrvanTone::success).foreground;
            state = l10n.readinessHolds;
        } else if (c.shown.state == CriterionState::fails) {
            glyph = QStringLiteral("error_outline");
            color = palette.tone(OrvanTone::danger).foreground;
            state = l10n.readinessFails;
        }
        m_icon->setGlyph(glyph);
        m_icon->setColor(color);
        const QString head = c.shown.name + QStringLiteral(": ") + state;
        m_name->setText(head);
        // One text per line: a text view does not break at '\n', and two addresses would run
        // together ("http://…:18090http://…:18091").
        const QStringList lines = c.shown.detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Surplus texts go from the end, so text i keeps belonging to line i: going from three
        // lines to one deletes the last two and reuses the first. An empty detail gives no lines
        // and removes them all. Deleting a widget also takes it out of its layout.
        while (m_details.size() > lines.size())
            delete m_details.takeLast();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Equal only at the first index without a text; appending one makes the next missing
            // index equal again, so the list grows without gaps.
            if (i == m_details.size()) {
                auto *detail = new OrvanText(QString(), m_detailStyle, this);
                detail->setObjectName(QStringLiteral("host-readiness-criterion-detail"));
                m_column->addWidget(detail);
                m_details << detail;
            }
            m_details[i]->setText(visibleText(lines[i]));
        }
        // Reached by Tab and read whole: the criterion, its state and what was found.
        const QString spoken = c.shown.detail.isEmpty() ? head : head + QStringLiteral(". ") + c.shown.detail;
        // Compared first, so that an unchanged answer does not set the name again on a line that
        // may have the focus.
        if (accessibleName() != spoken)
            setAccessibleName(spoken);
    }

private:
    OrvanTextStyle m_bodyStyle;
    OrvanTextStyle m_detailStyle;
    OrvanIcon *m_icon;
    OrvanText *m_name;
    QVBoxLayout *m_column;
    // One text per non-empty line of the detail, in the same order as in m_column, below the name.
    QList<OrvanText *> m_details;
};

} // namespace

// Builds the widgets with empty texts, which the first render() fills in. The listeners are
// registered last because their callbacks use those widgets.
ReadinessLine::ReadinessLine(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("host-readiness"));
    const auto &theme = OrvanTheme::of(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 8, 4);
    column->setSpacing(0);

    // One row: the sentence, and at its end the disclosure of what was checked.
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    m_icon = new OrvanIcon(QStringLiteral("info_outline"), 20, theme.scheme.outline, this);
    m_icon->setDecorative(true);
    head->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new OrvanText(QString(), theme.style(TextRole::bodyMedium).withWeight(600), this);
    m_text->setObjectName(QStringLiteral("host-readiness-text"));
    head->addWidget(m_text, 1, Qt::AlignVCenter);
    m_toggle = makeButton(ButtonKind::text, QString(), this);
    m_toggle->setObjectName(QStringLiteral("host-readiness-toggle"));
    makeDisclosure(m_toggle, [this] { toggle(); });
    connect(m_toggle, &QPushButton::clicked, this, [this] { toggle(); });
    head->addWidget(m_toggle, 0, Qt::AlignTop);
    column->addLayout(head);

    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("host-readiness-details"));
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 8, 8, 8);
    details->setSpacing(8);
    m_portHolder = new OrvanText(QString(), theme.style(TextRole::bodyMedium), m_details);
    m_portHolder->setObjectName(QStringLiteral("host-readiness-port-holder"));
    m_portHolder->hide();
    details->addWidget(m_portHolder);
    // The list has a widget of its own, so that m_list holds criterion lines and nothing else:
    // fillCriteria() relies on its count and indices.
    auto *listHolder = new QWidget(m_details);
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    details->addWidget(listHolder);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    m_copy = makeButton(ButtonKind::text, QString(), m_details);
    m_copy->setObjectName(QStringLiteral("host-readiness-copy-report"));
    setButtonGlyph(m_copy, QStringLiteral("content_copy"));
    m_save = makeButton(ButtonKind::text, QString(), m_details);
    m_save->setObjectName(QStringLiteral("host-readiness-save-report"));
    setButtonGlyph(m_save, QStringLiteral("save_alt"));
    actions->addWidget(m_copy);
    actions->addWidget(m_save);
    actions->addStretch(1);
    details->addLayout(actions);
    connect(m_copy, &QPushButton::clicked, this, [this] { copyDiagnosticReport(this); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveDiagnosticReport(this); });
    m_details->hide();
    column->addWidget(m_details);

    auto *container = state::ProviderContainer::of(parent);
    m_l10n = container->read(hostL10nProvider);
    // Watching starts the probe of the addresses and keeps the checks' answer current.
    container->listen(hostReachabilityProvider, this, [this](const auto &) { render(); });
    // Both callbacks ignore the value they get, and render() reads both providers again, so it
    // does not matter which answer arrives first.
    container->listen(hostDoctorProvider, this, [this](const auto &) { render(); });
}

// An empty line hides the text. While the details are closed, making it visible shows nothing yet;
// it appears once they open.
void ReadinessLine::setPortHolderLine(const QString &line)
{
    if (m_portHolder->text() != line)
        m_portHolder->setText(line);
    m_portHolder->setVisible(!line.isEmpty());
}

QString ReadinessLine::portHolderLine() const
{
    // isHidden() looks at the text's own flag, not at its parents, so the line is also reported
    // while the details are closed.
    return m_portHolder->isHidden() ? QString() : m_portHolder->text();
}

// Only the status and language are compared here; new check or reachability answers arrive through
// the listeners. The first call always passes, since no status is held yet.
void ReadinessLine::apply(const HostStatus &status, const HostL10n &l10n)
{
    if (m_status == status && m_l10n && m_l10n->localeName == l10n.localeName)
        return; // an equal poll: nothing to do
    m_status = status;
    // Looked up again by locale, so that a shared pointer is held and not a reference to the
    // caller's object.
    m_l10n = lookupHostL10n(QLocale(l10n.localeName));
    render();
}

// Does not go through render(), which would return early because the assessment is unchanged. The
// lines are filled before the details are shown, and on closing are deleted before they are
// hidden.
void ReadinessLine::toggle()
{
    m_expanded = !m_expanded;
    setDisclosureExpanded(m_toggle, m_expanded);
    fillCriteria();
    m_details->setVisible(m_expanded);
    setButtonGlyph(m_toggle, m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}

void ReadinessLine::render()
{
    // Answers can arrive before the first apply(); without a status there is nothing to assess.
    if (!m_status || !m_l10n)
        return;
    auto *container = state::ProviderContainer::of(this);
    const HostReadiness next = assessReadiness(*m_status, container->read(hostDoctorProvider),
                                               container->read(hostReachabilityProvider), *m_l10n);
    // The button's text serves as the mark of the language last rendered. It is empty before the
    // first render, and it is set below, so both must keep using the same text.
    const bool language = m_toggle->text() != m_l10n->readinessDetails;
    // m_rendered is needed because a first assessment could equal the default one, and the texts
    // would then stay empty.
    if (m_rendered && next == m_readiness && !language)
        return;
    m_rendered = true;
    // Stored before fillCriteria() and update(), since the criterion lines and paintEvent() read
    // it from here.
    m_readiness = next;
    const auto &tone = OrvanPalette::of(this).tone(toneOf(next.tone));
    m_icon->setGlyph(glyphOf(next.tone));
    m_icon->setColor(tone.foreground);
    m_text->setText(visibleText(next.line)); // it may name an address
    m_text->setColor(tone.foreground);
    setAccessibleName(visibleText(next.line));
    m_toggle->setText(m_l10n->readinessDetails);
    m_toggle->setAccessibleName(m_l10n->readinessDetails);
    setButtonGlyph(m_toggle, m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    setDisclosureExpanded(m_toggle, m_expanded);
    m_copy->setText(m_l10n->copyReport);
    m_copy->setAccessibleName(m_l10n->copyReport);
    m_save->setText(m_l10n->saveReport);
    m_save->setAccessibleName(m_l10n->saveReport);
    fillCriteria();
    // The box behind the texts is drawn in paintEvent() with the tone's colours, so it must be
    // repainted too.
    update();
}

// Brings the number of lines to what is wanted, then updates each in place. With four criteria
// that is four lines when open and none when closed.
void ReadinessLine::fillCriteria()
{
    // Made only while the details are open: closed, the lines would be built (and built
    // again at each change) for nobody to see. Open, the lines are kept while the criteria
    // stay as many; only their texts follow (the focus on one stays).
    const qsizetype wanted = m_expanded && m_l10n ? m_readiness.criteria.size() : 0;
    while (m_list->count() > wanted) {
        // takeAt() hands over the item but leaves its widget alive, so both are deleted, the
        // widget first because it is reached through the item. Taking from the end leaves the
        // earlier lines and their focus alone.
        QLayoutItem *item = m_list->takeAt(m_list->count() - 1);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < wanted; ++i) {
        if (i == m_list->count())
            m_list->addWidget(new CriterionLine(m_list->parentWidget()));
        // The cast holds because only CriterionLine widgets are added to m_list, just above. The
        // class has no Q_OBJECT, so qobject_cast is not available for it.
        static_cast<CriterionLine *>(m_list->itemAt(int(i))->widget())->apply(m_readiness.criteria[i], *m_l10n);
    }
}

// The result is not used here: it comes back through the reachability listener and render().
void ReadinessLine::showEvent(QShowEvent *)
{
    // Whoever looks again (the window shown again, the line back) reads a fresh answer.
    probeReachabilityNow(state::ProviderContainer::of(this));
}

void ReadinessLine::paintEvent(QPaintEvent *)
{
    const auto &tone = OrvanPalette::of(this).tone(toneOf(m_readiness.tone));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inward, so the border, 1 wide and centred on the path, fills whole pixels: at a
    // width of 200 the path runs from 0.5 to 199.5 and the border covers 0 to 1 and 199 to 200.
    // Without it the outer half would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, tone.background);
    // Drawn after the fill, which would otherwise cover the inner half of the border.
    p.setPen(QPen(tone.border, 1));
    p.drawPath(path);
}

} // namespace testvale
