#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test through CTest.
# With CI=true (or --sanitizers) the core tests are built and run a second time
# under AddressSanitizer and UndefinedBehaviorSanitizer, the converter tests
# under ThreadSanitizer, and the fuzz targets run for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# Offscreen windows for the GUI tests; the tests set their own locales.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 600 -j "$jobs"

if [ "${CI:-}" = "true" ] || [ "${1:-}" = "--sanitizers" ]; then
  bash scripts/sanitize.sh
fi
