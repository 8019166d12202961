#!/usr/bin/env bash
# The chord evaluation: makes the corpus, renders it with fluidsynth and the General MIDI
# sound font, analyses it with `kalderin --extended` (both vocabularies) and with the
# default per-bar analysis, and prints the scores.
#
# usage: scripts/chord-eval/run.sh [BUILD_DIR] [WORK_DIR]
# (CORPUS=held-out makes the held-out pieces instead, for checking tuned constants)
# (after the build; installs its own packages with scripts/install-eval-deps.sh)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="${2:-${TMPDIR:-/tmp}/kalderin-chord-eval}"
tool="$build/bin/kalderin"
font=/usr/share/sounds/sf2/FluidR3_GM.sf2

bash "$root/scripts/install-eval-deps.sh"
[ -x "$tool" ] || { echo "run.sh: build $tool first" >&2; exit 1; }
mkdir -p "$work/corpus" "$work/est" "$work/base"
/usr/bin/python3 "$here/make_corpus.py" ${CORPUS:+--$CORPUS} "$work/corpus"

for mid in "$work"/corpus/*.mid; do
  wav="${mid%.mid}.wav"
  [ -s "$wav" ] && [ "$wav" -nt "$mid" ] && continue
  fluidsynth -ni -q -g 0.6 -r 22050 -F "$wav" "$font" "$mid" >/dev/null 2>&1
done

for wav in "$work"/corpus/*.wav; do
  name="$(basename "${wav%.wav}")"
  "$tool" --extended --vocabulary majmin --format json "$wav" > "$work/est/$name.majmin.json"
  "$tool" --extended --vocabulary sevenths --format json "$wav" > "$work/est/$name.sevenths.json"
  "$tool" --format lab "$wav" > "$work/base/$name.lab"
done

/usr/bin/python3 "$here/score.py" "$work/corpus" "$work/est" --baseline "$work/base"
