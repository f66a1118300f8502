#include <orvan_ui/components/accessibility.h>

#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/chip.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/switch.h>

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

Q_DECLARE_METATYPE(std::function<void()>)

namespace orvan::ui {

namespace {

constexpr const char *disclosureProperty = "_orvan_disclosure";
constexpr const char *expandedProperty = "_orvan_expanded";
constexpr const char *hiddenProperty = "_orvan_a11y_hidden";
constexpr const char *roleProperty = "_orvan_a11y_role";
constexpr const char *modalProperty = "_orvan_a11y_modal";
constexpr const char *busyProperty = "_orvan_a11y_busy";

// The object whose name assistive technology is told about: invisible, never focused. One per
// window, so a newer announcement replaces the one before it on the tree; it leaves the tree
// a while after it was said.
class Announcer final : public QWidget {
public:
    explicit Announcer(QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("orvan-announcer"));
        setProperty("orvanLayer", true); // heard while a dialog shows too
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        lower();
        hide();
        m_life.setSingleShot(true);
        m_life.setInterval(10000);
        QObject::connect(&m_life, &QTimer::timeout, this, [this] { clear(); });
    }
    void say(const QString &said, Politeness how)
    {
        // Screen readers speak a notification when it starts showing: hide it first, so the
        // same object shows anew for every announcement.
        hide();
        text = said;
        politeness = how;
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        show();
        m_life.start();
    }
    void clear()
    {
        m_life.stop();
        hide();
        text.clear();
    }
    QString text;
    Politeness politeness = Politeness::polite;

private:
    QTimer m_life;
};

// Orca 43 speaks a notification at once when it shows and is silent on an alert that shows,
// so urgent and polite announcements alike are notifications; the politeness is kept in the
// description for readers that tell them apart.
class AnnouncerAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(Announcer *a)
        : QAccessibleWidget(a, QAccessible::Notification)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<Announcer *>(widget())->text;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        if (static_cast<Announcer *>(widget())->text.isEmpty())
            st.invisible = true;
        return st;
    }
};

// Plain text of the kit: read as text, not as an empty panel.
class TextAccessible final : public QAccessibleWidget {
public:
    explicit TextAccessible(OrvanText *t)
        : QAccessibleWidget(t, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return static_cast<OrvanText *>(widget())->text();
        return own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.readOnly = true;
        return st;
    }
};

// A widget given a role of its own (a page over the window, a dialog).
class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget *w, QAccessible::Role role)
        : QAccessibleWidget(w, role)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        if (widget()->property(modalProperty).toBool())
            st.modal = true;
        if (widget()->property(busyProperty).toBool())
            st.busy = true;
        return st;
    }
};

class SwitchAccessible final : public QAccessibleWidget {
public:
    explicit SwitchAccessible(OrvanSwitch *s)
        : QAccessibleWidget(s, QAccessible::CheckBox)
    {
    }
    OrvanSwitch *sw() const { return static_cast<OrvanSwitch *>(widget()); }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.checkable = true;
        st.checked = sw()->value();
        st.pressed = sw()->isDown();
        return st;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString &action) override
    {
        if ((action == pressAction() || action == toggleAction()) && sw()->isEnabled())
            sw()->click();
    }
};

class ChipAccessible final : public QAccessibleWidget {
public:
    explicit ChipAccessible(OrvanChoiceChip *c)
        : QAccessibleWidget(c, QAccessible::RadioButton)
    {
    }
    OrvanChoiceChip *chip() const { return static_cast<OrvanChoiceChip *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? chip()->text() : own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.checkable = true;
        st.checked = chip()->selected();
        return st;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && chip()->isEnabled())
            chip()->click();
    }
};

// A kit button (filled, outlined, text): what Qt's push-button interface reports, and busy while
// an action it started is under way (Qt's own interface has no busy state, nor a way to add it).
class KitButtonAccessible final : public QAccessibleWidget {
public:
    explicit KitButtonAccessible(QPushButton *b)
        : QAccessibleWidget(b, QAccessible::Button)
    {
    }
    QPushButton *button() const { return static_cast<QPushButton *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !own.isEmpty())
            return own;
        // The label without its mnemonic marks ("&&" is a plain "&").
        const QString label = button()->text();
        QString out;
        for (qsizetype i = 0; i < label.size(); ++i) {
            if (label[i] == QLatin1Char('&') && ++i == label.size())
                break;
            out += label[i];
        }
        return out;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        QPushButton *b = button();
        st.pressed = b->isDown();
        if (b->isCheckable()) {
            st.checkable = true;
            st.checked = b->isChecked();
        }
        st.defaultButton = b->isDefault();
        if (b->property(busyProperty).toBool())
            st.busy = true;
        return st;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if ((action == pressAction() || action == toggleAction()) && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// An icon button; when a pop-up menu belongs to it, it says so and holds the open menu.
class IconButtonAccessible final : public QAccessibleWidget {
public:
    explicit IconButtonAccessible(QToolButton *b)
        : QAccessibleWidget(b, QAccessible::Button)
    {
    }
    QToolButton *button() const { return static_cast<QToolButton *>(widget()); }
    QMenu *menu() const { return button()->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly); }
    QAccessible::Role role() const override { return menu() ? QAccessible::ButtonMenu : QAccessible::Button; }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return t == QAccessible::Name && own.isEmpty() ? button()->toolTip() : own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.pressed = button()->isDown();
        if (button()->property(busyProperty).toBool())
            st.busy = true;
        if (QMenu *m = menu()) {
            st.hasPopup = true;
            st.expandable = true;
            st.expanded = m->isVisible();
        }
        return st;
    }
    int childCount() const override { return QAccessibleWidget::childCount() + (openMenu() ? 1 : 0); }
    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own && openMenu())
            return QAccessible::queryAccessibleInterface(openMenu());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && openMenu() && child->object() == openMenu())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override
    {
        return menu() ? QStringList{showMenuAction(), pressAction()} : QStringList{pressAction()};
    }
    void doAction(const QString &action) override
    {
        if ((action == pressAction() || action == showMenuAction()) && button()->isEnabled())
            button()->click();
    }

private:
    QMenu *openMenu() const
    {
        QMenu *m = menu();
        return m && m->isVisible() ? m : nullptr;
    }
};

// A scroll area: its viewport, then each scroll bar and the corner while they show, as Qt's
// own interface lists them. Qt 6.4's reads past its list when asked for a child index that
// is no longer there (a client that counted the children before a scroll bar hid), and the
// process crashes; this one answers nothing for such an index.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea *area)
        : QAccessibleWidget(area, QAccessible::Client)
    {
    }
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList list = parts();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(parts().indexOf(static_cast<QWidget *>(child->object())));
    }

private:
    QWidgetList parts() const
    {
        QWidgetList list;
        const auto *area = qobject_cast<const QAbstractScrollArea *>(widget());
        if (!area)
            return list;
        if (QWidget *viewport = area->viewport())
            list.append(viewport);
        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget() && bar->parentWidget() != area)
                list.append(bar->parentWidget()); // the bar's container, with any widgets beside it
        if (QWidget *corner = area->cornerWidget(); corner && corner->isVisible())
            list.append(corner);
        return list;
    }
};

class DisclosureAccessible final : public QAccessibleWidget {
public:
    explicit DisclosureAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Button)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.expandable = true;
        st.expanded = widget()->property(expandedProperty).toBool();
        st.collapsed = !st.expanded;
        return st;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action != pressAction() || !widget()->isEnabled())
            return;
        const auto press = widget()->property(disclosureProperty).value<std::function<void()>>();
        if (press) {
            press();
            return;
        }
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &down);
        QCoreApplication::sendEvent(widget(), &up);
    }
};

class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Graphic)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        return isAccessibilityHidden(widget()) ? QString() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        if (isAccessibilityHidden(widget()))
            st.invisible = true;
        return st;
    }
};

QAccessibleInterface *kitFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    // Asked by class name from the object's own class up: a subclass with an interface of
    // its own (a text edit, an item view) has been given it before the plain scroll area's
    // name comes.
    if (className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea"))
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && !w->property(roleProperty).isValid())
            return new ScrollAreaAccessible(area);
    if (auto *a = dynamic_cast<Announcer *>(w))
        return new AnnouncerAccessible(a);
    if (w->property(disclosureProperty).isValid())
        return new DisclosureAccessible(w);
    if (const QVariant role = w->property(roleProperty); role.isValid())
        return new RoleAccessible(w, QAccessible::Role(role.toInt()));
    if (auto *d = qobject_cast<OrvanDialog *>(w)) {
        d->setProperty(modalProperty, true); // an overlay that takes every click and keeps Tab
        return new RoleAccessible(d, QAccessible::Dialog);
    }
    if (auto *t = qobject_cast<OrvanText *>(w))
        return new TextAccessible(t);
    if (auto *s = qobject_cast<OrvanSwitch *>(w))
        return new SwitchAccessible(s);
    if (auto *c = qobject_cast<OrvanChoiceChip *>(w))
        return new ChipAccessible(c);
    if (auto *b = qobject_cast<OrvanIconButton *>(w))
        return new IconButtonAccessible(b);
    if (auto *b = qobject_cast<QPushButton *>(w); b && b->property("orvanRole").isValid())
        return new KitButtonAccessible(b);
    if (qobject_cast<OrvanIcon *>(w) || w->property(hiddenProperty).isValid())
        return new HiddenAccessible(w);
    return nullptr;
}

// Drops an interface made before the kit's applied (it would keep the old role).
template <typename Kit>
void renewInterface(QWidget *w)
{
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(w);
    if (current && !dynamic_cast<Kit *>(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

} // namespace

void installKitAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announce(QWidget *source, const QString &text, Politeness politeness)
{
    if (!source || text.isEmpty())
        return;
    installKitAccessibility();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(source, text);
    event.setPoliteness(politeness == Politeness::assertive ? QAccessible::AnnouncementPoliteness::Assertive
                                                            : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    QWidget *window = source->window();
    Announcer *a = nullptr;
    for (QObject *child : window->children()) // Announcer has no meta-object of its own
        if (auto *candidate = dynamic_cast<Announcer *>(child))
            a = candidate;
    if (!a)
        a = new Announcer(window);
    a->say(text, politeness);
#endif
}

void clearAnnouncement(QWidget *source)
{
    if (!source)
        return;
    for (QObject *child : source->window()->children())
        if (auto *a = dynamic_cast<Announcer *>(child))
            a->clear();
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role, bool modal)
{
    installKitAccessibility();
    widget->setProperty(roleProperty, int(role));
    widget->setProperty(modalProperty, modal);
    renewInterface<RoleAccessible>(widget);
}

void adoptKitButtonAccessibility(QPushButton *button)
{
    installKitAccessibility();
    renewInterface<KitButtonAccessible>(button);
}

void setAccessibleBusy(QWidget *control, bool busy)
{
    if (!control || control->property(busyProperty).toBool() == busy)
        return;
    control->setProperty(busyProperty, busy);
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void makeDisclosure(QWidget *control, std::function<void()> press)
{
    installKitAccessibility();
    control->setProperty(disclosureProperty, QVariant::fromValue(std::move(press)));
    if (!control->property(expandedProperty).isValid())
        control->setProperty(expandedProperty, false);
    renewInterface<DisclosureAccessible>(control);
}

void setDisclosureExpanded(QWidget *control, bool expanded)
{
    if (control->property(expandedProperty).toBool() == expanded && control->property(expandedProperty).isValid())
        return;
    control->setProperty(expandedProperty, expanded);
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
    // Qt 6.4's AT-SPI bridge does not pass expanded on, so the one who pressed it is told.
    if (control->hasFocus())
        announce(control, QCoreApplication::translate("OrvanDisclosure", expanded ? "Expanded" : "Collapsed"));
}

void setAccessibilityHidden(QWidget *widget, bool hidden)
{
    installKitAccessibility();
    widget->setProperty(hiddenProperty, hidden);
    renewInterface<HiddenAccessible>(widget);
}

bool isAccessibilityHidden(const QWidget *widget)
{
    return widget && widget->property(hiddenProperty).toBool();
}

} // namespace orvan::ui
