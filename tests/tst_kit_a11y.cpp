// The kit's components on the accessibility tree and with the keyboard alone: roles, states,
// names and actions, the focus ring (keyboard only), Return, announcements, dialogs, toasts.
#include <support/accessibility_events.h>
#include <support/await.h>

#include <orvan_ui/components/accessibility.h>
#include <orvan_ui/components/buttons.h>
#include <orvan_ui/components/chip.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/text.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/icon.h>
#include <orvan_ui/components/menu.h>
#include <orvan_ui/components/modal.h>
#include <orvan_ui/components/switch.h>
#include <orvan_ui/theme.h>

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace orvan::ui;
using namespace testsupport;

namespace {


// Counts from the start of the running test, because init() empties g_events before each one.
// Callers therefore compare running totals: a total that stays at 1 after a second call proves
// that the call sent nothing.
int count(QAccessible::Event type, const QObject *object)
{
    int n = 0;
    for (const Event &e : std::as_const(g_events))
        n += e.type == type && e.object == object;
    return n;
}

// A themed window on white, as a card's content is, with a row for the controls.
struct Window {
    // Held by value, so the widgets parented to it, and the row, are deleted when the test's
    // Window leaves scope. Plain pointers taken from it are good only until then.
    QWidget root;
    QHBoxLayout *row;
    Window()
    {
        OrvanTheme::attach(&root, std::make_shared<const OrvanTheme>(OrvanTheme::light()));
        // Unlike attach, which concerns this root, this acts on the application object that all
        // tests share.
        OrvanTheme::light().applyTo(qApp);
        root.setAutoFillBackground(true);
        QPalette p = root.palette();
        // A known plain white gives the pixel tests their base: the switch test measures contrast
        // against it and the scrim test checks that it gets darker.
        p.setColor(QPalette::Window, Qt::white);
        root.setPalette(p);
        row = new QHBoxLayout(&root);
        row->setContentsMargins(16, 16, 16, 16);
        // Leaves more room between neighbours than the 4 pixels band() grabs around a control, so
        // a change in the next control does not get into the picture.
        row->setSpacing(16);
        new MessageArea(&root);
        root.resize(760, 400);
    }
    // Call it after the controls are in the row. It waits for activation and not just exposure,
    // because hasFocus() is true only in the active window and nearly all the keyboard checks rest
    // on it.
    void show()
    {
        root.show();
        QApplication::setActiveWindow(&root);
        QVERIFY(QTest::qWaitForWindowActive(&root));
    }
};

// Qt makes the interface on the first query and keeps it for the object's lifetime, so callers do
// not delete it and may hold it while the object lives.
QAccessibleInterface *iface(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

// Relative luminance as WCAG defines it: each channel is taken back from the sRGB curve to linear
// light, then weighted by how bright the eye finds it. Black gives 0 and white 1, as the three
// weights add up to 1.
double luminance(QColor c)
{
    const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The order of the colours does not matter, since the lighter one goes on top. Equal colours give
// 1 and black on white gives 1.05 / 0.05 = 21. Against white, a colour reaches 3 when its
// luminance is 0.30 or less.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The band just outside a control, where the ring lies.
QImage band(QWidget *root, QWidget *control)
{
    // Mapped to the root, because the ring lies outside the control and a grab of the control
    // alone would miss it. A control of 100 by 40 gives an image of 108 by 48 in which the control
    // starts at (4, 4), the place blanked below.
    const QRect r(control->mapTo(root, QPoint(0, 0)), control->size());
    QImage img = root->grab(r.adjusted(-4, -4, 4, 4)).toImage().convertToFormat(QImage::Format_RGB32);
    QPainter p(&img); // blank the control itself: only the outside counts
    p.fillRect(QRect(4, 4, r.width(), r.height()), Qt::black);
    return img;
}

} // namespace

// The tests act as a user or screen reader would, through synthetic keys and clicks or through the
// accessibility interface, and then check the widget, its interface and the events in g_events.
// Accessibility is switched on once for the whole run, while the event log starts empty for each
// test and data row. Each test builds its own Window; the toast display times are static and are
// put back at the end of the tests that shorten them.
class TestKitA11y : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As a screen reader would: events are only sent while accessibility is active.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        // Null on a platform without accessibility support. A failure here ends the run before
        // tests that depend on events can fail for a less clear reason.
        QVERIFY(platform);
        platform->setActive(true);
        QAccessible::installUpdateHandler(record);
    }
    // QTest calls this before each test function and each data row, so events from an earlier
    // window are not counted again.
    void init() { g_events.clear(); }

    void switchIsACheckableControlThatShowsItsGivenValue()
    {
        Window w;
        auto *sw = new OrvanSwitch(&w.root);
        sw->setAccessibleName(QStringLiteral("Start at boot"));
        w.row->addWidget(sw);
        w.show();
        QSignalSpy asked(sw, &OrvanSwitch::toggleRequested);
        QAccessibleInterface *i = iface(sw);
        QCOMPARE(i->role(), QAccessible::CheckBox);
        QCOMPARE(i->text(QAccessible::Name), QStringLiteral("Start at boot"));
        QVERIFY(i->state().checkable);
        QVERIFY(!i->state().checked);
        QVERIFY(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // Toggling only asks; the owner's value is what shows.
        i->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // One request came out with the opposite of the shown value, yet the state below is still
        // unchecked, because nobody has called setValue yet.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toBool(), true);
        QVERIFY(!i->state().checked);
        // The test now plays the owner and grants the request; only this changes the state and
        // sends the event.
        sw->setValue(true);
        QVERIFY(i->state().checked);
        QCOMPARE(count(QAccessible::StateChanged, sw), 1);
        sw->setValue(true); // no change, no event
        QCOMPARE(count(QAccessible::StateChanged, sw), 1);
        // Space and Return both ask for the other value.
        sw->setFocus(Qt::TabFocusReason);
        // The switch shows true by now and no one answers the requests, so both keys ask for
        // false. The spy goes from one entry to three, and the last one holds false.
        QTest::keyClick(sw, Qt::Key_Space);
        QTest::keyClick(sw, Qt::Key_Return);
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.at(2).at(0).toBool(), false);
    }

    void switchOffReachesThreeToOneAgainstTheCard()
    {
        Window w;
        auto *sw = new OrvanSwitch(&w.root);
        w.row->addWidget(sw);
        w.row->addStretch(1);
        w.show();
        const QImage img = w.root.grab().toImage();
        // The sample points are offsets from the switch's top left corner and so depend on how its
        // off state is drawn. An x of -4 lies in the row's margin and shows the card; (16, 16)
        // falls on the handle. Move them along if the switch changes its size.
        const QPoint o = sw->mapTo(&w.root, QPoint(0, 0));
        const QColor card = img.pixelColor(o + QPoint(-4, 16));
        const QColor handle = img.pixelColor(o + QPoint(16, 16));
        const QColor outline = img.pixelColor(o + QPoint(26, 2)); // the top edge of the track
        QCOMPARE(card, QColor(Qt::white));
        // The measured ratio is passed as the message, so a failure shows how far off the colour
        // is.
        QVERIFY2(contrast(handle, card) >= 3.0, qPrintable(QString::number(contrast(handle, card))));
        QVERIFY2(contrast(outline, card) >= 3.0, qPrintable(QString::number(contrast(outline, card))));
    }

    void focusRingShowsForTheKeyboardOnly_data()
    {
        QTest::addColumn<QString>("kind");
        // Each name is both the row's title and the value the test branches on. A new kind needs
        // its own branch there, because the closing else builds a chip for whatever name is left.
        for (const char *k : {"filled", "outlined", "text", "danger", "icon", "switch", "chip"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void focusRingShowsForTheKeyboardOnly()
    {
        QFETCH(QString, kind);
        Window w;
        auto *before = makeButton(ButtonKind::outlined, QStringLiteral("Before"), &w.root);
        w.row->addWidget(before);
        QWidget *control = nullptr;
        if (kind == QLatin1String("filled"))
            control = makeButton(ButtonKind::filled, QStringLiteral("Start"), &w.root);
        else if (kind == QLatin1String("outlined"))
            control = makeButton(ButtonKind::outlined, QStringLiteral("Restart"), &w.root);
        else if (kind == QLatin1String("text"))
            control = makeButton(ButtonKind::text, QStringLiteral("Keep running"), &w.root);
        else if (kind == QLatin1String("danger"))
            control = makeDangerButton(QStringLiteral("Stop"), &w.root);
        else if (kind == QLatin1String("icon"))
            control = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More actions"), &w.root);
        else if (kind == QLatin1String("switch"))
            control = new OrvanSwitch(&w.root);
        else
            control = new OrvanChoiceChip(QStringLiteral("http://127.0.0.1:8080"), &w.root);
        w.row->addWidget(control);
        w.row->addStretch(1);
        w.show();
        // Focus starts on the neighbour so that the reference picture shows the control without
        // focus, and so that a single Tab then leads to it.
        before->setFocus(Qt::OtherFocusReason);
        // Gives pending repaints time to finish; a late one would make the reference differ from
        // later grabs for reasons other than the ring.
        QTest::qWait(20);
        const QImage unfocused = band(&w.root, control);

        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(control->hasFocus());
        QVERIFY(hasVisibleFocus(control));
        QTest::qWait(20);
        QVERIFY2(band(&w.root, control) != unfocused, "no ring after Tab");

        // A click on another control, then on this one: focus without a ring.
        QTest::mouseClick(before, Qt::LeftButton);
        // The control still had focus from Tab before the click on the neighbour. Had focus not
        // left it, this click would bring no new focus and the keyboard reason would stand.
        QTest::mouseClick(control, Qt::LeftButton);
        // Parks the pointer in the empty corner of the 760 by 400 window, so that no hover effect
        // of the control can reach the band.
        QTest::mouseMove(&w.root, QPoint(700, 380));
        QTRY_VERIFY(control->hasFocus());
        QVERIFY(!hasVisibleFocus(control));
        // Watches for a while instead of looking once, so a ring that comes in late is caught too.
        QVERIFY_NEVER_WITHIN(100, band(&w.root, control) != unfocused); // a ring after a click
    }

    void returnPressesTheFocusedButtonAsSpaceDoes_data()
    {
        QTest::addColumn<int>("key");
        // The keys travel as int and are cast back to Qt::Key in the test.
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void returnPressesTheFocusedButtonAsSpaceDoes()
    {
        QFETCH(int, key);
        Window w;
        auto *b = makeButton(ButtonKind::filled, QStringLiteral("Start"), &w.root);
        auto *icon = makeIconButton(QStringLiteral("content_copy"), QStringLiteral("Copy"), &w.root);
        w.row->addWidget(b);
        w.row->addWidget(icon);
        w.show();
        QSignalSpy pressed(b, &QPushButton::clicked);
        QSignalSpy iconPressed(icon, &QToolButton::clicked);
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key(key));
        QCOMPARE(pressed.size(), 1);
        // The icon button is a QToolButton, not a QPushButton, so the key has to work on a second
        // widget class.
        icon->setFocus(Qt::TabFocusReason);
        QTest::keyClick(icon, Qt::Key(key));
        QCOMPARE(iconPressed.size(), 1);
        // Disabled last, with its count at 1: a key sent straight to a disabled button must leave
        // that count as it is.
        b->setEnabled(false);
        QTest::keyClick(b, Qt::Key(key));
        QCOMPARE(pressed.size(), 1);
    }

    void menuButtonOpensANamedMenuOnTheTree()
    {
        Window w;
        auto *more = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More actions"), &w.root);
        // Being the button's child is all that ties the menu to it here. There is no setMenu call,
        // and still the button's interface must report the menu role, the popup state and, while
        // open, the menu as its child.
        auto *menu = new OrvanMenu(more);
        QAction *stop = menu->addAction(QStringLiteral("Stop exam server…"));
        // popup() returns at once. exec() would hold the key click below until the menu closed,
        // and the test could not look at the open menu.
        connect(more, &QToolButton::clicked, menu, [&] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
        w.row->addWidget(more);
        w.show();
        QAccessibleInterface *b = iface(more);
        QCOMPARE(b->role(), QAccessible::ButtonMenu);
        QVERIFY(b->state().hasPopup);
        QVERIFY(!b->state().expanded);
        // The menu counts as a child only while it is open: 0 here, 1 after Return, and 0 again
        // once an entry is chosen.
        QCOMPARE(b->childCount(), 0);
        more->setFocus(Qt::TabFocusReason);
        QTest::keyClick(more, Qt::Key_Return);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->activeAction(), stop); // opens with its first entry active
        QVERIFY(b->state().expanded);
        QCOMPARE(b->childCount(), 1);
        QAccessibleInterface *m = b->child(0);
        QCOMPARE(m->role(), QAccessible::PopupMenu);
        // The menu was given no name of its own; it takes that of the button.
        QCOMPARE(m->text(QAccessible::Name), QStringLiteral("More actions"));
        QCOMPARE(m->childCount(), 1);
        QCOMPARE(m->child(0)->text(QAccessible::Name), QStringLiteral("Stop exam server…"));
        QSignalSpy chosen(stop, &QAction::triggered);
        // Return goes to the menu without an arrow key first, which works because the first entry
        // is already active.
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(b->childCount(), 0);
    }

    void menuWithoutCompositorIsOpaqueAndCutToShape()
    {
        // The offscreen platform, like X11, offers no see-through windows to count on.
        QVERIFY(!OrvanMenu::translucencyAvailable());
        Window w;
        auto *more = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More actions"), &w.root);
        auto *menu = new OrvanMenu(more);
        menu->addAction(QStringLiteral("Stop exam server…"));
        w.row->addWidget(more);
        w.show();
        menu->popup(QPoint(20, 20));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!menu->testAttribute(Qt::WA_TranslucentBackground));
        // With no see-through window, the round corners have to come from a mask that cuts the
        // window itself: the corner pixel is outside it and the centre inside.
        QVERIFY(!menu->mask().isEmpty());
        QVERIFY(!menu->mask().contains(QPoint(0, 0))); // a rounded corner
        QVERIFY(menu->mask().contains(QPoint(menu->width() / 2, menu->height() / 2)));
        menu->close();
    }

    void disclosureHasButtonRoleStateAndPress()
    {
        Window w;
        // A bare widget with no button behaviour of its own, so the role, states and press checked
        // below can come only from makeDisclosure.
        struct Row final : QWidget {
            using QWidget::QWidget;
        };
        auto *row = new Row(&w.root);
        row->setAccessibleName(QStringLiteral("Check this machine: Ready"));
        w.row->addWidget(row);
        // Qt keeps one interface per object, so this early query stores the one for an unmarked
        // widget. The query after makeDisclosure must give a button all the same, and this line is
        // what puts that to the test.
        QAccessibleInterface *before = iface(row); // made before it was marked
        Q_UNUSED(before);
        int pressed = 0;
        // A press only runs this callback; it does not flip the state by itself. The callback
        // reads the current state and sets the opposite, so the first press goes from collapsed to
        // expanded.
        makeDisclosure(row, [&] { ++pressed; setDisclosureExpanded(row, !iface(row)->state().expanded); });
        QAccessibleInterface *i = iface(row);
        QCOMPARE(i->role(), QAccessible::Button);
        QVERIFY(i->state().expandable);
        QVERIFY(!i->state().expanded);
        QVERIFY(i->state().collapsed);
        // Compares the whole list, so press has to be the only action offered.
        QCOMPARE(i->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pressed, 1);
        QVERIFY(i->state().expanded);
        QVERIFY(!i->state().collapsed);
        // The single event comes from setDisclosureExpanded inside the callback; the press adds
        // none of its own.
        QCOMPARE(count(QAccessible::StateChanged, row), 1);
        setDisclosureExpanded(row, true); // unchanged: no event
        QCOMPARE(count(QAccessible::StateChanged, row), 1);
    }

    void decorativeIconsLeaveTheTree()
    {
        Window w;
        auto *icon = new OrvanIcon(QStringLiteral("check_circle"), 36, Qt::blue, &w.root);
        icon->setAccessibleName(QStringLiteral("The exam server is running"));
        w.row->addWidget(icon);
        w.show();
        QCOMPARE(iface(icon)->role(), QAccessible::Graphic);
        QCOMPARE(iface(icon)->text(QAccessible::Name), QStringLiteral("The exam server is running"));
        // The name set above is not taken away. Being decorative must hide it, so that a screen
        // reader neither lands on the icon nor reads it.
        icon->setDecorative(true);
        QVERIFY(iface(icon)->state().invisible);
        QVERIFY(iface(icon)->text(QAccessible::Name).isEmpty());
    }

    void scrollAreaAnswersNothingForAChildThatWentAway()
    {
        // A client counts the children, a scroll bar hides, the client asks for the last
        // index it counted: nothing comes back (Qt's own interface read past its list here).
        Window w;
        auto *area = new QScrollArea(&w.root);
        // The content follows the viewport's size but not below its minimum height. A minimum of
        // 2000 in an area 200 high therefore brings up the vertical bar, and a minimum of 10 later
        // lets it go.
        area->setWidgetResizable(true);
        // Rules out the horizontal bar, so the counts below depend on the vertical one alone.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        content->setMinimumHeight(2000);
        area->setWidget(content);
        area->setFixedHeight(200);
        w.row->addWidget(area);
        w.show();
        QAccessibleInterface *a = iface(area);
        QTRY_COMPARE(a->childCount(), 2); // the viewport and the vertical bar's container
        // Index, child and parent must agree in both directions, or a client walking the tree
        // could lose its place.
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface *child = a->child(i);
            QVERIFY(child);
            QCOMPARE(a->indexOfChild(child), i);
            QCOMPARE(child->parent(), a);
        }
        QCOMPARE(a->child(0)->object(), area->viewport());
        content->setMinimumHeight(10);
        // The bar hides only when the area lays itself out again, so this waits for it before
        // counting.
        QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
        QCOMPARE(a->childCount(), 1);
        QVERIFY(a->child(0));
        // With one child left, 0 is the only valid index. 1 is the one the bar's container had a
        // moment ago; -1 and the higher ones were never valid here.
        for (int i : {-1, 1, 2, 3, 4, 5, 6, 7, 8})
            QVERIFY2(!a->child(i), qPrintable(QString::number(i)));
    }

    void announcementsAreReportedOnceEach()
    {
        Window w;
        w.show();
        announce(&w.root, QStringLiteral("The exam server is running"));
        announce(&w.root, QStringLiteral("Could not stop"), Politeness::assertive);
        // Copies the matching events, so the two entries stay put while the later calls add to
        // g_events.
        QList<Event> named;
        for (const Event &e : std::as_const(g_events))
            if (e.type == QAccessible::NameChanged)
                named << e;
        QCOMPARE(named.size(), 2);
        QCOMPARE(named[0].name, QStringLiteral("The exam server is running"));
        QCOMPARE(iface(named[0].object)->role(), QAccessible::Notification);
        QCOMPARE(named[1].name, QStringLiteral("Could not stop"));
        // Urgent ones too are notifications (the form a screen reader speaks when it shows),
        // on the same object: the newer replaces the older on the tree.
        QCOMPARE(iface(named[1].object)->role(), QAccessible::Notification);
        QCOMPARE(named[1].object, named[0].object);
        // The object is shared, yet each announcement sends its own show event, so the second is
        // not lost on a listener that waits for one.
        QCOMPARE(count(QAccessible::ObjectShow, named[1].object), 2);
        QVERIFY(!iface(named[1].object)->state().invisible);
        // The announcer is never a focus stop and takes no clicks.
        auto *announcer = qobject_cast<QWidget *>(named[1].object.data());
        QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
        announce(&w.root, QString()); // nothing to say: nothing said
        // Still 2: the empty text sent no name change, not even one that would clear the name.
        QCOMPARE(count(QAccessible::NameChanged, named[0].object), 2);
        // Once a newer state clears it, nothing stale is left showing on the tree.
        clearAnnouncement(&w.root);
        QVERIFY(iface(announcer)->state().invisible);
        QVERIFY(!announcer->isVisible());
    }

    void toastIsAnnouncedWaitsAndGivesFocusBack()
    {
        // A static setting, shortened so that the waits below can outlast it; the last line of the
        // test puts it back.
        OrvanToast::setDisplayMs(300);
        Window w;
        auto *start = makeButton(ButtonKind::filled, QStringLiteral("Start"), &w.root);
        auto *next = makeButton(ButtonKind::outlined, QStringLiteral("Next"), &w.root);
        w.row->addWidget(start);
        w.row->addWidget(next);
        w.show();
        start->setFocus(Qt::TabFocusReason);
        // The control passed in is where the toast places itself in the Tab order and where focus
        // returns when it closes. The toast itself lives inside the window, so it is found from
        // the root.
        showOrvanToast(start, QStringLiteral("Could not start"), OrvanTone::danger);
        auto *toast = w.root.findChild<OrvanToast *>();
        QVERIFY(toast);
        int said = 0;
        // Matches the event type, the text and the announcer's object name, so that the toast's
        // own show event is not counted as speech.
        for (const Event &e : std::as_const(g_events))
            said += e.type == QAccessible::ObjectShow && e.name == QStringLiteral("Could not start")
                && e.object && e.object->objectName() == QLatin1String("orvan-announcer");
        QCOMPARE(said, 1); // once, at once (a failure)
        // Tab from the control that caused it reaches the close button, and its time waits.
        QTest::keyClick(start, Qt::Key_Tab);
        QTRY_VERIFY(toast->closeButton()->hasFocus());
        QVERIFY(!toast->timerRunning());
        // The toast may delete itself when its time is up. The guarded pointer turns null then, so
        // the check that follows does not touch a dead object.
        QPointer<OrvanToast> held = toast;
        QVERIFY_NEVER_WITHIN(500, !held || !held->isVisible()); // beyond its 300 ms
        // Tab goes on to what came after the control; the time runs again.
        QTest::keyClick(toast->closeButton(), Qt::Key_Tab);
        QTRY_VERIFY(next->hasFocus());
        QTRY_VERIFY(toast->timerRunning());
        // The pointer over it holds it too.
        QTest::mouseMove(toast, QPoint(20, 10));
        QTRY_VERIFY(!toast->timerRunning());
        QTest::mouseMove(&w.root, QPoint(5, 5));
        QTRY_VERIFY(toast->timerRunning());
        // Closed from the keyboard, focus goes back to the control that caused it.
        QPointer<OrvanToast> alive(toast);
        QTest::keyClick(next, Qt::Key_Backtab);
        // Focus holds the time again, so the toast stays for the key press even though its clock
        // ran a moment ago.
        QTRY_VERIFY(toast->closeButton()->hasFocus());
        QTest::keyClick(toast->closeButton(), Qt::Key_Return);
        QTRY_VERIFY(!alive);
        // Focus came to the close button from Next this time, but it has to return to Start, the
        // control that caused the toast, not to the last one visited.
        QVERIFY(start->hasFocus());
        OrvanToast::setDisplayMs(4000);
    }

    // A path wrapped over several lines of a toast is read as it was given: the marks that let
    // it break are the layout's own, never part of a name or of what is announced.
    void aWrappedPathIsReadAsGiven()
    {
        Window w;
        w.show();
        const QString message = QStringLiteral("Diagnostic report saved to /tmp/orvan_testvale_snapshot_state_Zx81fQ2kLmNoPqRsTuVw/"
                                               "2026/12-26/orvan-testvale-report-20261226-045500.txt");
        showOrvanToast(&w.root, message, OrvanTone::success, OrvanToastAction{QStringLiteral("Open folder"), [] {}});
        auto *toast = w.root.findChild<OrvanToast *>();
        QVERIFY(toast);
        auto *text = toast->findChild<OrvanText *>(QStringLiteral("orvan-toast-message"));
        // Makes sure the path really wraps at this width. On a single line there would be no break
        // marks and the comparisons below would prove nothing.
        QVERIFY(text && text->lines(text->width()).size() >= 3);
        QCOMPARE(iface(toast)->text(QAccessible::Name), message);
        QCOMPARE(iface(text)->text(QAccessible::Name), message);
        QStringList said;
        for (const Event &e : std::as_const(g_events))
            if (e.type == QAccessible::ObjectShow && e.object && e.object->objectName() == QLatin1String("orvan-announcer"))
                said << e.name;
        // Comparing whole lists checks two things at once: the text is unchanged and it was
        // announced exactly once.
        QCOMPARE(said, QStringList{message});
    }

    // A toast's action: the first stop after the control that caused it, a named button that
    // holds the toast's time while it has focus, pressed by Return (once); the toast then goes
    // and focus goes back.
    void toastActionIsReachedAndPressedFromTheKeyboard()
    {
        // Toasts with an action have a display time of their own, apart from setDisplayMs; it too
        // is put back at the end.
        OrvanToast::setActionDisplayMs(300);
        Window w;
        auto *save = makeButton(ButtonKind::text, QStringLiteral("Save report…"), &w.root);
        auto *next = makeButton(ButtonKind::outlined, QStringLiteral("Next"), &w.root);
        w.row->addWidget(save);
        w.row->addWidget(next);
        w.show();
        save->setFocus(Qt::TabFocusReason);
        int pressed = 0;
        showOrvanToast(save, QStringLiteral("Diagnostic report saved to /tmp/r.txt"), OrvanTone::success,
                       OrvanToastAction{QStringLiteral("Open folder"), [&pressed] { ++pressed; }});
        auto *toast = w.root.findChild<OrvanToast *>();
        QVERIFY(toast);
        QPushButton *button = toast->actionButton();
        QVERIFY(button && button->isVisible());
        QCOMPARE(iface(button)->role(), QAccessible::Button);
        QCOMPARE(iface(button)->text(QAccessible::Name), QStringLiteral("Open folder"));
        QVERIFY(iface(button)->state().focusable);
        // Tab from the control: the action, then the close button.
        QTest::keyClick(save, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(!toast->timerRunning());
        QPointer<OrvanToast> held = toast;
        QVERIFY_NEVER_WITHIN(500, !held || !held->isVisible()); // beyond its 300 ms
        QTest::keyClick(button, Qt::Key_Tab);
        QTRY_VERIFY(toast->closeButton()->hasFocus());
        QTest::keyClick(toast->closeButton(), Qt::Key_Backtab);
        QTRY_VERIFY(button->hasFocus());
        // Moving focus onto the button, from either side, must not count as pressing it.
        QCOMPARE(pressed, 0);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(pressed, 1);
        QTRY_VERIFY(!held);
        QVERIFY(save->hasFocus());
        // Checked again once the toast is gone, so that closing it cannot run the action a second
        // time.
        QCOMPARE(pressed, 1);
        OrvanToast::setActionDisplayMs(10000);
    }

    void dialogIsAnOverlayThatKeepsTheKeyboard_data()
    {
        // Selects the keys sent at the end of the test. The expected number is the one given to
        // addAction: 1 for the first button, 2 for the second, which leaves -1 free to stand for a
        // dismissal.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected"); // -1: no answer
        QTest::newRow("escape") << "escape" << -1;
        QTest::newRow("return on the first") << "return" << 1;
        QTest::newRow("space on the second") << "tab-space" << 2;
        QTest::newRow("return on the second") << "tab-return" << 2;
    }
    void dialogIsAnOverlayThatKeepsTheKeyboard()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        Window w;
        auto *opener = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More actions"), &w.root);
        auto *behind = makeButton(ButtonKind::filled, QStringLiteral("Behind"), &w.root);
        w.row->addWidget(opener);
        w.row->addWidget(behind);
        w.show();
        opener->setFocus(Qt::TabFocusReason);
        // Guarded, because the attribute set next makes the dialog delete itself on closing; the
        // test later waits for this pointer to turn null.
        QPointer<OrvanDialog> dialog = new OrvanDialog(opener, QStringLiteral("Stop the exam server?"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->addContentText(QStringLiteral("Saved data is not lost."));
        auto *keep = makeButton(ButtonKind::text, QStringLiteral("Keep running"));
        auto *stop = makeDangerButton(QStringLiteral("Stop exam server"));
        dialog->addAction(keep, 1);
        dialog->addAction(stop, 2);
        // Two layers, for two questions. The outer one is empty until the dialog has ended; the
        // inner one is empty if it ended without a choice. Escape gives a set outer and an empty
        // inner value, which value_or turns into -1, while Return on the first button gives 1.
        std::optional<std::optional<int>> answer;
        QCoro::Task<std::optional<int>> waiting = awaitDialog(dialog);
        // Takes the result through a callback, so that this plain function can go on sending keys
        // while the dialog waits for its answer.
        QCoro::connect(std::move(waiting), &w.root, [&](std::optional<int> a) { answer = a; });
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!dialog->isWindow()); // drawn inside the window: no compositor needed
        QCOMPARE(dialog->geometry(), w.root.rect());
        QAccessibleInterface *i = iface(dialog);
        QCOMPARE(i->role(), QAccessible::Dialog);
        QCOMPARE(i->text(QAccessible::Name), QStringLiteral("Stop the exam server?"));
        QCOMPARE(i->text(QAccessible::Description), QStringLiteral("Saved data is not lost."));
        // The first action has focus on opening without a key being pressed, which the Tab count
        // below relies on.
        QTRY_VERIFY(keep->hasFocus());
        // Tab and Backtab go round inside.
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // With two stops, three Tabs from the first go to the second, back to the first and to the
        // second again. An odd number is needed to end here.
        QVERIFY(stop->hasFocus());
        QTest::keyClick(stop, Qt::Key_Backtab);
        QVERIFY(keep->hasFocus());
        QTest::keyClick(keep, Qt::Key_Backtab);
        QVERIFY(stop->hasFocus());
        QTest::keyClick(stop, Qt::Key_Tab);
        QVERIFY(keep->hasFocus());
        QVERIFY(!behind->hasFocus());
        if (how == QLatin1String("escape"))
            QTest::keyClick(keep, Qt::Key_Escape);
        else if (how == QLatin1String("return"))
            QTest::keyClick(keep, Qt::Key_Return);
        else {
            // Focus is on the first button at this point, so both remaining cases need one Tab to
            // get to the second.
            QTest::keyClick(keep, Qt::Key_Tab);
            QTest::keyClick(stop, how == QLatin1String("tab-space") ? Qt::Key_Space : Qt::Key_Return);
        }
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->value_or(-1), expected);
        QTRY_VERIFY(!dialog);
        QVERIFY(opener->hasFocus()); // back where it was
    }

    void focusComesBackToTheOpenerOrItsNearestSuccessor()
    {
        Window w;
        // The section is the part within which a successor is looked for. The footer link lies
        // outside it and serves as the place focus is moved to before each restore.
        auto *section = new QWidget(&w.root);
        auto *column = new QHBoxLayout(section);
        auto *opener = makeButton(ButtonKind::filled, QStringLiteral("Update"), section);
        auto *after = makeButton(ButtonKind::text, QStringLiteral("After"), section);
        column->addWidget(opener);
        column->addWidget(after);
        auto *footer = makeButton(ButtonKind::text, QStringLiteral("Footer link"), &w.root);
        w.row->addWidget(section);
        w.row->addWidget(footer);
        w.show();
        opener->setFocus(Qt::TabFocusReason);
        FocusReturn back;
        back.capture(opener, nullptr);
        // Takes focus away first; otherwise the check after restore would pass even if restore did
        // nothing.
        footer->setFocus();
        QVERIFY(back.restore());
        QVERIFY(opener->hasFocus());
        // The opener went with its block: the one after it in the same part takes focus, not
        // whatever Qt's chain gives next.
        back.capture(opener, nullptr);
        footer->setFocus();
        // Deleted outright, so restore cannot ask the button where it stood; what it needs must
        // have been noted by capture.
        delete opener;
        QVERIFY(back.restore());
        QVERIFY(after->hasFocus());
        // Nothing after it is left in its part: the first stop of that part.
        auto *first = makeButton(ButtonKind::text, QStringLiteral("First"), section);
        column->insertWidget(0, first);
        // A layout already on screen shows a widget added later only on a later turn of the event
        // loop. Without this call the button would still be hidden when restore looks for a stop.
        first->show();
        back.capture(after, nullptr);
        footer->setFocus();
        // Hidden this time, not deleted: a control that cannot be seen must be passed over just
        // like one that is gone. Only the newly added button is then left in the section.
        after->hide();
        QVERIFY(back.restore());
        QVERIFY(first->hasFocus());
    }

    void dialogHoldsEverythingBehindItOutOfReach()
    {
        Window w;
        auto *behind = makeButton(ButtonKind::filled, QStringLiteral("Restart exam server"), &w.root);
        w.row->addWidget(behind);
        w.show();
        behind->setFocus(Qt::TabFocusReason);
        // Unlike in the test above, the dialog is not set to delete itself on closing, so the wait
        // below accepts a hidden one and the last line deletes it. Deleting through a pointer that
        // has turned null does nothing.
        QPointer<OrvanDialog> dialog = new OrvanDialog(behind, QStringLiteral("Stop the exam server?"));
        dialog->addContentText(QStringLiteral("Exam machines lose the connection."));
        auto *keep = makeButton(ButtonKind::text, QStringLiteral("Keep running"));
        dialog->addAction(keep, 1);
        auto task = awaitDialog(dialog);
        QTRY_VERIFY(keep->hasFocus());
        QVERIFY(!behind->isEnabled()); // out of the focus chain
        QAccessibleInterface *di = QAccessible::queryAccessibleInterface(dialog);
        QCOMPARE(di->role(), QAccessible::Dialog);
        QVERIFY(di->state().modal);
        QCOMPARE(di->text(QAccessible::Description), QStringLiteral("Exam machines lose the connection."));
        QTest::keyClick(keep, Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        // A disabled widget cannot take focus, so the button has to be enabled again before focus
        // can come back to it.
        QVERIFY(behind->isEnabled());
        QTRY_VERIFY(behind->hasFocus());
        delete dialog.data();
    }

    void dialogScrimClickDismisses()
    {
        Window w;
        w.show();
        QPointer<OrvanDialog> dialog = new OrvanDialog(&w.root, QStringLiteral("Title"));
        dialog->addAction(makeButton(ButtonKind::text, QStringLiteral("Keep running")), 1);
        std::optional<std::optional<int>> answer;
        QCoro::connect(awaitDialog(dialog), &w.root, [&](std::optional<int> a) { answer = a; });
        QTRY_VERIFY(dialog->isVisible());
        // The scrim darkens the window itself (white here) once the fade-in is over.
        QTRY_VERIFY(!dialog->graphicsEffect());
        const QImage shown = w.root.grab().toImage();
        // White has a grey value of 255, so below 140 means the corner has lost nearly half its
        // brightness or more. The fade has to be over first, or a half-dark picture would be
        // measured.
        QVERIFY2(qGray(shown.pixel(5, 5)) < 140, qPrintable(QString::number(qGray(shown.pixel(5, 5)))));
        // The dialog covers the whole window, so this is the same corner that was just sampled,
        // well away from the dialog's box.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(answer.has_value());
        // The outer value is set and the inner one empty: a click on the scrim ends the dialog
        // just as Escape does, with no choice made.
        QVERIFY(!answer->has_value());
    }
};

// Runs the private slots in the order they are declared, after initTestCase, all in one process.
// Anything static that a test changes is therefore still changed for the next one.
QTEST_MAIN(TestKitA11y)
#include "tst_kit_a11y.moc"
