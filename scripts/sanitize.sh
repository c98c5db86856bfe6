#!/usr/bin/env bash
# Core tests under sanitizers, and the fuzz targets for a bounded time.
# Any sanitizer report fails the run (halt_on_error, non-zero exit codes).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: core tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_CORE_ONLY=ON \
  -DQUORVEX_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$jobs"

if [ -d converter ] && ls tests/converter/*_test.cpp >/dev/null 2>&1; then
  echo "== ThreadSanitizer: converter tests and the pipelined transcode's tests"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_CORE_ONLY=ON \
    -DQUORVEX_SANITIZE=thread
  targets=$(for f in tests/converter/*_test.cpp tests/engine/transcode/pipeline_*_test.cpp; do
    if [ -e "$f" ]; then basename "$f" .cpp; fi
  done)
  cmake --build build-tsan -j "$jobs" --target $targets
  ctest --test-dir build-tsan/tests/converter --output-on-failure --timeout 900 -j "$jobs"
  # Only the pipeline's programs of that folder are built here.
  ctest --test-dir build-tsan/tests/engine/transcode -R 'Pipeline[A-Za-z]*Test' \
    --output-on-failure --timeout 900 -j "$jobs"
fi

if [ -d fuzz ]; then
  echo "== fuzz targets (clang, libFuzzer)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQUORVEX_CORE_ONLY=ON -DQUORVEX_FUZZ=ON
  cmake --build build-fuzz -j "$jobs" --target fuzz_targets
  # Each target runs FUZZ_SECONDS from its corpus folder: the seeds and the
  # inputs kept from earlier findings, which are all run first.
  # fuzz_media_convert converts whole media files; its seeds are made by
  # make_media_seeds (fuzz/make_media_seeds.cpp) and committed.
  for t in build-fuzz/fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    corpus=$(mktemp -d)
    cp fuzz/corpus/"$(basename "$t")"/* "$corpus"/ 2>/dev/null || true
    echo "-- $(basename "$t")"
    "$t" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=4096 "$corpus"
    rm -rf "$corpus"
  done
fi
echo "sanitizer runs: all clean"
