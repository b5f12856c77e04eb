#!/bin/sh
# xvfb-server.sh start|stop STATEDIR: one virtual X display shared by every Wine test of a build
# tree. Wine keeps one server and desktop process per prefix; if each test had a display of its
# own, those would stay bound to the display of whichever test started them, which goes away
# while others still run.
set -u
state=$2
case "$1" in
start)
  mkdir -p "$state"
  rm -f "$state/display" "$state/pid"
  # Detached from CTest's pipes, so the fixture test can end while the server runs on.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$state/display" \
    </dev/null >"$state/log" 2>&1 &
  echo $! >"$state/pid"
  tries=0
  while [ ! -s "$state/display" ]; do
    if ! kill -0 "$(cat "$state/pid")" 2>/dev/null || [ "$tries" -ge 200 ]; then
      echo "xvfb-server: Xvfb did not start" >&2
      cat "$state/log" >&2
      exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
  done
  echo "display :$(head -n 1 "$state/display")"
  ;;
stop)
  [ -s "$state/pid" ] && kill "$(cat "$state/pid")" 2>/dev/null
  rm -f "$state/display" "$state/pid"
  ;;
*)
  echo "usage: xvfb-server.sh start|stop STATEDIR" >&2
  exit 2
  ;;
esac
