#!/usr/bin/env bash
# What the kept journals cost a run. A user who runs korvalin-replace (or the window) again and
# again over a large site keeps the journals of the last 20 runs, and every run weighs them when
# it starts. This fills a history with 20 real runs over a generated site (two pages in three
# change each time, the token and its replacement taking turns), then times a fresh
# korvalin-replace that changes nothing, once with that history and once without any; each
# step comes from a fresh process. Prints wall seconds (median of the rounds) and peak memory.
#
#   bench/journal-history.sh [BUILD_DIR] [ROUNDS] [FILES]
#   environment: DISK_DIR (default /tmp)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-5}
files=${3:-20000}
korvalin=$build/bin/korvalin-replace
work=$(mktemp -d)
dir=$(mktemp -d "${DISK_DIR:-/tmp}/korvalin-history.XXXXXX")
trap 'rm -rf "$work" "$dir"' EXIT
# shellcheck source=timed.sh
source "$here/timed.sh"
results=$work/results
: >"$results"

"$build/bin/bench_run" generate "$dir/site" "$work/list" --files "$files" --token Alpha2003 \
    --miss-every 3 >/dev/null
mkdir -p "$dir/full" "$dir/empty"
from=Alpha2003
to=Omega2004
for ((run = 1; run <= 20; run++)); do
    XDG_DATA_HOME=$dir/full "$korvalin" --in-place --search "$from" --replace "$to" "$dir/site" \
        >"$work/out"
    tail -n 1 "$work/out" >"$work/last"
    read -r from to <<<"$to $from"
done
journals=$(find "$dir/full/Korvalin/Journal" -name manifest | wc -l)
manifests=$(du -sm "$dir/full/Korvalin/Journal" | cut -f1)

for ((round = 1; round <= rounds; round++)); do
    for history in full empty; do
        timed "$history" env XDG_DATA_HOME="$dir/$history" "$korvalin" --in-place \
            --search Nirgends1999 --replace x "$dir/site"
    done
done

echo "== ${DISK_DIR:-/tmp}: $files pages, $journals journals kept ($manifests MB with the" \
    "old pages they hold), last run: $(cat "$work/last")"
medians "$results" "full empty" empty
