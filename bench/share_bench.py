#!/usr/bin/env python3
"""The walk over a file share: a FUSE view of the synthetic tree that answers every request after a
fixed delay (bench/latency_fs.c, built as build/bench/latency_fs where libfuse3-dev is installed), in one
run against GNU find, bfs and fd -j8. Needs root (or a user allowed to mount FUSE), fuse3, bfs and fd-find.

  bench/share_bench.py [ENTRIES]      (default 4000; delays 0.5 ms and 2 ms, or BENCH_DELAYS_MS="1";
                                       both listing modes, or BENCH_MODES="names")

Each delay is run in two listing modes: "types" (the listing gives each entry's type, as most share
protocols do) and "names" (names only, so every entry's type costs a request). Prints each tool's time
and requests per delay and mode, and darvick's ratios to find (bar 0.10), to fd -j8 (bar 0.50) and to
bfs.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_lib import best_of, tool, tree

entries = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
reps = int(os.environ.get("BENCH_REPS", "1"))
delays = [float(d) for d in os.environ.get("BENCH_DELAYS_MS", "0.5 2").split()]
modes = os.environ.get("BENCH_MODES", "types names").split()
root = tree(entries)
cli = tool("darvick-cli")
layer_cmd = [tool("bench/latency_fs")]  # built only where libfuse3-dev is installed
fd = shutil.which("fdfind") or shutil.which("fd")
for name, path in (("bfs", shutil.which("bfs")), ("fd-find", fd), ("fusermount3", shutil.which("fusermount3"))):
    if not path:
        sys.exit(f"{name} is missing: scripts/install-deps.sh --test installs it")

tools = [
    ("find", lambda m: ["find", m]),
    ("bfs", lambda m: ["bfs", m]),
    ("fd -j8", lambda m: [fd, "-u", "-j8", ".", m]),
    ("darvick", lambda m: [cli, "list", "--quiet", "--what", "both", m]),
]


def mounted(path, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.ismount(path):
            return True
        time.sleep(0.05)
    return False


def requests(counts):
    time.sleep(0.15)  # the layer writes its counts every 50 ms
    try:
        with open(counts) as f:
            return sum(int(line.split()[1]) for line in f if line.strip())
    except OSError:
        return 0


work = tempfile.mkdtemp(prefix="darvick-share-")
mnt = os.path.join(work, "mnt")
os.mkdir(mnt)
counts = os.path.join(work, "counts")
out = os.path.join(work, "out.txt")
print(f"tree: {root}")
try:
    for delay, mode in [(d, m) for d in delays for m in modes]:
        flags = ["--names-only"] if mode == "names" else []
        layer = subprocess.Popen(layer_cmd + flags + [root, mnt, str(delay), counts])
        try:
            if not mounted(mnt):
                sys.exit("the latency layer did not mount (FUSE needs root or /dev/fuse rights)")
            times, made, lines = {}, {}, {}
            for name, cmd in tools:
                before = requests(counts)
                times[name], _ = best_of(reps, cmd(mnt), stdout=out)
                made[name] = (requests(counts) - before) // reps
                lines[name] = sum(1 for _ in open(out, "rb"))
            print(f"\n{delay:g} ms a request, listings give {'names only' if mode == 'names' else 'types'}:")
            for name, _ in tools:
                print(f"  {name:8} {times[name]:7.3f} s  {made[name]:6} requests  {lines[name]} entries")
            d = times["darvick"]
            print(f"  ratio to find   {d / times['find']:.2f} (bar 0.10)")
            print(f"  ratio to fd -j8 {d / times['fd -j8']:.2f} (bar 0.50)")
            print(f"  ratio to bfs    {d / times['bfs']:.2f}")
        finally:
            subprocess.run(["fusermount3", "-u", mnt], check=False)
            try:
                layer.wait(timeout=10)
            except subprocess.TimeoutExpired:
                layer.kill()
                layer.wait()
finally:
    shutil.rmtree(work, ignore_errors=True)
