#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for SECONDS (default 60) on its
# seed corpus in tests/fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/<target>/ (the seeds
# in the repository stay as they are); a crash is kept in build-fuzz/artifacts/ and fails the script.
# Further arguments name the targets to run (all of them by default).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_mask fuzz_ini fuzz_list_file fuzz_csv fuzz_sheet_name fuzz_split_groups fuzz_xlsx_book)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDARVICK_WERROR=ON \
      -DDARVICK_FUZZ=ON -DDARVICK_GUI=OFF -DDARVICK_CALC=OFF -DDARVICK_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

mkdir -p build-fuzz/artifacts
failed=0
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== $t: ${seconds} s"
  if ! (cd build-fuzz && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="artifacts/$t-" \
        "corpus/$t" "../tests/fuzz/corpus/$t" 2>"fuzz-$t.log"); then
    echo "$t failed; its log: build-fuzz/fuzz-$t.log"
    tail -n 40 "build-fuzz/fuzz-$t.log"
    failed=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build-fuzz/fuzz-$t.log" | tr '\n' ' '
  echo
done
exit "$failed"
