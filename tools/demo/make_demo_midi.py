#!/usr/bin/env python3
"""Writes demo-phrase.mid: a short chord phrase with a melody, the demo ./run.sh renders.

Type 1, two tracks (tempo map, then notes), 96 BPM. Deterministic: the file is committed
and this script only documents and regenerates it.
"""
import struct
import sys

TICKS = 480


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track(events):
    events = sorted(events, key=lambda e: (e[0], e[1]))
    data, now = b"", 0
    for tick, _order, payload in events:
        data += varlen(tick - now) + payload
        now = tick
    data += varlen(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def main(path):
    tempo = [(0, 0, b"\xff\x51\x03" + (625000).to_bytes(3, "big")),  # 96 BPM
             (0, 1, b"\xff\x58\x04\x04\x02\x18\x08")]
    notes = []

    def note(start, length, key, velocity):
        notes.append((start, 1, bytes([0x90, key, velocity])))
        notes.append((start + length, 0, bytes([0x80, key, 64])))

    bar = 4 * TICKS
    chords = [(57, 60, 64), (53, 57, 60, 65), (48, 55, 60, 64), (55, 59, 62, 67)]  # Am F C G
    for i, chord in enumerate(chords):
        for key in chord:
            note(i * bar, bar - 30, key, 70)
        note(i * bar, bar - 30, chord[0] - 12, 80)

    melody = [(0, 2, 76), (2, 1, 74), (3, 1, 72), (4, 3, 72), (7, 1, 69), (8, 2, 67),
              (10, 1, 69), (11, 1, 72), (12, 3, 74), (15, 1, 71)]
    for beat, beats, key in melody:
        note(beat * TICKS, beats * TICKS - 20, key, 96)

    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, TICKS)
    with open(path, "wb") as f:
        f.write(header + track(tempo) + track(notes))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo-phrase.mid")
