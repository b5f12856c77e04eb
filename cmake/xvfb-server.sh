#!/bin/sh
# xvfb-server.sh start|stop STATEDIR: one virtual X display shared by every Wine test of a build
# tree. Wine keeps one server and desktop process per prefix; if each test had a display of its
# own, those would stay bound to the display of whichever test started them, which goes away
# while others still run.
set -u
state=$2

# Whether the pid is a running (not yet ended) Xvfb.
is_xvfb() {
  [ "$(cat "/proc/$1/comm" 2>/dev/null)" = Xvfb ] &&
    [ "$(sed 's/.*) \([A-Z]\).*/\1/' "/proc/$1/stat" 2>/dev/null)" != Z ]
}

# Ends the server an earlier start left (an interrupted run, or a start repeated by
# ctest --repeat), only if that pid is still an Xvfb.
stop_server() {
  if [ -s "$state/pid" ]; then
    pid=$(cat "$state/pid")
    if is_xvfb "$pid"; then
      kill "$pid" 2>/dev/null
      tries=0
      while is_xvfb "$pid" && [ "$tries" -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.05
      done
    fi
  fi
  rm -f "$state/display" "$state/pid"
}

case "$1" in
start)
  mkdir -p "$state"
  stop_server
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
  stop_server
  ;;
*)
  echo "usage: xvfb-server.sh start|stop STATEDIR" >&2
  exit 2
  ;;
esac
