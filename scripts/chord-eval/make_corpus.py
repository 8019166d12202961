#!/usr/bin/python3
"""Writes the chord evaluation corpus: MIDI pieces made here (several General MIDI
instruments, drums, 4/4, 3/4, 6/8 and 2/4, chords per bar, per half bar and per two
bars, sevenths in about half of them) with their reference chord labels (lab files,
"start end label") and downbeat times. Deterministic: the same pieces on every run.

usage: make_corpus.py [--held-out] OUT_DIR
(--held-out writes a second set of pieces with other tempos, keys, instruments and seeds,
for checking constants chosen on the first one)
"""
import json
import os
import random
import struct
import sys

TICKS = 480  # per quarter note
LEAD_IN = 0.5  # seconds of silence before the music
TAIL = 1.5  # seconds of silence after it

NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
QUALITY = {"maj": [0, 4, 7], "min": [0, 3, 7], "7": [0, 4, 7, 10], "maj7": [0, 4, 7, 11], "min7": [0, 3, 7, 10]}
# Diatonic chords as (degree interval, triad quality, seventh quality).
MAJOR_KEY = [(0, "maj", "maj7"), (2, "min", "min7"), (4, "min", "min7"), (5, "maj", "maj7"), (7, "maj", "7"), (9, "min", "min7")]
MINOR_KEY = [(0, "min", "min7"), (3, "maj", "maj7"), (5, "min", "min7"), (7, "maj", "7"), (8, "maj", "maj7"), (10, "maj", "7")]

# (name, numerator, denominator, beats per minute of the denominator note, bars per chord change,
#  sevenths, accompaniment program, second program or None, bass program, drums, key tonic, minor, seed)
PIECES = [
    ("p01_44_bar_piano", 4, 4, 100, 1, False, 0, None, 33, True, 0, False, 1),
    ("p02_44_half_guitar", 4, 4, 92, 0.5, False, 25, 48, 32, True, 7, False, 2),
    ("p03_44_two_organ", 4, 4, 126, 2, False, 16, None, 33, True, 2, True, 3),
    ("p04_34_bar_piano", 3, 4, 120, 1, False, 0, 48, 32, True, 5, False, 4),
    ("p05_34_two_strings", 3, 4, 150, 2, False, 48, None, 43, False, 9, True, 5),
    ("p06_68_bar_guitar", 6, 8, 190, 1, False, 24, None, 33, True, 4, True, 6),
    ("p07_24_bar_epiano", 2, 4, 110, 1, False, 4, None, 33, True, 10, False, 7),
    ("p08_44_bar_pad", 4, 4, 84, 1, False, 89, 0, 38, True, 3, False, 8),
    ("p09_44_bar_piano_7", 4, 4, 96, 1, True, 0, None, 33, True, 0, False, 9),
    ("p10_44_half_epiano_7", 4, 4, 88, 0.5, True, 4, 48, 32, True, 5, False, 10),
    ("p11_44_two_guitar_7", 4, 4, 132, 2, True, 25, None, 33, True, 9, True, 11),
    ("p12_34_bar_piano_7", 3, 4, 126, 1, True, 0, 52, 32, True, 7, False, 12),
    ("p13_68_bar_organ_7", 6, 8, 180, 1, True, 19, None, 33, True, 2, False, 13),
    ("p14_24_bar_strings_7", 2, 4, 120, 1, True, 48, 0, 43, False, 11, True, 14),
    ("p15_44_half_pad_7", 4, 4, 104, 0.5, True, 89, 26, 38, True, 6, False, 15),
    ("p16_34_two_epiano_7", 3, 4, 160, 2, True, 4, None, 33, True, 8, True, 16),
]

# The held-out pieces: the same kinds of music, with other tempos, keys, instruments and seeds.
HELD_OUT = [
    ("h01_44_bar_guitar", 4, 4, 112, 1, False, 25, None, 32, True, 9, False, 101),
    ("h02_44_half_piano", 4, 4, 98, 0.5, False, 0, 48, 33, True, 2, False, 102),
    ("h03_44_two_epiano", 4, 4, 118, 2, False, 4, None, 33, True, 4, True, 103),
    ("h04_34_bar_organ", 3, 4, 132, 1, False, 16, None, 32, True, 0, False, 104),
    ("h05_34_two_piano", 3, 4, 144, 2, False, 0, 89, 43, False, 7, True, 105),
    ("h06_68_bar_piano", 6, 8, 176, 1, False, 0, None, 33, True, 10, False, 106),
    ("h07_24_bar_guitar", 2, 4, 104, 1, False, 24, None, 33, True, 3, True, 107),
    ("h08_44_bar_strings", 4, 4, 90, 1, False, 48, 0, 38, True, 8, False, 108),
    ("h09_44_bar_epiano_7", 4, 4, 102, 1, True, 4, None, 33, True, 2, False, 109),
    ("h10_44_half_guitar_7", 4, 4, 94, 0.5, True, 25, 48, 32, True, 11, False, 110),
    ("h11_44_two_piano_7", 4, 4, 124, 2, True, 0, None, 33, True, 4, True, 111),
    ("h12_34_bar_epiano_7", 3, 4, 116, 1, True, 4, 52, 32, True, 1, False, 112),
    ("h13_68_bar_piano_7", 6, 8, 168, 1, True, 0, None, 33, True, 9, True, 113),
    ("h14_24_bar_organ_7", 2, 4, 116, 1, True, 19, 0, 43, False, 6, False, 114),
    ("h15_44_half_piano_7", 4, 4, 100, 0.5, True, 0, 26, 38, True, 5, True, 115),
    ("h16_34_two_guitar_7", 3, 4, 152, 2, True, 24, None, 33, True, 10, False, 116),
]


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def write_midi(path, events):
    """events: (tick, order, bytes); one track, format 0."""
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    now = 0
    for tick, _, data in events:
        track += var_len(tick - now) + data
        now = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + bytes(track))


def progression(rng, tonic, minor, sevenths, count):
    degrees = MINOR_KEY if minor else MAJOR_KEY
    chords, previous = [], None
    for i in range(count):
        if i == 0:
            choice = degrees[0]
        else:
            choice = rng.choice([d for d in degrees if d != previous])
        previous = choice
        interval, triad, seventh = choice
        quality = seventh if sevenths and rng.random() < 0.7 else triad
        chords.append(((tonic + interval) % 12, quality))
    return chords


def label(root, quality):
    return NAMES[root] + ":" + quality


def make_piece(spec, out_dir):
    (name, num, den, bpm, bars_per_change, sevenths, prog, prog2, bass_prog, drums, tonic, minor, seed) = spec
    rng = random.Random(seed)
    unit = TICKS * 4 // den  # ticks of one denominator note
    bar = num * unit
    seconds_per_unit = 60.0 / bpm
    seconds_per_tick = seconds_per_unit / unit
    lead = int(round(LEAD_IN / seconds_per_tick))
    bars = max(8, int(round(40.0 / (num * seconds_per_unit))))
    change = int(bar * bars_per_change)
    if num == 6 and bars_per_change == 0.5:
        change = 3 * unit
    total = bars * bar
    chords = progression(rng, tonic, minor, sevenths, (total + change - 1) // change)

    ev = []
    tempo = int(round(seconds_per_unit * 1e6 * den / 4))  # microseconds per quarter
    ev.append((0, 0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")))
    ev.append((0, 0, bytes([0xFF, 0x58, 4, num, {2: 1, 4: 2, 8: 3}[den], 24, 8])))
    ev.append((0, 1, bytes([0xC0, prog])))
    ev.append((0, 1, bytes([0xC1, bass_prog])))
    if prog2 is not None:
        ev.append((0, 1, bytes([0xC2, prog2])))

    def note(ch, start, length, pitch, vel):
        ev.append((start, 3, bytes([0x90 | ch, pitch, vel])))
        ev.append((start + max(1, length), 2, bytes([0x80 | ch, pitch, 0])))

    beats = [b * unit for b in range(total // unit)]
    style = rng.choice(["block", "arpeggio", "offbeat"])
    for ci, (root, quality) in enumerate(chords):
        c0 = ci * change
        c1 = min(total, c0 + change)
        tones = [60 + ((root - 0) % 12) + i for i in QUALITY[quality]]
        tones = [t - 12 if t > 71 else t for t in tones]
        bass_root = 36 + root if root < 8 else 24 + root
        for b in beats:
            if not (c0 <= b < c1):
                continue
            pos = b % bar // unit
            t = lead + b
            strong = pos == 0 or (num == 4 and pos == 2) or (num == 6 and pos == 3)
            # accompaniment
            if style == "block":
                for p in tones:
                    note(0, t, unit - 20, p, 78 if strong else 64)
            elif style == "arpeggio":
                p = tones[(pos) % len(tones)]
                note(0, t, unit - 10, p, 80)
                if strong:
                    note(0, t, unit * 2 - 20, tones[0] - 12, 60)
            else:
                if strong:
                    for p in tones:
                        note(0, t + unit // 2, unit // 2 - 10, p, 74)
                else:
                    for p in tones:
                        note(0, t, unit // 2 - 10, p, 70)
            # second instrument: sustained chord on the chord's first beat
            if prog2 is not None and b == max(c0, b - b % bar) and (b == c0 or pos == 0):
                for p in tones:
                    note(2, t, min(c1 - b, bar) - 30, p + 12 if p < 64 else p, 56)
            # bass: root on strong beats, sometimes the fifth as a short passing note
            if strong:
                note(1, t, unit - 30, bass_root, 92)
            elif rng.random() < 0.25:
                note(1, t, unit // 2, bass_root + 7, 70)
            # drums
            if drums:
                if pos == 0 or (num == 4 and pos == 2 and rng.random() < 0.7):
                    note(9, t, 60, 36, 100)
                if (num in (2, 4) and pos % 2 == 1) or (num == 3 and pos > 0) or (num == 6 and pos == 3):
                    note(9, t, 60, 38, 90)
                note(9, t, 30, 42, 60)
                if den == 4:
                    note(9, t + unit // 2, 30, 42, 45)
        # a simple melody over the chord: chord tones and steps, in the upper octave
        if ci % 2 == 0 or bars_per_change >= 1:
            m = c0
            while m < c1:
                length = rng.choice([unit, unit, unit * 2, unit // 2])
                pitch = rng.choice(tones) + 12
                if rng.random() < 0.2:
                    pitch += rng.choice([-1, 2])
                note(3, lead + m, min(length, c1 - m) - 20, pitch, 66)
                m += length
    ev.append((0, 1, bytes([0xC3, rng.choice([73, 65, 56, 11])])))
    end_tick = lead + total + int(round(TAIL / seconds_per_tick))
    ev.append((end_tick, 4, b"\xff\x01\x00"))
    write_midi(os.path.join(out_dir, name + ".mid"), ev)

    to_s = lambda tick: tick * seconds_per_tick
    with open(os.path.join(out_dir, name + ".lab"), "w") as f:
        f.write("%.4f %.4f N\n" % (0.0, to_s(lead)))
        for ci, (root, quality) in enumerate(chords):
            c0, c1 = ci * change, min(total, ci * change + change)
            if c0 < total:
                f.write("%.4f %.4f %s\n" % (to_s(lead + c0), to_s(lead + c1), label(root, quality)))
        f.write("%.4f %.4f N\n" % (to_s(lead + total), to_s(end_tick)))
    info = {"downbeats": [to_s(lead + k * bar) for k in range(bars)], "sevenths": sevenths,
            "meter": "%d/%d" % (num, den), "change": bars_per_change, "duration": to_s(end_tick)}
    with open(os.path.join(out_dir, name + ".json"), "w") as f:
        json.dump(info, f)


def main():
    args = sys.argv[1:]
    pieces = PIECES
    if args and args[0] == "--held-out":
        pieces = HELD_OUT
        args = args[1:]
    out_dir = args[0]
    os.makedirs(out_dir, exist_ok=True)
    for spec in pieces:
        make_piece(spec, out_dir)
    print("wrote %d pieces to %s" % (len(pieces), out_dir))


if __name__ == "__main__":
    main()
