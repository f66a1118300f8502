/*
 * Shows inline alerts and passing toasts. showOrvanToast finds the nearest message area, clears
 * the toast there, makes the new one, ties it into the tab order after the control that had focus,
 * and announces it. The toast then runs its own life: hovering or focus on its buttons pauses its
 * timer, and timeout, Close and the action go through dismiss(), which fades it out, hides and
 * deletes it. The message area keeps at most one current toast and places it again when its parent
 * is resized.
 */
#include <orvan_ui/components/feedback.h>

#include <orvan_ui/theme.h>
#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/text.h>

#include <QApplication>
#include <QFocusEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

namespace orvan::ui {

// Neutral, primary and info share the glyph after the switch. There is no default case, so a
// compiler can warn about a new tone that is not handled.
QString toneGlyph(OrvanTone tone)
{
    switch (tone) {
    case OrvanTone::success: return QStringLiteral("check_circle_outline");
    case OrvanTone::warning: return QStringLiteral("warning_amber_rounded");
    case OrvanTone::danger: return QStringLiteral("error_outline");
    case OrvanTone::neutral:
    case OrvanTone::primary:
    case OrvanTone::info: break;
    }
    return QStringLiteral("info_outline");
}

// ---- alert ------------------------------------------------------------------------------

OrvanAlert::OrvanAlert(OrvanTone tone, const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
{
    setObjectName(QStringLiteral("orvan-alert"));
    // Icon and text take their colours once, here, while paintEvent looks the tone up again.
    const OrvanToneColors c = OrvanPalette::of(parent).tone(tone);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    m_icon = new OrvanIcon(toneGlyph(tone), 20, c.foreground, this);
    // Keeps the icon by the first line when the message wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new OrvanText(message, OrvanTheme::of(parent).style(TextRole::bodyMedium).withColor(c.foreground), this);
    row->addWidget(m_text, 1, Qt::AlignTop);
}

void OrvanAlert::paintEvent(QPaintEvent *)
{
    const OrvanToneColors c = OrvanPalette::of(this).tone(m_tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

// ---- toast ------------------------------------------------------------------------------

namespace {
// Shared by all toasts and read when one is made, so a change leaves a toast already showing as it
// is.
int g_toastMs = 4000;
int g_actionToastMs = 10000;
constexpr int sideMargin = 15;  // the message area's standard side margins
constexpr int bottomMargin = 10;
constexpr int animationMs = 250;
} // namespace

int OrvanToast::displayMs()
{
    return g_toastMs;
}

void OrvanToast::setDisplayMs(int ms)
{
    g_toastMs = ms;
}

int OrvanToast::actionDisplayMs()
{
    return g_actionToastMs;
}

void OrvanToast::setActionDisplayMs(int ms)
{
    g_actionToastMs = ms;
}

OrvanToast::OrvanToast(const QString &message, OrvanTone tone, const OrvanPalette &palette, QWidget *parent,
                       std::optional<OrvanToastAction> action)
    : QWidget(parent)
    , m_tone(tone)
{
    setObjectName(QStringLiteral("orvan-toast"));
    setAttribute(Qt::WA_StyledBackground, false);
    const OrvanToneColors c = palette.tone(tone);
    const QColor iconColor = tone == OrvanTone::neutral ? colors::white() : c.border;
    auto *row = new QHBoxLayout(this);
    // One line is 48 high: the message 14 from the top and the bottom, the buttons (40)
    // centred 4 from them.
    row->setContentsMargins(16, 4, 8, 4);
    row->setSpacing(12);
    m_icon = new OrvanIcon(toneGlyph(tone), 20, iconColor, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    OrvanTextStyle style = OrvanTheme::of(parent).style(TextRole::bodyMedium).withColor(colors::white());
    m_text = new OrvanText(message, style, this);
    m_text->setObjectName(QStringLiteral("orvan-toast-message"));
    auto *textBox = new QVBoxLayout;
    textBox->setContentsMargins(0, 10, 0, 10);
    textBox->addWidget(m_text);
    row->addLayout(textBox, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    if (action) {
        // A kit text button, its label and state layers in the light accent that reads on ink.
        // (Made here rather than by makeButton, whose ring is the brand colour.)
        m_action = new QPushButton(action->label, this);
        m_action->setObjectName(QStringLiteral("orvan-toast-action"));
        m_action->setProperty("orvanRole", QStringLiteral("text"));
        m_action->setProperty("orvanOnInk", QStringLiteral("true"));
        m_action->setFont(OrvanTheme::of(parent).style(TextRole::labelLarge).withWeight(600).font()); // the button text
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setFocusPolicy(Qt::StrongFocus);
        m_action->setAutoDefault(false);
        m_action->setAccessibleName(action->label);
        m_action->installEventFilter(this);
        enableFocusRing(m_action, 8, FocusRingPlacement::inside, OrvanTheme::of(parent).scheme.inversePrimary); // on ink
        m_onAction = std::move(action->onPressed);
        connect(m_action, &QPushButton::clicked, this, &OrvanToast::act);
        buttons->addWidget(m_action, 0, Qt::AlignVCenter);
    }
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("orvan-toast-close"));
    m_close->setProperty("orvanRole", QStringLiteral("icon"));
    m_close->setIcon(materialIcon(QStringLiteral("close"), OrvanTheme::of(parent).scheme.inverseOnSurface, 20));
    m_close->setIconSize(QSize(20, 20));
    m_close->setFixedSize(40, 40);
    m_close->setAccessibleName(QCoreApplication::translate("OrvanToast", "Close"));
    m_close->setToolTip(m_close->accessibleName());
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->installEventFilter(this);
    enableFocusRing(m_close, 8, FocusRingPlacement::inside, OrvanTheme::of(parent).scheme.inversePrimary); // on ink
    buttons->addWidget(m_close, 0, Qt::AlignVCenter);
    row->addLayout(buttons);
    setAttribute(Qt::WA_Hover);
    connect(m_close, &QToolButton::clicked, this, &OrvanToast::dismiss);
    setAccessibleName(message);

    m_life.setSingleShot(true);
    // Depends on m_action, so it has to come after the button is made: by default 10000 ms with an
    // action, 4000 without.
    m_life.setInterval(m_action ? actionDisplayMs() : displayMs());
    connect(&m_life, &QTimer::timeout, this, &OrvanToast::dismiss);
    m_life.start();

    // The effect stays on after the fade-in, because dismiss() animates the same one back to 0.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    auto *in = new QPropertyAnimation(fade, "opacity", this);
    in->setDuration(animationMs);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

QString OrvanToast::message() const
{
    return m_text->text();
}

void OrvanToast::hold()
{
    // A timer already stopped returns here, so hovering and then focusing does not overwrite the
    // time left.
    if (m_leaving || !m_life.isActive())
        return;
    // A 4000 ms toast hovered after 1500 keeps 2500 for release().
    m_remaining = std::max(0, m_life.remainingTime());
    m_life.stop();
}

bool OrvanToast::buttonHasFocus() const
{
    return m_close->hasFocus() || (m_action && m_action->hasFocus());
}

void OrvanToast::release()
{
    // Goes on only when neither the pointer nor focus holds the toast: moving the pointer away
    // changes nothing while Close has focus.
    if (m_leaving || m_life.isActive() || m_hovered || buttonHasFocus())
        return;
    m_life.start(std::max(m_remaining, 1));
}

void OrvanToast::act()
{
    // A click during the fade-out does nothing, so the action runs at most once.
    if (m_leaving)
        return;
    // The toast goes first: what the action shows (a toast of its own) comes after it.
    const std::function<void()> onPressed = m_onAction;
    // The handler is already copied to the stack, so it stays alive even if the toast is deleted
    // while it runs, as in a nested event loop.
    dismiss();
    if (onPressed)
        onPressed();
}

void OrvanToast::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    hold();
}

void OrvanToast::leaveEvent(QEvent *)
{
    m_hovered = false;
    release();
}

bool OrvanToast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_close || (m_action && watched == m_action)) {
        // The release is queued, so it looks at the buttons after focus has settled; going from
        // the action to Close keeps the toast held.
        if (event->type() == QEvent::FocusIn)
            hold();
        else if (event->type() == QEvent::FocusOut)
            QMetaObject::invokeMethod(this, &OrvanToast::release, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void OrvanToast::followFocusOf(QWidget *control)
{
    // The tab order can join only controls of one window, and the toast's own buttons are no place
    // to return to.
    if (!control || control == m_close || control == m_action || control->window() != window())
        return;
    m_returnFocus = control;
    if (m_action) {
        QWidget::setTabOrder(control, m_action);
        QWidget::setTabOrder(m_action, m_close);
    } else {
        QWidget::setTabOrder(control, m_close);
    }
}

void OrvanToast::hideEvent(QHideEvent *e)
{
    // Before Qt moves focus on to whatever comes next: give it back to where it came from.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) {
        // A control that is gone, hidden or disabled by now is passed over.
        if (QWidget *back = m_returnFocus.data(); back && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::OtherFocusReason);
    }
    QWidget::hideEvent(e);
}

void OrvanToast::dismiss()
{
    if (m_leaving)
        return;
    // From here on hold, release, act and a second dismiss do nothing, so the fade and the
    // deletion happen once.
    m_leaving = true;
    m_life.stop();
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    auto *out = new QPropertyAnimation(fade, "opacity", this);
    out->setDuration(animationMs);
    // Starts from the present opacity: a toast closed at 0.4 of its fade-in goes from 0.4 to 0
    // without a jump.
    out->setStartValue(fade ? fade->opacity() : 1.0);
    out->setEndValue(0.0);
    connect(out, &QPropertyAnimation::finished, this, [this] {
        // Hidden first, so that hideEvent hands focus back while the toast is still whole.
        hide();
        deleteLater();
    });
    out->start(QAbstractAnimation::DeleteWhenStopped);
}

// Called by name from MessageArea::relayout, so the name and the QSize argument have to match
// there.
void OrvanToast::placeIn(QSize area)
{
    m_wide = area.width() >= wideFrom;
    const int w = m_wide ? wideWidth : std::max(0, area.width() - 2 * sideMargin);
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
    const int height = std::max(h, 48);
    // Centred, 10 above the bottom. If 400 is below wideFrom, an area of 400 by 800 gives a toast
    // 370 wide at x 15, and one 48 high sits at y 742.
    setGeometry((area.width() - w) / 2, area.height() - bottomMargin - height, w, height);
}

void OrvanToast::paintEvent(QPaintEvent *)
{
    // Clipped to its shape with hard edges.
    QPainter p(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(shape);
    p.fillRect(rect(), colors::ink());
}

void showOrvanToast(QWidget *context, const QString &message, OrvanTone tone, std::optional<OrvanToastAction> action)
{
    MessageArea *area = MessageArea::of(context);
    // With no message area up the tree the message is dropped, and not announced either.
    if (!area)
        return;
    // Taken from the context, since the toast's parent is the area's parent and may have another
    // palette.
    const OrvanPalette palette = OrvanPalette::of(context);
    area->removeCurrent(); // gives focus back first if it was on the old toast
    // Read after removeCurrent, which may just have moved focus.
    QWidget *had = QApplication::focusWidget();
    // Shown while a dialog of the window still has focus (a file dialog that is closing):
    // the control that gets focus back when the window is active again.
    if (!had || had->window() != area->window())
        had = area->window()->focusWidget();
    auto *toast = new OrvanToast(message, tone, palette, area->parentWidget(), std::move(action));
    area->showToast(toast);
    if (had && had->window() == toast->window() && !toast->isAncestorOf(had))
        toast->followFocusOf(had);
    const bool urgent = tone == OrvanTone::danger || tone == OrvanTone::warning;
    announce(toast, message, urgent ? Politeness::assertive : Politeness::polite);
}

// ---- message area -----------------------------------------------------------------------

MessageArea::MessageArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orvan-message-area"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Toasts are children of the area's parent, not of the area, so hiding it does not hide them.
    hide();
    // An area needs a parent: it hosts the toasts, and its resizes place them again.
    parent->installEventFilter(this);
}

void MessageArea::removeCurrent()
{
    if (!m_current)
        return;
    QWidget *old = m_current;
    // Cleared before hide(), so code run by the hiding sees no current toast.
    m_current = nullptr;
    old->hide(); // at once, no exit animation
    old->deleteLater();
    emit toastChanged();
}

void MessageArea::showToast(QWidget *toast)
{
    removeCurrent();
    toast->setParent(parentWidget());
    m_current = toast;
    // Comes on top of the signal from removeCurrent, so listeners may hear twice about the end of
    // one toast.
    connect(toast, &QObject::destroyed, this, [this] { emit toastChanged(); });
    // Placed before it is shown, so it does not appear at another spot first.
    relayout();
    toast->show();
    toast->raise();
    emit toastChanged();
}

void MessageArea::relayout()
{
    // A direct call, so the geometry is set when this returns. The widget has to offer an
    // invokable placeIn(QSize).
    if (m_current)
        QMetaObject::invokeMethod(m_current, "placeIn", Qt::DirectConnection, Q_ARG(QSize, parentWidget()->size()));
}

bool MessageArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // Only watches; the parent still gets its event.
    return false;
}

MessageArea *MessageArea::of(const QWidget *view)
{
    // Starts at the view itself and climbs, so the nearest area wins. parentWidget also leads out
    // of a dialog to the widget it was made with, so the area may be in another window than the
    // view.
    for (const QWidget *w = view; w; w = w->parentWidget())
        if (auto *m = w->findChild<MessageArea *>(QString(), Qt::FindDirectChildrenOnly))
            return m;
    return nullptr;
}

} // namespace orvan::ui
