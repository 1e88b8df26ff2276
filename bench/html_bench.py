#!/usr/bin/env python3
"""The web page against the .xlsx workbook of the same table, and the page in headless Chromium.

  bench/html_bench.py [ENTRIES] [SMALL_ENTRIES]     (defaults 1000000 and 200000)

1. darvick-cli sheet -o OUT.html against -o OUT.xlsx on the same warm tree (files and folders, all-data
   layout): the transfer's own seconds (--timings) and the whole run; bar: page <= 0.5 x workbook.
2. Headless Chromium opens the page of SMALL_ENTRIES and of ENTRIES rows: the time from the start of the
   load to the first rows drawn, as the page measures it (performance.now at its first draw); bars 1.5 s
   and 6 s.
3. Searches over the ENTRIES page (plain text, and masks with * and ?): the time to match every name,
   gather the folders above the matches and draw; bar 0.5 s.
Prints the figures; asserts nothing. BENCH_PAGE_ONLY=1 leaves out the workbook (step 1's ratio).
"""

import os
import re
import subprocess
import sys
import time

from bench_lib import HERE, tool, tree

sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "transfer", "html"))
from browser import Browser  # noqa: E402

entries = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
small = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
reps = int(os.environ.get("BENCH_REPS", "2"))
cli = tool("darvick-cli")
out_dir = os.path.join(HERE, "out")


def verdict(ok):
    return "ok" if ok else "OVER THE BAR"


def sheet(root, out):
    """Seconds of the transfer alone (--timings) and of the whole run."""
    start = time.perf_counter()
    run = subprocess.run([cli, "sheet", root, "-o", out, "--what", "both", "--quiet", "--timings"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    wall = time.perf_counter() - start
    m = re.search(r"transfer ([0-9.]+) s, (\d+) rows", run.stderr.decode())
    return float(m.group(1)), wall, int(m.group(2))


def page_of(n):
    root = tree(n)
    out = os.path.join(out_dir, "page-%d.html" % n)
    seconds, wall, rows = sheet(root, out)
    return out, rows


root = tree(entries)
page_path = os.path.join(out_dir, "bench-page.html")
book_path = os.path.join(out_dir, "bench-book.xlsx")
page_only = os.environ.get("BENCH_PAGE_ONLY") == "1"
runs_page, runs_book = [], []
for _ in range(reps):
    if not page_only:
        runs_book.append(sheet(root, book_path))
    runs_page.append(sheet(root, page_path))
page = min(runs_page)
rows = page[2]
print("write %d rows: page transfer %.2f s (run %.2f s), %.1f MB"
      % (rows, page[0], page[1], os.path.getsize(page_path) / 1e6))
if not page_only:
    book = min(runs_book)
    print("  workbook transfer %.2f s (run %.2f s)" % (book[0], book[1]))
    ratio = page[0] / book[0]
    print("  page / workbook (transfer): %.2f  bar 0.5  %s" % (ratio, verdict(ratio <= 0.5)))
    print("  page / workbook (whole run): %.2f" % (page[1] / book[1]))
    os.remove(book_path)

browser = Browser()
try:
    for n, path, bar in ((small, None, 1.5), (entries, page_path, 6.0)):
        if path is None:
            path, shown_rows = page_of(n)
        else:
            shown_rows = rows
        best = None
        for _ in range(reps):
            browser.call("Page.navigate", session=True, url="about:blank")
            browser.open(path, timeout=120)
            ms = int(browser.evaluate("document.documentElement.dataset.firstRowsMs"))
            best = ms if best is None else min(best, ms)
        seconds = best / 1000
        print("first rows of the %d-row page: %.2f s  bar %.1f s  %s"
              % (shown_rows, seconds, bar, verdict(seconds <= bar)))
    # As a user types once the page has settled: it lowers the names for the search while idle.
    browser.evaluate("new Promise(r => setTimeout(r, 1000))")
    worst = 0.0
    for query in ("f1", "*.txt", "d?", "*7*3*", "no such name"):
        ms = min(browser.evaluate("darvickPage.search(%r)" % query, timeout=120) for _ in range(reps))
        count = browser.evaluate("document.getElementById('count').textContent")
        print("  search %-14r %6.0f ms  %s" % (query, ms, count))
        worst = max(worst, ms / 1000)
    print("search over %d rows: worst %.2f s  bar 0.5 s  %s" % (rows, worst, verdict(worst <= 0.5)))
finally:
    browser.close()
