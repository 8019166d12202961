#!/usr/bin/env bash
# Installs what the chord evaluation needs beside the build: a General MIDI
# synthesiser with its sound font, and Python with the scoring library.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(fluidsynth fluid-soundfont-gm python3 python3-numpy python3-mir-eval)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-eval-deps: need root to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
