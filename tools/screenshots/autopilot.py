#!/usr/bin/env python3
"""Finds pointer input that flies a run to a given level, by trying hold positions segment by segment.

The game is deterministic, so a run is replayed from the start for every trial: each segment of
SEGMENT frames holds the pointer at one of a few heights; a segment is kept when the bird is still
flying at its end, and the search backs up a segment when every height crashes. Prints the input
script on standard output.

    autopilot.py GAME_BINARY LEVEL [--seed N] [--data-dir DIR] > flight.txt
    autopilot.py GAME_BINARY 0 --annotate flight.txt   (adds where each level begins)
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

SEGMENT = 120
# Pointer positions tried for a segment, in window pixels of a 1280x720 window.
TARGETS = [(x, y) for y in (360, 250, 470, 160, 560) for x in (700, 450, 950)]
START = ["80 dialog ok Pilot", "250 press 1040 520", "252 release 1040 520"]
HOLD_FROM = 320
SWAY, SWAY_FRAMES = 60, 20


def script(moves):
    # The pointer sways around each segment's target: a bird that hovers still is "too slow".
    x0, y0 = moves[0] if moves else (700, 360)
    lines = list(START) + [f"{HOLD_FROM} press {x0} {y0}"]
    for k, (x, y) in enumerate(moves):
        for step in range(0, SEGMENT, SWAY_FRAMES):
            if k == 0 and step == 0:
                continue
            sway = SWAY if (step // SWAY_FRAMES) % 2 else -SWAY
            lines.append(f"{HOLD_FROM + k * SEGMENT + step} move {x} {y + sway}")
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


def annotate(binary, path, seed, data_dir):
    """Adds "# level N at frame F" lines: a frame a little after each level begins."""
    with open(path) as f:
        text = f.read()
    lines = [l for l in text.splitlines() if not l.startswith("# level ")]
    last = max(int(l.split()[0]) for l in lines if l and not l.startswith("#"))
    frames = list(range(HOLD_FROM, last + SEGMENT, 60))
    with tempfile.TemporaryDirectory() as tmp:
        dumps = [(f, os.path.join(tmp, f"{f}.json")) for f in frames]
        args = [binary, "--headless", "--data-dir", data_dir, "--input", path, "--frames",
                str(frames[-1]), "--seed", str(seed), "--log", os.path.join(tmp, "log.txt")]
        for f, d in dumps:
            args += ["--dump-state", f"{f}:{d}"]
        subprocess.run(args, check=True)
        seen = {}
        for f, d in dumps:
            with open(d) as fh:
                level = int(json.load(fh)["globals"]["level_on"])
            seen.setdefault(level, f + 120)
    notes = [f"# level {level} at frame {frame}" for level, frame in sorted(seen.items())]
    with open(path, "w") as f:
        f.write("\n".join(lines + notes) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("level", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--data-dir", default=None)
    parser.add_argument("--annotate", metavar="SCRIPT", help="mark where each level begins")
    args = parser.parse_args()
    data_dir = args.data_dir or tempfile.mkdtemp(prefix="autopilot-")
    if args.annotate:
        annotate(args.binary, args.annotate, args.seed, data_dir)
        return
    moves = []
    backups = 0
    tried = [0]  # index of the next height to try, per segment
    while True:
        if len(moves) > 2000:
            sys.exit("no way found")
        k = tried[-1]
        if k >= len(TARGETS):
            # Every target crashes: back up a few segments (more each time) and try again.
            backups += 1
            for _ in range(min(2 + backups % 6, len(moves))):
                tried.pop()
                moves.pop()
            if not moves and tried[-1] >= len(TARGETS):
                sys.exit("every start crashes")
            tried[-1] += 1
            continue
        # Each segment tries the targets in an order of its own, so that a dead end met again after
        # backing up is not walked into the same way.
        order = random.Random(len(moves) * 7919 + backups).sample(TARGETS, len(TARGETS))
        candidate = moves + [order[k]]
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
