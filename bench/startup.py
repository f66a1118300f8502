#!/usr/bin/env python3
"""Start-up, memory, CPU, instructions and frames of the panel beside a bare Qt window.

Run by scripts/bench; by hand:
    bench/startup.py --build build/bench --tool /opt/orvan-testvale-demo/bin/orvan-testvale [--quick]

Both programs run against the same tool (the bench's own simulator, in a home of its own and
on a free port) and write "orvan-first-card-ms <ms>" when their first status is painted and
"orvan-frame-ms <ms>" after each frame of the start (ORVAN_FRAME_TIMING=1; the launch instant
goes in ORVAN_FRAME_TIMING_T0 as CLOCK_MONOTONIC nanoseconds). Every figure is printed as the
median and the spread of interleaved runs (panel, bare, bare, panel, ...), with the load.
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
import threading
import time

LINE = re.compile(rb"orvan-first-card-ms (-?[0-9.]+)")
FRAME = re.compile(rb"orvan-frame-ms (-?[0-9.]+)")

GOALS = {  # figure -> highest ratio panel / bare that meets the goal, over the whole spread
    "card": 1.1,
    "settled": 1.3,
    "anon": 1.5,
    "instructions": 1.2,
    "cpu": 1.2,
}


def load():
    return os.getloadavg()[0]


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
    p.t0_ns = int(env["ORVAN_FRAME_TIMING_T0"])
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


def settled(p, err_path, quiet=1.0, timeout=12.0):
    """Both marks of one start, in ms: (status card, whole page settled). The page is settled
    at the last frame the program writes before `quiet` s without one."""
    card = first_card(p, err_path)
    if card is None:
        return None, None
    end = time.monotonic() + timeout
    last_seen, count = time.monotonic(), 0
    while time.monotonic() < end and p.poll() is None:
        with open(err_path, "rb") as f:
            frames = FRAME.findall(f.read())
        if len(frames) != count:
            count, last_seen = len(frames), time.monotonic()
        elif time.monotonic() - last_seen >= quiet:
            break
        time.sleep(0.01)
    with open(err_path, "rb") as f:
        frames = [float(v) for v in FRAME.findall(f.read())]
    return card, (max(frames) if frames else card)


class DamageWatch:
    """The frames read from outside: every DAMAGE report of the Xvfb screen (the root window,
    which every window without a compositor draws into), stamped with CLOCK_MONOTONIC as it
    arrives. Needs python3-xlib (scripts/install-deps --bench)."""

    def __init__(self, display_name):
        from Xlib import display as xdisplay
        from Xlib.ext import damage
        self.d = xdisplay.Display(display_name)
        if not self.d.has_extension("DAMAGE"):
            raise RuntimeError("no DAMAGE extension")
        self.d.damage_query_version()
        self.damage = self.d.screen().root.damage_create(damage.DamageReportNonEmpty)
        self.lock = threading.Lock()
        self.times = []
        self.running = True
        threading.Thread(target=self._loop, daemon=True).start()

    def _loop(self):
        while self.running:
            try:
                e = self.d.next_event()
            except Exception:
                return
            now = time.monotonic_ns()
            if type(e).__name__ == "DamageNotify":
                with self.lock:
                    self.times.append(now)
                # Repaired at once, so the next drawing reports again.
                self.d.damage_subtract(self.damage)
                self.d.flush()

    def clear(self):
        with self.lock:
            self.times = []

    def last_after(self, t0_ns):
        """The last damage since t0, in ms after it (None when there was none)."""
        with self.lock:
            seen = [t for t in self.times if t >= t0_ns]
        return (max(seen) - t0_ns) / 1e6 if seen else None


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
    """The process's own anonymous memory and its PSS, in MiB, from /proc/PID/smaps_rollup."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    return fields["Anonymous"] / 1024.0, fields["Pss"] / 1024.0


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


def can_drop_caches():
    return os.access("/proc/sys/vm/drop_caches", os.W_OK)


def evict(files):
    """Drops the page cache: the whole of it where the machine lets us (root), else the
    programs' own files (pages another process maps stay)."""
    if can_drop_caches():
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return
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


def spread(values):
    values = [v for v in values if v is not None]
    return (min(values), max(values)) if values else (None, None)


def starts(sides, runs, work, extra_env, files=None, watch=None):
    """Both marks of each start, interleaved; with `files`, each start after dropping the page
    cache; with `watch`, the last frame also as X damage says. Gives ({side: [card]},
    {side: [settled]}, {side: [settled from outside]}, [load average])."""
    card = {s.name: [] for s in sides}
    whole = {s.name: [] for s in sides}
    outside = {s.name: [] for s in sides}
    loads = []
    if files is None:
        for s in sides:  # one unmeasured run each, to warm the caches
            p, err = started(s, work, extra_env)
            settled(p, err)
            stop(p)
    for s in interleaved(sides, runs):
        if files is not None:
            evict(files)
            time.sleep(0.2)
        loads.append(load())
        if watch:
            watch.clear()
        p, err = started(s, work, extra_env)
        a, b = settled(p, err)
        card[s.name].append(a)
        whole[s.name].append(b)
        if watch:
            outside[s.name].append(watch.last_after(p.t0_ns) if a is not None else None)
        stop(p)
        time.sleep(0.1)
    return card, whole, outside, loads


def memory_after_content(sides, runs, work, extra_env, files):
    """Anonymous memory and PSS 5 s after the first card. Collects the mapped files."""
    anon = {s.name: [] for s in sides}
    pss = {s.name: [] for s in sides}
    loads = []
    for s in interleaved(sides, runs):
        loads.append(load())
        p, err = started(s, work, extra_env)
        if first_card(p, err) is not None:
            time.sleep(5.0)
            try:
                a, b = memory(p.pid)
                anon[s.name].append(a)
                pss[s.name].append(b)
                files |= mapped_files(p.pid)
            except (FileNotFoundError, KeyError, ProcessLookupError):
                pass
        stop(p)
    return anon, pss, loads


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
        loads = [load()]
        time.sleep(window / 2)
        loads.append(load())
        time.sleep(window / 2)
        loads.append(load())
        for s, p, _ in procs:
            if p.pid in before and p.poll() is None:
                out[s.name].append((cpu_ns(p.pid) - before[p.pid]) / 1e6 * 60.0 / window)
        for name, values in out.items():
            if len(values) < runs:
                print(f"bench: only {len(values)} of {runs} {name} runs lasted the CPU window", file=sys.stderr)
    finally:
        for _, p, _ in procs:
            stop(p)
    return out, loads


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


def free_port():
    import socket
    with socket.socket() as so:
        so.bind(("127.0.0.1", 0))
        return so.getsockname()[1]


def machine():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs, {model}"


def fmt_spread(values, unit):
    m = median(values)
    lo, hi = spread(values)
    if m is None:
        return "failed"
    return f"{fmt(m, unit)} ({fmt(lo, unit)}–{fmt(hi, unit)})" if lo != hi else fmt(m, unit)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="the bench build folder")
    ap.add_argument("--tool", required=True, help="the tool both programs run (the bench's own simulator)")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--quick", action="store_true", help="fewer start runs (the CPU window stays 65 s)")
    ap.add_argument("--no-instructions", action="store_true", help="skip the callgrind/perf runs")
    ap.add_argument("--results", help="write the table, the machine and the busy periods here (Markdown)")
    ap.add_argument("--busy", help="the output of bench-busy, for the results file")
    ap.add_argument("--commit", default="?", help="the commit measured, for the results file")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    panel_bin = os.path.join(build, "bin", "Orvan_Testvale")
    bare_bin = os.path.join(build, "bin", "bench-bare-window")
    bench_bin = os.path.join(build, "bin", "bench-panel")
    for b in (panel_bin, bare_bin, bench_bin, args.tool):
        if not os.access(b, os.X_OK):
            sys.exit(f"startup.py: {b} is missing; build the bench preset (scripts/bench)")

    load_at_start = os.getloadavg()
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
    })
    os.makedirs(env["TESTVALE_SIM_HOME"])
    # The simulator's own home and a free port: the bench leaves no server on a port of its
    # choosing and no state in anybody's simulator.
    port = free_port()
    with open(os.path.join(env["TESTVALE_SIM_HOME"], "scenario.json"), "w") as f:
        f.write('{"running": true, "rootExists": true, "port": %d, "urls": ["http://127.0.0.1:%d"]}' % (port, port))
    sides = [Side("panel", [panel_bin], env), Side("bare", [bare_bin, args.tool], env)]
    files = {panel_bin, bare_bin, args.tool}
    rows = []  # (figure, {side: [values]}, unit, goal key, [loads])

    def row(label, data, unit, goal, loads):
        rows.append((label, data, unit, goal, loads))

    start_runs = args.runs if args.quick else 2 * args.runs + 1
    cold = "dropping the page cache (drop_caches)" if can_drop_caches() else "evicting the programs' files"
    print(f"bench: {start_runs} interleaved runs per start figure, {args.runs} per other figure; "
          f"work folder {work}; simulator port {port}; load {load_at_start[0]:.2f}", flush=True)
    platforms = [("offscreen", {})]
    xvfb, display = xvfb_display(work)
    if xvfb:
        platforms.append(("Xvfb", {"QT_QPA_PLATFORM": "xcb", "DISPLAY": display}))
    watch = None
    try:
        for name, extra in platforms:
            if name == "Xvfb":
                try:
                    watch = DamageWatch(display)
                except Exception as e:  # noqa: BLE001 - the figure is left out, with the reason
                    print(f"bench: no frames from outside ({e}); scripts/install-deps --bench", file=sys.stderr)
            print(f"bench: start, {name} ...", flush=True)
            card, whole, outside, loads = starts(sides, start_runs, work, extra, watch=watch)
            row(f"start to the status card, warm ({name})", card, "ms", "card", loads)
            row(f"start to the whole page settled, warm ({name})", whole, "ms", "settled", loads)
            if watch:
                row(f"start to the last frame from outside (X damage), warm ({name})", outside, "ms", "settled",
                    loads)
            print(f"bench: memory, {name} ...", flush=True)
            anon, pss, mloads = memory_after_content(sides, args.runs, work, extra, files)
            print(f"bench: start after {cold}, {name} ...", flush=True)
            card, whole, outside, loads = starts(sides, start_runs, work, extra, files, watch=watch)
            row(f"start to the status card, cold ({name})", card, "ms", "card", loads)
            row(f"start to the whole page settled, cold ({name})", whole, "ms", "settled", loads)
            if watch:
                row(f"start to the last frame from outside (X damage), cold ({name})", outside, "ms", "settled",
                    loads)
            row(f"anonymous memory 5 s after content ({name})", anon, "MiB", "anon", mloads)
            row(f"PSS, for information ({name})", pss, "MiB", None, mloads)
    finally:
        if watch:
            watch.running = False
        if xvfb:
            stop(xvfb)

    # The address probe renews every 60 s: the window holds one renewal at least.
    window = 65.0
    print(f"bench: CPU with polling over {window:.0f} s ...", flush=True)
    cpu, loads = cpu_per_minute(sides, args.runs, work, window)
    row(f"CPU per minute with polling (over {window:.0f} s, offscreen)", cpu, "ms", "cpu", loads)

    tool_used = "skipped"
    if not args.no_instructions:
        print("bench: instructions per unchanged poll ...", flush=True)
        p_instr, tool_used = per_poll_instructions(lambda n: [bench_bin, "--polls", str(n)], env, work)
        b_instr, _ = per_poll_instructions(lambda n: [bare_bin, args.tool, "--polls", str(n)], env, work)
        row(f"instructions per unchanged poll, program side ({tool_used})", {"panel": [p_instr], "bare": [b_instr]},
            "k", "instructions", [load()])

    pf, pp = frames_per_poll([bench_bin, "--polls", "10"], env)
    bf, bp = frames_per_poll([bare_bin, args.tool, "--polls", "10"], env)
    row("frames per unchanged poll (window flushes, offscreen)", {"panel": [pf], "bare": [bf]}, "", "frames", [load()])
    row("widget paints per unchanged poll (offscreen)", {"panel": [pp], "bare": [bp]}, "", None, [load()])

    # The simulator's stand-in server goes with the bench.
    subprocess.run([args.tool, "--lang", "en", "stop"], env=dict(env, TESTVALE_SIM_ADMIN="1"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    print()
    head = ("figure", "panel: median (min–max)", "bare window", "ratio per pair: median (min–max)", "goal", "",
            "load")
    table = [head]
    for label, data, unit, goal, loads in rows:
        lo_load, hi_load = spread(loads)
        load_text = f"{lo_load:.1f}–{hi_load:.1f}" if lo_load is not None else "-"
        p_vals, b_vals = data["panel"], data["bare"]
        if goal == "frames":
            p = p_vals[0]
            table.append((label, fmt(p, unit), fmt(b_vals[0], unit), "-", "0 (keep)",
                          "met" if p == 0 else ("not met" if p is not None else ""), load_text))
            continue
        ratios = [a / b for a, b in zip(p_vals, b_vals) if a is not None and b]
        limit = GOALS.get(goal)
        r_med, (r_lo, r_hi) = median(ratios), spread(ratios)
        if not ratios:
            ratio_text = "-"
        elif r_lo == r_hi:
            ratio_text = f"{r_med:.2f}x"
        else:
            ratio_text = f"{r_med:.2f}x ({r_lo:.2f}–{r_hi:.2f}x)"
        if not ratios or limit is None:
            verdict = ""
        elif r_hi <= limit:
            verdict = "met"
        elif r_med <= limit:
            verdict = f"not met over the spread (worst {r_hi / limit:.2f}x the goal)"
        else:
            verdict = f"not met ({r_med / limit:.2f}x the goal at the median)"
        table.append((label, fmt_spread(p_vals, unit), fmt_spread(b_vals, unit), ratio_text,
                      f"<= {limit}x" if limit else "-", verdict, load_text))
    widths = [max(len(r[i]) for r in table) for i in range(len(head))]
    for r in table:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    notes = [
        "Start marks, both written by the programs (ORVAN_FRAME_TIMING): the status card is the panel's",
        "first painted card and the bare window's painted answer; the page settled is the last window",
        "frame of the start (no frame for 1 s after it) and, for the bare window, its answer. From outside:",
        "the last X DAMAGE report of the Xvfb screen before the program was ended (python3-xlib).",
        f"Cold: each start after {cold}. Memory: Anonymous of smaps_rollup (the process's own),",
        "PSS beside it. CPU: all threads' run time (schedstat) over 65 s, scaled to a minute; all runs",
        "at once. A goal is met only when the ratio of every interleaved pair is under it.",
    ]
    print()
    for n in notes:
        print(n)
    if args.results:
        load_end = os.getloadavg()
        with open(args.results, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write(f"- date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}\n")
            f.write(f"- commit: {args.commit}\n")
            f.write(f"- machine: {machine()}\n")
            f.write(f"- load average (1, 5, 15 min): {', '.join(f'{v:.2f}' for v in load_at_start)} at the start, "
                    f"{', '.join(f'{v:.2f}' for v in load_end)} at the end\n")
            f.write(f"- runs: {start_runs} interleaved per start figure, {args.runs} per other figure"
                    f"{' (--quick)' if args.quick else ''}\n\n")
            f.write("| " + " | ".join(head) + " |\n|" + "---|" * len(head) + "\n")
            for r in table[1:]:
                f.write("| " + " | ".join(c.replace("|", "/") for c in r) + " |\n")
            f.write("\n" + " ".join(notes) + "\n")
            if args.busy and os.path.exists(args.busy):
                with open(args.busy) as b:
                    busy = b.read()
                f.write("\n## Longest UI-thread busy period (bench-busy, offscreen)\n\n```\n" + busy.rstrip() + "\n```\n")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
