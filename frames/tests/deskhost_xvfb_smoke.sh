#!/usr/bin/env bash
# The desktop host on the real X11 platform plugin under Xvfb: it opens the schedule window
# and is closed as the window manager closes a window, through the window's close handler,
# which ends the application.
#   deskhost_xvfb_smoke.sh path/to/deskhost
set -euo pipefail
deskhost=$1
# The X keyboard library's strndup reads a counted buffer that is not zero-terminated, which
# strict string checks take for an overflow: they stay off for this one run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$deskhost" --close-after 1500 2>&1) || {
  echo "$out"
  echo "the host failed"
  exit 1
}
echo "$out"
grep -q "The schedule window's close handler ended the application." <<<"$out"
