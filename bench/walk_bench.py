#!/usr/bin/env python3
"""The tree walk against GNU find -L (links followed, as the walk does) on the same warm tree, in one
run.

  bench/walk_bench.py [ENTRIES | FOLDER]   (default 200000 generated entries; or a real tree such as /usr)

Prints the plain ratio (darvick-cli list --what both ROOT > FILE vs find -L ROOT > FILE, bar 0.60, and
for reference the durable save with -o FILE, which syncs the file before it replaces the old one), the
attribute ratio (the dated list with size and three times read per entry vs
find -L -printf '%p %s %T@ %A@ %B@', bar 0.45), both pairs taken in turns, bfs -L and fd -L for reference, and the peak memory of
the walk at the default thread count against one thread (bar: no more) and the bytes of the search list.
Then how the command line starts and streams, each pair taken in turns: darvick-cli --help and the list
of an empty folder against find's (bar 1.5 x find -L on the empty folder), and the first line of the
tree through a pipe, darvick-cli list ROOT | head -1 vs find -L ROOT | head -1 (bar 2.0), with the
CPU time (user + sys) of the fastest run of each.
"""

import os
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

from bench_lib import best_of, tool, tree

arg = sys.argv[1] if len(sys.argv) > 1 else "200000"
reps = int(os.environ.get("BENCH_REPS", "5"))
root = arg if os.path.isdir(arg) else tree(int(arg))
cli = tool("darvick-cli")
out = os.path.join("/tmp", f"darvick-walk-out-{os.getpid()}.txt")


def in_turns(n, commands):
    """Runs the commands (an argument list, or a shell line for a pipeline) one after another, n rounds;
    for each, the fastest wall time and the CPU time (user + sys of it and its children) of that run."""
    best = {name: (float("inf"), 0.0) for name in commands}
    for _ in range(n):
        for name, cmd in commands.items():
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(["sh", "-c", cmd] if isinstance(cmd, str) else cmd, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            if wall < best[name][0]:
                best[name] = (wall, cpu)
    return best


def quiet_find(args):
    # find -L names each loop it meets on stderr and ends with status 1; the walk lists such a link once.
    return ["sh", "-c", 'find -L "$@" 2>/dev/null; exit 0', "find"] + args


try:
    best_of(1, quiet_find([root]), stdout=out)  # warm the cache

    # Each pair in turns, so that a change of the machine's load falls on both alike. The lines are
    # written to the same file as find's, through standard output as find writes them.
    turns = {"find": [], "list": [], "printf": [], "dated": []}
    for _ in range(reps):
        turns["find"].append(best_of(1, quiet_find([root]), stdout=out))
        turns["list"].append(best_of(1, [cli, "list", "--quiet", "--what", "both", root], stdout=out))
        list_bytes = os.path.getsize(out)
        turns["printf"].append(best_of(1, quiet_find([root, "-printf", "%p %s %T@ %A@ %B@\\n"]), stdout=out))
        turns["dated"].append(
            best_of(1, [cli, "list", "--quiet", "--what", "both", "--with-dates", root], stdout=out))
    fastest = {name: min(runs, key=lambda r: r[0]) for name, runs in turns.items()}
    find_s, list_s, list_rss = fastest["find"][0], fastest["list"][0], fastest["list"][1]
    printf_s, dated_s, dated_rss = fastest["printf"][0], fastest["dated"][0], fastest["dated"][1]
    # -o FILE saves durably (synced, then renamed over the old file), which find's redirect does not.
    saved_s, _ = best_of(reps, [cli, "list", "--quiet", "--what", "both", root, "-o", out])
    one_s, one_rss = best_of(reps, [cli, "list", "--quiet", "--what", "both", "--threads", "1", root],
                             stdout=out)
    dated_one_s, dated_one_rss = best_of(
        reps, [cli, "list", "--quiet", "--what", "both", "--with-dates", "--threads", "1", root], stdout=out)
    peers = {}
    if shutil.which("bfs"):
        peers["bfs -L"], _ = best_of(reps, ["sh", "-c", 'bfs -L "$1" 2>/dev/null; exit 0', "bfs", root], stdout=out)
    fd = shutil.which("fdfind") or shutil.which("fd")
    if fd:
        peers["fd -uL"], _ = best_of(reps, [fd, "-u", "-L", ".", root], stdout=out)

    # The list streams to standard output; -o FILE keeps the whole list to write it at the end.
    _, saved_rss = best_of(1, [cli, "list", "--quiet", "--what", "both", root, "-o", out])

    empty = tempfile.mkdtemp(prefix="darvick-empty-")
    quoted_root = shlex.quote(root)
    start_reps = int(os.environ.get("BENCH_START_REPS", "40"))
    starts = in_turns(start_reps, {
        "darvick-cli --help": [cli, "--help"],
        "find --help": ["find", "--help"],
        "darvick-cli list EMPTY": [cli, "list", "--quiet", empty],
        "find -L EMPTY": ["find", "-L", empty],
    })
    firsts = in_turns(max(reps, 10), {
        "darvick-cli list ROOT | head -1": f"{cli} list --quiet --what both {quoted_root} | head -1",
        "find -L ROOT | head -1": f"find -L {quoted_root} 2>/dev/null | head -1",
    })
    os.rmdir(empty)

    lines = sum(1 for _ in open(out, "rb"))
    mib = 1024 * 1024
    load = os.getloadavg()[0]
    print(f"tree: {root}, {lines} entries, search list {list_bytes / mib:.1f} MiB, load {load:.1f} "
          f"on {os.cpu_count()} cores")
    print(f"plain walk:     darvick {list_s:.3f} s (1 thread {one_s:.3f} s), find -L {find_s:.3f} s, "
          f"ratio {list_s / find_s:.2f} (bar 0.60)")
    print(f"                darvick -o FILE (synced save) {saved_s:.3f} s, ratio {saved_s / find_s:.2f}")
    for name, s in peers.items():
        print(f"                {name} {s:.3f} s, ratio to find -L {s / find_s:.2f}")
    print(f"attribute walk: darvick {dated_s:.3f} s (1 thread {dated_one_s:.3f} s), find -L -printf "
          f"{printf_s:.3f} s, ratio {dated_s / printf_s:.2f} (bar 0.45)")
    bar = 2.5 * list_bytes + 30 * mib
    print(f"peak memory:    plain {list_rss / mib:.1f} MiB (1 thread {one_rss / mib:.1f}), dated "
          f"{dated_rss / mib:.1f} MiB (1 thread {dated_one_rss / mib:.1f}), bar {bar / mib:.1f} MiB "
          f"(2.5 x list + 30 MiB); -o FILE {saved_rss / mib:.1f} MiB")
    for name, (wall, cpu) in {**starts, **firsts}.items():
        print(f"start-up:       {name:34s} {wall * 1000:7.1f} ms (CPU {cpu * 1000:.1f} ms)")
    empty_ratio = starts["darvick-cli list EMPTY"][0] / starts["find -L EMPTY"][0]
    first_ratio = firsts["darvick-cli list ROOT | head -1"][0] / firsts["find -L ROOT | head -1"][0]
    print(f"                empty folder ratio {empty_ratio:.2f} (bar 1.5), first line ratio "
          f"{first_ratio:.2f} (bar 2.0); each pair taken in turns, the fastest of each")
finally:
    if os.path.exists(out):
        os.unlink(out)
