#!/bin/sh
# wine-exec.sh STATEDIR command [args...]: runs the command on the shared test display.
# Its output goes through a file: the Wine server and system processes that the command may
# start outlive it and keep its standard output and error open, and CTest would take the test
# for running until the last of them ended.
set -u
state=$1
shift
if [ ! -s "$state/display" ]; then
  echo "wine-exec: no test display (the wine.display fixture did not run)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/wine-exec.XXXXXX") || exit 1
DISPLAY=":$(head -n 1 "$state/display")" "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
