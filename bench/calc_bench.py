#!/usr/bin/env python3
"""The Calc transfer against the office converting the same table, in one run.

  bench/calc_bench.py [ENTRIES]       (default 100000)

darvick-cli sheet ROOT -o out.ods (all-data layout, no links: walk, expansion, a private headless
office, the transfer in blocks, storing) against soffice --headless --convert-to ods of the program's
own CSV export of the same table (darvick-cli grid), with a warm profile of its own. Prints the ratio
(darvick time / conversion time; bar 1.5), and the ratio against the same conversion on a profile
that, like darvick's, skips the office's start-up check of its drawing back end.
"""

import os
import shutil
import sys
import tempfile

from bench_lib import best_of, tool, tree

entries = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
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
    sheet_s, sheet_rss = best_of(reps, [cli, "sheet", "--quiet", "--what", "both", root, "-o", ods])
    convert_s, _ = best_of(reps, convert)
    seeded_s, _ = best_of(reps, convert_seeded)
    print(f"table: {rows} rows, {os.path.getsize(csv) / 1048576:.1f} MiB of CSV")
    print(f"darvick-cli sheet -o out.ods: {sheet_s:.2f} s (peak {sheet_rss / 1048576:.0f} MiB)")
    print(f"soffice --convert-to ods:     {convert_s:.2f} s")
    print(f"soffice --convert-to ods, profile that skips the start-up check: {seeded_s:.2f} s")
    print(f"ratio {sheet_s / convert_s:.2f} (bar 1.50); against the conversion without the start-up "
          f"check: {sheet_s / seeded_s:.2f}")
finally:
    shutil.rmtree(work, ignore_errors=True)
