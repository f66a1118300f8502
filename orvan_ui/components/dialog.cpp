/*
 * Lays a modal dialog over the window as a child widget and hands its result to a coroutine.
 * Showing it fits the card to the window, notes where focus was, raises the barrier and fades in;
 * hiding releases the barrier and gives focus back. Action buttons, Escape and a click beside the
 * card end in done(), whose finished signal awaitDialog turns into an answer. Content and actions
 * are to be added before it is shown, because the card's size is worked out then.
 */
#include <orvan_ui/components/dialog.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/text.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvan::ui {

namespace {
class DialogCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(OrvanTheme::of(this).scheme.surface);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// Lives in the frame of awaitDialog and joins the two ends, finished and destroyed, in one signal
// to wait for.
class Relay final : public QObject {
    Q_OBJECT
public:
    std::optional<int> answer;
    bool done = false;
signals:
    void settled();
};
} // namespace

OrvanDialog::OrvanDialog(QWidget *over, const QString &title, QWidget *parent)
    : QDialog(parent ? parent : over->window(), Qt::Widget)
    , m_over(over)
{
    // A child overlay: QDialog's flags would make it a window of its own.
    setWindowFlags(Qt::Widget);
    setProperty(focusScopeProperty, true);
    // An explicit hide keeps the overlay from appearing along with its parent.
    hide();
    // The overlay is in no layout of the window, so it follows the parent's resizes through this
    // filter.
    parentWidget()->installEventFilter(this);
    const auto &theme = OrvanTheme::of(over);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 24, 40, 24);
    outer->addStretch(1);
    m_card = new DialogCard(this);
    m_card->setObjectName(QStringLiteral("orvan-dialog-card"));
    m_card->setMinimumWidth(280);
    m_card->setMaximumWidth(560);
    m_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *titleText = new OrvanText(title, theme.style(TextRole::titleLarge), m_card);
    titleText->setObjectName(QStringLiteral("orvan-dialog-title"));
    column->addWidget(titleText);
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    column->addLayout(m_content);
    column->addSpacing(8);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_actions->addStretch(1);
    column->addLayout(m_actions);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    setWindowTitle(title);
    setAccessibleName(title);
}

void OrvanDialog::addContentText(const QString &text, const QString &name)
{
    const auto &theme = OrvanTheme::of(m_over);
    auto *t = new OrvanText(text, theme.style(TextRole::bodyMedium).withColor(theme.scheme.onSurfaceVariant), m_card);
    if (!name.isEmpty())
        t->setObjectName(name);
    // The card's least width of 280 less its margins of 24 on both sides.
    t->setMinimumWidth(232);
    m_content->addWidget(t);
    m_body << text;
    setAccessibleDescription(m_body.join(QLatin1Char('\n')));
}

void OrvanDialog::addContent(QWidget *content)
{
    content->setParent(m_card);
    m_content->addWidget(content);
}

void OrvanDialog::addAction(QPushButton *button, int answer)
{
    // Reparented before the count below, so 1 means that this is the card's only push button so
    // far.
    button->setParent(m_card);
    m_actions->addWidget(button);
    button->setFocusPolicy(Qt::StrongFocus);
    if (m_card->findChildren<QPushButton *>().size() == 1)
        button->setDefault(true);
    connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
}

void OrvanDialog::setDefaultAction(QPushButton *button)
{
    for (QPushButton *b : m_card->findChildren<QPushButton *>())
        b->setDefault(b == button);
}

void OrvanDialog::showEvent(QShowEvent *e)
{
    // Cover the window's content, so a click beside the card lands on the scrim.
    if (QWidget *host = parentWidget())
        setGeometry(host->rect());
    raise();
    // As wide as it may be (280 to 560), as tall as its wrapped text needs.
    const int w = std::clamp(width() - 80, 280, 560);
    m_card->setFixedSize(w, m_card->layout()->totalHeightForWidth(w));
    // Read before focus moves to the first action. Focus already inside the dialog is no place to
    // return to, so an earlier capture stays then.
    QWidget *had = QApplication::focusWidget();
    if (had && (isAncestorOf(had) || had == this))
        had = nullptr;
    if (m_returnFocus.isEmpty() || had)
        m_returnFocus.capture(had, m_over);
    QDialog::showEvent(e);
    m_barrier.raise(this);
    // Dialogs keep the toolkit's short fade-in; pages change without any.
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.0);
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(150);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Setting no effect deletes the old one, so the dialog is painted directly again after the
    // fade.
    connect(fade, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Focus starts on the first action: the safe one.
    if (auto *first = m_card->findChild<QPushButton *>())
        first->setFocus(Qt::OtherFocusReason);
}

void OrvanDialog::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // The barrier goes before focus returns, since the controls behind take no focus while it is
    // up.
    m_barrier.release();
    m_returnFocus.restore();
}

OrvanDialog::~OrvanDialog()
{
    // When the base destructor hides the widget, the hideEvent above is no longer reached, so the
    // barrier is released here.
    m_barrier.release();
}

bool OrvanDialog::focusNextPrevChild(bool next)
{
    // Tab and Backtab go round the dialog's own controls and never reach the panel behind it.
    QList<QWidget *> stops;
    // The chain is a ring over the whole window, so the walk ends on coming back to the dialog.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    }
    // With nothing to stop at, the key still counts as handled and focus stays where it is.
    if (stops.isEmpty())
        return true;
    const int at = stops.indexOf(QApplication::focusWidget());
    const int n = int(stops.size());
    // Wraps round: with n = 3, back from 0 is (0 + 2) % 3 = 2, and on from 2 is 0. When focus is
    // on none of the stops, it enters at the first, or at the last going back.
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool OrvanDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    return QDialog::eventFilter(watched, event);
}

void OrvanDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // 138 of 255 is about 54 percent black.
    p.fillRect(rect(), QColor(0, 0, 0, 138)); // the modal barrier
}

void OrvanDialog::mousePressEvent(QMouseEvent *e)
{
    // A press on an empty part of the card is passed up to the dialog as well, hence the test of
    // the position.
    if (!m_card->geometry().contains(e->position().toPoint()))
        done(dismissed);
}

void OrvanDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        done(dismissed);
        return;
    }
    QDialog::keyPressEvent(e);
}

// The dialog is only shown here, not deleted. Both handlers have the relay as their context, so
// they are disconnected if the coroutine frame is destroyed early.
QCoro::Task<std::optional<int>> awaitDialog(QPointer<OrvanDialog> dialog)
{
    if (!dialog)
        co_return std::nullopt;
    Relay relay;
    QObject::connect(
        dialog.data(), &QDialog::finished, &relay,
        [r = &relay](int code) {
            if (r->done)
                return;
            r->answer = code > 0 ? std::optional<int>(code) : std::nullopt; // answers are 1, 2, ...; the rest dismiss
            r->done = true;
            emit r->settled();
        });
    // A dialog destroyed before it finished settles without an answer; after finished this does
    // nothing.
    QObject::connect(
        dialog.data(), &QObject::destroyed, &relay,
        [r = &relay] {
            if (r->done)
                return;
            r->done = true;
            emit r->settled();
        });
    // Shown, not opened: it is an overlay inside the window, so window modality has no part
    // in it (the scrim takes every click, Tab stays inside).
    dialog->show();
    // The relay lives in this frame and settles exactly once, so no timeout is needed; both
    // ends come through it.
    if (!relay.done) {
        auto s = co_await qCoro(&relay, &Relay::settled);
        Q_UNUSED(s);
    }
    co_return relay.answer;
}

} // namespace orvan::ui

#include "dialog.moc"
