#!/usr/bin/env bash
# The user-level smoke test: the panel as built for the product (bin/ with Frameworks/ beside
# it), in a real X server with a window manager, a session bus and the accessibility bus,
# against the simulator installed where the build expects the exam server tool.
# Usage: run-smoke.sh APP TOOL_PATH LAUNCHER_PATH OUT_DIR
# Exits 77 (skipped) only when a program it needs is missing.
set -euo pipefail
app="$1" tool="$2" launcher="${3:-}" out="$4"
here="$(cd "$(dirname "$0")" && pwd)"

# The Debian interpreter: the accessibility bindings are installed for it, not for others
# that may come first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3 || true)"

missing=()
for prog in Xvfb openbox dbus-run-session xdotool import "$python"; do
    command -v "$prog" >/dev/null 2>&1 || missing+=("$prog")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi-bus-launcher)
if [ ${#missing[@]} -eq 0 ] && ! "$python" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null; then
    missing+=("python3-gi with gir1.2-atspi-2.0")
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "e2e_smoke SKIPPED: missing ${missing[*]} (scripts/install-deps installs them)"
    exit 77
fi

[ -n "$launcher" ] || launcher="$(dirname "$tool")/osascript"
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

# Until the panel runs its launcher by absolute path, it finds it on PATH: the installed one.
mkdir -p "$work/launcher"
ln -s "$launcher" "$work/launcher/osascript"

export SMOKE_APP="$app" SMOKE_TOOL="$tool" SMOKE_OUT="$out" SMOKE_WORK="$work"
export PATH="$work/launcher:$PATH"
export HOME="$work/home" TESTVALE_SIM_HOME="$work/sim"
export OSASCRIPT_STANDIN_LOG="$work/prompt.log"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0
mkdir -p "$HOME" "$TESTVALE_SIM_HOME"

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=":$display"
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done

dbus-run-session -- bash -c '
    openbox >"$SMOKE_OUT/openbox.log" 2>&1 &
    wm=$!
    "$1" "$2/smoke.py"
    rc=$?
    kill "$wm" 2>/dev/null
    exit $rc
' _ "$python" "$here"
