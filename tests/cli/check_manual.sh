#!/bin/sh
# The manual page formats without a warning and names every option that --help lists.
# Usage: check_manual.sh TAGSCOPE MANUAL
set -eu
tagscope=$1 manual=$2
if ! command -v groff >/dev/null; then echo "groff is not installed: skipped"; exit 77; fi
warnings=$(groff -man -ww -z "$manual" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
status=0
for option in $("$tagscope" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$manual" || { echo "the manual page lacks $option"; status=1; }
done
exit $status
