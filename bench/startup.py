#!/usr/bin/env python3
"""Start-up, memory, CPU, instructions and frames of the panel beside a bare Qt window.

Run by scripts/bench; by hand:
    bench/startup.py --build build/bench --tool /opt/orvan-testvale-demo/bin/orvan-testvale [--quick]

Both programs run against the same tool (the simulator, scenario "running") and write the
line "orvan-first-card-ms <ms>" when their first status is painted (ORVAN_FRAME_TIMING=1; the
launch instant goes in ORVAN_FRAME_TIMING_T0 as CLOCK_MONOTONIC nanoseconds). Every figure is
the median of interleaved runs (panel, bare, bare, panel, ...).
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

LINE = re.compile(rb"orvan-first-card-ms (-?[0-9.]+)")

GOALS = {  # figure -> highest ratio panel / bare that meets the goal
    "start-warm": 1.2,
    "start-cold": 1.2,
    "pss": 1.3,
    "private": 1.5,
    "instructions": 1.2,
    "cpu": 1.2,
}


class Side:
    def __init__(self, name, cmd, env):
        self.name, self.cmd, self.env = name, cmd, env


def started(side, work, extra_env=None):
    """Starts one program in its own session; gives (process, stderr file path)."""
    env = dict(side.env)
    env.update(extra_env or {})
    env["ORVAN_FRAME_TIMING"] = "1"
    # A temporary folder of its own (where the one-panel lock lives): panels that run at once
    # (the CPU figure) would otherwise find the first one's socket, bring it forward and end.
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="run-", dir=work)
    env["TMPDIR"] = tempfile.mkdtemp(prefix="tmp-", dir=work)
    err_path = tempfile.mktemp(prefix="stderr-", dir=work)
    err = open(err_path, "wb")
    env["ORVAN_FRAME_TIMING_T0"] = str(time.monotonic_ns())
    p = subprocess.Popen(side.cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=err, start_new_session=True)
    err.close()
    return p, err_path


def first_card(p, err_path, timeout=30.0):
    """The program's own time to its first painted status card, in ms (None on failure)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        with open(err_path, "rb") as f:
            m = LINE.search(f.read())
        if m:
            return float(m.group(1))
        if p.poll() is not None:
            return None
        time.sleep(0.002)
    return None


def stop(p):
    """Ends the program and everything it started (its session's process group)."""
    for sig, wait in ((signal.SIGTERM, 2.0), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(p.pid, sig)
        except ProcessLookupError:
            pass
        try:
            p.wait(timeout=wait)
            break
        except subprocess.TimeoutExpired:
            continue
    # Stragglers of the group (a tool still running) go too.
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def memory(pid):
    """PSS and private memory in MiB, from /proc/PID/smaps_rollup."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    return fields["Pss"] / 1024.0, (fields["Private_Clean"] + fields["Private_Dirty"]) / 1024.0


def cpu_ns(pid):
    """CPU time of all the process's threads (user and system), in ns, from schedstat."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def mapped_files(pid):
    files = set()
    try:
        with open(f"/proc/{pid}/maps") as f:
            for line in f:
                parts = line.split(maxsplit=5)
                if len(parts) == 6 and parts[5].startswith("/"):
                    files.add(parts[5].strip())
    except FileNotFoundError:
        pass
    return files


def evict(files):
    """Drops the files' pages from the page cache (pages another process maps stay)."""
    for path in files:
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def interleaved(sides, runs):
    for i in range(runs):
        yield from (sides if i % 2 == 0 else list(reversed(sides)))


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def start_warm(sides, runs, work, extra_env):
    """Warm start to the first card: each program ended as soon as it has painted it."""
    starts = {s.name: [] for s in sides}
    for s in sides:  # one unmeasured run each, to warm the caches
        p, err = started(s, work, extra_env)
        first_card(p, err)
        stop(p)
    for s in interleaved(sides, runs):
        p, err = started(s, work, extra_env)
        starts[s.name].append(first_card(p, err))
        stop(p)
        time.sleep(0.1)
    return starts


def memory_after_content(sides, runs, work, extra_env, files):
    """PSS and private memory 5 s after the first card. Collects the mapped files."""
    pss = {s.name: [] for s in sides}
    private = {s.name: [] for s in sides}
    for s in interleaved(sides, runs):
        p, err = started(s, work, extra_env)
        if first_card(p, err) is not None:
            time.sleep(5.0)
            try:
                a, b = memory(p.pid)
                pss[s.name].append(a)
                private[s.name].append(b)
                files |= mapped_files(p.pid)
            except (FileNotFoundError, KeyError, ProcessLookupError):
                pass
        stop(p)
    return pss, private


def start_cold(sides, runs, work, extra_env, files):
    starts = {s.name: [] for s in sides}
    for s in interleaved(sides, runs):
        evict(files)
        time.sleep(0.2)
        p, err = started(s, work, extra_env)
        starts[s.name].append(first_card(p, err))
        stop(p)
    return starts


def cpu_per_minute(sides, runs, work, window):
    """All runs of both sides at once, each settled 5 s after its first card, then `window` s."""
    procs = []
    for s in interleaved(sides, runs):
        p, err = started(s, work)
        procs.append((s, p, err))
    out = {s.name: [] for s in sides}
    try:
        for s, p, err in procs:
            first_card(p, err)
        time.sleep(5.0)
        before = {p.pid: cpu_ns(p.pid) for _, p, _ in procs if p.poll() is None}
        time.sleep(window)
        for s, p, _ in procs:
            if p.pid in before and p.poll() is None:
                out[s.name].append((cpu_ns(p.pid) - before[p.pid]) / 1e6 * 60.0 / window)
        for name, values in out.items():
            if len(values) < runs:
                print(f"bench: only {len(values)} of {runs} {name} runs lasted the CPU window", file=sys.stderr)
    finally:
        for _, p, _ in procs:
            stop(p)
    return out


def perf_supported():
    if not shutil.which("perf"):
        return False
    r = subprocess.run(["perf", "stat", "-x,", "-e", "instructions:u", "true"], capture_output=True, text=True)
    return r.returncode == 0 and "<not supported>" not in r.stderr and "instructions" in r.stderr


def perf_count(cmd, env):
    r = subprocess.run(["perf", "stat", "-x,", "--no-inherit", "-e", "instructions:u"] + cmd,
                       env=env, capture_output=True, text=True, timeout=600)
    for line in r.stderr.splitlines():
        parts = line.split(",")
        if len(parts) > 2 and "instructions" in parts[2] and parts[0].isdigit():
            return int(parts[0])
    return None


def callgrind_count(cmd, env, work):
    """Instructions the program counts itself between its start and stop requests (the polls)."""
    out = tempfile.mktemp(prefix="callgrind-", dir=work)
    subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=no", "--instr-atstart=no",
                    f"--callgrind-out-file={out}.%p"] + cmd,
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    best = None  # a child between fork and exec may leave a file of its own, with next to nothing
    for name in os.listdir(work):
        path = os.path.join(work, name)
        if not path.startswith(out + "."):
            continue
        with open(path) as f:
            m = re.search(r"^totals: (\d+)", f.read(), re.M)
        if m and (best is None or int(m.group(1)) > best):
            best = int(m.group(1))
        os.unlink(path)
    return best


def per_poll_instructions(cmd_for, env, work, polls=20):
    """Instructions of the program alone (not the tool it runs) per unchanged poll: with perf
    stat, the difference between `polls` and 5 polls (start-up cancels out); with callgrind,
    the polls alone, which the program marks. Gives (count, how)."""
    if perf_supported():
        a, b = perf_count(cmd_for(5), env), perf_count(cmd_for(polls), env)
        return ((b - a) / (polls - 5) if a is not None and b is not None else None), "perf stat"
    if not shutil.which("valgrind"):
        return None, "neither perf nor valgrind"
    env = dict(env)
    env["ORVAN_BENCH_SETTLE_MS"] = "5000"  # the slower start under valgrind settles first
    n = callgrind_count(cmd_for(polls), env, work)
    return (n / polls if n is not None else None), "callgrind"


def frames_per_poll(cmd, env):
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=300)
    m = re.search(r"polls (\d+) frames (\d+) paints (\d+)", r.stdout)
    if not m:
        return None, None
    n = int(m.group(1))
    return int(m.group(2)) / n, int(m.group(3)) / n


def xvfb_display(work):
    """Starts a private Xvfb; gives (process, display) or (None, None)."""
    if not (shutil.which("xvfb-run") and shutil.which("Xvfb")):
        return None, None
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(w)
    number = b""
    end = time.monotonic() + 10
    while time.monotonic() < end and not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        stop(p)
        return None, None
    return p, ":" + number.decode().strip()


def fmt(v, unit):
    if v is None:
        return "failed"
    if unit == "ms":
        return f"{v:.1f} ms"
    if unit == "MiB":
        return f"{v:.1f} MiB"
    if unit == "k":
        return f"{v / 1000:.0f} k"
    return f"{v:g}"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="the bench build folder")
    ap.add_argument("--tool", required=True, help="the tool both programs run (the installed simulator)")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--quick", action="store_true", help="CPU over 20 s instead of 60 s")
    ap.add_argument("--no-instructions", action="store_true", help="skip the callgrind/perf runs")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    panel_bin = os.path.join(build, "bin", "Orvan_Testvale")
    bare_bin = os.path.join(build, "bin", "bench-bare-window")
    bench_bin = os.path.join(build, "bin", "bench-panel")
    for b in (panel_bin, bare_bin, bench_bin, args.tool):
        if not os.access(b, os.X_OK):
            sys.exit(f"startup.py: {b} is missing; build the bench preset (scripts/bench)")

    work = tempfile.mkdtemp(prefix="orvan-bench-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    with open(os.path.join(home, ".orvan-testvale-lang"), "w") as f:
        f.write("en")
    env = dict(os.environ)
    for k in ("ORVAN_FRAME_TIMING", "ORVAN_FRAME_TIMING_T0", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(k, None)
    env.update({
        "HOME": home,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "QT_QPA_PLATFORM": "offscreen",
        "TESTVALE_SIM_HOME": os.path.join(work, "sim"),
        "TESTVALE_SIM_SCENARIO": "running",
    })
    os.makedirs(env["TESTVALE_SIM_HOME"])
    sides = [Side("panel", [panel_bin], env), Side("bare", [bare_bin, args.tool], env)]
    files = {panel_bin, bare_bin, args.tool}
    rows = []  # (figure, panel, bare, unit, goal key)

    def row(label, data, unit, goal):
        rows.append((label, median(data["panel"]), median(data["bare"]), unit, goal))

    # A start is short and moves more from run to run than memory does: more of them.
    start_runs = 2 * args.runs + 1
    print(f"bench: {start_runs} interleaved runs per start figure, {args.runs} per other figure; "
          f"work folder {work}", flush=True)
    platforms = [("offscreen", {})]
    xvfb, display = xvfb_display(work)
    if xvfb:
        platforms.append(("Xvfb", {"QT_QPA_PLATFORM": "xcb", "DISPLAY": display}))
    try:
        for name, extra in platforms:
            print(f"bench: start, {name} ...", flush=True)
            row(f"start to the painted status card, warm ({name})", start_warm(sides, start_runs, work, extra),
                "ms", "start-warm")
            print(f"bench: memory, {name} ...", flush=True)
            pss, private = memory_after_content(sides, args.runs, work, extra, files)
            print(f"bench: start with a cold page cache, {name} ...", flush=True)
            row(f"start to the painted status card, cold page cache ({name})",
                start_cold(sides, start_runs, work, extra, files), "ms", "start-cold")
            row(f"proportional memory (PSS) 5 s after content ({name})", pss, "MiB", "pss")
            row(f"private memory ({name})", private, "MiB", "private")
    finally:
        if xvfb:
            stop(xvfb)

    window = 20.0 if args.quick else 60.0
    print(f"bench: CPU with polling over {window:.0f} s ...", flush=True)
    row(f"CPU per minute with polling (over {window:.0f} s, offscreen)", cpu_per_minute(sides, args.runs, work, window),
        "ms", "cpu")

    tool_used = "skipped"
    if not args.no_instructions:
        print("bench: instructions per unchanged poll ...", flush=True)
        p_instr, tool_used = per_poll_instructions(lambda n: [bench_bin, "--polls", str(n)], env, work)
        b_instr, _ = per_poll_instructions(lambda n: [bare_bin, args.tool, "--polls", str(n)], env, work)
        rows.append((f"instructions per unchanged poll, program side ({tool_used})", p_instr, b_instr, "k",
                     "instructions"))

    pf, pp = frames_per_poll([bench_bin, "--polls", "10"], env)
    bf, bp = frames_per_poll([bare_bin, args.tool, "--polls", "10"], env)
    rows.append(("frames per unchanged poll (window flushes, offscreen)", pf, bf, "", "frames"))
    rows.append(("widget paints per unchanged poll (offscreen)", pp, bp, "", None))

    print()
    head = ("figure", "panel", "bare window", "ratio", "goal", "")
    table = [head]
    for label, p, b, unit, goal in rows:
        if goal == "frames":
            table.append((label, fmt(p, unit), fmt(b, unit), "-", "0 (keep)",
                          "met" if p == 0 else ("not met" if p is not None else "")))
            continue
        ratio = p / b if p is not None and b else None
        limit = GOALS.get(goal)
        verdict = "" if ratio is None or limit is None else ("met" if ratio <= limit else "not met")
        table.append((label, fmt(p, unit), fmt(b, unit), f"{ratio:.2f}x" if ratio else "-",
                      f"<= {limit}x" if limit else "-", verdict))
    widths = [max(len(r[i]) for r in table) for i in range(len(head))]
    for r in table:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    print()
    print("Cold page cache: the programs' mapped files are dropped with posix_fadvise before each start;")
    print("pages that other running processes map stay cached. CPU: all threads' run time (schedstat),")
    print("scaled to a minute. Instructions: 20 polls in a row, the program's own side (not the tool's).")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
