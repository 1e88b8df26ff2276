#!/usr/bin/env python3
"""The tree walk against GNU find on the same warm tree, in one run.

  bench/walk_bench.py [ENTRIES]       (default 200000; 1000000 for the large tree)

Prints the plain ratio (darvick-cli list --what both -o FILE vs find ROOT > FILE), the attribute ratio
(the dated list with size and three times read per entry vs find -printf '%p %s %T@ %A@ %B@'), and the
peak memory of the walk against the bytes of the search list.
"""

import os
import sys

from bench_lib import best_of, tool, tree

entries = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
reps = int(os.environ.get("BENCH_REPS", "5"))
root = tree(entries)
cli = tool("darvick-cli")
out = os.path.join(os.path.dirname(root), "walk-out.txt")

best_of(1, ["find", root], stdout=out)  # warm the cache

find_s, _ = best_of(reps, ["find", root], stdout=out)
list_s, list_rss = best_of(reps, [cli, "list", "--quiet", "--what", "both", root, "-o", out])
list_bytes = os.path.getsize(out)
printf_s, _ = best_of(reps, ["find", root, "-printf", "%p %s %T@ %A@ %B@\\n"], stdout=out)
dated_s, dated_rss = best_of(reps, [cli, "list", "--quiet", "--what", "both", "--with-dates", root, "-o", out])

lines = sum(1 for _ in open(out, "rb"))
mib = 1024 * 1024
print(f"tree: {lines} entries, search list {list_bytes / mib:.1f} MiB")
print(f"plain walk:     darvick {list_s:.3f} s, find {find_s:.3f} s, ratio {list_s / find_s:.2f} (bar 1.00)")
print(f"attribute walk: darvick {dated_s:.3f} s, find -printf {printf_s:.3f} s, "
      f"ratio {dated_s / printf_s:.2f} (bar 0.90)")
bar = 2.5 * list_bytes + 30 * mib
print(f"peak memory:    plain {list_rss / mib:.1f} MiB, dated {dated_rss / mib:.1f} MiB, "
      f"bar {bar / mib:.1f} MiB (2.5 x list + 30 MiB)")
