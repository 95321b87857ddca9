#!/usr/bin/env bash
# The durable replace run as a user gets it, on the disk users have: a journalled ext4 (made
# here when run as root, see disk.sh), where another program has just left data unwritten.
# Each timed step starts right after DIRTY_MB (1 GB) were written to the same file system
# without a sync, on a fresh copy of the site; the steps take turns, in reversed order every
# other round.
#
#   window    korvalin-bench: the offscreen window fills its list from the site folder and
#             runs, its journal in the user's data folder on the same file system; the row
#             window-run gives the run's own seconds, from the click to the end report
#   apart     the same with the data folder on another file system (APART_DIR, /var/tmp):
#             the old versions are copied there instead of linked
#   inplace   korvalin-replace --in-place over the site folder (journal on the same file system)
#   undo      korvalin-bench undo of a window's run (the run itself untimed)
#   sed       sed -i over every page of the list
#   perl      perl -0777 -pi over every page of the list
#   batched   floor hits-batched: fdatasync per file, 64 at a time
#   range     floor hits-range: own data waited for, one folder fsync per 64 files
#
# Three sites (SITES, default all three): the generated 20,000 pages with the token in one in
# ten ("tenth") or in two of three ("twothirds"), and "real": the HTML of Debian's documentation
# packages (openjdk-17-doc, libstdc++-12-doc, libboost1.74-doc, python3.11-doc; installed as
# root when missing), every page holding "Copyright". Prints per site the median seconds, the
# ratio to the better floor and the peak memory, and checks that every tool left the same bytes.
#
#   bench/durable-run.sh [BUILD_DIR] [ROUNDS] [FILES]
#   environment: DISK_DIR, JOURNALLED_DISK (see disk.sh), APART_DIR (default /var/tmp),
#                FLOOR_C (default ../shared/bench/floor.c), DIRTY_MB (default 1024),
#                SITES (default "tenth twothirds real"), STEPS (default all)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-3}
files=${3:-20000}
dirty_mb=${DIRTY_MB:-1024}
floor_c=${FLOOR_C:-$here/../../shared/bench/floor.c}
sites=${SITES:-tenth twothirds real}
steps=(${STEPS:-window apart inplace undo sed perl batched range})
# shellcheck source=disk.sh
source "$here/disk.sh"
# shellcheck source=timed.sh
source "$here/timed.sh"
disk=$(bench_disk durable-run)
work=$(mktemp -d)
dir=$(mktemp -d "$disk/korvalin-durable.XXXXXX")
apart=$(mktemp -d "${APART_DIR:-/var/tmp}/korvalin-apart.XXXXXX")
trap 'rm -rf "$work" "$dir" "$apart"' EXIT
cc -O2 -o "$work/floor" "$floor_c"

# The pages as the list takes them from a dropped folder: the options file's extensions, no
# hidden names, no hidden folders.
candidates() {
    find "$1" -name '.*' -prune -o -type f \( -name '*.htm' -o -name '*.html' -o -name '*.shtml' \
        -o -name '*.asp' -o -name '*.php' -o -name '*.php3' \) -print0 | sort -z
}

# The bytes of every listed page, in path order.
checksum() {
    (cd "$1" && candidates . | xargs -0 cat | md5sum | cut -d' ' -f1)
}

# realsite FOLDER: the documentation packages' HTML, links resolved, as a site.
realsite() {
    local packages=(openjdk-17-doc libstdc++-12-doc libboost1.74-doc python3.11-doc) missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$package")
    done
    if ((${#missing[@]})); then
        [ "$(id -u)" = 0 ] || { echo "durable-run: install ${missing[*]} for the real site" >&2; return 1; }
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            "${missing[@]}" >/dev/null
    fi
    mkdir -p "$1"
    for folder in /usr/share/doc/openjdk-17-jre-headless /usr/share/doc/libstdc++-12-doc \
        /usr/share/doc/libboost1.74-doc /usr/share/doc/python3.11-doc; do
        cp -rL "$folder" "$1/"
    done
}

# fresh: a copy of the master site in $dir/work, with its list; no journals, no log.
fresh() {
    rm -rf "$dir/work" "$dir/data" "$apart/data" "$dir/log.txt"
    cp -a "$dir/master" "$dir/work"
    candidates "$dir/work" >"$dir/work.list"
    sync
}

# measure NAME COMMAND...: one timed run right after another program's unsynced data.
measure() {
    rm -f "$dir/dirty"
    dd if=/dev/zero of="$dir/dirty" bs=1M count="$dirty_mb" status=none
    timed "$@"
    rm -f "$dir/dirty"
}

# run_seconds STEP: the run's own time as korvalin-bench gives it (from the click to the end
# report, without the program's start and the list's fill), as "STEP-run".
run_seconds() {
    echo "$1-run $(grep '^seconds:' "$work/out" | tail -1 | cut -d' ' -f2) 0" >>"$results"
}

# window DATA: the window's run, with the user's data folder in DATA, as the command in $run.
window() {
    run=(env XDG_DATA_HOME="$1" "$build/bin/korvalin-bench" run "$dir/work" --search "$token" \
        --replace "$other" --match-case --log "$dir/log.txt")
}

for site in $sites; do
    rm -rf "$dir/master"
    case $site in
    tenth | twothirds)
        token=Sommerfest2003 other=Herbstmarkt-2004x
        share=(--hit-every 10)
        [ "$site" = twothirds ] && share=(--miss-every 3)
        "$build/bin/bench_run" generate "$dir/master" "$work/gen.list" --files "$files" \
            --token "$token" "${share[@]}" >/dev/null ;;
    real)
        token=Copyright other=Urheberrecht
        realsite "$dir/master" || continue ;;
    *) echo "durable-run: no site $site" >&2; exit 2 ;;
    esac
    candidates "$dir/master" >"$work/master.list"
    pages=$(tr -cd '\0' <"$work/master.list" | wc -c)
    bytes=$(xargs -0 cat <"$work/master.list" | wc -c)
    # grep ends with 1 for a batch of pages without the text: no failure here.
    hits=$({ xargs -0 grep -l -F -- "$token" <"$work/master.list" || true; } | wc -l)
    results=$work/results.$site
    : >"$results"
    rm -f "$work"/sum.*
    for ((round = 1; round <= rounds; round++)); do
        order=("${steps[@]}")
        if ((round % 2 == 0)); then
            order=()
            for ((i = ${#steps[@]} - 1; i >= 0; i--)); do order+=("${steps[i]}"); done
        fi
        for step in "${order[@]}"; do
            fresh
            case $step in
            window) window "$dir/data" && measure window "${run[@]}" && run_seconds window ;;
            apart) window "$apart/data" && measure apart "${run[@]}" && run_seconds apart ;;
            inplace) measure inplace env XDG_DATA_HOME="$dir/data" "$build/bin/korvalin-replace" \
                --in-place --search "$token" --replace "$other" --log "$dir/log.txt" "$dir/work" ;;
            undo)
                window "$dir/data" && "${run[@]}" >/dev/null 2>&1
                sync
                measure undo env XDG_DATA_HOME="$dir/data" "$build/bin/korvalin-bench" undo
                grep -q "^restored: $hits\$" "$work/out" ||
                    { echo "undo: $(cat "$work/out")" >&2; exit 1; }
                [ "$(checksum "$dir/work")" = "$(checksum "$dir/master")" ] ||
                    { echo "the undo left other bytes than the site had" >&2; exit 1; } ;;
            sed) measure sed xargs -0 -a "$dir/work.list" sed -i "s/$token/$other/g" ;;
            perl) measure perl xargs -0 -a "$dir/work.list" perl -0777 -pi -e "s/$token/$other/g" ;;
            batched) measure batched "$work/floor" hits-batched "$dir/work.list" "$token" ;;
            range) measure range "$work/floor" hits-range "$dir/work.list" "$token" ;;
            esac
            case $step in
            window | apart | inplace | sed | perl)
                changed=$({ xargs -0 -a "$dir/work.list" grep -l -F -- "$other" || true; } | wc -l)
                [ "$changed" -eq "$hits" ] || { echo "$step changed $changed pages, not $hits" >&2; exit 1; }
                checksum "$dir/work" >"$work/sum.$step" ;;
            esac
        done
        # Every tool that ran left the same bytes as the first of them.
        first=
        for step in sed window apart inplace perl; do
            [ -f "$work/sum.$step" ] || continue
            [ -n "$first" ] || first=$step
            cmp -s "$work/sum.$step" "$work/sum.$first" ||
                { echo "$step and $first left different bytes" >&2; exit 1; }
        done
    done
    echo "== $site on $dir ($(stat -f -c %T "$dir")), data apart on $apart" \
        "($(stat -f -c %T "$apart")): $pages pages, $((bytes / 1000000)) MB, $hits holding" \
        "\"$token\"; $rounds rounds, ${dirty_mb} MB left unwritten before each step"
    names=()
    for step in "${steps[@]}"; do
        names+=("$step")
        case $step in window | apart) names+=("$step-run") ;; esac
    done
    medians "$results" "${names[*]}" batched range
done
