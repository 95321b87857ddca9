#!/usr/bin/env bash
# Takes the pictures of the README and of the help pages on a virtual X display:
#   docs/screenshot.png            the main window with its frame
#   docs/info-dialog.png           the Info dialog with its frame
#   docs/preview.png               the preview over the main window, both with their frames,
#                                  with the occurrences unticked as in pruefen.png
#   resources/hilfe/hauptfenster.png   the main window's client area, for the help
#   resources/hilfe/vorschau.png   the preview's client area, for the help
#   resources/hilfe/pruefen.png    the preview's client area with two occurrences of the chosen
#                                  file unticked, for the help
# The list shows a small example site, dragged in from another program as a user would. The site
# lies in /srv/www, where a web server keeps one, not in a temporary folder whose name would show
# in the pictures: the script runs in a mount namespace of its own with a fresh /srv, so nothing
# on this machine changes.
# Needs a built program (build/bin/korvalin) and the tests' drag source (build/bin/drag_source),
# unshare (util-linux) where user namespaces are allowed, and the Debian packages xvfb, xdotool
# and imagemagick; draws window frames when openbox is installed. Not part of the build or the
# tests, so scripts/install-deps.sh does not install imagemagick or openbox.
set -euo pipefail
if [ -z "${KORVALIN_SCREENSHOTS_NAMESPACE-}" ]; then
  exec unshare --mount --map-root-user env KORVALIN_SCREENSHOTS_NAMESPACE=1 "$0" "$@"
fi
cd "$(dirname "$0")/.."
program=${1:-build/bin/korvalin}
drag_source=${2:-build/bin/drag_source}

display=90
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
export DISPLAY=":${display}"
work=$(mktemp -d)
mount -t tmpfs -o mode=0755 korvalin-screenshots /srv
# A short folder name, so that the list shows the pages' own names.
site=/srv/www
mkdir -p "$site"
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

# A screen that holds the main window and, over its lower right part, the preview at its first
# size.
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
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

# The example site: pages the list takes, and a picture, a style sheet and FrontPage's folder it
# leaves out. The maker's name stands in the text and in the tags, for the preview to show; a
# few pages also write it in ways a run does not take, for "Nicht erfasst": with a character
# reference, and split by a tag. Lines after the page's name are added to its body.
page() {
  local name=$1
  shift
  mkdir -p "$(dirname "$site/$name")"
  printf '%s\n' '<html><head><title>Tervanox GmbH</title>' \
    '<meta name="author" content="Tervanox GmbH"></head>' \
    "<body><h1>$name</h1>" \
    '<p>Willkommen bei der Tervanox GmbH! Seit 2001 entwickelt die Tervanox GmbH kleine Helfer' \
    'für den PC-Alltag.</p>' "$@" \
    '<p>© Tervanox GmbH, Musterstraße 1, 12345 Musterstadt</p></body></html>' >"$site/$name"
}
for name in index.htm impressum.htm anfahrt.html produkte/index.htm produkte/preise.php \
  aktuell/index.shtml aktuell/archiv.htm _vti_cnf/index.htm; do
  page "$name"
done
page kontakt.htm '<p>Ihr Ansprechpartner bei der Tervanox&nbsp;GmbH: Frau Muster</p>'
page produkte/korvalin.htm '<p>Korvalin ist ein Programm der Tervanox <b>GmbH</b>.</p>'
printf '%s\n' '/* Stil der Tervanox GmbH */' 'body { margin: 0; }' >"$site/stil.css"
printf 'PNG' >"$site/logo.png"

QT_QPA_PLATFORM=xcb "$program" &
pids+=($!)
main=$(xdotool search --sync --onlyvisible --name '^Korvalin$' | head -1)
sleep 1
# Points in the window's client area. xdotool's --window misses the frame of a window that
# the window manager has reparented, so they are taken from the screen.
eval "$(xwininfo -id "$main" | sed -n 's/^ *Absolute upper-left \([XY]\): *\(-*[0-9]*\)/main_\1=\2/p')"
click() { xdotool mousemove $((main_X + $1)) $((main_Y + $2)) click 1; }

# The drag: pressed on the drag source, moved in steps, released over the list.
QT_QPA_PLATFORM=xcb "$drag_source" "$site" >"$work/source.out" &
source_pid=$!
pids+=("$source_pid")
for _ in $(seq 100); do grep -q '^ready: ' "$work/source.out" && break; sleep 0.1; done
read -r from_x from_y < <(sed -n 's/^ready: //p' "$work/source.out")
xdotool search --sync --onlyvisible --name '^Drag source$' >/dev/null
to_x=$((main_X + 125)) to_y=$((main_Y + 200))
moves=(mousemove "$from_x" "$from_y" sleep 0.3 mousedown 1 sleep 0.3)
for i in $(seq 12); do
  moves+=(mousemove $((from_x + (to_x - from_x) * i / 12)) $((from_y + (to_y - from_y) * i / 12)) sleep 0.05)
done
moves+=(mousemove $((to_x + 3)) $((to_y + 3)) sleep 0.4 mouseup 1)
xdotool "${moves[@]}"
for _ in $(seq 100); do grep -q '^dropped: ' "$work/source.out" && break; sleep 0.1; done
kill "$source_pid"
wait "$source_pid" 2>/dev/null || true
sleep 1

# One page left out of the run: the fourth entry's check box.
click 25 86
# Something to read: a search text and its replacement.
click 320 80
xdotool type --delay 20 'Tervanox GmbH'
click 320 200
xdotool type --delay 20 'Tervanox Software'
xdotool mousemove $((main_X + 620)) $((main_Y + 420))
sleep 0.5
import -window "$main" resources/hilfe/hauptfenster.png
import -frame -window "$main" docs/screenshot.png

xdotool key --window "$main" alt+i
info=$(xdotool search --sync --onlyvisible --name '^Korvalin - Info$' | head -1)
sleep 1
import -frame -window "$info" docs/info-dialog.png
xdotool key --window "$info" alt+s
sleep 0.5

# The preview: a right click on the list, then the menu's "Vorschau ...".
xdotool mousemove $((main_X + 125)) $((main_Y + 120)) click 3
sleep 0.5
xdotool key v
preview=$(xdotool search --sync --onlyvisible --name '^Korvalin - Vorschau$' | head -1)
sleep 1
# For the help: the client area at the dialog's first size, the size the page shows it at.
xdotool windowsize "$preview" 800 640
sleep 1
eval "$(xwininfo -id "$preview" | sed -n 's/^ *Absolute upper-left \([XY]\): *\(-*[0-9]*\)/preview_\1=\2/p')"
# A point in the preview's client area, then what xdotool does there.
at_preview() {
  local x=$1 y=$2
  shift 2
  xdotool mousemove $((preview_X + x)) $((preview_Y + y)) "$@"
}
# "Nicht erfasst" taller, so that all of its groups show: its handle below it dragged down.
at_preview 400 372 mousedown 1 sleep 0.3
at_preview 400 380 sleep 0.1
at_preview 400 440 sleep 0.3 mouseup 1
at_preview 790 630
sleep 0.5
import -window "$preview" resources/hilfe/vorschau.png
# The review: of the chosen file's occurrences, the second and the fourth unticked with the
# keyboard in their list, so that its box in "Dateien" is partly ticked and counts "3 von 5".
at_preview 300 498 click 1
xdotool key space Down Down space
# The row marked last is the one below them, so that the unticked ones show their colours.
xdotool key Down
at_preview 790 630
sleep 0.5
import -window "$preview" resources/hilfe/pruefen.png
# For the README: the main window in the screen's top left corner and the preview over its
# lower right part, both with their frames, cut from the screen.
# The frame the window manager puts around a window: left, right, top, bottom (0 without one).
extents() {
  local e
  e=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
  echo "${e:-0 0 0 0}"
}
# A window's outer edges on the screen.
frame() {
  xwininfo -id "$1" | awk -v e="$(extents "$1")" '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { split(e, f, " "); print x - f[1], y - f[3], x + w + f[2], y + h + f[4] }'
}
read -r frame_left _ frame_top _ < <(extents "$main")
xdotool windowmove "$main" "$frame_left" "$frame_top"
xdotool windowmove "$preview" $((frame_left + 330)) $((frame_top + 200))
sleep 1
read -r left top _ _ < <(frame "$main")
read -r _ _ right bottom < <(frame "$preview")
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage docs/preview.png

for picture in resources/hilfe/hauptfenster.png resources/hilfe/vorschau.png \
  resources/hilfe/pruefen.png docs/screenshot.png docs/info-dialog.png docs/preview.png; do
  identify -format '%f %wx%h\n' "$picture"
done
