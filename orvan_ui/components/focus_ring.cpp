/*
 * Draws a focus ring around a control when focus is reached by keyboard. enableFocusRing puts a
 * watcher object on the control as an event filter, and the watcher creates its ring on first
 * need. The ring is a child of an enclosing widget rather than of the control, so it can extend
 * past the control's edges, and the watcher follows moves of the control and the ancestors in
 * between. One application-wide filter records whether a key or the pointer was used last, which
 * decides whether focus moved by the program shows a ring.
 */
#include <orvan_ui/components/focus_ring.h>

#include <orvan_ui/theme.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace orvan::ui {

namespace {

constexpr int outset = 3; // 1 of air, then the 2 px ring
constexpr const char *watcherName = "orvan-focus-ring-watcher";

// Notes whether the user is working with the keyboard or the pointer right now.
class InputModality final : public QObject {
public:
    bool keyboard = false;
    static InputModality &instance()
    {
        // Made on first use, when qApp must already exist. Input before that goes unseen, so the
        // flag starts as false.
        static InputModality *m = [] {
            auto *tracker = new InputModality;
            qApp->installEventFilter(tracker);
            return tracker;
        }();
        return *m;
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        // A key taken by a shortcut may arrive only as ShortcutOverride, without a KeyPress, so
        // both count as keyboard use.
        case QEvent::ShortcutOverride:
            keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            keyboard = false;
            break;
        default:
            break;
        }
        // Only observes: returning true would swallow the input for the whole application.
        return false;
    }
};

// The ring itself. A QFocusFrame, so that the accessibility tree leaves it out as it does
// Qt's own focus frames; it places itself, it does not use the frame's tracking.
class Ring final : public QFocusFrame {
public:
    Ring(qreal radius, FocusRingPlacement placement)
        : QFocusFrame(nullptr)
        , m_radius(radius)
        , m_placement(placement)
    {
        setObjectName(QStringLiteral("orvan-focus-ring"));
        // The ring lies over the control, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, 2));
        // The pen is 2 wide and centred on the path. Outside, an inset of 1 covers 0 to 2 from the
        // ring widget's edge, leaving 1 free before the control. Inside, an inset of 4 covers the
        // control's own outermost 2 pixels.
        const qreal in = m_placement == FocusRingPlacement::outside ? 1 : outset + 1;
        const qreal r = m_placement == FocusRingPlacement::outside ? m_radius + 2 : std::max<qreal>(0, m_radius - 2);
        p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), r, r);
    }

private:
    qreal m_radius;
    FocusRingPlacement m_placement;
};

// Lives on the control: shows and places the ring, and lets Return press a button.
class Watcher final : public QObject {
public:
    Watcher(QWidget *control, qreal radius, FocusRingPlacement placement, QColor color)
        : QObject(control)
        , m_control(control)
        , m_radius(radius)
        , m_placement(placement)
        , m_color(color)
    {
        setObjectName(QString::fromLatin1(watcherName));
        InputModality::instance();
        control->installEventFilter(this);
    }
    // The ring belongs to its host widget, not to the watcher, so it is deleted here; the pointer
    // is null if the host went first.
    ~Watcher() override { delete m_ring.data(); }

    bool visible() const { return m_ring && m_ring->isVisible(); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_control) {
            switch (e->type()) {
            case QEvent::FocusIn: {
                const auto reason = static_cast<QFocusEvent *>(e)->reason();
                const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                     || reason == Qt::ShortcutFocusReason;
                // These reasons don't tell which device moved the focus, so the last input
                // decides.
                const bool byProgram = reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason
                                    || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
                if (byKeyboard || (byProgram && InputModality::instance().keyboard))
                    attach();
                break;
            }
            case QEvent::FocusOut:
            case QEvent::MouseButtonPress:
            case QEvent::Hide:
                detach();
                break;
            case QEvent::KeyPress: {
                auto *k = static_cast<QKeyEvent *>(e);
                if (m_control->hasFocus() && !visible() && k->key() != Qt::Key_Escape)
                    attach(); // the keyboard took over a control focused by a click
                // Auto-repeat is left out so that holding the key clicks once; the keypad modifier
                // is ignored so that the keypad's Enter works too.
                if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat()
                    && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                    if (auto *b = qobject_cast<QAbstractButton *>(m_control)) {
                        if (b->isEnabled())
                            b->click();
                        // Consumed even when the button is disabled, so the key doesn't travel on
                        // to a parent such as a dialog.
                        return true;
                    }
                }
                break;
            }
            case QEvent::Move:
            case QEvent::Resize:
                place();
                break;
            // The recorded ancestors no longer lead to the control, so their filters are removed.
            case QEvent::ParentChange:
                detach();
                break;
            default:
                break;
            }
            return false;
        }
        // An ancestor between the control and the ring's parent moved, resized or hid.
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
            place();
        else if (e->type() == QEvent::Hide || e->type() == QEvent::ParentChange)
            detach();
        return false;
    }

private:
    // Picks the ring's host, the nearest window, focus scope or scroll viewport above the control,
    // then places and shows the ring there.
    void attach()
    {
        // Drops the filters of an earlier attach, which may sit on other ancestors.
        detach();
        QWidget *prev = nullptr;
        QWidget *host = nullptr;
        for (QWidget *p = m_control->parentWidget(); p; prev = p, p = p->parentWidget()) {
            if (p->isWindow() || p->property(focusScopeProperty).toBool()) {
                host = p;
                break;
            }
            // `prev` is the child of `p` on the path up: for control, content, viewport, scroll
            // area it is the viewport.
            if (qobject_cast<QAbstractScrollArea *>(p) && prev) {
                host = prev; // the viewport clips what scrolls
                break;
            }
        }
        if (!host)
            return;
        // The host needs no filter, since the ring moves with it as its child; a move of a widget
        // in between shifts the control without sending it an event.
        for (QWidget *p = m_control->parentWidget(); p && p != host; p = p->parentWidget()) {
            p->installEventFilter(this);
            m_ancestors << p;
        }
        if (!m_ring)
            m_ring = new Ring(m_radius, m_placement);
        // Read at each attach, so a changed theme colour shows the next time the ring appears.
        m_ring->color = m_color.isValid() ? m_color : OrvanTheme::of(m_control).scheme.primary;
        m_ring->setParent(host);
        m_host = host;
        place();
        m_ring->show();
        m_ring->raise();
    }

    void detach()
    {
        for (const QPointer<QWidget> &p : std::as_const(m_ancestors))
            if (p)
                p->removeEventFilter(this);
        m_ancestors.clear();
        if (m_ring)
            m_ring->hide();
    }

    void place()
    {
        // Move and resize events also arrive before a ring was ever attached, or after its host is
        // gone.
        if (!m_ring || !m_host || m_ring->parentWidget() != m_host)
            return;
        const QPoint origin = m_control->mapTo(m_host.data(), QPoint(0, 0));
        // A 100 by 40 control at (20, 10) in the host gives a ring widget of 106 by 46 at (17, 7).
        m_ring->setGeometry(QRect(origin, m_control->size()).adjusted(-outset, -outset, outset, outset));
    }

    QWidget *m_control;
    qreal m_radius;
    FocusRingPlacement m_placement;
    QColor m_color;
    // Guarded, because the host may be destroyed, and the ring with it, while the control lives
    // on.
    QPointer<Ring> m_ring;
    QPointer<QWidget> m_host;
    QList<QPointer<QWidget>> m_ancestors;
};

} // namespace

void enableFocusRing(QWidget *control, qreal radius, FocusRingPlacement placement, QColor color)
{
    // A second call for the same control changes nothing, not even radius or colour. Only direct
    // children are searched, so a watcher on a nested control doesn't count.
    if (!control || control->findChild<QObject *>(QString::fromLatin1(watcherName), Qt::FindDirectChildrenOnly))
        return;
    // Owned by the control as its child.
    new Watcher(control, radius, placement, color);
}

bool hasVisibleFocus(const QWidget *control)
{
    if (!control || !control->hasFocus())
        return false;
    // Watcher has no Q_OBJECT, so qobject_cast can't be used; the cast relies on the object name
    // being used by watchers alone.
    auto *w = static_cast<Watcher *>(control->findChild<QObject *>(QString::fromLatin1(watcherName), Qt::FindDirectChildrenOnly));
    return w && w->visible();
}

bool keyboardInUse()
{
    return InputModality::instance().keyboard;
}

} // namespace orvan::ui
