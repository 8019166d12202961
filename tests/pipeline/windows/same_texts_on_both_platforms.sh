#!/usr/bin/env bash
# The Windows DLL gives the same chord text as the Linux library, byte for byte, for the
# same files: PCM WAVE of 8 and 16 bits, mono and stereo, at 22050, 44100 and 48000 Hz,
# 24-bit AIFF, an MP3, a 16-bit AIFF, and IMA ADPCM and mu-law WAVE, all made from the tool's demo piece.
# (24-bit WAVE is written in the extensible format, which the Windows compression
# manager does not decode: that file kind is unsupported there.)
# Usage: same_texts_on_both_platforms.sh LINUX_TOOL WINDOWS_TOOL WORK_FOLDER
set -euo pipefail
linux_tool="$1" windows_tool="$2"
mkdir -p "$3"
# A new folder each run: both engines cache by path, and a run must analyse afresh.
work="$(mktemp -d "$(realpath "$3")/run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/linux-tmp" "$work/pieces"

# The demo piece, as the Linux tool writes it for its own demo.
TMPDIR="$work/linux-tmp" "$linux_tool" >/dev/null 2>&1
demo="$(ls "$work"/linux-tmp/kalderin-demo-*/demo.wav)"

p="$work/pieces"
sox "$demo" -b 16 -c 1 -r 22050 "$p/mono16-22050.wav"
sox "$demo" -b 16 -c 2 -r 44100 "$p/stereo16-44100.wav"
sox "$demo" -b 16 -c 2 -r 48000 "$p/stereo16-48000.wav"
sox "$demo" -b 8 -c 1 -r 22050 "$p/mono8-22050.wav"
sox "$demo" -b 24 -c 1 -r 48000 "$p/mono24-48000.aiff"
sox "$demo" -c 1 -r 44100 -e u-law "$p/mono-ulaw.wav"
sox "$demo" -b 16 -c 2 -r 44100 "$p/stereo.aiff"
sox "$demo" -e ima-adpcm -c 1 -r 22050 "$p/ima-adpcm.wav"
lame --quiet -V 2 "$p/stereo16-44100.wav" "$p/stereo-v2.mp3"

failures=0
for file in "$p"/*; do
  name="$(basename "$file")"
  linux="$(TMPDIR="$work/linux-tmp" "$linux_tool" "$file" 2>&1)" || { echo "$name: Linux analysis failed: $linux"; failures=$((failures + 1)); continue; }
  windows="$(wine "$windows_tool" "Z:$(printf '%s' "$file" | tr / '\\')" 2>&1 | tr -d '\r')" ||
    { echo "$name: Windows analysis failed: $windows"; failures=$((failures + 1)); continue; }
  if [ "$linux" = "$windows" ] && [ -n "$linux" ]; then
    echo "$name: same text"
  else
    echo "$name: texts differ"
    echo "  Linux:   $linux"
    echo "  Windows: $windows"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
