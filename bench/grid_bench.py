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

from bench_lib import best_of, tool, tree

entries = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
reps = int(os.environ.get("BENCH_REPS", "3"))
root = tree(entries)
cli = tool("darvick-cli")
out = os.path.join(os.path.dirname(root), "grid-out.txt")

best_of(1, ["find", root], stdout=os.devnull)  # warm the cache

list_s, list_rss = best_of(reps, [cli, "list", "--quiet", "--what", "both", root, "-o", out])
list_bytes = os.path.getsize(out)
mib = 1024 * 1024
print(f"tree: {entries} entries requested, search list {list_bytes / mib:.1f} MiB")
print(f"list:   {list_s:.3f} s, peak {list_rss / mib:.1f} MiB")
bar = 3 * list_bytes + 50 * mib


def stages(layout):
    """The walk, expansion and writing seconds of one grid run, as --timings reports them."""
    err = subprocess.run([cli, "grid", "--quiet", "--timings", "--what", "both", "--layout", layout, root,
                          "-o", out], check=True, capture_output=True, text=True).stderr
    m = re.search(r"walk ([\d.]+) s, expansion ([\d.]+) s, writing ([\d.]+) s", err)
    return tuple(float(x) for x in m.groups())


for layout in ("tree", "branch"):
    grid_s, grid_rss = best_of(reps, [cli, "grid", "--quiet", "--what", "both", "--layout", layout, root,
                                      "-o", out])
    walk, expand, write = min((stages(layout) for _ in range(reps)), key=sum)
    print(f"grid {layout:6}: {grid_s:.3f} s, ratio {grid_s / list_s:.2f} (bar 2.00); "
          f"expansion {expand:.3f} s = {100 * expand / (walk + expand + write):.0f}% of the run "
          f"(walk {walk:.3f} s, writing {write:.3f} s); "
          f"peak {grid_rss / mib:.1f} MiB, bar {bar / mib:.1f} MiB (3 x list + 50 MiB)")
