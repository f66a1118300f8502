"""The panel as a screen-reader user hears it: Orca 43 speaking through speech-dispatcher into
a log (an output module that appends every utterance to a file), the panel driven by the
keyboard alone. run-smoke.sh (SMOKE_SCRIPT=screen_reader.py) sets up the display and buses.

Each step waits on the log for what must be said; nothing waits a fixed time for speech."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smoke  # noqa: E402  (the shared harness: simulator, bus walk, screenshots)
from smoke import Atspi, fail, focused_node as focused, key, log, name_of  # noqa: E402

OUT = smoke.OUT
HOME = os.environ["HOME"]
SPOKEN = os.path.join(OUT, "spoken.log")

SAID = {
    "vi": {
        "start": "Chạy máy chủ thi",
        "running": "Máy chủ thi đang chạy",
        "restart": "Khởi động lại máy chủ thi",
        "failed": "Chưa thực hiện được",
        "project": "Chiếu địa chỉ và mã QR",
        "page": "Địa chỉ đang chiếu",
        "leave": "Nhấn Escape",
        "check": "Kiểm tra bản mới",
        "now": "Cập nhật ngay",
        "installed": "Đã cài xong bản 2.1.0",
        "updating": "Đang cập nhật",
        "working": "Đang thực hiện",
        "details": "Chi tiết",
        "expanded": "Đã mở rộng",
        "collapsed": "Đã thu gọn",
        "guide": "Hướng dẫn sử dụng",
        "switch": "English",
        "switched": "Bảng điều khiển đã chuyển sang tiếng Việt",
        "autostart": "Tự chạy khi bật máy",
    },
    "en": {
        "start": "Start exam server",
        "running": "The exam server is running",
        "restart": "Restart exam server",
        "failed": "That did not work",
        "project": "Project address and QR code",
        "page": "Projected address",
        "leave": "Press Escape",
        "check": "Check for a new version",
        "now": "Update now",
        "installed": "Version 2.1.0",
        "updating": "Updating",
        "working": "Working",
        "details": "Details",
        "expanded": "Expanded",
        "collapsed": "Collapsed",
        "guide": "User guide",
        "switch": "Tiếng Việt",
        "switched": "The panel is now in English",
        "autostart": "Start at boot",
    },
}


# ---- speech ---------------------------------------------------------------------------------

def write_speech_config():
    """speech-dispatcher's own config folder for this run: one output module, the generic one,
    whose synthesis command appends the text to the log."""
    conf = os.path.join(HOME, ".config", "speech-dispatcher")
    os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        f.write(f'LogLevel 3\nLogDir "{OUT}"\n'
                'AddModule "logfile" "sd_generic" "logfile.conf"\n'
                'DefaultModule logfile\nDefaultLanguage "en"\n'
                # Nothing is played: ALSA's null device is there on every machine.
                'AudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
    with open(os.path.join(conf, "modules", "logfile.conf"), "w") as f:
        f.write(f'GenericExecuteSynth "printf \'%s\\\\n\' \\\'$DATA\\\' >> {SPOKEN}"\n'
                'AddVoice "en" "MALE1" "log"\nAddVoice "vi" "MALE1" "log"\n'
                'GenericLanguage "en" "en" "utf-8"\nGenericLanguage "vi" "vi" "utf-8"\n')
    return conf


def spoken():
    if not os.path.exists(SPOKEN):
        return []
    with open(SPOKEN, encoding="utf-8", errors="replace") as f:
        return [line.strip() for line in f if line.strip()]


class Ear:
    """Reads the log from a mark on: what was said since the step began."""

    def __init__(self):
        self.mark = len(spoken())

    def since(self):
        return spoken()[self.mark:]

    def wait(self, what, *needles, exact=None, timeout=10):
        deadline = time.monotonic() + timeout
        if exact is not None:
            needles = (exact,)
        while time.monotonic() < deadline:
            said = self.since()
            for line in said:
                if exact is not None and line.rstrip(".").lower() == exact:
                    log(f"Orca said: {line!r}")
                    return line
                if exact is None and all(n.lower() in line.lower() for n in needles):
                    log(f"Orca said: {line!r}")
                    return line
            smoke.pump()
            time.sleep(0.05)
        fail(f"{what}: Orca did not say {needles!r}; it said {self.since()!r}")
        return None


# ---- focus ----------------------------------------------------------------------------------

def tab_to(root, name, limit=40):
    """Tabs until the focused control's name starts with `name`, as a user listening would."""
    for _ in range(limit):
        node = focused(root)
        if node is not None and name_of(node).startswith(name):
            return node
        key("Tab")
        time.sleep(0.08)  # one key at a time, as a person presses them
    fail(f"Tab never reached {name!r}")
    return None


# ---- the walk -------------------------------------------------------------------------------

def walk_language(root, lang, first):
    t = SAID[lang]
    # Start succeeding: the new state is heard.
    if first:
        smoke.set_scenario({"running": False, "rootExists": True})
        if tab_to(root, t["start"]) is None:
            return False
        ear = Ear()
        key("Return")
        ear.wait(f"start ({lang})", t["running"], timeout=15)

    # A failed Restart that takes two seconds: said to be under way once, then the urgent
    # toast is heard at once.
    smoke.set_scenario({"running": True, "rootExists": True, "exitCode": {"restart": 3}, "hang": {"restart": 2}})
    if tab_to(root, t["restart"]) is None:
        return False
    ear = Ear()
    key("Return")
    ear.wait(f"restart under way ({lang})", "notification", t["working"], timeout=15)
    ear.wait(f"failed restart ({lang})", "notification", t["failed"], timeout=15)
    working = [line for line in ear.since() if t["working"] in line]
    if len(working) != 1:
        fail(f"the restart was said to be under way {len(working)} times ({lang})")

    # The readiness details open and close: heard as expanded and collapsed.
    if tab_to(root, t["details"]) is not None:
        ear = Ear()
        key("Return")
        ear.wait(f"details expanded ({lang})", "notification", t["expanded"])
        ear = Ear()
        key("Return")
        ear.wait(f"details collapsed ({lang})", "notification", t["collapsed"])
    smoke.set_scenario({"running": True, "rootExists": True, "urls": smoke.PROJECTED})

    # The projection: named with its address, says how to leave; nothing behind it is reached.
    if tab_to(root, t["project"]) is None:
        return False
    ear = Ear()
    key("Return")
    ear.wait(f"projection opened ({lang})", t["page"])
    ear.wait(f"projection says how to leave ({lang})", t["leave"])
    for _ in range(6):
        key("Tab")
        time.sleep(0.1)
        node = focused(root)
        if node is not None and name_of(node).startswith(t["restart"]):
            fail(f"Tab on the projection page reached {t['restart']!r} behind it ({lang})")
            break
    ear = Ear()
    key("Escape")
    ear.wait(f"projection closed, focus back on its opener ({lang})", t["project"])

    # The switch turned on: its new position is heard.
    node = tab_to(root, t["autostart"])
    if node is None:
        return False
    ear = Ear()
    key("space")
    ear.wait(f"autostart switch on ({lang})", exact="checked", timeout=15)
    # Off again for the other language's walk, once the switch takes keys again.
    smoke.wait_for("the switch enabled after its run",
                   lambda: node.get_state_set().contains(Atspi.StateType.ENABLED), 10)
    ear = Ear()
    key("space")
    ear.wait(f"autostart switch off ({lang})", exact="not checked", timeout=15)

    # An update's outcome (once: afterwards the section says the version is installed).
    if not first:
        return True
    smoke.set_scenario({"running": True, "rootExists": True, "urls": smoke.PROJECTED,
                        "update": {"latest": "2.1.0", "available": True}})
    if tab_to(root, t["check"]) is None:
        return False
    ear = Ear()
    key("Return")
    ear.wait(f"update offer ({lang})", "2.1.0")
    if tab_to(root, t["now"], limit=4) is None:
        return False
    ear = Ear()
    key("Return")
    ear.wait(f"update outcome ({lang})", t["installed"], timeout=30)
    ear.wait(f"update steps ({lang})", "notification", t["updating"])
    # Focus stayed in the section: the footer's first link was never reached on its own.
    strays = [line for line in ear.since() if line.startswith(t["guide"])]
    if strays:
        fail(f"focus went to the footer after Update now ({lang}): {strays!r}")
    return True


def main():
    conf = write_speech_config()
    speechd = subprocess.Popen(["speech-dispatcher", "-s", "-t", "0", "-C", conf],
                               stdout=open(os.path.join(OUT, "speechd.out"), "w"), stderr=subprocess.STDOUT)
    smoke.set_scenario({"running": False, "rootExists": True})
    Atspi.get_desktop(0).get_child_count()
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(HOME, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(HOME, ".config"))
    ear = Ear()
    orca = subprocess.Popen(["orca", "--replace"], env=env,
                            stdout=open(os.path.join(OUT, "orca.out"), "w"), stderr=subprocess.STDOUT)
    smoke.HARNESS.update(smoke.marked_processes())
    panel = None
    try:
        if ear.wait("Orca up", "screen reader", timeout=30) is None:
            return 1
        panel = subprocess.Popen([smoke.APP], stdout=open(os.path.join(OUT, "panel.log"), "w"),
                                 stderr=subprocess.STDOUT)
        root = smoke.wait_for("the panel on the accessibility bus", lambda: smoke.app_root(panel.pid), 15)
        if root is not None:
            smoke.ROOT = root
            ear.wait("the window opened", "Orvan", timeout=15)
            ear = Ear()
            if walk_language(root, "vi", first=True):
                # The switch turned on: heard in the new language.
                node = tab_to(root, SAID["vi"]["switch"])
                if node is not None:
                    ear = Ear()
                    key("Return")
                    ear.wait("language switched", SAID["en"]["switched"])
                    walk_language(root, "en", first=False)
    finally:
        for p in (panel, orca, speechd):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
    if smoke.failures:
        print(f"\n{len(smoke.failures)} check(s) failed; what Orca said is in {SPOKEN}:")
        for f in smoke.failures:
            print("  - " + f)
        return 1
    print(f"\nall checks passed in {time.monotonic() - smoke.T0:.1f}s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
