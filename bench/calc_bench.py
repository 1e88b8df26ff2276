#!/usr/bin/env python3
"""The Calc transfer against the office converting the same table, in one run.

  bench/calc_bench.py [ENTRIES] [LINK_ENTRIES]       (defaults 100000 and 10000)

darvick-cli sheet ROOT -o out.ods (all-data layout, no links: walk, expansion, a private headless
office, the transfer in blocks, storing) against soffice --headless --convert-to ods of the program's
own CSV export of the same table (darvick-cli grid), with a warm profile of its own. Prints the ratio
(darvick time / conversion time), and the ratio against the same conversion on a profile that, like
darvick's, skips the office's start-up check of its drawing back end: fastest against fastest, and
the median of each turn's own ratio (goal 1.0). The three are run in turns (at least eight), so that
a change of the machine's load falls on each alike, and each starts once no office is left running.

Links: darvick-cli sheet with absolute links against the same without, on LINK_ENTRIES entries. A
table of up to 200,000 cells with links goes to the office as one file that holds them; a larger one
gets its links in a pass of a few calls per linked cell, which no import can take.

Split sheets cost per sheet, not per cell: darvick-cli sheet of DARVICK_SPLIT_ROOT (default
/usr/share/doc) with one split sheet per folder directly inside it and all four extra columns, against
the office loading that finished document and storing it again (soffice --convert-to ods, the profile
that skips the start-up check, as darvick's office does). Goal 1.3.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_lib import best_of, tool, tree

def quiet_then(cmd):
    """best_of(1, cmd) on a quiet machine: no office of an earlier run is still ending (darvick's
    office goes on freeing its memory for a while after darvick-cli has ended), and a moment has
    passed for what the earlier run left the system to do."""
    for _ in range(100):
        if subprocess.run(["pgrep", "-x", "soffice.bin"], capture_output=True).returncode != 0:
            break
        time.sleep(0.1)
    time.sleep(1)
    return best_of(1, cmd)


entries = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
link_entries = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
reps = int(os.environ.get("BENCH_REPS", "3"))
soffice = os.environ.get("DARVICK_SOFFICE", "/usr/lib/libreoffice/program/soffice")
root = tree(entries)
cli = tool("darvick-cli")
work = tempfile.mkdtemp(prefix="darvick-calc-bench-")
try:
    csv = os.path.join(work, "table.csv")
    ods = os.path.join(work, "out.ods")
    best_of(1, [cli, "grid", "--quiet", "--what", "both", root, "-o", csv])
    rows = sum(1 for _ in open(csv, "rb")) - 1
    profile = "file://" + os.path.join(work, "profile")
    convert = [soffice, "-env:UserInstallation=" + profile, "--headless",
               "--infilter=Text - txt - csv (StarCalc):44,34,76", "--convert-to", "ods",
               "--outdir", os.path.join(work, "converted"), csv]
    best_of(1, convert)  # makes the profile: the conversion then runs warm
    # darvick's office skips the start-up check of the drawing back end (its profile records the
    # installed version as seen); the same for the peer, for a second, like-for-like figure.
    seeded_dir = os.path.join(work, "profile-seeded")
    shutil.copytree(os.path.join(work, "profile"), seeded_dir, symlinks=True)
    version = ""
    with open(os.path.join(os.path.dirname(soffice), "bootstraprc")) as rc:
        for line in rc:
            if line.startswith("ProductKey="):
                version = line.strip().split(" ")[-1]
    xcu = os.path.join(seeded_dir, "user", "registrymodifications.xcu")
    with open(xcu, encoding="utf-8") as f:
        text = f.read()
    item = ('<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" '
            f'oor:op="fuse"><value>{version}</value></prop></item>\n')
    with open(xcu, "w", encoding="utf-8") as f:
        f.write(text.replace("</oor:items>", item + "</oor:items>"))
    convert_seeded = [a.replace(profile, "file://" + seeded_dir) for a in convert]
    env_cache = os.path.join(work, "cache")
    os.environ["XDG_CACHE_HOME"] = env_cache
    sheet = [cli, "sheet", "--quiet", "--what", "both", root, "-o", ods]
    best_of(1, sheet)  # darvick's office keeps the profile of its first run, as the peer's warm one
    # The machine moves between a fast and a slow mode within a run (the same command takes 5 s or 7 s):
    # the fastest runs of either side may come from different modes, while a turn's two runs, taken
    # one after the other, mostly share one. Hence more turns here, and each turn's own ratio.
    turns = [(quiet_then(sheet), quiet_then(convert), quiet_then(convert_seeded))
             for _ in range(max(reps, 8))]
    sheet_s, sheet_rss = min((t[0] for t in turns), key=lambda r: r[0])
    convert_s = min(t[1][0] for t in turns)
    seeded_s = min(t[2][0] for t in turns)
    link_root = tree(link_entries)
    plain = [cli, "sheet", "--quiet", "--what", "both", link_root, "-o", ods]
    linked = plain[:3] + ["--links", "abs"] + plain[3:]
    link_turns = [(best_of(1, plain)[0], best_of(1, linked)[0]) for _ in range(reps)]
    plain_s = min(t[0] for t in link_turns)
    linked_s = min(t[1] for t in link_turns)
    split_root = os.environ.get("DARVICK_SPLIT_ROOT", "/usr/share/doc")
    # "/" is the first level, so the folders directly inside the root are at its depth + 2.
    split_level = len([p for p in split_root.split("/") if p]) + 2
    split_ods = os.path.join(work, "split.ods")
    split_sheet = [cli, "sheet", "--quiet", "--what", "both", split_root, "--split", str(split_level),
                   "--columns", "size,modified,type,files", "-o", split_ods]
    restore = [soffice, "-env:UserInstallation=file://" + seeded_dir, "--headless", "--convert-to", "ods",
               "--outdir", os.path.join(work, "restored"), split_ods]
    best_of(1, split_sheet)
    split_turns = [(best_of(1, split_sheet)[0], best_of(1, restore)[0]) for _ in range(reps)]
    split_s = min(t[0] for t in split_turns)
    restore_s = min(t[1] for t in split_turns)
    print(f"table: {rows} rows, {os.path.getsize(csv) / 1048576:.1f} MiB of CSV")
    print(f"darvick-cli sheet -o out.ods: {sheet_s:.2f} s (peak {sheet_rss / 1048576:.0f} MiB)")
    print(f"soffice --convert-to ods:     {convert_s:.2f} s")
    print(f"soffice --convert-to ods, profile that skips the start-up check: {seeded_s:.2f} s")
    print(f"ratio {sheet_s / convert_s:.2f}; against the conversion on an equal profile (without the "
          f"start-up check): {sheet_s / seeded_s:.2f}, fastest against fastest")
    turn_ratios = sorted(t[0][0] / t[2][0] for t in turns)
    print(f"each turn against its own conversion on the equal profile: "
          f"{', '.join(f'{r:.2f}' for r in turn_ratios)}; median {statistics.median(turn_ratios):.2f} "
          f"(goal 1.00)")
    print(f"links, {link_entries} entries: {linked_s:.2f} s with links, {plain_s:.2f} s without: "
          f"{(linked_s - plain_s) * 1000 / link_entries:.2f} ms per linked row")
    print(f"split sheets of {split_root} at level {split_level}, four extra columns: "
          f"darvick-cli sheet {split_s:.2f} s, the office loading and storing that document "
          f"{restore_s:.2f} s: ratio {split_s / restore_s:.2f} (goal 1.30)")
    print(f"load average {os.getloadavg()[0]:.2f} after the run")
finally:
    shutil.rmtree(work, ignore_errors=True)
