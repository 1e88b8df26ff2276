#!/usr/bin/env python3
"""The grid expansion against writing the search list alone, on the same warm tree, in one run.

  bench/grid_bench.py [ENTRIES]       (default 200000; 1000000 for the large tree)

For the tree and branch layouts: darvick-cli grid -o FILE against darvick-cli list -o FILE end to end
(ratio, bar 2.0), the expansion's own share of the grid run (from --timings), and the peak memory of
the grid run against the bytes of the search list (bar 3 x list + 50 MiB).
"""

import os
import re
import subprocess
import sys

from bench_lib import tool, tree

entries = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
reps = int(os.environ.get("BENCH_REPS", "3"))
root = tree(entries)
cli = tool("darvick-cli")
out = os.path.join(os.path.dirname(root), "grid-out.txt")



def measure(cmd):
    """One run: wall seconds, CPU seconds (user + system) and peak resident bytes."""
    subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", "/tmp/darvick-grid-bench"] + cmd,
                   stdout=subprocess.DEVNULL, check=True)
    wall, user, system, rss = open("/tmp/darvick-grid-bench").read().split()[-4:]
    return float(wall), float(user) + float(system), int(rss) * 1024


def best(cmd):
    """The fastest of the repetitions by wall time, and the least CPU time among them (a loaded machine
    stretches wall time far more than CPU time)."""
    runs = [measure(cmd) for _ in range(reps)]
    return min(r[0] for r in runs), min(r[1] for r in runs), max(r[2] for r in runs)


subprocess.run(["find", root], stdout=subprocess.DEVNULL, check=True)  # warm the cache

list_s, list_cpu, list_rss = best([cli, "list", "--quiet", "--what", "both", root, "-o", out])
list_bytes = os.path.getsize(out)
mib = 1024 * 1024
print(f"tree: {entries} entries requested, search list {list_bytes / mib:.1f} MiB")
print(f"list:   {list_s:.3f} s (cpu {list_cpu:.3f} s), peak {list_rss / mib:.1f} MiB")
bar = 3 * list_bytes + 50 * mib


def stages(layout):
    """The walk, expansion and writing seconds of one grid run, as --timings reports them."""
    err = subprocess.run([cli, "grid", "--quiet", "--timings", "--what", "both", "--layout", layout, root,
                          "-o", out], check=True, capture_output=True, text=True).stderr
    m = re.search(r"walk ([\d.]+) s, expansion ([\d.]+) s, writing ([\d.]+) s", err)
    return tuple(float(x) for x in m.groups())


for layout in ("tree", "branch"):
    grid_s, grid_cpu, grid_rss = best([cli, "grid", "--quiet", "--what", "both", "--layout", layout, root,
                                       "-o", out])
    walk, expand, write = min((stages(layout) for _ in range(reps)), key=sum)
    print(f"grid {layout:6}: {grid_s:.3f} s, ratio {grid_s / list_s:.2f} (bar 2.00), "
          f"cpu {grid_cpu:.3f} s, cpu ratio {grid_cpu / list_cpu:.2f}; "
          f"expansion {expand:.3f} s = {100 * expand / (walk + expand + write):.0f}% of the run "
          f"(walk {walk:.3f} s, writing {write:.3f} s); "
          f"peak {grid_rss / mib:.1f} MiB, bar {bar / mib:.1f} MiB (3 x list + 50 MiB)")
