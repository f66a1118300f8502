"""The panel as a user meets it: a real window under X, driven through the accessibility bus
and the window manager. run-smoke.sh sets up the display, the buses and the environment."""

import json
import os
import socket
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)

APP = os.environ["SMOKE_APP"]
TOOL = os.environ["SMOKE_TOOL"]
OUT = os.environ["SMOKE_OUT"]
SIM = os.environ["TESTVALE_SIM_HOME"]


def free_port():
    """A port nobody listens on now, picked by the system: another clone's walk never meets ours."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PORT = free_port()
PROMPT_LOG = os.environ["OSASCRIPT_STANDIN_LOG"]
SCREEN_W, SCREEN_H = 1280, 1000

TEXTS = {
    "vi": {
        "running": "Máy chủ thi đang chạy",
        "notRunning": "Máy chủ thi chưa chạy",
        "notResponding": "Máy chủ thi không trả lời",
        "notInstalled": "Chưa cài service máy chủ thi",
        "start": "Chạy máy chủ thi",
        "more": "Thao tác khác",
        "stopEntry": "Dừng máy chủ thi…",
        "stopTitle": "Dừng máy chủ thi?",
        "stopConfirm": "Dừng máy chủ thi",
        "switch": "English",
        "copy": "Sao chép địa chỉ",
        "copied": "Đã sao chép địa chỉ",
        "project": "Chiếu địa chỉ và mã QR",
        "restart": "Khởi động lại máy chủ thi",
        "failed": "Chưa thực hiện được.",
        "connected1": "1 kết nối từ máy này",
        "connected3": "3 kết nối từ máy này",
        "lose3": "3 kết nối từ máy này sẽ bị ngắt.",
    },
    "en": {
        "running": "The exam server is running",
        "notRunning": "The exam server is not running",
        "notResponding": "The exam server does not respond",
        "notInstalled": "The exam server service is not installed",
        "start": "Start exam server",
        "more": "More actions",
        "stopEntry": "Stop exam server…",
        "stopTitle": "Stop the exam server?",
        "stopConfirm": "Stop exam server",
        "switch": "Tiếng Việt",
        "copy": "Copy address",
        "copied": "Address copied",
        "project": "Project address and QR code",
        "restart": "Restart exam server",
        "failed": "That did not work.",
        "connected1": "1 connection from this machine",
        "connected3": "3 connections from this machine",
        "lose3": "3 connections from this machine will be closed.",
    },
}

failures = []
shot_count = 0
ROOT = None


def log(msg):
    print(f"[{time.monotonic() - T0:6.2f}s] {msg}", flush=True)


def fail(msg):
    log("FAIL: " + msg)
    failures.append(msg)
    screenshot("fail")
    if ROOT is not None:
        dump_tree(ROOT, os.path.join(OUT, f"{shot_count:02d}-tree.txt"))


def dump_tree(root, path):
    """The accessibility tree as the bus shows it, for the failure's record."""
    lines = []

    def visit(node, depth):
        try:
            showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
            lines.append("  " * depth + f"{node.get_role_name()} {node.get_name()!r} {extents(node)}"
                         + ("" if showing else " (hidden)"))
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child is not None:
                    visit(child, depth + 1)
        except Exception as e:  # a node that went away meanwhile
            lines.append("  " * depth + f"<gone: {e}>")

    root.clear_cache()
    visit(root, 0)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def screenshot(tag):
    global shot_count
    shot_count += 1
    path = os.path.join(OUT, f"{shot_count:02d}-{tag}.png")
    subprocess.run(["import", "-window", "root", path], check=False)
    return path


def grab_rgb():
    raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    if len(raw) != SCREEN_W * SCREEN_H * 3:
        raise RuntimeError("unexpected screenshot size")
    return raw


# ---- simulator ----------------------------------------------------------------------------

def hold_client(n):
    """A loopback client from 127.0.0.n (a machine of its own to the count, which counts hosts)
    that asks the stand-in server to keep its connection, as a browser would."""
    c = socket.create_connection(("127.0.0.1", PORT), timeout=5, source_address=(f"127.0.0.{n}", 0))
    c.sendall(b"GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    c.recv(4096)
    return c


def set_scenario(scenario, running=None):
    """The simulator reads its scenario on every run; the server state only seeds its first."""
    if running is not None:
        path = os.path.join(SIM, "state.json")
        state = {}
        if os.path.exists(path):
            with open(path) as f:
                state = json.load(f)
        state["running"] = running
        with open(path + ".tmp", "w") as f:
            json.dump(state, f)
        os.replace(path + ".tmp", path)
    with open(os.path.join(SIM, "scenario.json.tmp"), "w") as f:
        json.dump({"port": PORT, **scenario}, f)
    os.replace(os.path.join(SIM, "scenario.json.tmp"), os.path.join(SIM, "scenario.json"))


def prompt_lines():
    if not os.path.exists(PROMPT_LOG):
        return []
    with open(PROMPT_LOG) as f:
        return [line for line in f.read().splitlines() if line]


def marked_processes():
    """pid -> command line of every process that carries this run's simulator home."""
    found = {}
    marker = ("TESTVALE_SIM_HOME=" + SIM).encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if marker in env:
            found[int(pid)] = cmd
    return found


HARNESS = {}  # the display, the buses and the window manager, there before the panel


def tool_processes():
    """The panel and everything it started (tool runs, the launcher, their children) that is
    still alive: every process of this run that the harness did not start."""
    return [f"{pid}: {cmd}" for pid, cmd in sorted(marked_processes().items()) if pid not in HARNESS]


# ---- accessibility bus --------------------------------------------------------------------

def app_root(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        try:
            if child is not None and child.get_process_id() == pid:
                return child
        except GLib.Error:
            continue
    return None


def walk(node, ancestors=()):
    """(node, ancestors) for every node that is showing, depth first."""
    # The panel deletes widgets while the walk goes on (a toast that ends): a node that went
    # away meanwhile is not showing, and neither are its children.
    try:
        states = node.get_state_set()
        if not states.contains(Atspi.StateType.SHOWING) and node.get_role() != Atspi.Role.APPLICATION:
            return
        count = node.get_child_count()
    except Exception:
        return
    yield node, ancestors
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            return
        if child is not None:
            yield from walk(child, ancestors + (node,))


def find_all(root, role=None, name=None):
    root.clear_cache()
    out = []
    for node, _ in walk(root):
        try:
            if role is not None and node.get_role() != role:
                continue
            if name is not None and node.get_name() != name:
                continue
        except GLib.Error:  # went away after the walk reached it
            continue
        out.append(node)
    return out


# What a screen reader hears: name changes and alerts on the bus, as (role, name).
HEARD = []


def _heard(event):
    try:
        HEARD.append((event.source.get_role(), event.source.get_name() or ""))
    except GLib.Error:
        pass


def listen():
    listener = Atspi.EventListener.new(_heard)
    listener.register("object:property-change:accessible-name")
    return listener


def pump():
    ctx = GLib.MainContext.default()
    while ctx.iteration(False):
        pass


def heard(text):
    pump()
    return [name for role, name in HEARD
            if role in (Atspi.Role.NOTIFICATION, Atspi.Role.ALERT) and name.startswith(text)]


def wait_for(what, fn, timeout):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        value = fn()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"timed out after {timeout}s waiting for {what}")
            return None
        time.sleep(0.1)


def extents(node):
    e = node.get_extents(Atspi.CoordType.SCREEN)
    return e.x, e.y, e.width, e.height


def press(node):
    for i in range(node.get_n_actions()):
        if node.get_action_name(i).lower() in ("press", "click", "activate", "toggle"):
            node.do_action(i)
            return
    node.do_action(0)


def frame_of(root):
    frames = find_all(root, role=Atspi.Role.FRAME)
    return frames[0] if frames else None


def status_title(root, lang):
    titles = {TEXTS[lang][k] for k in ("running", "notRunning", "notResponding", "notInstalled")}
    for node, _ in walk(root):
        try:
            if node.get_role() in (Atspi.Role.FILLER, Atspi.Role.LABEL) and node.get_name() in titles and node.get_child_count() == 0:
                x, y, w, h = extents(node)
                if w != h:  # the icon carries the title too
                    return node.get_name()
        except GLib.Error:  # went away after the walk reached it
            continue
    return None


def wait_title(root, lang, key, timeout):
    want = TEXTS[lang][key]

    def check():
        root.clear_cache()
        return status_title(root, lang) == want

    if wait_for(f'status "{want}"', check, timeout):
        log(f'status card shows "{want}"')
        return True
    log(f"status card shows {status_title(root, lang)!r} instead")
    return False


# ---- texts laid out whole -----------------------------------------------------------------

def inside(inner, outer):
    ix, iy, iw, ih = inner
    ox, oy, ow, oh = outer
    return ix >= ox and iy >= oy and ix + iw <= ox + ow and iy + ih <= oy + oh


def edge_ink(rgb, box):
    """Pixels of glyph ink in the first and last row of a text's box: a glyph cut by its box."""
    x, y, w, h = box
    if w < 3 or h < 3:
        return 0, 0

    def px(cx, cy):
        i = (cy * SCREEN_W + cx) * 3
        return rgb[i], rgb[i + 1], rgb[i + 2]

    # The background: the commonest colour on the box's rim (text is sparse there).
    counts = {}
    rim = [(cx, cy) for cx in range(x, x + w) for cy in (y, y + h - 1)]
    rim += [(cx, cy) for cy in range(y, y + h) for cx in (x, x + w - 1)]
    for cx, cy in rim:
        p = px(cx, cy)
        counts[p] = counts.get(p, 0) + 1
    bg = max(counts, key=counts.get)

    def ink_in_row(cy):
        n = 0
        for cx in range(x, x + w):
            p = px(cx, cy)
            if max(abs(p[0] - bg[0]), abs(p[1] - bg[1]), abs(p[2] - bg[2])) > 96:
                n += 1
        return n

    return ink_in_row(y), ink_in_row(y + h - 1)


def laid_out_problems(node, ancestors, window, rgb):
    """What is wrong with one element's box: empty, outside the window, clipped by an ancestor,
    or glyphs cut at its edge (when `rgb`, the screen, is given)."""
    name = node.get_name()
    box = extents(node)
    x, y, w, h = box
    if w <= 0 or h <= 0:
        return [f"{name!r} has an empty box {box}"]
    if not inside(box, window):
        return [f"{name!r} {box} lies outside the window {window}"]
    for anc in ancestors:
        if anc.get_role() in (Atspi.Role.APPLICATION,):
            continue
        abox = extents(anc)
        if abox[2] > 0 and abox[3] > 0 and not inside(box, abox):
            return [f"{name!r} {box} is clipped by its parent {anc.get_role_name()} {abox}"]
    if rgb is not None and node.get_role() in (Atspi.Role.FILLER, Atspi.Role.LABEL) and w != h:
        top, bottom = edge_ink(rgb, box)
        if top or bottom:
            return [f"{name!r} {box}: glyphs cut at its edge (ink in top row {top}, bottom row {bottom})"]
    return []


def below_the_fold(box, window):
    """A box across the window's width but under (or over) its visible part: on the page,
    scrolled out of view."""
    x, y, w, h = box
    wx, wy, ww, wh = window
    return w > 0 and h > 0 and x >= wx and x + w <= wx + ww and (y + h > wy + wh or y < wy)


def focused(node):
    try:
        node.clear_cache()
        return node.get_state_set().contains(Atspi.StateType.FOCUSED)
    except GLib.Error:
        return False


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=False)


def focused_node(root):
    """The node that has the keyboard focus, as a screen reader asks for it."""
    for node, _ in walk(root):
        try:
            if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                return node
        except GLib.Error:
            continue
    return None


def name_of(node):
    try:
        return node.get_name() or ""
    except (GLib.Error, AttributeError):
        return ""


def activate_window(root):
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(root.get_process_id())],
                         capture_output=True, text=True).stdout.split()
    if wid:
        subprocess.run(["xdotool", "windowactivate", "--sync", wid[0]], check=False)


def scroll_to_top(window):
    """The mouse wheel over the page's left margin, up to the page's top."""
    wx, wy, ww, wh = window
    subprocess.run(["xdotool", "mousemove", str(wx + 12), str(wy + wh // 2),
                    "click", "--repeat", "30", "--delay", "10", "4"], check=False)
    time.sleep(0.3)


def reach_by_tab(root, label, hidden, window):
    """The page's parts below the fold, reached as a keyboard user does: Tab until each of
    their controls has had the focus, each one shown whole in the window while it has it; by
    then the page has scrolled to them, and their texts are in view too. The page goes back to
    its top afterwards, as it was."""
    controls = [(n, a) for n, a in hidden if n.get_state_set().contains(Atspi.StateType.FOCUSABLE)]
    problems = []
    if not controls:
        return [f"{n.get_name()!r} {extents(n)} lies below the fold, and no control there takes the focus"
                for n, _ in hidden]
    activate_window(root)
    seen = set()
    for _ in range(80):
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], check=False)
        time.sleep(0.08)
        pump()
        for i, (node, ancestors) in enumerate(controls):
            if i in seen or not focused(node):
                continue
            seen.add(i)
            # Scrolled into view once it has the focus.
            deadline = time.monotonic() + 1.5
            while True:
                found = laid_out_problems(node, ancestors, window, None)
                if not found or time.monotonic() > deadline:
                    break
                time.sleep(0.05)
            problems += [p + " while it has the focus" for p in found]
        if len(seen) == len(controls):
            break
    for i, (node, _) in enumerate(controls):
        if i not in seen:
            problems.append(f"{node.get_name()!r} below the fold never got the focus by Tab")
    # Now at the page's end: what was below the fold is in view, whole.
    time.sleep(0.2)
    rgb = grab_rgb()
    for node, ancestors in hidden:
        problems += laid_out_problems(node, ancestors, window, rgb)
    if not problems:
        log(f"{label}: {len(hidden)} element(s) below the fold shown whole once Tab reached them "
            f"({', '.join(repr(n.get_name()) for n, _ in controls)})")
    screenshot(f"{label.split()[0]}-scrolled")
    scroll_to_top(window)
    return problems


def check_layout(root, label, role=Atspi.Role.FRAME, at_least=5):
    """Every named element on screen has a box, inside the window and inside each of its
    ancestors (nothing clipped by a parent), and no text's glyphs run into its box's edge.
    The page scrolls: what lies below the fold is reached by Tab and checked once in view.
    `role` picks the top-level surface: the window, or a dialog over it."""
    root.clear_cache()
    frame = frame_of(root)
    surfaces = find_all(root, role=role)
    if frame is None or not surfaces:
        fail(f"{label}: no {Atspi.Role(role).value_nick} on the bus")
        return
    window = extents(frame)
    surface = extents(surfaces[0])
    # A dialog covers the panel's window exactly. Now and then the bus keeps reporting the
    # dialog's window at the screen's origin although it is drawn over the panel: then its
    # texts are checked against the dialog's own box, and the pixels cannot be matched.
    pixels = role == Atspi.Role.FRAME or surface == window
    if not pixels:
        log(f"  {label}: the bus places the dialog at {surface}, the window is at {window}")
        window = surface
    rgb = grab_rgb()
    problems = []
    hidden = []
    checked = 0
    for node, ancestors in walk(surfaces[0]):
        name = node.get_name()
        if not name or node.get_child_count() != 0:
            continue
        checked += 1
        if role == Atspi.Role.FRAME and below_the_fold(extents(node), window):
            hidden.append((node, ancestors))
            continue
        problems += laid_out_problems(node, ancestors, window, rgb if pixels else None)
    if hidden:
        problems += reach_by_tab(root, label, hidden, window)
    if checked < at_least:
        problems.append(f"only {checked} named elements on the bus")
    if problems:
        for p in problems:
            log(f"  {label}: {p}")
        fail(f"{label}: {len(problems)} text(s) not laid out whole")
    else:
        log(f"{label}: {checked} elements laid out whole")


def switch_language(root, lang):
    """Presses the footer's language button; returns the language now shown."""
    button = find_all(root, role=Atspi.Role.PUSH_BUTTON, name=TEXTS[lang]["switch"])
    if not button:
        fail(f"no language button {TEXTS[lang]['switch']!r}")
        return lang
    press(button[0])
    other = "en" if lang == "vi" else "vi"
    wait_for(f"the {other} texts", lambda: find_all(root, role=Atspi.Role.PUSH_BUTTON, name=TEXTS[other]["switch"]), 5)
    return other


def bus_locale(root):
    """The application's locale as a screen reader asks for it (Application.GetLocale)."""
    from gi.repository import Gio
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 2000, None).unpack()[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        reply = bus.call_sync(root.app.bus_name, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Application",
                              "GetLocale", GLib.Variant("(u)", (5,)), None, Gio.DBusCallFlags.NONE, 2000, None)
        return reply.unpack()[0]
    except (GLib.Error, AttributeError) as e:
        return f"(unreadable: {e})"


def check_both_languages(root, lang, key):
    check_layout(root, f"{key} ({lang})")
    lang = switch_language(root, lang)
    if status_title(root, lang) != TEXTS[lang][key]:
        fail(f"after the language switch the status card shows {status_title(root, lang)!r}")
    check_layout(root, f"{key} ({lang})")
    # The bus reports the interface's language, so a reader picks the matching voice.
    locale = bus_locale(root)
    if key == "notRunning":
        log(f"the bus reports the locale {locale!r} ({lang})")
    if not locale.startswith(lang):
        fail(f"the bus reports the locale {locale!r} while the panel is in {lang}")
    return lang


# ---- the address and its projection -------------------------------------------------------

PROJECTED = [f"http://127.0.0.1:{PORT}", f"http://127.0.0.2:{PORT}"]


def decode_screen(tag):
    """The text of the one QR code on the screen, or None."""
    path = screenshot(tag)
    r = subprocess.run(["zbarimg", "--raw", "-q", "-Sbinary", path], capture_output=True)
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None


def check_address_and_projection(root, frame, lang):
    """Copy puts exactly the address on the clipboard; projection goes full screen with a code
    of the chosen address; Escape brings the window back."""
    t = TEXTS[lang]
    copies = wait_for("the copy buttons", lambda: len(find_all(root, role=Atspi.Role.PUSH_BUTTON, name=t["copy"])) == 2, 8)
    if not copies:
        return
    press(find_all(root, role=Atspi.Role.PUSH_BUTTON, name=t["copy"])[1])
    if wait_for("the copy toast", lambda: find_all(root, name=t["copied"]), 3):
        log(f'copy shows "{t["copied"]}"')
    clip = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5)
    if clip.stdout != PROJECTED[1]:
        fail(f"the clipboard holds {clip.stdout!r}, not {PROJECTED[1]!r}")
    else:
        log("the clipboard holds exactly the second address")

    project = find_all(root, role=Atspi.Role.PUSH_BUTTON, name=t["project"])
    if not project:
        fail("no projection button")
        return
    press(project[0])
    if not wait_for("full screen", lambda: extents(frame)[2:] == (SCREEN_W, SCREEN_H), 15):
        return
    time.sleep(0.3)
    code = wait_for("the first address's QR code", lambda: decode_screen("projection") == PROJECTED[0], 3)
    if code:
        log("full screen; the code on screen decodes to the first address")
    chip = find_all(root, name="127.0.0.2")
    if not chip:
        fail("no chip for the second address")
    else:
        press(chip[0])
        if wait_for("the second address's QR code", lambda: decode_screen("projection-second") == PROJECTED[1], 3) \
                and find_all(root, name=f"127.0.0.2:{PORT}"):
            log("the second chip changes the address line and the code")
        elif code:
            fail(f"the address line does not show 127.0.0.2:{PORT}")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=False)
    if wait_for("the window back at 760 x 820", lambda: extents(frame)[2:] == (760, 820), 5):
        log("Escape: the window is back at 760 x 820")


# ---- the walk -----------------------------------------------------------------------------

def main():
    set_scenario({"running": False, "rootExists": True})
    Atspi.get_desktop(0).get_child_count()  # brings the accessibility bus up before the panel
    listener = listen()  # noqa: F841 (kept alive for the whole walk)
    HARNESS.update(marked_processes())
    panel = subprocess.Popen([APP], stdout=open(os.path.join(OUT, "panel.log"), "w"), stderr=subprocess.STDOUT)
    try:
        run(panel)
    finally:
        if panel.poll() is None:
            panel.kill()
            panel.wait()
    left = tool_processes()
    if left:
        fail("tool processes left after the panel ended: " + "; ".join(left))
    if failures:
        print(f"\n{len(failures)} check(s) failed; screenshots in {OUT}:")
        for f in failures:
            print("  - " + f)
        return 1
    print(f"\nall checks passed in {time.monotonic() - T0:.1f}s")
    return 0


def run(panel):
    # The window opens at 760 x 820 with the first status.
    global ROOT
    root = wait_for("the panel on the accessibility bus", lambda: app_root(panel.pid), 15)
    if root is None:
        return
    ROOT = root
    frame = wait_for("the main window", lambda: frame_of(root), 10)
    if frame is None:
        return
    lang = "vi"  # no language file and a C locale: the panel's own default
    if not wait_title(root, lang, "notRunning", 15):
        return
    x, y, w, h = extents(frame)
    if (w, h) != (760, 820):
        fail(f"the window's content is {w} x {h}, not 760 x 820")
    else:
        log("window open at 760 x 820")
    screenshot("opened")
    lang = check_both_languages(root, lang, "notRunning")

    # Start goes through the password prompt and the card turns to running.
    start = find_all(root, role=Atspi.Role.PUSH_BUTTON, name=TEXTS[lang]["start"])
    if not start:
        fail("no Start button")
        return
    press(start[0])
    wait_title(root, lang, "running", 10)
    if not any("'start'" in line for line in prompt_lines()):
        fail(f"start did not go through the password prompt: {prompt_lines()}")
    # A screen reader hears the new state, once.
    if wait_for("the running state announced", lambda: heard(TEXTS[lang]["running"]), 3):
        if len(heard(TEXTS[lang]["running"])) != 1:
            fail(f"the running state was announced {len(heard(TEXTS[lang]['running']))} times")
        else:
            log("a screen reader heard: " + heard(TEXTS[lang]["running"])[0])
    # A failed action: its toast is heard.
    set_scenario({"running": True, "rootExists": True, "exitCode": {"restart": 3}})
    restart = find_all(root, role=Atspi.Role.PUSH_BUTTON, name=TEXTS[lang]["restart"])
    if restart:
        press(restart[0])
        if wait_for("the failure toast announced", lambda: heard(TEXTS[lang]["failed"]), 10):
            log("a screen reader heard: " + heard(TEXTS[lang]["failed"])[0])
        # Close the toast as a keyboard user would, so it covers nothing the layout checks read.
        close = find_all(root, role=Atspi.Role.PUSH_BUTTON, name="Close" if lang == "en" else "Đóng")
        if close:
            press(close[0])
        wait_for("the failure toast to go", lambda: not find_all(root, name=TEXTS[lang]["failed"]), 6)
    else:
        fail("no Restart button")
    set_scenario({"running": True, "rootExists": True})
    lang = check_both_languages(root, lang, "running")

    # Clients connect: the card counts them from the second poll that sees them (this machine's own
    # connections are shown once they last), one and then three.
    clients = [hold_client(2)]
    if wait_for("one connection on the card", lambda: find_all(root, name=TEXTS[lang]["connected1"]), 18):
        log("the card says: " + TEXTS[lang]["connected1"])
    clients += [hold_client(3), hold_client(4), hold_client(4)]  # two from one host count once
    if wait_for("three connections on the card", lambda: find_all(root, name=TEXTS[lang]["connected3"]), 18):
        log("the card says: " + TEXTS[lang]["connected3"])
        screenshot("connected")

    # Stop: the menu, its entry, the confirmation dialog, then back to not running.
    more = find_all(root, role=Atspi.Role.PUSH_BUTTON, name=TEXTS[lang]["more"])
    if not more:
        fail("no More actions button")
        return
    press(more[0])
    # Qt keeps pop-up menus out of the application's children on the bus: the menu is chosen
    # with the keyboard, as a user would (it has the keyboard while open).
    time.sleep(0.4)
    screenshot("menu")
    # The menu opens on its first entry, the stop entry.
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=False)
    wait_for("the stop dialog", lambda: find_all(root, name=TEXTS[lang]["stopTitle"]), 5)
    confirm = wait_for("the dialog's stop button",
                       lambda: find_all(root, role=Atspi.Role.PUSH_BUTTON, name=TEXTS[lang]["stopConfirm"]), 5)
    if not confirm:
        return
    # The dialog's window is placed over the panel's once mapped: check it where it settles.
    dialog = find_all(root, role=Atspi.Role.DIALOG)
    for _ in range(20):
        if not dialog or extents(dialog[0]) == extents(frame):
            break
        time.sleep(0.1)
    screenshot("stop-dialog")
    check_layout(root, f"stop dialog ({lang})", role=Atspi.Role.DIALOG, at_least=4)
    if find_all(root, name=TEXTS[lang]["lose3"]):
        log("the stop dialog says: " + TEXTS[lang]["lose3"])
    else:
        fail("the stop dialog does not say that three connections will be closed")
    press(confirm[0])
    wait_title(root, lang, "notRunning", 10)
    for c in clients:
        c.close()
    if not any("'stop'" in line for line in prompt_lines()):
        fail(f"stop did not go through the password prompt: {prompt_lines()}")

    # The other two states come from the tool on the next poll.
    set_scenario({"running": True, "responding": False, "rootExists": True}, running=True)
    if wait_title(root, lang, "notResponding", 8):
        lang = check_both_languages(root, lang, "notResponding")
    set_scenario({"installed": False})
    if wait_title(root, lang, "notInstalled", 8):
        lang = check_both_languages(root, lang, "notInstalled")

    # A status run that hangs: the window stays responsive; once the tool answers again the
    # card shows its true status without any user action.
    set_scenario({"installed": False, "hang": {"status": 300}})
    hang_start = time.monotonic()
    while time.monotonic() - hang_start < 7:
        t = time.monotonic()
        root.clear_cache()
        status_title(root, lang)
        if time.monotonic() - t > 1.0:
            fail(f"the window took {time.monotonic() - t:.1f}s to answer while the tool hung")
            break
        time.sleep(0.5)
    hung = [p for p in tool_processes() if " status " in p + " "]
    if not hung:
        fail("no status run of the tool hung: the hang scenario did not take")
    log(f"tool hung for 7 s ({len(hung)} status run(s) under way); it answers again")
    set_scenario({"running": True, "rootExists": True, "urls": PROJECTED}, running=True)
    if wait_title(root, lang, "running", 12):
        check_address_and_projection(root, frame, lang)

    # A second start as su or sudo -u makes it (no XDG_RUNTIME_DIR) meets this panel: it
    # brings the window forward and ends with 0, and no second panel opens.
    env = dict(os.environ)
    env.pop("XDG_RUNTIME_DIR", None)
    try:
        again = subprocess.run([APP], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=15)
    except subprocess.TimeoutExpired:
        fail("a second start without XDG_RUNTIME_DIR did not end within 15 s: a second panel")
    else:
        if again.returncode != 0:
            fail(f"a second start ended with {again.returncode}: {again.stderr.decode(errors='replace')}")
        else:
            log("a second start without XDG_RUNTIME_DIR brought this panel forward and ended with 0")

    # Closing the window ends the process, with no tool run left behind (the hung runs
    # included).
    screenshot("before-close")
    log(f"{len(tool_processes()) - 1} tool run(s) under way before closing")
    wid = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(panel.pid)],
                         capture_output=True, text=True).stdout.split()
    if not wid:
        fail("no X window of the panel")
        return
    subprocess.run(["xdotool", "windowactivate", "--sync", wid[0]], check=False)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=False)
    try:
        rc = panel.wait(timeout=20)
    except subprocess.TimeoutExpired:
        fail("the process did not end within 20 s of closing its window")
        return
    log(f"window closed; the process ended with exit code {rc}")
    if rc != 0:
        fail(f"the process ended with exit code {rc}")
    time.sleep(0.3)


T0 = time.monotonic()
if __name__ == "__main__":
    sys.exit(main())
