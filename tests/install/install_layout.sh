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
# Desktop entries of version 1.5 (SingleMainWindow) are newer than Debian 12's validator, which
# refuses exactly those two lines; anything else it says is a fault.
if ! desktop-file-validate "$desktop" >"$work/dfv.log" 2>&1; then
    if grep -v -e 'value "1.5" for key "Version" in group "Desktop Entry" is not a known version' \
               -e 'file contains key "SingleMainWindow" in group "Desktop Entry"' "$work/dfv.log" | grep -q .; then
        cat "$work/dfv.log" >&2; fail "desktop-file-validate"
    fi
fi
grep -qx "Version=1.5" "$desktop" || fail "the desktop file is not of version 1.5"
grep -qx "SingleMainWindow=true" "$desktop" || fail "the desktop file does not say the panel has one window"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop file names another icon"
grep -qx "Exec=orvan-testvale-panel" "$desktop" || fail "the desktop file starts another command"
metainfo=$root/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
# The screenshots it names are in the package, and its newest release is the changelog's.
for shot in $(sed -n 's|.*<image[^>]*>[^<]*/\([^/<]*\.png\)</image>.*|\1|p' "$metainfo"); do
    [ -f "$root/share/orvan-testvale-panel/screenshots/$shot" ] || fail "screenshot $shot is not installed"
done
grep -q '<screenshot type="default">' "$metainfo" || fail "no default screenshot"
grep -q '<url type="bugtracker">' "$metainfo" || fail "no bug tracker link"
grep -q '<url type="vcs-browser">' "$metainfo" || fail "no source link"

# The documents: a machine-readable copyright with the typeface's licence in full and the
# project's by reference, the changelog and the manual page, compressed without name or time.
doc=$root/share/doc/orvan-testvale-panel
head -n 1 "$doc/copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    || fail "the copyright file is not machine-readable"
for lic in Apache-2.0 OFL-1.1; do grep -qx "License: $lic" "$doc/copyright" || fail "no $lic paragraph"; done
grep -q "^ PERMISSION & CONDITIONS" "$doc/copyright" || fail "the OFL text is not in the copyright file"
grep -q '/usr/share/common-licenses/Apache-2.0' "$doc/copyright" || fail "the Apache licence is not referred to"
changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l- -SVersion) || fail "the changelog does not parse"
release_version=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[ "$changelog_version" = "$release_version" ] || fail "changelog $changelog_version, metainfo $release_version"
for gz in "$doc/changelog.gz" "$root/share/man/man1/orvan-testvale-panel.1.gz"; do
    gzip -t "$gz" || fail "$gz is no gzip file"
    # Bytes 4 to 7 are the time stamp, 3 the flags (8: a file name follows).
    [ "$(od -An -tu1 -j3 -N5 "$gz" | tr -s ' ')" = " 0 0 0 0 0" ] || fail "$gz carries a name or a time"
done
man_warnings=$(zcat "$root/share/man/man1/orvan-testvale-panel.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
[ -z "$man_warnings" ] || fail "the manual page: $man_warnings"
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

# The bundle's oldest macOS is the deployment target, and a plist that says otherwise is refused.
cmake -DPLIST="$plist" -DMIN_SYSTEM=12.0 -P "$source/cmake/bundle_check.cmake" || fail "LSMinimumSystemVersion"
sed 's|<key>LSMinimumSystemVersion</key><string>[^<]*</string>|<key>LSMinimumSystemVersion</key><string>11.0</string>|' \
    "$plist" >"$work/old.plist"
if cmake -DPLIST="$work/old.plist" -DMIN_SYSTEM=12.0 -P "$source/cmake/bundle_check.cmake" 2>/dev/null; then
    fail "the bundle check let an LSMinimumSystemVersion below the deployment target pass"
fi
grep -q '<key>NSHumanReadableCopyright</key><string>[^<]' "$plist" || fail "no NSHumanReadableCopyright"
xmllint --noout --nonet "$source/packaging/macos/entitlements.plist" || fail "the entitlements file"

# The signing step on a bundle of the shipped shape, with a codesign that writes down its calls:
# the contents first, the bundle last with the entitlements, every call with the hardened
# runtime; a Developer ID also asks for a secure timestamp.
bundle=$work/Sign.app/Contents
mkdir -p "$bundle/MacOS" "$bundle/Frameworks/QtCore.framework/Versions/A" "$bundle/PlugIns/platforms"
touch "$bundle/MacOS/exe" "$bundle/Frameworks/libApp.dylib" "$bundle/Frameworks/libstate.0.dylib" \
      "$bundle/Frameworks/QtCore.framework/Versions/A/QtCore" "$bundle/PlugIns/platforms/libqcocoa.dylib"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/codesign.log" >"$work/codesign"
chmod +x "$work/codesign"
for identity in - "Developer ID Application: Orvan (TEAM123456)"; do
    rm -f "$work/codesign.log"
    cmake -DBUNDLE="$work/Sign.app" "-DIDENTITY=$identity" -DENTITLEMENTS="$source/packaging/macos/entitlements.plist" \
        -DCODESIGN="$work/codesign" -P "$source/cmake/macos_sign.cmake" || fail "the signing step"
    [ "$(wc -l <"$work/codesign.log")" -eq 5 ] || { cat "$work/codesign.log" >&2; fail "not every part was signed"; }
    tail -n 1 "$work/codesign.log" | grep -q -- "--entitlements $source/packaging/macos/entitlements.plist $work/Sign.app\$" \
        || { cat "$work/codesign.log" >&2; fail "the bundle is not signed last, with the entitlements"; }
    grep -q "QtCore.framework\$" "$work/codesign.log" || fail "the framework is not signed as one"
    grep -v -q -- "--options runtime" "$work/codesign.log" && fail "a call without the hardened runtime"
    grep -v -q -- "--sign $identity" "$work/codesign.log" && fail "a call with another identity"
    if [ "$identity" = - ]; then want=--timestamp=none; else want="--timestamp --sign"; fi
    grep -v -q -- "$want" "$work/codesign.log" && fail "the time stamp is wrong for '$identity'"
done

# Starts the installed panel through its link on the offscreen platform, in a home, runtime
# and temporary folder (where the one-panel lock lives) of its own, and waits until App from the staged Frameworks is mapped into it.
# Prints "loaded" or "not loaded"; the panel's standard error goes to $1.err.
start_panel() {
    local tree=$1 home=$work/home-$RANDOM
    mkdir -p "$home/run" "$home/tmp" && chmod 700 "$home/run"
    env -u LD_LIBRARY_PATH HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen \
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
