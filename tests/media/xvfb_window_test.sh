#!/usr/bin/env bash
# Opens the game's real window on a virtual X display, lets it draw, saves a screenshot from the
# window and checks that the picture is not blank. Skips (exit 77) when Xvfb is not installed.
set -euo pipefail
binary="${1:?usage: xvfb_window_test.sh PATH_TO_FLARNWICK}"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is missing (install the Debian package xvfb)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
shot="$work/window.png"
# In a sanitizer build the X, D-Bus and GL driver libraries leave allocations that the leak checker
# reports at exit (some from modules already unloaded, so no suppression can name them); the game's
# own leaks are checked by the unit tests, so the leak check is off for this run only. Address and
# undefined-behaviour errors still end the run with a failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# No sound device on the virtual display: the game falls back to silent audio.
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x800x24" \
  "$binary" --frames 60 --screenshot-at "50:$shot" --data-dir "$work/data" --seed 7 \
  --log "$work/log.txt" --window 1024x640
if [ ! -s "$shot" ]; then
  echo "FAIL: no screenshot at $shot"
  cat "$work/log.txt" 2>/dev/null || true
  exit 1
fi
# Count the picture's colours: a blank (one-colour) frame fails.
colours=""
if command -v identify >/dev/null 2>&1; then
  colours="$(identify -format '%k' "$shot")"
elif command -v python3 >/dev/null 2>&1; then
  colours="$(python3 -c 'import sys,zlib,struct
d=open(sys.argv[1],"rb").read();i=8;raw=b""
while i<len(d):
  n,=struct.unpack(">I",d[i:i+4]);t=d[i+4:i+8]
  if t==b"IDAT":raw+=d[i+8:i+8+n]
  i+=12+n
print(len(set(zlib.decompress(raw))))' "$shot")"
else
  echo "SKIPPED: neither identify (imagemagick) nor python3 to read the screenshot"
  exit 77
fi
echo "screenshot from the window: $colours colours"
if [ "$colours" -lt 8 ]; then
  echo "FAIL: the window's screenshot is blank"
  exit 1
fi
