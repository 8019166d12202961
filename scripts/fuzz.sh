#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*.cpp) with clang in build-fuzz/ and runs each
# for a bounded time. Usage: scripts/fuzz.sh [seconds-per-target, default 60]
# (FUZZ_ONLY=fuzz_af_file runs just that target.)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALDERIN_FUZZ=ON \
  -DKALDERIN_BUILD_TESTS=OFF -DKALDERIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target fuzzers

# Seeds: small valid files of the kinds the targets read, made with sox and lame when present.
seeds="$build/seeds"
mkdir -p "$seeds"
if command -v sox >/dev/null; then
  sox -n -r 8000 -c 1 -b 8 "$seeds/pcm8.wav" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 22050 -c 2 -b 16 "$seeds/pcm16.wav" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 22050 -c 1 -e ima-adpcm "$seeds/ima.wav" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 8000 -c 1 -e u-law "$seeds/ulaw.wav" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 8000 -c 1 -e floating-point -b 32 "$seeds/float.wav" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 8000 -c 1 -e gsm-full-rate "$seeds/gsm.wav" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 8000 -c 1 -e floating-point -b 32 "$seeds/float.aifc" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 8000 -c 1 -b 16 "$seeds/tone.aiff" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 8000 -c 2 -b 8 "$seeds/tone8.aif" synth 0.05 sine 440 2>/dev/null || true
  sox -n -r 8000 -c 1 -e u-law "$seeds/tone.au" synth 0.05 sine 440 2>/dev/null || true
  if command -v lame >/dev/null; then
    sox -n -r 44100 -c 2 -b 16 "$seeds/tone.wav" synth 0.2 sine 440 2>/dev/null &&
      lame --quiet -b 64 "$seeds/tone.wav" "$seeds/tone.mp3" 2>/dev/null || true
    rm -f "$seeds/tone.wav"
  fi
fi

# Leaks inside the Audio File Library itself (see the file) are not ours to mend.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
for src in fuzz/${FUZZ_ONLY:-*}.cpp; do
  name="$(basename "$src" .cpp)"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name: ${seconds}s"
  if ! "$build/bin/$name" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/$name-" 2>"$build/$name.log"; then
    echo "   FAILED: see $build/$name.log and $build/$name-* artifacts"
    status=1
  fi
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/$name.log" | tail -2 | sed 's/^/   /'
done
exit $status
