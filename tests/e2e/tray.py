"""The status icon as a user meets it: a tray host (trayer) under openbox, the notification
stand-in on this run's own session bus, the panel with "Keep watching after the window is
closed" turned on. The window closed with Alt+F4, the simulated server stops answering and
comes back: one notification each; a click on one opens the window, a new start raises it;
Quit in the icon's menu ends the process. With the setting off, closing ends the application.
run-smoke.sh (SMOKE_SCRIPT=tray.py) sets up the display and the buses."""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smoke  # noqa: E402  (the shared harness: simulator, bus walk, screenshots)
from smoke import Atspi, fail, log  # noqa: E402

OUT = smoke.OUT
HOME = os.environ["HOME"]
RECORD = os.path.join(OUT, "notifications.jsonl")
STATE = os.environ.get("XDG_STATE_HOME") or os.path.join(HOME, ".local", "state")
SETTING = os.path.join(STATE, "orvan-testvale", "keep-watching")
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "notification-standin",
                       "notification-standin.py")

# The panel's own default language here (no language file, a C locale) is Vietnamese.
SAID = {
    "setting": "Tiếp tục theo dõi sau khi đóng cửa sổ",
    "down": "Máy chủ thi đã ngừng trả lời",
    "up": "Máy chủ thi đã trả lời trở lại",
    "open": "Mở bảng điều khiển",
    "running": "Máy chủ thi đang chạy",
    "quit": "Thoát",
}
RUNNING = {"running": True, "rootExists": True}
HANGING = {"running": True, "responding": False, "server": "hangs", "rootExists": True}


def notifications():
    if not os.path.exists(RECORD):
        return []
    with open(RECORD) as f:
        return [json.loads(line) for line in f if line.strip()]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def visible_windows(pid):
    """The panel's main window when it is mapped (the icon's own small window does not count)."""
    out = []
    for w in xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "Orvan Testvale"):
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], capture_output=True, text=True).stdout
        size = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        if int(size.get("WIDTH", 0)) > 200 and int(size.get("HEIGHT", 0)) > 200:
            out.append(w)
    return out


def tray_icon_centre():
    """Where the icon sits in trayer's window: trayer sizes itself to what it holds."""
    wins = xdotool("search", "--onlyvisible", "--class", "trayer")
    if not wins:
        return None
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wins[-1]], capture_output=True, text=True).stdout
    geo = dict(line.split("=", 1) for line in out.split() if "=" in line)
    x, y, w, h = (int(geo[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    if w < 8 or h < 8:
        return None
    return x + min(w, h) // 2, y + h // 2


def switch_named(root, name):
    for role in (Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.SWITCH if hasattr(Atspi.Role, "SWITCH") else None):
        if role is None:
            continue
        found = smoke.find_all(root, role=role, name=name)
        if found:
            return found[0]
    return None


FOCUSED = []  # (role, name) of what took the focus, as a screen reader follows it


def _focused(event):
    try:
        if event.detail1 == 1:
            FOCUSED.append((event.source.get_role(), event.source.get_name() or ""))
    except Exception:
        pass


def focused_item(name):
    smoke.pump()
    return any(role == Atspi.Role.MENU_ITEM and n == name for role, n in FOCUSED)


def setting_file():
    try:
        with open(SETTING) as f:
            return f.read().strip()
    except OSError:
        return None


def close_with_keyboard(pid):
    """Alt+F4 on the panel's window, as openbox binds it."""
    wins = visible_windows(pid)
    if not wins:
        fail("no visible panel window to close")
        return
    subprocess.run(["xdotool", "windowactivate", "--sync", wins[0]], check=False)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=False)


def start_panel(tag):
    return subprocess.Popen([smoke.APP], stdout=open(os.path.join(OUT, f"panel-{tag}.log"), "w"), stderr=subprocess.STDOUT)


def set_keep_watching(root, on):
    switch = smoke.wait_for("the keep-watching switch", lambda: switch_named(root, SAID["setting"]), 10)
    if switch is None:
        return False
    checked = switch.get_state_set().contains(Atspi.StateType.CHECKED)
    if checked != on:
        smoke.press(switch)
    want = "on" if on else "off"
    if smoke.wait_for(f'the setting saved as "{want}"', lambda: setting_file() == want, 5):
        log(f"keep watching: {want} (saved)")
        return True
    return False


def main():
    if os.path.exists(SETTING):
        os.remove(SETTING)  # an earlier run's: the walk starts from the default, off
    smoke.set_scenario(RUNNING, running=True)
    Atspi.get_desktop(0).get_child_count()  # brings the accessibility bus up before the panel
    focus = Atspi.EventListener.new(_focused)
    focus.register("object:state-changed:focused")
    smoke.HARNESS.update(smoke.marked_processes())
    standin = subprocess.Popen(["/usr/bin/python3", STANDIN, RECORD], stdout=subprocess.PIPE,
                               stderr=open(os.path.join(OUT, "standin.log"), "w"), text=True)
    trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                               "--height", "32", "--transparent", "false", "--SetDockType", "true"],
                              stdout=open(os.path.join(OUT, "trayer.log"), "w"), stderr=subprocess.STDOUT)
    panels = []
    try:
        if standin.stdout.readline().strip() != "ready":
            fail("the notification stand-in did not start (see standin.log)")
            return 1
        if smoke.wait_for("the tray host", lambda: xdotool("search", "--onlyvisible", "--class", "trayer"), 15) is None:
            return 1
        time.sleep(0.5)  # the host's selection taken, its window mapped
        run(panels)
    finally:
        for p in panels:
            if p.poll() is None:
                p.kill()
                p.wait()
        for p in (trayer, standin):
            p.terminate()
            p.wait()
    left = smoke.tool_processes()
    if left:
        fail("processes left after the panel ended: " + "; ".join(left))
    if smoke.failures:
        print(f"\n{len(smoke.failures)} check(s) failed; screenshots in {OUT}:")
        for f in smoke.failures:
            print("  - " + f)
        return 1
    print(f"\nall checks passed in {time.monotonic() - smoke.T0:.1f}s")
    return 0


def wait_ended(panel, timeout, what):
    try:
        code = panel.wait(timeout)
    except subprocess.TimeoutExpired:
        fail(f"the panel did not end within {timeout} s after {what}")
        return False
    if code != 0:
        fail(f"the panel ended with {code} after {what}")
        return False
    log(f"the panel ended (exit 0) after {what}")
    return True


def run(panels):
    panel = start_panel("watching")
    panels.append(panel)
    root = smoke.wait_for("the panel on the accessibility bus", lambda: smoke.app_root(panel.pid), 15)
    if root is None:
        return
    smoke.ROOT = root
    if not smoke.wait_title(root, "vi", "running", 15):
        return
    if not set_keep_watching(root, True):
        return
    centre = smoke.wait_for("the icon in the tray", tray_icon_centre, 5)
    smoke.screenshot("icon-in-tray")


    # The window closed: the process stays and keeps watching.
    close_with_keyboard(panel.pid)
    if smoke.wait_for("the window to go", lambda: not visible_windows(panel.pid), 5) is None:
        return
    time.sleep(1)
    if panel.poll() is not None:
        fail(f"the panel ended ({panel.returncode}) when its window closed with the setting on")
        return
    log("window closed; the panel keeps running behind its icon")
    smoke.screenshot("window-closed")

    # The server stops answering: one notification, and only one over the next polls.
    smoke.set_scenario(HANGING)
    if smoke.wait_for("a notification that the server stopped answering", lambda: len(notifications()) >= 1, 20) is None:
        return
    time.sleep(11)  # two more polls of the same trouble
    got = notifications()
    if [n["summary"] for n in got] != [SAID["down"]]:
        fail(f"after the server stopped answering the service got {[n['summary'] for n in got]}")
        return
    n = got[0]
    log(f'notification: "{n["summary"]}" / "{n["body"]}" actions={n["actions"]}')
    if n["actions"] != ["default", SAID["open"]] or n["app"] != "Orvan Testvale":
        fail(f"the notification's actions or application are not the panel's: {n}")

    # It answers again: a second one says so.
    smoke.set_scenario(RUNNING)
    if smoke.wait_for("a notification that it answers again", lambda: len(notifications()) >= 2, 20) is None:
        return
    time.sleep(6)
    got = notifications()
    if [n["summary"] for n in got] != [SAID["down"], SAID["up"]]:
        fail(f"after the server came back the service got {[n['summary'] for n in got]}")
        return
    log(f'notification: "{got[1]["summary"]}" / "{got[1]["body"]}"')

    # A click on the notification opens the window; closed again, a new start raises it.
    subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=org.freedesktop.Notifications",
                    "/org/freedesktop/Notifications", "vn.orvan.testvale.NotificationStandin.Click",
                    f"uint32:{got[1]['id']}", "string:default"], check=False)
    if smoke.wait_for("the window opened by the notification", lambda: visible_windows(panel.pid), 5):
        log("a click on the notification opened the window")
    close_with_keyboard(panel.pid)
    smoke.wait_for("the window to go again", lambda: not visible_windows(panel.pid), 5)
    second = start_panel("second")
    panels.append(second)
    wait_ended(second, 10, "a second start (it hands over to the first)")
    if smoke.wait_for("the window raised by a new start", lambda: visible_windows(panel.pid), 5):
        log("a new start raised the window")
    close_with_keyboard(panel.pid)
    smoke.wait_for("the window to go once more", lambda: not visible_windows(panel.pid), 5)

    # The icon's tooltip says the state; its menu, opened on the icon, is walked by the keyboard.
    centre = tray_icon_centre() or centre
    if centre is None:
        fail("no icon in the tray")
        return
    subprocess.run(["xdotool", "mousemove", str(centre[0]), str(centre[1])], check=False)
    time.sleep(1.5)
    smoke.screenshot("icon-tooltip")
    subprocess.run(["xdotool", "click", "3"], check=False)
    time.sleep(1)
    smoke.screenshot("icon-menu")
    if smoke.wait_for("the menu's first action focused", lambda: focused_item(SAID["open"]), 5):
        log(f'a screen reader follows the menu: "{SAID["open"]}" has the focus')
    # The menu opens on its first action (Open the panel); Up goes round to the last: Quit.
    subprocess.run(["xdotool", "key", "Up"], check=False)
    time.sleep(0.3)
    smoke.screenshot("icon-menu-quit")
    if smoke.wait_for("Quit focused", lambda: focused_item(SAID["quit"]), 5):
        log(f'Up goes round to "{SAID["quit"]}"')
    subprocess.run(["xdotool", "key", "Return"], check=False)
    if not wait_ended(panel, 10, "Quit in the icon's menu"):
        return

    # The setting off: closing the window ends the application, as before.
    panel = start_panel("not-watching")
    panels.append(panel)
    root = smoke.wait_for("the panel again", lambda: smoke.app_root(panel.pid), 15)
    if root is None:
        return
    smoke.ROOT = root
    if not smoke.wait_title(root, "vi", "running", 15):
        return
    if not set_keep_watching(root, False):
        return
    close_with_keyboard(panel.pid)
    wait_ended(panel, 10, "closing its window with the setting off")
    if len(notifications()) != 2:
        fail(f"notifications after the last run: {[n['summary'] for n in notifications()]}")


if __name__ == "__main__":
    sys.exit(main())
