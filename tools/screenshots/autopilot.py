#!/usr/bin/env python3
"""Finds pointer input that flies a run to a given level, by trying hold positions segment by segment.

The game is deterministic, so a run is replayed from the start for every trial: each segment of
SEGMENT frames holds the pointer at one of a few heights; a segment is kept when the bird is still
flying at its end, and the search backs up a segment when every height crashes. Prints the input
script on standard output.

    autopilot.py GAME_BINARY LEVEL [--seed N] [--data-dir DIR]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

SEGMENT = 120
# Pointer positions tried for a segment, in window pixels of a 1280x720 window.
TARGETS = [(x, y) for y in (360, 250, 470, 160, 560) for x in (700, 450, 950)]
START = ["80 dialog ok Pilot", "250 press 1040 520", "252 release 1040 520"]
HOLD_FROM = 320


def script(moves):
    x0, y0 = moves[0] if moves else (700, 360)
    lines = list(START) + [f"{HOLD_FROM} press {x0} {y0}"]
    for k, (x, y) in enumerate(moves[1:], start=1):
        lines.append(f"{HOLD_FROM + k * SEGMENT} move {x} {y}")
    return "\n".join(lines) + "\n"


def run(binary, moves, seed, data_dir, frames):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "input.txt")
        with open(path, "w") as f:
            f.write(script(moves))
        dump = os.path.join(tmp, "state.json")
        for name in os.listdir(data_dir):
            if name.endswith(".ini"):
                os.remove(os.path.join(data_dir, name))
        subprocess.run([binary, "--headless", "--data-dir", data_dir, "--input", path,
                        "--frames", str(frames), "--seed", str(seed), "--dump-state", dump,
                        "--log", os.path.join(tmp, "log.txt")], check=True)
        with open(dump) as f:
            return json.load(f)["globals"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("level", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--data-dir", default=None)
    args = parser.parse_args()
    data_dir = args.data_dir or tempfile.mkdtemp(prefix="autopilot-")
    moves = []
    tried = [0]  # index of the next height to try, per segment
    while True:
        if len(moves) > 2000:
            sys.exit("no way found")
        k = tried[-1]
        if k >= len(TARGETS):
            # Every target crashes: back up three segments and try their next targets.
            for _ in range(min(3, len(moves))):
                tried.pop()
                moves.pop()
            if not moves and tried[-1] >= len(TARGETS):
                sys.exit("every start crashes")
            tried[-1] += 1
            continue
        candidate = moves + [TARGETS[k]]
        end = HOLD_FROM + len(candidate) * SEGMENT
        g = run(args.binary, candidate, args.seed, data_dir, end)
        if g["level_completed"] == 0 and g["level_has_started"] == 1:
            moves = candidate
            tried.append(0)
            print(f"segment {len(moves)}: level {g['level_on']:.0f} progress {g['level_progress']:.0f}",
                  file=sys.stderr)
            if g["level_on"] >= args.level:
                print(script(moves), end="")
                print(f"# reaches level {args.level} by frame {end}", file=sys.stderr)
                return
        else:
            tried[-1] += 1


if __name__ == "__main__":
    main()
