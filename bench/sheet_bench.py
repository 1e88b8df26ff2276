#!/usr/bin/env python3
"""The .xlsx transfer against libxlsxwriter on its own, on the same warm tree, in one run.

  bench/sheet_bench.py [ENTRIES] [LINK_ENTRIES]     (defaults 1000000 and 60000)

darvick-cli sheet -o OUT.xlsx (all-data layout, no links; walk, expansion and workbook) against
bench/xlsx_peer, which reads the same table as CSV and writes the same cells with libxlsxwriter in
constant-memory mode (bar: ratio <= 0.45, the book at most 1.10 x the peer's); the peak memory of the
sheet run (bar: 401 MiB, and 4 x CSV + 100 MiB); the run with --outline --freeze --filter and all four
extra columns against the plain run (bar: ratio <= 1.3); and on a smaller tree the run with links
against the run without (bar: ratio <= 1.2).
"""

import os
import subprocess
import sys

from bench_lib import tool, tree

entries = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
link_entries = int(sys.argv[2]) if len(sys.argv) > 2 else 60000
reps = int(os.environ.get("BENCH_REPS", "3"))
cli = tool("darvick-cli")
peer = tool("bench/xlsx_peer")
mib = 1024 * 1024


def measure(cmd):
    """One run: wall seconds, CPU seconds (user + system) and peak resident bytes."""
    subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", "/tmp/darvick-sheet-bench"] + cmd,
                   stdout=subprocess.DEVNULL, check=True)
    wall, user, system, rss = open("/tmp/darvick-sheet-bench").read().split()[-4:]
    return float(wall), float(user) + float(system), int(rss) * 1024


def best_pair(cmd_a, cmd_b):
    """Both commands' best runs, taken in turns so that a slower stretch of the machine weighs on both."""
    runs_a, runs_b = [], []
    for _ in range(reps):
        runs_a.append(measure(cmd_a))
        runs_b.append(measure(cmd_b))
    return tuple((min(r[0] for r in runs), min(r[1] for r in runs), max(r[2] for r in runs))
                 for runs in (runs_a, runs_b))


def verdict(ok):
    return "ok" if ok else "OVER THE BAR"


root = tree(entries)
out_dir = os.path.dirname(root)
subprocess.run(["find", root], stdout=subprocess.DEVNULL, check=True)  # warm the cache
csv = os.path.join(out_dir, f"sheet-table-{entries}.csv")
subprocess.run([cli, "grid", "--quiet", "--what", "both", root, "-o", csv], check=True)
csv_bytes = os.path.getsize(csv)
print(f"tree: {entries} entries, table CSV {csv_bytes / mib:.1f} MiB")

book = os.path.join(out_dir, "sheet-bench.xlsx")
peer_book = os.path.join(out_dir, "sheet-peer.xlsx")
extras_book = os.path.join(out_dir, "sheet-bench-extras.xlsx")
(s_wall, s_cpu, s_rss), (p_wall, p_cpu, p_rss) = best_pair(
    [cli, "sheet", "--quiet", "--what", "both", root, "-o", book], [peer, csv, peer_book])
print(f"darvick-cli sheet: {s_wall:.2f} s (cpu {s_cpu:.2f} s), peak {s_rss / mib:.1f} MiB, "
      f"file {os.path.getsize(book) / mib:.1f} MiB")
print(f"xlsx_peer:         {p_wall:.2f} s (cpu {p_cpu:.2f} s), peak {p_rss / mib:.1f} MiB, "
      f"file {os.path.getsize(peer_book) / mib:.1f} MiB")
ratio = s_wall / p_wall
cpu_ratio = s_cpu / p_cpu
print(f"ratio {ratio:.2f} (cpu {cpu_ratio:.2f}), bar 0.45: {verdict(min(ratio, cpu_ratio) <= 0.45)}")
size_ratio = os.path.getsize(book) / os.path.getsize(peer_book)
print(f"book size ratio {size_ratio:.3f}, bar 1.10: {verdict(size_ratio <= 1.10)}")
bar = min(4 * csv_bytes + 100 * mib, 401 * mib)
print(f"memory {s_rss / mib:.1f} MiB, bar {bar / mib:.1f} MiB: {verdict(s_rss <= bar)}")

extras = ["--outline", "--freeze", "--filter", "--columns", "size,modified,type,files"]
(x_wall, x_cpu, x_rss), (s_wall, s_cpu, _) = best_pair(
    [cli, "sheet", "--quiet", "--what", "both"] + extras + [root, "-o", extras_book],
    [cli, "sheet", "--quiet", "--what", "both", root, "-o", book])
print(f"with every extra: {x_wall:.2f} s (cpu {x_cpu:.2f} s), peak {x_rss / mib:.1f} MiB, "
      f"file {os.path.getsize(extras_book) / mib:.1f} MiB; without, in turns: {s_wall:.2f} s (cpu {s_cpu:.2f} s)")
extras_ratio = x_wall / s_wall
extras_cpu_ratio = x_cpu / s_cpu
print(f"extras ratio {extras_ratio:.2f} (cpu {extras_cpu_ratio:.2f}), bar 1.3: "
      f"{verdict(min(extras_ratio, extras_cpu_ratio) <= 1.3)}")

small = tree(link_entries)
subprocess.run(["find", small], stdout=subprocess.DEVNULL, check=True)
(plain_wall, plain_cpu, _), (link_wall, link_cpu, _) = best_pair(
    [cli, "sheet", "--quiet", "--what", "both", small, "-o", book],
    [cli, "sheet", "--quiet", "--what", "both", "--links", "abs", small, "-o", book])
print(f"{link_entries} entries: no links {plain_wall:.2f} s (cpu {plain_cpu:.2f}), "
      f"links {link_wall:.2f} s (cpu {link_cpu:.2f})")
link_ratio = link_wall / plain_wall
link_cpu_ratio = link_cpu / plain_cpu
print(f"links ratio {link_ratio:.2f} (cpu {link_cpu_ratio:.2f}), bar 1.2: "
      f"{verdict(min(link_ratio, link_cpu_ratio) <= 1.2)}")
for f in (book, peer_book, extras_book):
    os.remove(f)
