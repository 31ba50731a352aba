#!/bin/sh
# Runs check_accessible.py on a virtual display with its own session bus (and so its own
# accessibility bus). Exit 77 (skipped) where the tools are not installed.
# usage: run.sh PROGRAM SAMPLE-FOLDER
set -eu
for tool in xvfb-run dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$2" "$work/"
base=$(find "$work" -maxdepth 2 -name '*.txt' | head -n 1)
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  /usr/bin/python3 "$here/check_accessible.py" "$1" "$base"
