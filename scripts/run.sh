#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/app/quorvex ]; then
  exec build/app/quorvex "$@"
fi
# No windows yet: the command-line converter is the front end.
if [ $# -eq 0 ]; then
  exec build/cli/quorvex-cli --version
fi
exec build/cli/quorvex-cli "$@"
