#!/usr/bin/env bash
# Sets up the machine, builds, and analyses the given audio files
# (with no file: a demo piece the tool synthesises itself).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/bin/kalderin "$@"
