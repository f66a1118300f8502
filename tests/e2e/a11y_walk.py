"""The panel under an accessibility client that walks its whole tree every 50 ms and keeps
every object it met (a11y_walker.py), while a keyboard user goes through Start, Stop
(confirmed), Restart, the projection opened and closed, an update offered and installed, the
language switched and the start-at-boot switch toggled. Fails when the panel crashes, reports
a sanitizer finding, or the walker itself ends. run-smoke.sh (SMOKE_SCRIPT=a11y_walk.py) sets
up the display and the buses.

A11Y_WALK_ROUNDS repeats the scenario (1 by default); A11Y_WALK_SECONDS, when given, repeats
it until that much time has gone by (a soak)."""

import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smoke  # noqa: E402  (the shared harness: simulator, bus walk, screenshots)
from smoke import Atspi, fail, focused_node as focused, key, log, name_of  # noqa: E402

OUT = smoke.OUT
HERE = os.path.dirname(os.path.abspath(__file__))
PANEL_LOG = os.path.join(OUT, "panel.log")
STATS = os.path.join(OUT, "walker.json")

T = {
    "vi": {
        "start": "Chạy máy chủ thi",
        "more": "Thao tác khác",
        "stopConfirm": "Dừng máy chủ thi",
        "restart": "Khởi động lại máy chủ thi",
        "project": "Chiếu địa chỉ và mã QR",
        "check": "Kiểm tra bản mới",
        "update": "Cập nhật",
        "now": "Cập nhật ngay",
        "reopen": "Mở lại ứng dụng",
        "autostart": "Tự chạy khi bật máy",
        "switch": "English",
    },
    "en": {
        "start": "Start exam server",
        "more": "More actions",
        "stopConfirm": "Stop exam server",
        "restart": "Restart exam server",
        "project": "Project address and QR code",
        "check": "Check for a new version",
        "update": "Update",
        "now": "Update now",
        "reopen": "Reopen app",
        "autostart": "Start at boot",
        "switch": "Tiếng Việt",
    },
}

# What a sanitizer or Qt writes when the process is about to go down.
FINDINGS = re.compile(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|"
                      r"SUMMARY: (Address|Undefined)|ASSERT failure|Segmentation fault")


class Walkers:
    """The walking clients as one: alive while all are."""

    def __init__(self, procs):
        self.procs = procs
        self.returncode = None

    def poll(self):
        for p in self.procs:
            if p.poll() is not None:
                self.returncode = p.returncode
                return p.returncode
        return None

    def send_signal(self, sig):
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(sig)

    def wait(self, timeout=None):
        for p in self.procs:
            p.wait(timeout=timeout)

    def kill(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()


class PanelGone(Exception):
    pass


def alive(panel, walker):
    if panel.poll() is not None:
        raise PanelGone(f"the panel ended with {panel.returncode}")
    if walker.poll() is not None:
        raise PanelGone(f"the walking client ended with {walker.returncode}")


def tab_to(ctx, name, limit=40):
    """Tabs until the focused control's name starts with `name`, one key at a time."""
    root = ctx["root"]
    met = []
    for _ in range(limit):
        alive(ctx["panel"], ctx["walker"])
        root.clear_cache()
        node = focused(root)
        if node is not None and name_of(node).startswith(name):
            ctx["steps"] += 1
            return node
        met.append(name_of(node) if node is not None else None)
        key("Tab")
        time.sleep(0.08)
    log(f"Tab never reached {name!r}; it met {met!r}")
    ctx["missed"] += 1
    return None


def tab_to_any(ctx, names, limit=40):
    """Tabs until the focused control's name starts with one of `names`."""
    root = ctx["root"]
    for _ in range(limit):
        alive(ctx["panel"], ctx["walker"])
        root.clear_cache()
        node = focused(root)
        if node is not None and any(name_of(node).startswith(n) for n in names):
            ctx["steps"] += 1
            return node
        key("Tab")
        time.sleep(0.08)
    log(f"Tab never reached any of {names!r}")
    ctx["missed"] += 1
    return None


def until(ctx, what, fn, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        alive(ctx["panel"], ctx["walker"])
        smoke.pump()
        ctx["root"].clear_cache()
        if fn():
            return True
        time.sleep(0.1)
    log(f"waited {timeout}s for {what}")
    return False


def has(ctx, name, role=None):
    return bool(smoke.find_all(ctx["root"], role=role, name=name))


def shot(ctx, tag):
    """A screenshot of the first round's steps, for whoever looks at a failure."""
    if ctx["round"] == 1:
        smoke.screenshot(tag)


def one_round(ctx, lang):
    """One pass of the scenario; returns the language the panel is in afterwards. Steps that
    do not reach their control are logged and skipped: the walk is what is under test."""
    t = T[lang]
    smoke.set_scenario({"running": False, "rootExists": True}, running=False)
    until(ctx, "not running", lambda: has(ctx, t["start"], Atspi.Role.PUSH_BUTTON), 12)

    # Start.
    if tab_to(ctx, t["start"]):
        smoke.set_scenario({"running": True, "rootExists": True, "urls": smoke.PROJECTED})
        key("Return")
        until(ctx, "running", lambda: has(ctx, t["restart"], Atspi.Role.PUSH_BUTTON), 12)

    # Stop through the menu, confirmed in its dialog, then started again.
    if tab_to(ctx, t["more"]):
        key("Return")
        time.sleep(0.3)
        key("Return")  # the menu opens on its first entry, the stop entry
        if until(ctx, "the stop dialog", lambda: smoke.find_all(ctx["root"], role=Atspi.Role.DIALOG), 5):
            shot(ctx, "stop-dialog")
            if tab_to(ctx, t["stopConfirm"], limit=8):
                smoke.set_scenario({"running": False, "rootExists": True})
                key("Return")
                until(ctx, "stopped", lambda: has(ctx, t["start"], Atspi.Role.PUSH_BUTTON), 12)
            else:
                key("Escape")
    if tab_to(ctx, t["start"]):
        smoke.set_scenario({"running": True, "rootExists": True, "urls": smoke.PROJECTED})
        key("Return")
        until(ctx, "running again", lambda: has(ctx, t["restart"], Atspi.Role.PUSH_BUTTON), 12)

    # Restart: one that fails after a second (the working announcement, the danger toast),
    # then one that succeeds.
    for scenario in ({"exitCode": {"restart": 3}, "hang": {"restart": 1.5}}, {}):
        smoke.set_scenario({"running": True, "rootExists": True, "urls": smoke.PROJECTED, **scenario})
        if tab_to(ctx, t["restart"]):
            key("Return")
            until(ctx, "the restart's end",
                  lambda: ctx["root"].clear_cache() or not smoke.find_all(ctx["root"], role=Atspi.Role.PUSH_BUTTON,
                                                                           name=t["restart"]) or
                  all(n.get_state_set().contains(Atspi.StateType.ENABLED)
                      for n in smoke.find_all(ctx["root"], role=Atspi.Role.PUSH_BUTTON, name=t["restart"])), 10)
            time.sleep(0.5)

    # The projection, opened and closed (twice: the page is built anew each time).
    for _ in range(2):
        if tab_to(ctx, t["project"]):
            key("Return")
            until(ctx, "the projection page", lambda: smoke.find_all(ctx["root"], role=Atspi.Role.DIALOG), 8)
            time.sleep(0.5)
            shot(ctx, "projection")
            key("Tab")
            time.sleep(0.2)
            key("Escape")
            until(ctx, "the projection closed", lambda: not smoke.find_all(ctx["root"], role=Atspi.Role.DIALOG), 8)

    # The start-at-boot switch, on and off.
    node = tab_to(ctx, t["autostart"])
    if node is not None:
        for _ in range(2):
            key("space")
            until(ctx, "the switch taking keys again",
                  lambda: node.get_state_set().contains(Atspi.StateType.ENABLED), 10)
            time.sleep(0.3)

    # The update: offered (the section finds it itself, or on Check), the offer left with
    # Escape once, then taken; the panel offers to reopen and is not reopened here.
    if not ctx["updated"]:
        smoke.set_scenario({"running": True, "rootExists": True, "urls": smoke.PROJECTED,
                            "update": {"latest": "2.1.0", "available": True}})
        offer = lambda: has(ctx, t["now"], Atspi.Role.PUSH_BUTTON)  # noqa: E731
        for attempt in range(2):
            if tab_to_any(ctx, (t["check"], t["update"])) is None:
                break
            key("Return")
            if not until(ctx, "the update offer", offer, 10):
                # Checked: the Update button comes next.
                if tab_to_any(ctx, (t["update"],), limit=6) is None:
                    break
                key("Return")
                if not until(ctx, "the update offer", offer, 10):
                    break
            if attempt == 0:
                shot(ctx, "update-offer")
                key("Escape")
                until(ctx, "the offer closed", lambda: not offer(), 5)
                continue
            if tab_to(ctx, t["now"], limit=6):
                key("Return")
                ctx["updated"] = True
                until(ctx, "the update installed", lambda: has(ctx, t["reopen"], Atspi.Role.PUSH_BUTTON), 30)
                shot(ctx, "updated")

    # The language switched.
    if tab_to(ctx, t["switch"]):
        key("Return")
        other = "en" if lang == "vi" else "vi"
        if until(ctx, "the other language", lambda: has(ctx, T[other]["switch"], Atspi.Role.PUSH_BUTTON), 8):
            return other
    return lang


def findings():
    if not os.path.exists(PANEL_LOG):
        return []
    with open(PANEL_LOG, encoding="utf-8", errors="replace") as f:
        return [line.rstrip() for line in f if FINDINGS.search(line)]


def walker_stats():
    total = {}
    for name in os.listdir(OUT):
        if name.startswith("walker.json."):
            try:
                with open(os.path.join(OUT, name)) as f:
                    for k, v in json.load(f).items():
                        total[k] = max(total.get(k, 0), v) if k.endswith("_s") else total.get(k, 0) + v
            except (OSError, ValueError):
                continue
    return total


def main():
    smoke.set_scenario({"running": False, "rootExists": True})
    Atspi.get_desktop(0).get_child_count()  # the accessibility bus up before the panel
    smoke.HARNESS.update(smoke.marked_processes())
    env = dict(os.environ)
    # Leaks are not what this walk looks for; a finding ends the process at once.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:halt_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    panel = subprocess.Popen([smoke.APP], stdout=open(PANEL_LOG, "w"), stderr=subprocess.STDOUT, env=env)
    walker = None
    rounds = int(os.environ.get("A11Y_WALK_ROUNDS", "1"))
    soak = float(os.environ.get("A11Y_WALK_SECONDS", "0"))
    try:
        root = smoke.wait_for("the panel on the accessibility bus", lambda: smoke.app_root(panel.pid), 20)
        if root is None:
            return 1
        smoke.ROOT = root
        # Several clients at once, each walking at its own pace: one walk takes about a
        # second against the sanitizer build, so a walk starts somewhere every few hundred ms.
        walkers = [subprocess.Popen([sys.executable, os.path.join(HERE, "a11y_walker.py"), str(panel.pid),
                                     f"{STATS}.{i}", "0.05"],
                                    stdout=open(os.path.join(OUT, f"walker-{i}.log"), "w"), stderr=subprocess.STDOUT)
                   for i in range(int(os.environ.get("A11Y_WALKERS", "3")))]
        walker = Walkers(walkers)
        ctx = {"root": root, "panel": panel, "walker": walker, "updated": False, "steps": 0, "missed": 0}
        lang = "vi"
        begun = time.monotonic()
        n = 0
        try:
            while True:
                n += 1
                ctx["round"] = n
                lang = one_round(ctx, lang)
                s = walker_stats()
                log(f"round {n} done ({lang} now, {ctx['steps']} controls reached, {ctx['missed']} missed); the walkers made {s.get('walks')} walks of "
                    f"{s.get('objects')} objects in all, {s.get('events')} events, {s.get('gone')} gone objects met, "
                    f"{s.get('stale_reads')} stale reads, walks up to {s.get('max_walk_s')} s")
                if soak:
                    if time.monotonic() - begun > soak:
                        break
                elif n >= rounds:
                    break
            if walker_stats().get("walks", 0) < 10:
                fail(f"the walking client made only {walker_stats().get('walks', 0)} walks")
            # The window closes normally under the walk too.
            wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(panel.pid)],
                                 capture_output=True, text=True).stdout.split()
            if wid:
                subprocess.run(["xdotool", "windowactivate", "--sync", wid[0]], check=False)
                key("alt+F4")
            try:
                rc = panel.wait(timeout=20)
                if rc != 0:
                    fail(f"the panel ended with exit code {rc} after its window closed")
                else:
                    log("window closed; the panel ended with 0")
            except subprocess.TimeoutExpired:
                fail("the panel did not end within 20 s of closing its window")
        except PanelGone as e:
            fail(f"{e} during round {n}")
    finally:
        if walker is not None and walker.poll() is None:
            walker.send_signal(signal.SIGTERM)
            try:
                walker.wait(timeout=5)
            except subprocess.TimeoutExpired:
                walker.kill()
                walker.wait()
        if panel.poll() is None:
            panel.kill()
            panel.wait()
    found = findings()
    if found:
        fail("the panel reported: " + " | ".join(found[:6]))
    if panel.returncode is not None and panel.returncode < 0 and panel.returncode != -signal.SIGKILL:
        fail(f"the panel died of signal {-panel.returncode}")
    if failures := smoke.failures:
        print(f"\n{len(failures)} check(s) failed; the panel's output is in {PANEL_LOG}:")
        for f in failures:
            print("  - " + f)
        return 1
    print(f"\nall checks passed in {time.monotonic() - smoke.T0:.1f}s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
