#!/usr/bin/env bash
# Starts a viewer in a real X server on a folder, selects the first file with key presses
# (Tab to the file list, Down), checks the window's size and that the panel changed, closes
# the window with Esc and expects the program to end with exit code 0, having said nothing
# of XDG_RUNTIME_DIR and left nothing in its TMPDIR.
#   select_and_close.sh PROGRAM TITLE cda|mpc|FOLDER [SCREENSHOT.png]
# cda and mpc make a folder with one fixture file; a FOLDER is used as it is (and serves as
# the Windows directory, where cdplayer.ini is looked for). With SELECT set, the file is
# picked by typing the start of its name instead of Down. Exit code 77: a tool is missing.
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
title=$2 where=$3 shot=${4:-}

for tool in Xvfb xdotool import compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup installs xvfb, xdotool and imagemagick)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb="" app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

case "$where" in
  cda)
    folder=$work/folder; mkdir "$folder"
    # Track 3 of disc 1A2B3C4D, starting at frame 33000, 13500 frames long.
    printf 'RIFF\x24\x00\x00\x00CDDAfmt \x18\x00\x00\x00\x01\x00\x03\x00\x4d\x3c\x2b\x1a\xe8\x80\x00\x00\xbc\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$folder/Track03.cda"
    printf '[1A2B3C4D]\r\nartist=Some Artist\r\ntitle=Some Album\r\n2=Third\r\n3=Third\r\n' >"$folder/cdplayer.ini"
    field=128,208 ;;
  mpc)
    folder=$work/folder; mkdir "$folder"
    # Stream version 7, 10000 frames, profile Standard, joint stereo, in 3,000,000 bytes.
    printf 'MP+\x07\x10\x27\x00\x00\x00\x00\xa0\x40' >"$folder/stream.mpc"
    truncate -s 3000000 "$folder/stream.mpc"
    field=168,216 ;;
  *)
    [ -d "$where" ] || fail "no such folder: $where"
    folder=$(cd "$where" && pwd)
    case "$title" in DEDO*) field=168,216 ;; *) field=128,208 ;; esac ;;
esac

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -1 "$work/display") QT_QPA_PLATFORM=xcb
export QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=96

# Started as root usually is, without XDG_RUNTIME_DIR: the program makes its own in TMPDIR.
mkdir "$work/tmp"
(cd "$folder" && WINDIR=$folder exec env -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" "$program") 2>"$work/stderr" &
app=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -1) || true
[ -n "$wid" ] || fail "no window named \"$title\" appeared"
xdotool windowfocus --sync "$wid"
size=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
case "$title" in DEDO*) want=601x453 ;; *) want=601x401 ;; esac
[ "$size" = "$want" ] || fail "window is $size, not $want"

crop="305x19+${field/,/+}"
sleep 0.3
import -window "$wid" -crop "$crop" +repage "$work/before.png"
xdotool key --delay 100 Tab Tab Tab
if [ -n "${SELECT:-}" ]; then xdotool type --delay 50 "$SELECT"; else xdotool key Down; fi
sleep 0.5
import -window "$wid" "$work/window.png"
convert "$work/window.png" -crop "$crop" +repage "$work/after.png"
differing=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
[ "${differing%% *}" != 0 ] || fail "selecting a file left the first field unchanged"
[ -z "$shot" ] || cp "$work/window.png" "$shot"

xdotool key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end within 10 seconds of Esc"
rc=0; wait "$app" || rc=$?
app=""
[ "$rc" = 0 ] || fail "the program ended with exit code $rc"
if grep -q XDG_RUNTIME_DIR "$work/stderr"; then fail "the program spoke of XDG_RUNTIME_DIR: $(cat "$work/stderr")"; fi
[ -z "$(ls -A "$work/tmp")" ] || fail "left behind in TMPDIR: $(ls -A "$work/tmp")"
echo "window $size, file selected, closed by Esc with exit code 0"
