#!/usr/bin/env python3
"""Soak run: the panel against a tool that hangs, one that fails and succeeds in turn, one
that prints 50 MB and one whose status of about 1 MB changes at every poll, side by side for
MINUTES; the panel's processes, open descriptors, zombies,
threads and memory at the start and at the end. Exits 1 if any of them grew.

Run by scripts/soak (which builds the soak preset and installs bench/soak-tool); by hand:
    bench/soak.py --panel build/soak/bin/Orvan_Testvale [--minutes 10]

Processes: everything in the panel's session or below it (a grandchild that outlived its
parent counts too), the panel itself not. Memory: the process's own anonymous memory
(Anonymous of smaps_rollup), which is judged, and PSS beside it, which is not (it moves with
whatever else maps the same libraries). Each figure is the least of ten samples
a second apart, so that a tool run (or a 50 MB answer) that happens to be in flight does not
count, while anything left behind does. Memory may grow by at most MEMORY_TOLERANCE_MIB plus
MEMORY_TOLERANCE_SHARE of its start figure (2 MiB + 5 %), everything else not at all. The start
figures are taken after a warm-up of a tenth of the run (at least 20 s, at most 60 s).
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

# Memory may grow by this much plus a share of the start figure: the allocator keeps freed
# blocks of its own accord (with 50 MB answers the heap it holds moves by a few MiB from one
# poll to the next), while a leak of anything per poll outgrows it within minutes.
MEMORY_TOLERANCE_MIB = 2.0
MEMORY_TOLERANCE_SHARE = 0.05
MODES = ("hang", "flip", "flood", "big")


def procs():
    """pid -> (ppid, sid, state) for every process."""
    out = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        out[int(name)] = (int(fields[1]), int(fields[3]), fields[0])
    return out


def family(pid):
    """The panel's processes: its session and its descendants, without itself."""
    table = procs()
    sid = table.get(pid, (0, pid, ""))[1]
    below, todo = set(), [pid]
    while todo:
        p = todo.pop()
        for q, (ppid, _, _) in table.items():
            if ppid == p and q not in below:
                below.add(q)
                todo.append(q)
    members = {q for q, (_, s, _) in table.items() if s == sid} | below
    members.discard(pid)
    return members, table


def rollup_mib(pid, field):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def threads(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0


def sample(pid):
    members, table = family(pid)
    return {
        "processes": len(members),
        "zombies": sum(1 for q in members if table[q][2] == "Z"),
        "fds": len(os.listdir(f"/proc/{pid}/fd")),
        "threads": threads(pid),
        "anon": rollup_mib(pid, "Anonymous"),
        "pss": rollup_mib(pid, "Pss"),
    }


def figures(pid, samples=10):
    """Each figure the least of `samples` samples a second apart."""
    seen = []
    for i in range(samples):
        seen.append(sample(pid))
        if i + 1 < samples:
            time.sleep(1.0)
    return {key: min(s[key] for s in seen) for key in seen[0]}


def stop(p):
    for sig, wait in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(p.pid, sig)
        except ProcessLookupError:
            return
        try:
            p.wait(timeout=wait)
            break
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--panel", required=True, help="the soak build's bin/Orvan_Testvale")
    ap.add_argument("--minutes", type=float, default=10.0)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="orvan-soak-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    with open(os.path.join(home, ".orvan-testvale-lang"), "w") as f:
        f.write("en")
    running = {}
    for mode in MODES:
        d = os.path.join(work, mode)
        os.makedirs(d)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        # A temporary folder each (where the one-panel lock lives): with one, the second
        # panel would only bring the first one forward and end.
        runtime = os.path.join(d, "runtime")
        os.makedirs(runtime, mode=0o700)
        tmp = os.path.join(d, "tmp")
        os.makedirs(tmp, mode=0o700)
        env.update({"HOME": home, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "QT_QPA_PLATFORM": "offscreen",
                    "XDG_RUNTIME_DIR": runtime, "TMPDIR": tmp, "ORVAN_SOAK_MODE": mode, "ORVAN_SOAK_DIR": d})
        log = open(os.path.join(d, "stderr"), "wb")
        running[mode] = subprocess.Popen([args.panel], env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        log.close()

    total = args.minutes * 60.0
    warmup = min(60.0, max(20.0, total / 10.0))
    print(f"soak: {args.minutes:g} min; start figures after {warmup:.0f} s; work folder {work}", flush=True)
    began = time.monotonic()
    start, end = {}, {}
    failed = []
    try:
        time.sleep(warmup)
        for mode, p in running.items():
            if p.poll() is not None:
                failed.append(f"{mode}: the panel ended (code {p.returncode}) before the start figures")
                continue
            start[mode] = figures(p.pid)
            print(f"soak: {mode} start {start[mode]}", flush=True)
        left = total - (time.monotonic() - began)
        if left > 0:
            time.sleep(left)
        for mode, p in running.items():
            if mode not in start:
                continue
            if p.poll() is not None:
                failed.append(f"{mode}: the panel ended (code {p.returncode}) during the run")
                continue
            end[mode] = figures(p.pid)
    finally:
        for p in running.values():
            stop(p)

    print()
    print(f"{'tool':<6}  {'figure':<10}  {'start':>9}  {'end':>9}  verdict")
    for mode in MODES:
        if mode not in end:
            continue
        for key in ("processes", "zombies", "fds", "threads", "anon", "pss"):
            a, b = start[mode][key], end[mode][key]
            if key in ("anon", "pss"):
                # Only the process's own memory counts: PSS moves with whatever else maps the
                # same libraries (another program ending gives this one a larger share).
                grew = key == "anon" and b > a + MEMORY_TOLERANCE_MIB + MEMORY_TOLERANCE_SHARE * a
                shown = (f"{a:.1f} MiB", f"{b:.1f} MiB")
            else:
                grew = b > a
                shown = (str(a), str(b))
            verdict = "GREW" if grew else ("(for information)" if key == "pss" else "ok")
            print(f"{mode:<6}  {key:<10}  {shown[0]:>9}  {shown[1]:>9}  {verdict}")
            if grew:
                failed.append(f"{mode}: {key} grew from {shown[0]} to {shown[1]}")
    print()
    print(f"Each figure: the least of ten samples a second apart. Anonymous memory may grow by"
          f" {MEMORY_TOLERANCE_MIB:g} MiB + {MEMORY_TOLERANCE_SHARE:.0%} of its start figure; the rest not at all"
          f" (PSS is shown, not judged).")
    if failed:
        for f in failed:
            print("soak: FAIL " + f)
        print(f"soak: logs kept in {work}")
        return 1
    print("soak: no growth")
    subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())
