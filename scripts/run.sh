#!/usr/bin/env bash
# Installs what is needed, builds the program and opens its main window.
# Files given as arguments are added to the queue.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quorvex quorvex-cli
exec build/app/quorvex "$@"
