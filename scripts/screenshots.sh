#!/usr/bin/env bash
# Takes the pictures of the README and of the help pages on a virtual X display:
#   docs/screenshot.png            the main window with its frame
#   docs/info-dialog.png           the Info dialog with its frame
#   resources/hilfe/hauptfenster.png   the main window's client area, for the help
# Needs a built program (build/bin/korvalin) and the Debian packages xvfb, xdotool and
# imagemagick; draws window frames when openbox is installed. Not part of the build or the
# tests, so scripts/install-deps.sh does not install imagemagick or openbox.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/korvalin}

display=90
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
export DISPLAY=":${display}"
work=$(mktemp -d)
pids=()
cleanup() {
  # The program first, the display last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

# A home of its own: no stored placement, and the backup warning counts as shown.
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_RUNTIME_DIR="$work"
version=$(sed -n 's/^project(Korvalin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$work/.config/Tervanox Software"
printf '[Korvalin]\nShowOnceWarning=%s\n' "$version" >"$work/.config/Tervanox Software/Korvalin.conf"

QT_QPA_PLATFORM=xcb "$program" &
pids+=($!)
main=$(xdotool search --sync --onlyvisible --name '^Korvalin$' | head -1)
sleep 1

# Something to read: a search text and its replacement.
xdotool mousemove --window "$main" 320 70 click 1
xdotool type --delay 20 'Tervanox GmbH'
xdotool mousemove --window "$main" 320 190 click 1
xdotool type --delay 20 'Tervanox Software'
xdotool mousemove --window "$main" 620 420
sleep 0.5
import -window "$main" resources/hilfe/hauptfenster.png
import -frame -window "$main" docs/screenshot.png

xdotool key --window "$main" alt+i
info=$(xdotool search --sync --onlyvisible --name '^Korvalin - Info$' | head -1)
sleep 1
import -frame -window "$info" docs/info-dialog.png
for picture in resources/hilfe/hauptfenster.png docs/screenshot.png docs/info-dialog.png; do
  identify -format '%f %wx%h\n' "$picture"
done
