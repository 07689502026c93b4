#!/usr/bin/env bash
# Starts a viewer with XDG_RUNTIME_DIR unset (as root gets it, or a start outside a login
# session) under Qt's offscreen platform, and expects no word about the variable on stderr,
# a private runtime folder of mode 0700 while it runs, and no folder left once a signal has
# ended it.
#   runtime_folder.sh PROGRAM
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; [ -s "$work/stderr" ] && sed 's/^/  stderr: /' "$work/stderr" >&2; exit 1; }

mkdir "$work/tmp" "$work/folder"
(cd "$work/folder" && exec env -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen "$program") \
  2>"$work/stderr" &
app=$!
folder=""
for _ in $(seq 100); do
  folder=$(find "$work/tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$folder" ] && break
  sleep 0.1
done
[ -n "$folder" ] || fail "no runtime folder appeared in TMPDIR"
[ "$(stat -c %a "$folder")" = 700 ] || fail "the runtime folder has mode $(stat -c %a "$folder"), not 700"
[ "$(tr '\0' '\n' <"/proc/$app/environ" | sed -n 's/^XDG_RUNTIME_DIR=//p')" = "" ] ||
  fail "XDG_RUNTIME_DIR reached the program from outside"
# Long enough for the window to be shown and Qt to have asked for the folder.
sleep 1
kill -0 "$app" 2>/dev/null || fail "the program ended by itself"
kill -TERM "$app"
rc=0; wait "$app" || rc=$?
app=""
[ "$rc" = 143 ] || fail "the program ended with exit code $rc after SIGTERM, not 143"
if grep -q XDG_RUNTIME_DIR "$work/stderr"; then fail "the program spoke of XDG_RUNTIME_DIR"; fi
[ -z "$(ls -A "$work/tmp")" ] || fail "left behind in TMPDIR: $(ls -A "$work/tmp")"
echo "no word of XDG_RUNTIME_DIR, a folder of mode 700 while running, none left after SIGTERM"
