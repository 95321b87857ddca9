#!/usr/bin/env bash
# The replace run against sed -i, perl -0777 -pi, sd and the floor on a generated site, on
# tmpfs and on disk: "korvalin" is the run alone over the list of files (bench_run), "window"
# the whole program as a user gets it (a fresh korvalin-bench that drops the site folder on
# the offscreen window, fills the list and clicks "Er&setzen"). The tools take turns, each
# replacing the token the previous one left (so all do the same work on the same tree); a sync
# before every run keeps one tool's writeback off the next one's clock. Prints wall seconds (median of the runs), the ratio to
# the floor and the peak memory.
#
#   bench/run-compare.sh [BUILD_DIR] [ROUNDS] [FILES]
#   environment: DISK_DIR (default /tmp), TMPFS_DIR (default /dev/shm),
#                FLOOR_C (default ../shared/bench/floor.c beside the repository)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-3}
files=${3:-20000}
bench=$build/bin/bench_run
floor_c=${FLOOR_C:-$here/../../shared/bench/floor.c}
work=$(mktemp -d)
dir=
trap 'rm -rf "$work" ${dir:+"$dir"}' EXIT
cc -O2 -o "$work/floor" "$floor_c"

tokens=(Sommerfest2003 Herbstmarkt-2004x)

# shellcheck source=timed.sh
source "$here/timed.sh"

# measure NAME COMMAND...: one timed run, after a sync so that the one before it pays its own
# writeback.
measure() {
    sync
    timed "$@"
}

for place in "${TMPFS_DIR:-/dev/shm}" "${DISK_DIR:-/tmp}"; do
    dir=$(mktemp -d "$place/korvalin-bench.XXXXXX")
    results=$work/results.$(basename "$dir")
    : >"$results"
    "$bench" generate "$dir/site" "$dir/list" --files "$files" --token "${tokens[0]}" >"$work/gen"
    bytes=$(sed -n 's/^bytes: //p' "$work/gen")
    current=0
    for ((round = 1; round <= rounds; round++)); do
        for tool in korvalin window sed perl sd floor; do
            from=${tokens[current]}
            to=${tokens[1 - current]}
            case $tool in
            korvalin) measure korvalin "$bench" run "$dir/list" --search "$from" --replace "$to" \
                --match-case --log "$dir/Korvalin.txt" ;;
            window) measure window "$build/bin/korvalin-bench" run "$dir/site" --search "$from" \
                --replace "$to" --match-case --log "$dir/Korvalin.txt" ;;
            sed) measure sed xargs -0 sed -i "s/$from/$to/g" <"$dir/list" ;;
            perl) measure perl xargs -0 perl -0777 -pi -e "s/\\Q$from\\E/$to/g" <"$dir/list" ;;
            sd) measure sd xargs -0 sd -s "$from" "$to" <"$dir/list" ;;
            floor) measure floor "$work/floor" hits "$dir/list" "$from" ;;
            esac
            [ "$tool" = floor ] || current=$((1 - current))
        done
        # Every tool found the token in one file in ten.
        hits=$(xargs -0 grep -l -F -- "${tokens[current]}" <"$dir/list" | wc -l)
        [ "$hits" -eq $(((files + 6) / 10)) ] || { echo "expected hits, found $hits" >&2; exit 1; }
    done
    fs=$(stat -f -c %T "$dir")
    echo "== $place ($fs): $files files, $((bytes / 1000000)) MB, $rounds rounds"
    medians "$results" "korvalin window sed perl sd floor" floor
    rm -rf "$dir"
    dir=
done
