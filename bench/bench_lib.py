"""Shared pieces of the benchmark scripts: timing with peak memory, the synthetic tree, ratios."""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def build_dir():
    return os.environ.get("DARVICK_BUILD_DIR", os.path.join(REPO, "build"))


def tool(name):
    path = os.path.join(build_dir(), name)
    if not os.path.exists(path):
        sys.exit(f"{path} is missing: build first (cmake --build build)")
    return path


def tree(entries):
    """The synthetic tree with that many entries, made once and kept under bench/out."""
    root = os.path.join(HERE, "out", f"tree-{entries}")
    stamp = root + ".done"
    if not os.path.exists(stamp):
        subprocess.run(["rm", "-rf", root], check=True)
        os.makedirs(os.path.dirname(root), exist_ok=True)
        subprocess.run([tool("bench/gen_tree"), root, str(entries)], check=True)
        open(stamp, "w").close()
    return root


def run(cmd, stdout=None, shell=False):
    """Runs a command once; returns (seconds, peak resident bytes of that command)."""
    # ru_maxrss of the children is a maximum over all of them: measure each in its own wrapper, whose
    # figure goes to a file of this run's own, so that benches running side by side keep theirs apart.
    with tempfile.NamedTemporaryFile(prefix="darvick-bench-rss-") as rss:
        wrapped = ["/usr/bin/time", "-f", "%M", "-o", rss.name] + (["sh", "-c", cmd] if shell else cmd)
        start = time.perf_counter()
        with open(stdout or os.devnull, "wb") as out:
            subprocess.run(wrapped, stdout=out, check=True)
        seconds = time.perf_counter() - start
        rss_kib = int(open(rss.name).read().split()[-1])
    return seconds, rss_kib * 1024


def best_of(n, cmd, **kw):
    """The fastest of n runs (the least disturbed by the machine), with its peak memory."""
    results = [run(cmd, **kw) for _ in range(n)]
    return min(results, key=lambda r: r[0])
