#!/usr/bin/env bash
# Runs scripts/run as on a machine without a display, against the viewers already built in
# BUILD, and checks what it leaves and says:
#   run_without_display.sh BUILD unset|dead-x PROGRAM   the picture and the message
#   run_without_display.sh BUILD no-tools PROGRAM       one line naming what is missing
# Exit code 77: a tool the case needs is missing.
set -euo pipefail
build=$1 case=$2 program=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }
case "$program" in
  cdatrack_test) size=601x401 sample=Track01.cda folder=samples/cdatrack ;;
  mpegplus_test) size=601x453 sample=sv7-standard.mpc folder=samples/mpegplus ;;
esac

needed=(Xvfb xdotool import compare identify)
[ "$case" = dead-x ] && needed+=(xdpyinfo)
[ "$case" = no-tools ] && needed=()
for tool in "${needed[@]}"; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shot=$build/run/$program.png
rm -f "$shot"
env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TAGSCOPE_SKIP_BUILD=1 "BUILD_DIR=$build")
case "$case" in
  unset) why="neither DISPLAY nor WAYLAND_DISPLAY is set" ;;
  dead-x)
    # A display number that no X server holds.
    n=4242
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    env+=("DISPLAY=:$n")
    why="the X server of DISPLAY=:$n does not answer" ;;
  no-tools)
    # Every program of the system but xdotool.
    mkdir "$work/bin"
    IFS=: read -ra dirs <<<"$PATH"
    for dir in "${dirs[@]}"; do
      for tool in "$dir"/*; do
        name=${tool##*/}
        [ "$name" = xdotool ] || [ -e "$work/bin/$name" ] || ln -s "$tool" "$work/bin/$name"
      done
    done
    env+=("PATH=$work/bin") ;;
esac

rc=0
"${env[@]}" "$source/scripts/run" "$program" >"$work/out" 2>"$work/err" || rc=$?
out=$(cat "$work/out") err=$(cat "$work/err")

if [ "$case" = no-tools ]; then
  [ "$rc" != 0 ] || fail "scripts/run succeeded without xdotool"
  [ -z "$out" ] || fail "unexpected output: $out"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "not one line on standard error: $err"
  [[ "$err" == *"no xdotool"*"apt-get install xdotool"* ]] || fail "the message does not say what is missing and how to get it: $err"
  [ ! -e "$shot" ] || fail "a picture was saved: $shot"
  echo "$err"
  exit 0
fi

[ "$rc" = 0 ] || fail "scripts/run ended with exit code $rc: $err"
expected="No display ($why): $program ran in a virtual X server (Xvfb) instead.
Picture of its window (${size/x/ x }): $shot
It shows $folder with $sample selected; "
[ "${out:0:${#expected}}" = "$expected" ] || fail "the message is not as expected:
$out
--- expected to start with:
$expected"
[ -s "$shot" ] || fail "no picture at $shot"
got=$(identify -format '%m %wx%h' "$shot")
[ "$got" = "PNG $size" ] || fail "the picture is $got, not PNG $size"
echo "$out"
