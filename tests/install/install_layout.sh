#!/usr/bin/env bash
# Installs the build into a staging folder and checks what a desktop and the runner need:
#   install_layout.sh BUILD_DIR SOURCE_DIR TOOL_PATH
# the files and the link on PATH, the icon sizes, the desktop file, the AppStream metainfo, the
# polkit action, the bundle check, and the installed panel loading App from its Frameworks.
set -euo pipefail
build=$1 source=$2 tool_path=$3
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
root=$stage/usr
app_id=vn.orvan.testvale

# The command on PATH is a relative link to the executable; the libraries sit in Frameworks.
[ -L "$root/bin/orvan-testvale-panel" ] || fail "no link bin/orvan-testvale-panel"
[ "$(readlink "$root/bin/orvan-testvale-panel")" = ../lib/orvan-testvale/bin/Orvan_Testvale ] || fail "the link points elsewhere"
[ -x "$root/lib/orvan-testvale/bin/Orvan_Testvale" ] || fail "no executable"
for lib in libApp.so libOrvanEngine.so.0 libstate.so.0; do
    [ -f "$root/lib/orvan-testvale/Frameworks/$lib" ] || fail "no Frameworks/$lib"
done
# The installed program and libraries look for their libraries only in Frameworks (no RPATH into
# the build folder); the text files name nothing of the build folder.
for elf in "$root/lib/orvan-testvale/bin/Orvan_Testvale" "$root"/lib/orvan-testvale/Frameworks/*.so; do
    runpath=$(readelf -d "$elf" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    [ "$runpath" = '$ORIGIN/../Frameworks' ] || fail "$(basename "$elf") looks for libraries in '$runpath'"
done
if grep -rlI "$build" "$root/share" >/dev/null 2>&1; then fail "installed files name the build folder"; fi

# The icon at each size, really that size (width and height from the PNG header).
for size in 16 22 24 32 48 64 128 256 512; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    [ $(( (w1<<24)|(w2<<16)|(w3<<8)|w4 )) -eq "$size" ] && [ $(( (h1<<24)|(h2<<16)|(h3<<8)|h4 )) -eq "$size" ] \
        || fail "the ${size}x${size} icon has another size"
done

# Desktop file, metainfo and the polkit action.
desktop=$root/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop file names another icon"
grep -qx "Exec=orvan-testvale-panel" "$desktop" || fail "the desktop file starts another command"
appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
policy=$root/share/polkit-1/actions/$app_id.policy
if [ -f /usr/share/polkit-1/policyconfig-1.dtd ]; then
    xmllint --noout --nonet --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" || fail "polkit action"
fi
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$tool_path</annotate>" "$policy" \
    || fail "the polkit action does not name $tool_path"
grep -q '<message xml:lang="vi">' "$policy" || fail "the polkit action has no Vietnamese message"

# The bundle check accepts the made Info.plist and refuses one that names another executable.
plist=$build/runner/Info.plist
cmake -DPLIST="$plist" -DEXPECTED="Orvan Testvale" -P "$source/cmake/bundle_check.cmake" || fail "bundle check on Info.plist"
sed 's|<string>Orvan Testvale</string>|<string>Orvan_Testvale</string>|' "$plist" >"$work/bad.plist"
if cmake -DPLIST="$work/bad.plist" -DEXPECTED="Orvan Testvale" -P "$source/cmake/bundle_check.cmake" 2>/dev/null; then
    fail "the bundle check let a wrong CFBundleExecutable pass"
fi

# Starts the installed panel through its link on the offscreen platform, in a home and runtime
# folder of its own, and waits until App from the staged Frameworks is mapped into it.
# Prints "loaded" or "not loaded"; the panel's standard error goes to $1.err.
start_panel() {
    local tree=$1 home=$work/home-$RANDOM
    mkdir -p "$home/run" && chmod 700 "$home/run"
    env -u LD_LIBRARY_PATH HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
        "$tree/usr/bin/orvan-testvale-panel" 2>"$tree.err" >/dev/null &
    local pid=$!
    pids+=("$pid")
    local state="not loaded"
    for _ in $(seq 1 100); do
        if grep -q "$tree/usr/lib/orvan-testvale/Frameworks/libApp.so" "/proc/$pid/maps" 2>/dev/null; then
            sleep 0.5 # let the engine run App's entry point
            state=loaded
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null || state="ended early"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$state"
}

[ "$(start_panel "$stage")" = loaded ] || { cat "$stage.err" >&2; fail "the installed panel did not load App"; }
if grep -q "Orvan engine:" "$stage.err"; then cat "$stage.err" >&2; fail "the engine reported an error"; fi

# Without App in Frameworks the same start reports it: the check above can see a failure.
cp -a "$stage" "$work/broken"
rm "$work/broken/usr/lib/orvan-testvale/Frameworks/libApp.so"
[ "$(start_panel "$work/broken")" != loaded ] || fail "a panel without App counted as loaded"
grep -q "Orvan engine:" "$work/broken.err" || fail "a missing App went unreported"

echo "install layout: ok"
