#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs every test, then runs every
# test but the slow ones (label "slow") again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests with worker threads under ThreadSanitizer, and each fuzz target for a short time.
# DARVICK_SKIP_SANITIZE=1 skips the sanitizer builds, DARVICK_SKIP_FUZZ=1 the fuzzing;
# DARVICK_FUZZ_SECONDS sets the time per fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDARVICK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

if [ "${DARVICK_SKIP_SANITIZE:-0}" != "1" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDARVICK_WERROR=ON -DDARVICK_SANITIZE=ON >/dev/null
  cmake --build build-asan -j"$jobs"
  stage_start=$SECONDS
  # Tests labelled slow (a table of more than a million rows) run in the plain build only.
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/sanitize/lsan.supp" \
     UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" -LE slow)
  echo "ASan+UBSan tests: $((SECONDS - stage_start)) s"

  # The tests whose commands run on worker threads: walk, expansion, level copy, transfer. Qt is not
  # instrumented; tests/sanitize/tsan.supp says what is suppressed and why. The single-instance tests
  # start the program as a child (QProcess), after which TSan takes the test process for a forked child
  # and ends it at its next new thread ("starting new threads after multi-threaded fork"); they run no
  # worker thread of ours and run in the other two builds.
  tsan_tests=(window_tests grid_tests grid_window_tests fileops_gui_tests transfer_window_tests)
  # The Calc back end's office start thread and call watchdog, against a real office; the CLI cases run
  # darvick-cli from this build as a child, under the same options. About 60 s together.
  tsan_tests+=(calc_office_tests calc_window_tests)
  tsan_tests+=(explore_tests)
  # The .xlsx writer's own thread, which writes the workbook while the transfer still fills it.
  tsan_tests+=(transfer_tests)
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDARVICK_WERROR=ON -DDARVICK_TSAN=ON >/dev/null
  cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
  stage_start=$SECONDS
  # Tests that run a desktop opener as a child (QProcess) meet the same limit; they run in the other builds.
  spawning="SingleInstance.*:JapaneseWindow.OpenerFailuresAreHeard:JapaneseWindow.SearchListKeysMoveOpenAndCopy"
  spawning+=":TransferInWindow.WorkbookNoProgramCanOpenIsReportedWithItsPlace"
  spawning+=":TransferInWindow.WebPageChosenInTheSaveDialogIsWrittenAndOpened"
  for t in "${tsan_tests[@]}"; do
    filter="-$spawning"
    # The walk's read-ahead pool; the other walk tests fork children that drop rights.
    [ "$t" = explore_tests ] && filter="WalkThreads.*"
    (cd build-tsan && DARVICK_BUILD_DIR="$PWD" \
       TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tests/sanitize/tsan.supp" \
       "./$t" --gtest_brief=1 --gtest_filter="$filter")
  done
  echo "TSan tests: $((SECONDS - stage_start)) s"
fi

if [ "${DARVICK_SKIP_FUZZ:-0}" != "1" ]; then
  scripts/fuzz.sh "${DARVICK_FUZZ_SECONDS:-20}"
fi
