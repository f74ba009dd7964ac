#!/usr/bin/env bash
# Opens the game's real window on a virtual X display, lets it draw, saves a screenshot from the
# window and checks that the picture is not blank; then checks that the window's real size is what
# the game lays itself out for, after a scripted resize and after a fullscreen switch that no window
# manager grants. Skips (exit 77) when Xvfb is not installed.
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

# The state dump's window, GUI and port figures, as one line.
sizes() {
  grep -o '"window":{[^}]*},"gui":{[^}]*},"view":{[^}]*},"port":{[^}]*}' "$1" | sed 's/"view":{[^}]*},//'
}
failed=0
expect_sizes() {  # DUMP EXPECTED WHAT
  local got
  got="$(sizes "$1")"
  if [ "$got" != "$2" ]; then
    echo "FAIL: $3: $got, expected $2"
    failed=1
  fi
}

# A scripted resize resizes the real window.
printf '30 resize 800 600\n' >"$work/resize.txt"
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x800x24" \
  "$binary" --frames 120 --input "$work/resize.txt" --dump-state "$work/resize.json" \
  --data-dir "$work/data" --seed 7 --log "$work/log.txt" --window 1024x640
expect_sizes "$work/resize.json" \
  '"window":{"w":800,"h":600},"gui":{"w":800,"h":450},"port":{"x":0,"y":75,"w":800,"h":450}' \
  "after a scripted resize to 800x600"

# With no window manager, the stored fullscreen switch is not granted: the 1280x720 window stays
# as it is, the game lays itself out for it, and a press near the top edge of the title's
# "Options" control (room y 358; its face spans 348 to 420) opens the options.
mkdir -p "$work/fullscreen"
printf '[gamedata]\nfullscreen=1\nplayer_name="123456Ann"\n' >"$work/fullscreen/settings.ini"
printf '150 press 240 208\n152 release 240 208\n' >"$work/options.txt"
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x800x24" \
  "$binary" --frames 240 --input "$work/options.txt" --dump-state "120:$work/switched.json" \
  --dump-state "$work/pressed.json" --data-dir "$work/fullscreen" --seed 7 \
  --log "$work/fullscreen.txt" --window 1280x720
expect_sizes "$work/switched.json" \
  '"window":{"w":1280,"h":720},"gui":{"w":1280,"h":720},"port":{"x":0,"y":0,"w":1280,"h":720}' \
  "after a fullscreen switch the window manager did not grant"
if ! grep -q '"room":"Pause_room"' "$work/pressed.json"; then
  echo "FAIL: the press on the Options control missed it after the fullscreen switch"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  cat "$work/log.txt" "$work/fullscreen.txt" 2>/dev/null || true
  exit 1
fi
echo "the window's real size is followed after a resize and after a fullscreen switch"
