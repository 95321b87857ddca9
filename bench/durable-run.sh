#!/usr/bin/env bash
# The durable replace run as a user gets it, on a disk where another program has just left
# data unwritten: each timed step starts right after 256 MB were written to the same file
# system without a sync, on a fresh copy of the generated site, and the steps take turns.
#
#   run       bench_run over the site's list, with the journal (a fresh process: the run alone)
#   window    korvalin-bench: the offscreen window fills its list from the site folder and
#             runs, with the journal (the whole program)
#   undo      korvalin-bench undo of such a run (the run itself untimed)
#   sed       sed -i over every file of the list
#   batched   floor hits-batched: fdatasync per file, 64 at a time
#   range     floor hits-range: own data waited for, one folder fsync per 64 files
#
# Two sites: one page in ten holds the token ("tenth"), or two pages in three ("twothirds").
# Prints the median seconds, the ratio to the better floor and the peak memory.
#
#   bench/durable-run.sh [BUILD_DIR] [ROUNDS] [FILES]
#   environment: DISK_DIR (default /tmp), FLOOR_C (default ../shared/bench/floor.c),
#                DIRTY_MB (default 256)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-3}
files=${3:-20000}
dirty_mb=${DIRTY_MB:-256}
floor_c=${FLOOR_C:-$here/../../shared/bench/floor.c}
work=$(mktemp -d)
dir=$(mktemp -d "${DISK_DIR:-/tmp}/korvalin-durable.XXXXXX")
trap 'rm -rf "$work" "$dir"' EXIT
cc -O2 -o "$work/floor" "$floor_c"
token=Sommerfest2003
other=Herbstmarkt-2004x

# fresh: a copy of the master site in $dir/work, on the disk, with its list.
fresh() {
    rm -rf "$dir/work" "$dir/data"
    cp -a "$dir/master" "$dir/work"
    sed -z "s#^$dir/master/#$dir/work/#" "$dir/master.list" >"$dir/work.list"
    sync
}

# dirty: another program's 256 MB, left unwritten on the same file system.
dirty() {
    rm -f "$dir/dirty"
    dd if=/dev/zero of="$dir/dirty" bs=1M count="$dirty_mb" status=none
}

# shellcheck source=timed.sh
source "$here/timed.sh"

# measure NAME COMMAND...: one timed run right after the dirty data.
measure() {
    dirty
    timed "$@"
    rm -f "$dir/dirty"
}

export XDG_DATA_HOME=$dir/data
for site in tenth twothirds; do
    rm -rf "$dir/master"
    case $site in
    tenth) share=(--hit-every 10) ;;
    twothirds) share=(--miss-every 3) ;;
    esac
    "$build/bin/bench_run" generate "$dir/master" "$dir/master.list" --files "$files" \
        --token "$token" "${share[@]}" >"$work/gen"
    bytes=$(sed -n 's/^bytes: //p' "$work/gen")
    hits=$(xargs -0 grep -l -F -- "$token" <"$dir/master.list" | wc -l)
    results=$work/results.$site
    : >"$results"
    for ((round = 1; round <= rounds; round++)); do
        for step in run window undo sed batched range; do
            fresh
            case $step in
            run) measure run "$build/bin/bench_run" run "$dir/work.list" --search "$token" \
                --replace "$other" --match-case --log "$dir/log.txt" --journal "$dir/data/j" ;;
            window) measure window "$build/bin/korvalin-bench" run "$dir/work" --search "$token" \
                --replace "$other" --match-case --log "$dir/log.txt" ;;
            undo)
                "$build/bin/korvalin-bench" run "$dir/work" --search "$token" --replace "$other" \
                    --match-case --log "$dir/log.txt" >/dev/null 2>&1
                sync
                measure undo "$build/bin/korvalin-bench" undo
                grep -q "^restored: $hits\$" "$work/out" ||
                    { echo "undo restored $(cat "$work/out")" >&2; exit 1; } ;;
            sed) measure sed xargs -0 sed -i "s/$token/$other/g" <"$dir/work.list" ;;
            batched) measure batched "$work/floor" hits-batched "$dir/work.list" "$token" ;;
            range) measure range "$work/floor" hits-range "$dir/work.list" "$token" ;;
            esac
        done
    done
    fs=$(stat -f -c %T "$dir")
    echo "== $site on $dir ($fs): $files files, $((bytes / 1000000)) MB, $hits holding the token," \
        "$rounds rounds, ${dirty_mb} MB left unwritten before each step"
    medians "$results" "run window undo sed batched range" batched range
done
