#!/usr/bin/env bash
# Installs what is missing, checks the include layers and the formatting, builds everything with
# warnings as errors and runs every test once; then the core's tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests labelled "tsan" (code with worker threads) under
# ThreadSanitizer, and each fuzz target for a short time. Which test runs where is said by its ctest
# labels (tests/CMakeLists.txt), not here.
# DARVICK_SKIP_SANITIZE=1 skips the sanitizer builds, DARVICK_SKIP_FUZZ=1 the fuzzing;
# DARVICK_FUZZ_SECONDS sets the time per fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

scripts/check_layers.sh
find src tests \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -not -path 'tests/fuzz/corpus/*' -print0 |
  xargs -0 clang-format --dry-run --Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDARVICK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
stage_start=$SECONDS
(cd build && ctest --output-on-failure -j"$jobs")
echo "Tests: $((SECONDS - stage_start)) s"

if [ "${DARVICK_SKIP_SANITIZE:-0}" != "1" ]; then
  # The core alone: the windows and the office are tested in the plain build and under TSan.
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDARVICK_WERROR=ON -DDARVICK_SANITIZE=ON \
        -DDARVICK_GUI=OFF -DDARVICK_CALC=OFF >/dev/null
  cmake --build build-asan -j"$jobs" --target darvick_core_tests
  stage_start=$SECONDS
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/sanitize/lsan.supp" \
     UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" -L core -LE slow)
  echo "ASan+UBSan tests: $((SECONDS - stage_start)) s"

  # Qt is not instrumented; tests/sanitize/tsan.supp says what is suppressed and why.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDARVICK_WERROR=ON -DDARVICK_TSAN=ON >/dev/null
  cmake --build build-tsan -j"$jobs" --target darvick_tsan_tests
  stage_start=$SECONDS
  (cd build-tsan &&
     TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tests/sanitize/tsan.supp" \
     ctest --output-on-failure -j"$jobs" -L tsan -LE slow)
  echo "TSan tests: $((SECONDS - stage_start)) s"
fi

if [ "${DARVICK_SKIP_FUZZ:-0}" != "1" ]; then
  scripts/fuzz.sh "${DARVICK_FUZZ_SECONDS:-20}"
fi
