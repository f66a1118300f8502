#!/usr/bin/env bash
# The portability check on a small tree: it fails on each kind of hit with FILE:LINE, lets a
# *_linux file, a look-alike name and a Python script pass.
set -uo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tree/net" "$tree/build" "$tree/tools"
printf '#include <sys/socket.h>\nint take(int fd)\n{\n    return ::accept4(fd, nullptr, nullptr, 0);\n}\n' >"$tree/net/listen.cpp"
cp "$tree/net/listen.cpp" "$tree/net/listen_linux.cpp"
printf '#include <sys/epoll.h>\n' >"$tree/net/wait.h"
printf 'long age(const struct stat &st) { return st.st_mtime; } // O_PATHNAME, myprctl, accept42\n' >"$tree/net/age.cpp"
printf '# found through\n# /proc/self/exe\n' >"$tree/CMakeLists.txt"
printf 'open("/proc/self/maps")\n' >"$tree/tools/mem.py"
cp "$tree/net/listen.cpp" "$tree/build/generated.cpp"

out="$("$check" "$tree")"
code=$?
echo "$out"
[[ $code -ne 0 ]] || fail "a tree with Linux-only names passed"
expected="CMakeLists.txt:2:# /proc/self/exe
net/listen.cpp:4:    return ::accept4(fd, nullptr, nullptr, 0);
net/wait.h:1:#include <sys/epoll.h>"
[[ "$out" == "$expected" ]] || fail "expected exactly these hits:
$expected"

# Without the hits the tree passes.
rm "$tree/net/listen.cpp" "$tree/net/wait.h" "$tree/CMakeLists.txt"
"$check" "$tree" || fail "a portable tree failed"
echo "ok"
