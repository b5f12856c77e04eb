#!/bin/sh
# wine-exec.sh STATEDIR command [args...]: runs the command on the shared test display.
set -u
state=$1
shift
if [ ! -s "$state/display" ]; then
  echo "wine-exec: no test display (the wine.display fixture did not run)" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$state/display")" exec "$@"
