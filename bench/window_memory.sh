#!/usr/bin/env bash
# Peak heap of the main window for a walk, then an expansion, then an xlsx transfer of ENTRIES entries
# (default 1,000,000), measured with heaptrack, one run per stage (each run repeats the stages before
# it). Prints the peak and the bytes per listed entry of each stage. Needs the normal build (build/).
#
#   bench/window_memory.sh [ENTRIES]
set -euo pipefail
cd "$(dirname "$0")/.."
entries="${1:-1000000}"
build="${BUILD_DIR:-build}"
out=bench/out
tree="$out/tree-$entries"
mkdir -p "$out"
[ -d "$tree" ] || "$build/bench/gen_tree" "$tree" "$entries" >/dev/null
export QT_QPA_PLATFORM=offscreen

declare -A args=([walk]="" [expand]="--expand" [xlsx]="--xlsx $PWD/$out/window_memory.xlsx")
for stage in walk expand xlsx; do
  rm -f "$out"/heap-"$stage".* "$out/window_memory.xlsx"
  # shellcheck disable=SC2086
  heaptrack -o "$out/heap-$stage" "$build/bench/window_bench" "$tree" ${args[$stage]} >"$out/heap-$stage.txt" 2>&1
  lines=$(sed -n 's/^lines \([0-9]*\)$/\1/p' "$out/heap-$stage.txt")
  peak=$(heaptrack_print -f "$out"/heap-"$stage".*zst 2>/dev/null | sed -n 's/^peak heap memory consumption: //p')
  rss=$(heaptrack_print -f "$out"/heap-"$stage".*zst 2>/dev/null | sed -n 's/^peak RSS (including heaptrack overhead): //p')
  python3 - "$stage" "$lines" "$peak" "$rss" <<'PY'
import sys
stage, lines, peak, rss = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
units = {"B": 1, "K": 1e3, "M": 1e6, "G": 1e9}
value = float(peak[:-1]) * units[peak[-1]] if peak[-1] in units else float(peak)
print(f"{stage:7s} entries {lines}  peak heap {peak}  ({value / lines:.0f} bytes/entry)  peak RSS {rss}")
PY
done
