// The panel as a screen reader and the keyboard meet it: the accessible tree of every state in
// both languages, the order Tab takes, every action by Space and Return, focus that stays put
// while an action runs, outcomes announced once and an unchanged poll that says nothing.
#include <support/accessibility_events.h>

#include <support/app_fixture.h>

#include <testvale_host/host_page/machine_check_row.h>
#include <testvale_host/host_page/settings_card.h>
#include <testvale_host/host_page/status_card.h>
#include <orvan_ui/components/dialog.h>
#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/focus_ring.h>
#include <orvan_ui/components/switch.h>

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace testvale;
using namespace testsupport;

namespace {


// What assistive technology was told through the kit's announcers, in order.
QStringList announced()
{
    // The list covers whatever was recorded since g_events was last cleared, so a test clears it
    // just before the step it wants to measure.
    QStringList out;
    // An event counts here if it is a name change on an object whose name starts with
    // "orvan-announcer". The object is tested for null first, because an entry whose object is
    // gone stays in the list and is skipped.
    for (const Event &e : std::as_const(g_events))
        if (e.type == QAccessible::NameChanged && e.object
            && e.object->objectName().startsWith(QLatin1String("orvan-announcer")))
            out << e.name;
    return out;
}

// Builds the failure text for the test of unchanged polls. The event type is printed as a decimal
// number: NameChanged, 0x800C in Qt, reads as 32780. An entry without its object shows "gone" in
// place of name and class.
QString describe(const QList<Event> &events)
{
    QStringList out;
    for (const Event &e : events)
        out << QStringLiteral("%1 on %2 (%3)")
                   .arg(int(e.type))
                   .arg(e.object ? e.object->objectName() + QLatin1Char('/') + QString::fromLatin1(e.object->metaObject()->className())
                                 : QStringLiteral("gone"))
                   .arg(e.name);
    return out.join(QStringLiteral("; "));
}

// A stateful tool: the status reads flags from files in its folder, so an action changes
// what the next read reports; "delay-<action>" holds an action, "code-<action>" fails it.
QString panelTool(const QString &dir)
{
    // The text from recordLine stands before the case, so it runs ahead of the sleeps and exits
    // below: a call can be on record while its run is still under way. The "%s" of printf survive
    // arg(), which replaces only a percent sign followed by digits. A delay comes before the exit
    // code is read, and a code other than 0 skips the touch and rm lines, so a failed action
    // leaves the state as it was.
    const QString body = recordLine(dir)
        + QStringLiteral(
              "d=%1\n"
              "flag() { [ -e \"$d/$1\" ] && echo true || echo false; }\n"
              "case \"$3\" in\n"
              "status)\n"
              "  [ -e \"$d/status-fails\" ] && exit 1\n"
              "  printf '{\"installed\": %s, \"running\": %s, \"responding\": %s, \"autostart\": %s, \"port\": 8080, "
              "\"logDir\": \"/var/log/orvan\", \"rootExists\": true, \"urls\": [\"http://127.0.0.20:8080\"]}' "
              "\"$(flag installed)\" \"$(flag running)\" \"$(flag responding)\" \"$(flag autostart)\" ;;\n"
              "doctor) printf '{\"checks\": [{\"level\": \"warn\", \"title\": \"Sleep is on\", \"fix\": \"sudo pmset -a sleep 0\"}]}' ;;\n"
              "update) printf '{\"available\": false}' ;;\n"
              "*)\n"
              "  [ -e \"$d/delay-$3\" ] && sleep \"$(cat \"$d/delay-$3\")\"\n"
              "  code=$(cat \"$d/code-$3\" 2>/dev/null || echo 0)\n"
              "  if [ \"$code\" = 0 ]; then case \"$3\" in\n"
              "    start|restart) touch \"$d/running\" \"$d/responding\" ;;\n"
              "    stop) rm -f \"$d/running\" \"$d/responding\" ;;\n"
              "    enable) touch \"$d/autostart\" ;;\n"
              "    disable) rm -f \"$d/autostart\" ;;\n"
              "  esac; fi\n"
              "  exit $code ;;\n"
              "esac\n")
              .arg(sh(dir));
    return writeScript(dir, QStringLiteral("tool"), body);
}

// Switches one of the files that the script looks at. Plain flags such as "running" are tested for
// existence and may be empty; the "delay-" and "code-" files are read, so setFlag(dir,
// "delay-start", true, "0.4") makes start sleep 0.4 seconds.
void setFlag(const QString &dir, const QString &name, bool on, const QByteArray &content = {})
{
    // WriteOnly truncates, so setting a flag again replaces its content.
    if (on) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    } else {
        // Removing a file that is not there merely returns false, so a flag can be cleared twice.
        QFile::remove(dir + "/" + name);
    }
}

// The actions in the order they ran, repeats included. Reads (status, doctor, update) are left out
// because their number depends on polling, while the tests compare this list exactly. The record
// is not cleared within a test, so expected lists grow: "start", then "start, restart".
QStringList actionsRun(const QString &dir)
{
    QStringList out;
    for (const QStringList &c : recordedCalls(dir))
        if (c.size() == 3 && c[2] != QLatin1String("status") && c[2] != QLatin1String("doctor") && c[2] != QLatin1String("update"))
            out << c[2];
    return out;
}

// Tests take this number before asking for a new read and wait until it is larger, which proves
// that the tool was really run again.
int statusReads(const QString &dir)
{
    int n = 0;
    // The size is tested before c[2] is read, and the resulting bool adds 1 or 0.
    for (const QStringList &c : recordedCalls(dir))
        n += c.size() >= 3 && c[2] == QLatin1String("status");
    return n;
}

// The roles accepted for a focus stop. The two text roles belong here because text that can be
// selected by keyboard takes focus too, as the suggested fix of the machine check does. A role
// outside the list fails the test that walks the tree, which prints its number.
bool interactive(QAccessible::Role r)
{
    switch (r) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::RadioButton:
    case QAccessible::StaticText:
    case QAccessible::EditableText:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Every object of the tree below `i` that a screen reader can land on by focus.
void focusStops(QAccessibleInterface *i, QList<QAccessibleInterface *> &out, int depth = 0)
{
    // A child may come back null, and the depth limit ends the walk should the tree be deeper than
    // 40 levels or loop back on itself.
    if (!i || depth > 40)
        return;
    const QAccessible::State s = i->state();
    // Hidden means the whole branch is dropped: the children of an invisible object are not
    // visited.
    if (s.invisible)
        return;
    // A disabled object is no stop itself, but the walk still goes on into its children. Parents
    // land in the list before their children.
    if (s.focusable && !s.disabled)
        out << i;
    for (int c = 0; c < i->childCount(); ++c)
        focusStops(i->child(c), out, depth + 1);
}

// Searches the application's widgets, since a dialog need not be a child of the window a test
// holds. Null means no dialog is open, so the result doubles as the condition to wait on for both
// opening and closing.
QWidget *openDialog()
{
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<orvan::ui::OrvanDialog *>(w) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// Each test starts its own application through start(), on a fresh folder of flags. What outlives
// a test is the recorded event list, emptied by init(), and the last folder, which the next
// start() replaces.
class TestA11y : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Path of the folder in m_tmp. Changing a flag here in the middle of a test alters what the
    // next run of the tool does or reports.
    QString m_dir;

    // Brings the application up and returns once it is at rest: window active, expected page
    // shown, no tool running. It fails with qFatal because QVERIFY leaves through a bare return,
    // which a function that returns a value can't have.
    std::unique_ptr<AppFixture> start(const QStringList &flags, const QString &lang = QStringLiteral("en"))
    {
        // Replacing m_tmp deletes the previous test's folder. By then cleanup() has waited for
        // running tools to end, so none loses its files midway.
        m_tmp = std::make_unique<QTemporaryDir>();
        m_dir = m_tmp->path();
        // The flags must be in place before the fixture is made, or the first status read could
        // report another state than the one asked for.
        for (const QString &f : flags)
            setFlag(m_dir, f, true);
        auto f = std::make_unique<AppFixture>(panelTool(m_dir), lang);
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the key tests depend on it.
        QApplication::setActiveWindow(f->window.get());
        if (!QTest::qWaitForWindowActive(f->window.get()))
            qFatal("the window did not become active");
        // Only a failing status leads to the failure page. An empty flag list, "not installed",
        // still shows the panel.
        const HostPage::Shown want = flags.contains(QStringLiteral("status-fails")) ? HostPage::Shown::failure : HostPage::Shown::panel;
        if (!QTest::qWaitFor([&] { return f->page()->shown() == want; }, 5000))
            qFatal("the page did not settle");
        // The machine check and the update check answer.
        if (!QTest::qWaitFor([] { return testvale::runsUnderWay() == 0; }, 10000))
            qFatal("the first runs did not end");
        // The end of the last run is not the end of its effects: work it queued gets 150 ms of
        // event loop, so that a test begins on a settled page.
        QTest::qWait(150);
        return f;
    }

    // Five states in two languages make ten rows, named like "stopped, vi".
    static void addStates()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("lang");
        // The flags are the files that the script tests. "not responding" differs from "running"
        // by one missing file: the process is there, but "responding" is reported as false.
        const QList<QPair<const char *, QStringList>> states = {
            {"not installed", {}},
            {"stopped", {"installed"}},
            {"running", {"installed", "running", "responding"}},
            {"not responding", {"installed", "running"}},
            {"failure", {"status-fails"}},
        };
        for (const auto &[name, flags] : states)
            for (const char *lang : {"en", "vi"})
                QTest::addRow("%s, %s", name, lang) << flags << QString::fromLatin1(lang);
    }

private slots:
    void initTestCase()
    {
        // As a screen reader would: events are sent only while accessibility is active.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        // Not each platform plugin has to offer accessibility, and the next line would go through
        // a null pointer.
        QVERIFY(platform);
        platform->setActive(true);
        // Installed once for the whole run, so events of all tests end up in the same list.
        QAccessible::installUpdateHandler(record);
    }
    void init()
    {
        // Runs before each data row and before start(), so what is announced while the application
        // comes up is still in the list when the test body looks.
        g_events.clear();
        orvan::ui::OrvanToast::setDisplayMs(4000);
    }
    // Runs after the test's own fixture is gone but while its folder still exists, which gives a
    // tool that is still going up to ten seconds to finish.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(testvale::runsUnderWay(), 0, 10000); }

    void everyFocusStopHasARoleAndANameInTheLanguageShown_data() { addStates(); }
    void everyFocusStopHasARoleAndANameInTheLanguageShown()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, lang);
        auto f = start(flags, lang);
        const auto l10n = f->container()->read(hostL10nProvider);
        // The expected names below are taken from this same catalogue. Without this check a page
        // that ignored the language asked for would be compared with itself and pass.
        QCOMPARE(l10n->localeName, lang);
        // The tree's language is the interface's, so a reader picks the matching voice.
        QCOMPARE(QLocale().name().left(2), lang);

        // The interfaces are owned by Qt's accessibility cache, so they are not deleted here. They
        // stay usable as long as the widgets behind them live.
        QList<QAccessibleInterface *> stops;
        focusStops(QAccessible::queryAccessibleInterface(f->window.get()), stops);
        // With no stops at all the loop below would check nothing and pass.
        QVERIFY(!stops.isEmpty());
        for (QAccessibleInterface *i : std::as_const(stops)) {
            // An interface can stand for something that is no QObject, in which case object() is
            // null and the messages show "?".
            const QString who = i->object() ? i->object()->objectName() : QStringLiteral("?");
            QVERIFY2(interactive(i->role()), qPrintable(who + " role " + QString::number(i->role())));
            // Trimmed first, so that a name made of blanks counts as none.
            QVERIFY2(!i->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(who + " has no name"));
            QVERIFY2(!qobject_cast<QScrollArea *>(i->object()), "the scroll area is no focus stop");
        }
        // Names come from the catalogue shown.
        const auto nameOf = [&](const char *objectName) {
            // A missing or hidden widget gives an empty name. The comparison then fails with both
            // texts shown instead of crashing on a null pointer.
            QWidget *w = f->find(QString::fromLatin1(objectName));
            return w && w->isVisibleTo(f->window.get()) ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QString();
        };
        // The failure page has neither status card nor footer to look at, so its row ends here.
        if (flags.contains(QStringLiteral("status-fails"))) {
            QCOMPARE(nameOf("host-failed-retry"), l10n->retry);
            return;
        }
        if (flags.contains(QStringLiteral("installed"))) {
            // "not responding" also carries the running flag, so it too must offer Restart and the
            // further actions rather than Start.
            if (flags.contains(QStringLiteral("running"))) {
                QCOMPARE(nameOf("host-restart"), l10n->restartButton);
                QCOMPARE(nameOf("host-more-actions"), l10n->moreActions);
                QCOMPARE(QAccessible::queryAccessibleInterface(f->find("host-more-actions"))->role(), QAccessible::ButtonMenu);
            } else {
                QCOMPARE(nameOf("host-start"), l10n->startButton);
            }
            QCOMPARE(nameOf("host-autostart-switch"), l10n->autostartTitle);
            // The row's name has three parts: its title, what the check found and what pressing it
            // does. The two ends are pinned and the finding between them is left open.
            QVERIFY(nameOf("host-machine-check").startsWith(l10n->checkRowTitle + QStringLiteral(": ")));
            QVERIFY(nameOf("host-machine-check").endsWith(l10n->checkRowOpens));
        }
        QCOMPARE(nameOf("host-user-guide"), l10n->userGuide);
        QVERIFY(nameOf("host-website").endsWith(l10n->makerWebsite));
        QVERIFY(nameOf("host-support-email").endsWith(l10n->writeToSupport));
        // The status icon repeats the title: it is left out of what is read.
        QAccessibleInterface *icon = QAccessible::queryAccessibleInterface(f->find("host-status-icon"));
        // Either way of silencing the icon is accepted: out of the tree by its state, or in it
        // without a name.
        QVERIFY(icon->state().invisible || icon->text(QAccessible::Name).isEmpty());
    }

    // Drives the switch and the row through their accessible actions, as assistive technology
    // would, and reads the result back from the same interfaces.
    void switchAndCheckRowReportTheirStates()
    {
        auto f = start({"installed"});
        auto *sw = f->find<orvan::ui::OrvanSwitch>("host-autostart-switch");
        QAccessibleInterface *s = QAccessible::queryAccessibleInterface(sw);
        QCOMPARE(s->role(), QAccessible::CheckBox);
        QVERIFY(s->state().checkable);
        QVERIFY(!s->state().checked);
        s->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(s->state().checked);
        // Compared without waiting: by the time the switch reports itself as checked, the tool
        // must already have been called.
        QCOMPARE(actionsRun(m_dir), QStringList{"enable"});
        s->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(!s->state().checked);
        QCOMPARE(actionsRun(m_dir), (QStringList{"enable", "disable"}));

        auto *row = f->find<MachineCheckRow>("host-machine-check");
        QAccessibleInterface *r = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(r->role(), QAccessible::Button);
        // Expanded and collapsed are separate bits in Qt, so a row could set both or neither. Both
        // are checked, before and after the press.
        QVERIFY(r->state().expandable);
        QVERIFY(r->state().collapsed);
        QVERIFY(!r->state().expanded);
        // Grey and the ring for keyboard focus only: a click leaves the row as it was.
        row->clearFocus();
        QTRY_COMPARE(testvale::runsUnderWay(), 0); // the checks made again after the toggles
        // The tool's doctor answer holds a single "warn" entry, hence 1. The reference picture has
        // to wait for this text, or a later change of the summary would pass for a change of
        // focus.
        QTRY_COMPARE(row->summary().text, f->container()->read(hostL10nProvider)->warnings(1));
        QApplication::processEvents();
        const QImage plain = row->grab().toImage();
        QTest::mouseClick(f->find("host-status-title"), Qt::LeftButton); // the pointer is away from the row
        // Focus given with the mouse as its reason must paint exactly like no focus, pixel for
        // pixel.
        row->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QCOMPARE(row->grab().toImage(), plain);
        // Going to the switch and one step back with Backtab brings focus to the row by a real key
        // press. This relies on the row standing right before the switch in the tab order.
        sw->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sw, Qt::Key_Backtab);
        QCOMPARE(f->window->focusWidget(), row);
        QApplication::processEvents();
        QVERIFY(orvan::ui::hasVisibleFocus(row));
        QVERIFY(row->grab().toImage() != plain);
        g_events.clear();
        r->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(row->expanded());
        QVERIFY(r->state().expanded);
        QVERIFY(!r->state().collapsed);
        // The press flips two bits, expanded and collapsed, yet one StateChanged is wanted, so
        // that the change is not read out twice.
        int changes = 0;
        for (const Event &e : std::as_const(g_events))
            changes += e.type == QAccessible::StateChanged && e.object == row;
        QCOMPARE(changes, 1);
        // The suggested fix is a focus stop whose text the keyboard can copy.
        auto *fix = f->find<QLabel>("host-check-fix");
        QVERIFY(fix && fix->isVisible());
        QVERIFY(fix->focusPolicy() & Qt::TabFocus);
        fix->setFocus(Qt::TabFocusReason);
        // Emptied first, so that text left from before can't satisfy the comparison.
        QApplication::clipboard()->clear();
        QTest::keyClick(fix, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(fix, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sudo pmset -a sleep 0"));
    }

    void tabReachesEveryActionInReadingOrder_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("order");
        // The footer closes the order in the panel states listed here. The failure page has no
        // such part, and its row names one control.
        const QStringList footer{"host-user-guide", "host-language", "host-website", "host-support-email", "host-open-logs"};
        QTest::newRow("not installed") << QStringList{} << footer;
        QTest::newRow("stopped") << QStringList{"installed"}
                                 << QStringList{"host-start", "host-machine-check", "host-autostart-switch"} + footer;
        QTest::newRow("running") << QStringList{"installed", "running", "responding"}
                                 << QStringList{"host-restart", "host-more-actions", "host-address-copy", "host-machine-check",
                                                "host-autostart-switch"}
                + footer;
        // The failure page must work from the keyboard with just this control, so it is both the
        // first stop and the last one expected.
        QTest::newRow("failure") << QStringList{"status-fails"} << QStringList{"host-failed-retry"};
    }
    void tabReachesEveryActionInReadingOrder()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, order);
        auto f = start(flags);
        // The window opens with focus on the first control of what it shows.
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QCOMPARE(first->objectName(), order.first());
        QStringList seen{first->objectName()};
        // Tab goes round in a ring, and coming back to the first control ends the loop. The limit
        // of 40 stops a walk that never returns there.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *w = QApplication::focusWidget();
            QVERIFY(w);
            QVERIFY2(!qobject_cast<QScrollArea *>(w), "Tab stopped on the scroll area");
            QVERIFY2(!QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty(),
                     qPrintable(w->objectName() + " is an unnamed stop"));
            if (w == first)
                break;
            seen << w->objectName();
            // A control out of view is scrolled into it.
            auto *scroll = f->find<QScrollArea>("host-scroll");
            // mapTo() needs the viewport to be an ancestor of w, so a stop reached here has to lie
            // inside the scrolling page. Being partly in view is enough, as the check asks for an
            // overlap.
            const QRect inView(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            QVERIFY2(scroll->viewport()->rect().intersects(inView), qPrintable(w->objectName() + " out of view"));
        }
        // The expected actions in this order (other stops, such as update buttons, may sit between).
        int at = 0;
        // Matches the expected names as a subsequence. With order A, B and seen A, X, B, at goes
        // to 1, stays there at X, then reaches 2. Had B come before A, at would stop at 1 and the
        // test would fail.
        for (const QString &name : std::as_const(seen))
            if (at < order.size() && name == order[at])
                ++at;
        QVERIFY2(at == order.size(), qPrintable(seen.join(", ")));
    }

    void spaceAndReturnRunEveryActionAndFocusStaysPut_data()
    {
        // The column holds an int, so the key is cast on the way in and turned back into a Qt::Key
        // where it is used.
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void spaceAndReturnRunEveryActionAndFocusStaysPut()
    {
        QFETCH(int, key);
        auto f = start({"installed"});
        // Without the delay the run could be over before the test sees the button disabled.
        setFlag(m_dir, QStringLiteral("delay-start"), true, "0.4");
        auto *startButton = f->find<QPushButton>("host-start");
        QCOMPARE(f->window->focusWidget(), startButton);
        QTest::keyClick(startButton, Qt::Key(key));
        // Busy: the button is disabled and keeps the focus.
        QTRY_VERIFY(!startButton->isEnabled());
        // Qt by itself hands focus on when the widget that has it gets disabled, so this holds
        // only if the interface takes care of it.
        QCOMPARE(f->window->focusWidget(), startButton);
        // Started: Restart takes the place, and the focus, of Start.
        auto *restart = f->find<QPushButton>("host-restart");
        // Restart was found while still hidden: the buttons exist side by side and trade
        // visibility. That is why startButton can be used again further down, after the stop.
        QTRY_VERIFY(restart->isVisible() && restart->isEnabled());
        QCOMPARE(QApplication::focusWidget(), restart);
        QVERIFY(orvan::ui::hasVisibleFocus(restart));
        QCOMPARE(actionsRun(m_dir), QStringList{"start"});

        QTest::keyClick(restart, Qt::Key(key));
        // The call is recorded before the tool ends, so the button has to be waited for
        // separately.
        QTRY_COMPARE(actionsRun(m_dir), (QStringList{"start", "restart"}));
        QTRY_VERIFY(restart->isEnabled());
        QCOMPARE(QApplication::focusWidget(), restart);

        // The menu: opens with its entry active, the entry opens the stop dialog.
        auto *more = f->find<QToolButton>("host-more-actions");
        QTest::keyClick(restart, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), more);
        QTest::keyClick(more, Qt::Key(key));
        auto *menu = f->find<QMenu>("host-more-menu");
        QTRY_VERIFY(menu->isVisible());
        // With an entry already active the same key runs it at once, with no arrow key between.
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->objectName(), QStringLiteral("host-stop-entry"));
        QVERIFY(QAccessible::queryAccessibleInterface(menu));
        QVERIFY(!QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name).isEmpty());
        QTest::keyClick(menu, Qt::Key(key));
        QTRY_VERIFY(openDialog());
        QWidget *dialog = openDialog();
        // The safe action first; Escape keeps the server and gives focus back.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("host-stop-keep"));
        QVERIFY(QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Description).contains(
            f->container()->read(hostL10nProvider)->stopDialogBody));
        // Escape must close the dialog without a call: the list of actions compared below still
        // ends with "restart".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!openDialog());
        QTRY_COMPARE(f->window->focusWidget(), more);
        QCOMPARE(actionsRun(m_dir), (QStringList{"start", "restart"}));
        // Again, and this time the confirm button.
        QTest::keyClick(more, Qt::Key(key));
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key(key));
        QTRY_VERIFY(openDialog());
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("host-stop-keep"));
        // One Tab leads from the button that keeps the server to the one that confirms the stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("host-stop-confirm"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_COMPARE(actionsRun(m_dir), (QStringList{"start", "restart", "stop"}));
        // Stopped: Start is back, with the focus. (The window's own focus: the offscreen
        // platform leaves a closed pop-up menu as the active window.)
        QTRY_VERIFY(startButton->isVisible() && startButton->isEnabled());
        QTRY_COMPARE(f->window->focusWidget(), startButton);

        // The switch and the check row answer the same keys; the switch keeps the focus while busy.
        auto *sw = f->find<orvan::ui::OrvanSwitch>("host-autostart-switch");
        setFlag(m_dir, QStringLiteral("delay-enable"), true, "0.3");
        sw->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sw, Qt::Key(key));
        QTRY_VERIFY(!sw->isEnabled());
        QCOMPARE(f->window->focusWidget(), sw);
        // Both conditions are needed: a failed run would also enable the switch again, but leave
        // its value off.
        QTRY_VERIFY(sw->isEnabled() && sw->value());
        QCOMPARE(f->window->focusWidget(), sw);
        auto *row = f->find<MachineCheckRow>("host-machine-check");
        row->setFocus(Qt::BacktabFocusReason);
        QTest::keyClick(row, Qt::Key(key));
        // Checked without waiting, since opening the row needs no answer from the tool.
        QVERIFY(row->expanded());
    }

    // Compares a run of 0.3 seconds, which must stay quiet, with one of 2 seconds, which passes
    // the one-second mark and must be reported as busy.
    void anActionOverASecondMakesItsControlBusyAndSaysSoOnce()
    {
        auto f = start({"installed"});
        const auto l10n = f->container()->read(hostL10nProvider);
        auto *startButton = f->find<QPushButton>("host-start");
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(startButton);
        QVERIFY(iface);
        // The kit's button reads as Qt's push button does.
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), l10n->startButton);
        QVERIFY(iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(iface->state().focusable && iface->state().focused && !iface->state().busy);

        // A quick action: never busy, nothing said meanwhile.
        setFlag(m_dir, QStringLiteral("delay-start"), true, "0.3");
        g_events.clear();
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(actionsRun(m_dir), QStringList{"start"});
        auto *restart = f->find<QPushButton>("host-restart");
        QTRY_VERIFY(restart->isVisible() && restart->isEnabled());
        // Checked after the run has ended, so it covers the whole of the quick action.
        QVERIFY(!announced().contains(l10n->working));

        // One that lasts: busy (with a state change) from the first second to its end.
        setFlag(m_dir, QStringLiteral("delay-restart"), true, "2");
        QCOMPARE(QApplication::focusWidget(), restart);
        QAccessibleInterface *acting = QAccessible::queryAccessibleInterface(restart);
        g_events.clear();
        QTest::keyClick(restart, Qt::Key_Return);
        // Right after the key press the run has begun but not yet lasted a second, so busy would
        // be too early.
        QVERIFY(!acting->state().busy);
        QTRY_VERIFY_WITH_TIMEOUT(acting->state().busy, 3000);
        QCOMPARE(announced().count(l10n->working), 1);
        // Counts state changes of the Restart button alone. Other changes, such as being disabled,
        // raise the same event, so the checks ask for a minimum: one by the time it is busy, two
        // once it no longer is.
        const auto busyChanges = [&] {
            int n = 0;
            for (const Event &e : std::as_const(g_events))
                n += e.type == QAccessible::StateChanged && e.object == restart;
            return n;
        };
        QVERIFY(busyChanges() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!acting->state().busy, 5000);
        QTRY_COMPARE(actionsRun(m_dir), (QStringList{"start", "restart"}));
        QVERIFY(busyChanges() >= 2);
        // Counted again after the end, because the message must not be repeated when the busy
        // state is lifted.
        QCOMPARE(announced().count(l10n->working), 1);
    }

    void outcomesAreAnnouncedOnceAndAnUnchangedPollSaysNothing()
    {
        auto f = start({"installed"});
        const auto l10n = f->container()->read(hostL10nProvider);
        // init() cleared the list before the application started, so this counts what was said
        // during start-up. The announcement is title and detail joined by ". ".
        QCOMPARE(announced().count(l10n->notRunningTitle + QStringLiteral(". ") + l10n->notRunningDetail), 1);

        // An unchanged poll: no event at all reaches assistive technology.
        for (int round = 0; round < 2; ++round) {
            g_events.clear();
            // Taken before the provider is invalidated: a larger number later shows that a new
            // read took place and that the silence is not just the lack of a poll.
            const int reads = statusReads(m_dir);
            f->container()->invalidate(hostStatusProvider);
            QTRY_VERIFY(statusReads(m_dir) > reads);
            QTRY_COMPARE(testvale::runsUnderWay(), 0);
            const auto said = [] {
                // Changes of position are dropped because layout work may raise them and they
                // carry no news for a listener.
                QList<Event> heard;
                for (const Event &e : std::as_const(g_events))
                    if (e.type != QAccessible::LocationChanged)
                        heard << e;
                return heard;
            };
            // Waits the full 200 ms for something to be said and passes if nothing was. What did
            // arrive is spelled out in the message.
            QVERIFY2(!QTest::qWaitFor([&] { return !said().isEmpty(); }, 200), qPrintable(describe(said())));
        }

        // Start: the new state is heard once.
        g_events.clear();
        QTest::keyClick(f->find("host-start"), Qt::Key_Space);
        QTRY_COMPARE(f->find<StatusCard>("host-status-card")->state(), StatusCard::State::running);
        QTRY_COMPARE(testvale::runsUnderWay(), 0);
        // The whole list is compared, so a second announcement of another kind would fail this as
        // well as a repeated one.
        QCOMPARE(announced(), QStringList{l10n->runningTitle + QStringLiteral(". ") + l10n->runningDetail});
        // A restart leaves the state as it was: hearing it again says the restart is done.
        g_events.clear();
        QTest::keyClick(f->find("host-restart"), Qt::Key_Return);
        QTRY_COMPARE(actionsRun(m_dir), (QStringList{"start", "restart"}));
        QTRY_COMPARE(announced(), QStringList{l10n->runningTitle + QStringLiteral(". ") + l10n->runningDetail});
        QTRY_COMPARE(testvale::runsUnderWay(), 0);
        // Looked at again once the tools are at rest, to catch a repeat brought by the status read
        // that follows the action.
        QCOMPARE(announced().size(), 1);
        // A failed action: its toast is heard, once.
        g_events.clear();
        // With code 3 the script leaves its flags alone, so the server still counts as running and
        // the failure message is the news.
        setFlag(m_dir, QStringLiteral("code-restart"), true, "3");
        QTest::keyClick(f->find("host-restart"), Qt::Key_Return);
        QTRY_COMPARE(announced().count(l10n->controlFailed), 1);
        QVERIFY_NEVER_WITHIN(200, announced().count(l10n->controlFailed) > 1);
        // The failure card is heard when the status can no longer be read.
        g_events.clear();
        // From here the script exits with 1 on status, before it prints anything.
        setFlag(m_dir, QStringLiteral("status-fails"), true);
        f->container()->invalidate(hostStatusProvider);
        QTRY_COMPARE(f->page()->shown(), HostPage::Shown::failure);
        QCOMPARE(announced().size(), 1);
        QVERIFY(announced().first().startsWith(l10n->failureTitle));
        // Focus went with what it was in: to Try again, and back to the card's first action.
        QCOMPARE(f->window->focusWidget(), f->find("host-failed-retry"));
        // The flags "running" and "responding" are still there, so the retry leads back to a
        // running server, and focus is expected on Restart rather than Start.
        setFlag(m_dir, QStringLiteral("status-fails"), false);
        QTest::keyClick(f->find("host-failed-retry"), Qt::Key_Space);
        QTRY_COMPARE(f->page()->shown(), HostPage::Shown::panel);
        QCOMPARE(f->window->focusWidget(), f->find("host-restart"));
    }
};

// The moc file is included below because a class with Q_OBJECT that is declared in a .cpp file
// needs its generated code in the same file.
QTEST_MAIN(TestA11y)
#include "tst_a11y.moc"
