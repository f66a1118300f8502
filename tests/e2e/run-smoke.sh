#!/usr/bin/env bash
# The user-level smoke test: the panel as built for the product (bin/ with Frameworks/ beside
# it), in a real X server with a window manager, a session bus and the accessibility bus,
# against the simulator installed where the build expects the exam server tool.
# Usage: run-smoke.sh APP TOOL_PATH OUT_DIR [LAUNCHER_PATH]
# SMOKE_SCRIPT names the walk to run in that session (smoke.py by default; screen_reader.py
# runs the walk with Orca speaking into a log; a11y_walk.py runs it under clients that walk the
# whole accessibility tree).
# (the tool and the launcher as the build fixed them; the launcher defaults to the platform's
# stand-in installed beside the tool: pkexec, or osascript on macOS). Exits 77 (skipped) only
# when a program it needs is missing.
set -euo pipefail
app="$1" tool="$2" out="$3" launcher="${4:-}"
here="$(cd "$(dirname "$0")" && pwd)"

# The Debian interpreter: the accessibility bindings are installed for it, not for others
# that may come first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3 || true)"

missing=()
for prog in Xvfb openbox dbus-run-session xdotool xprop import "$python"; do
    command -v "$prog" >/dev/null 2>&1 || missing+=("$prog")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi-bus-launcher)
script="${SMOKE_SCRIPT:-smoke.py}"
if [ "$script" = screen_reader.py ]; then
    for prog in orca speech-dispatcher; do
        command -v "$prog" >/dev/null 2>&1 || missing+=("$prog")
    done
    [ -x /usr/lib/speech-dispatcher-modules/sd_generic ] || missing+=(sd_generic)
fi
if [ "$script" = tray.py ]; then
    command -v trayer >/dev/null 2>&1 || missing+=(trayer)
    command -v dbus-daemon >/dev/null 2>&1 || missing+=(dbus-daemon)
    "$python" -c 'import dbus' 2>/dev/null || missing+=(python3-dbus)
fi
if [ ${#missing[@]} -eq 0 ] && ! "$python" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null; then
    missing+=("python3-gi with gir1.2-atspi-2.0")
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "e2e_smoke SKIPPED: missing ${missing[*]} (scripts/install-deps installs them)"
    exit 77
fi

if [ -z "$launcher" ]; then
    if [ "$(uname -s)" = Darwin ]; then launcher="$(dirname "$tool")/osascript"; else launcher="$(dirname "$tool")/pkexec"; fi
fi
for f in "$tool" "$launcher"; do
    if [ ! -x "$f" ] || [ "$(stat -c %u "$f")" != 0 ]; then
        echo "e2e_smoke: $f is not installed root-owned; run scripts/install-sim on this build first" >&2
        exit 1
    fi
done

rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export SMOKE_APP="$app" SMOKE_TOOL="$tool" SMOKE_OUT="$out"
export HOME="$work/home" TESTVALE_SIM_HOME="$work/sim"
# A temporary folder of its own (where the one-panel lock lives): a panel already open for
# this user would otherwise take the start (one panel per user) and no window of this run would
# appear. And a runtime folder, as a session has: a second start without it meets the same panel.
export TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
# Either stand-in writes one line per prompt here: the tool and its arguments, single-quoted.
export OSASCRIPT_STANDIN_LOG="$work/prompt.log" PKEXEC_STANDIN_LOG="$work/prompt.log"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$HOME" "$TESTVALE_SIM_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR" "$TMPDIR"

# The X server picks a free display itself and reports it once it accepts clients.
# -noreset: a client that comes and goes (the probes below) must not make it start over.
# SMOKE_DISPLAY picks the number instead (a soak run by hand on a display of its own).
if [ -n "${SMOKE_DISPLAY:-}" ]; then
    echo "$SMOKE_DISPLAY" >"$work/display"
    Xvfb ":$SMOKE_DISPLAY" -screen 0 1280x1000x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
else
    Xvfb -displayfd 3 -screen 0 1280x1000x24 -nolisten tcp -noreset 3>"$work/display" >"$out/xvfb.log" 2>&1 &
fi
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "e2e_smoke: Xvfb did not start (see $out/xvfb.log)" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
# Reported is not always reachable yet on a loaded machine: wait until a client gets in.
reachable=0
for _ in $(seq 200); do
    xprop -root >/dev/null 2>&1 && { reachable=1; break; }
    sleep 0.05
done
if [ "$reachable" != 1 ]; then
    echo "e2e_smoke: Xvfb reported $DISPLAY but no client could connect within 10 s (see $out/xvfb.log)" >&2
    exit 1
fi

# The status icon's walk puts a notification stand-in on the session bus: that bus is one of
# this run's own whose only service on demand is the accessibility bus, so no notification
# service of the machine can start in the stand-in's place.
bus_config=()
if [ "$script" = tray.py ]; then
    mkdir -p "$work/services"
    cp /usr/share/dbus-1/services/org.a11y.Bus.service "$work/services/"
    cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    bus_config=(--config-file="$work/session.conf")
fi

dbus-run-session "${bus_config[@]}" -- bash -c '
    openbox >"$SMOKE_OUT/openbox.log" 2>&1 &
    wm=$!
    # The window manager is up once it has claimed the screen (slow on a loaded machine;
    # without it nothing below means what it should). One that ended at once starts again.
    up=0
    for _ in $(seq 400); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { up=1; break; }
        if ! kill -0 "$wm" 2>/dev/null; then
            openbox >>"$SMOKE_OUT/openbox.log" 2>&1 &
            wm=$!
        fi
        sleep 0.05
    done
    if [ "$up" != 1 ]; then
        echo "e2e_smoke: the window manager did not claim the screen within 20 s (see $SMOKE_OUT/openbox.log)" >&2
        exit 1
    fi
    "$1" "$2/$3"
    rc=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit $rc
' _ "$python" "$here" "$script"
