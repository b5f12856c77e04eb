#!/bin/sh
# xvfb-exec.sh command [args...]: runs the command on a virtual X display of its own. Xvfb picks
# a free display number itself (-displayfd), so any number of tests may start at the same moment
# (xvfb-run -a guesses a number and can lose the race to a neighbour).
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-exec.XXXXXX") || exit 1
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT INT TERM
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 200 ]; then
    echo "xvfb-exec: Xvfb did not start" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$dir/display")" "$@"
