#!/usr/bin/env bash
# Installs what the chord evaluation needs beside the build: a General MIDI
# synthesiser with its sound font, and Python with the scoring library.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(fluidsynth fluid-soundfont-gm python3 python3-numpy python3-mir-eval)

source "$(dirname "$0")/apt-packages.sh"
install_missing_packages install-eval-deps "${packages[@]}"
