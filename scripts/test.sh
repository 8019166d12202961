#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite: the Linux build, then the
# 32-bit Windows build under Wine (which compares its results with the Linux build's).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 900)
bash scripts/build-windows.sh build-win32
(cd build-win32 && ctest --output-on-failure -j"$(nproc)" --timeout 900)
