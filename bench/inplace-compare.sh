#!/usr/bin/env bash
# korvalin-replace --in-place against sed -i and the floors of a durable rewrite on a generated
# site (bench_run generate: 20,000 pages, the token in one in ten). Every timed step gets a
# fresh copy of the site and starts right after another program has written DIRTY_MB of
# unsynced data to the same file system (dd without conv=fsync), as on a machine where
# something else is busy: a rewrite that makes its files durable must not pay for the other
# program's writes. The tools take turns in alternating order from round to round. Prints wall
# seconds (median of the rounds), the ratio to the better of the two floors and the peak memory;
# korvalin-replace and sed must leave the same bytes.
#
#   bench/inplace-compare.sh [BUILD_DIR] [ROUNDS] [FILES]
#   environment: DISK_DIR, JOURNALLED_DISK (see disk.sh: as root a journalled ext4 is made,
#                else /tmp), DIRTY_MB (default 1024),
#                FLOOR_C (default ../shared/bench/floor.c beside the repository)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-3}
files=${3:-20000}
dirty_mb=${DIRTY_MB:-1024}
floor_c=${FLOOR_C:-$here/../../shared/bench/floor.c}
korvalin=$build/bin/korvalin-replace
# shellcheck source=disk.sh
source "$here/disk.sh"
# shellcheck source=timed.sh
source "$here/timed.sh"
disk=$(bench_disk inplace-compare)
work=$(mktemp -d)
dir=$(mktemp -d "$disk/korvalin-inplace.XXXXXX")
trap 'rm -rf "$work" "$dir"' EXIT
cc -O2 -o "$work/floor" "$floor_c"

token=Sommerfest2003
replacement=Herbstmarkt-2004x
tools=(korvalin sed floor-batched floor-range)
results=$work/results
: >"$results"

"$build/bin/bench_run" generate "$dir/template" "$work/template-list" --files "$files" \
    --token "$token" >"$work/gen"
bytes=$(sed -n 's/^bytes: //p' "$work/gen")

# The site's pages, as the list takes them and as sed and the floor get them.
candidates() {
    find "$1" -type f -name '*.htm' -print0 | sort -z
}

# The bytes of every page, in path order.
checksum() {
    (cd "$1" && find . -type f -name '*.htm' -print0 | sort -z | xargs -0 cat | md5sum | cut -d' ' -f1)
}

# step TOOL: a fresh copy, the other program's dirty data, then the timed run; appends
# "TOOL seconds KB" to $results.
step() {
    local tool=$1 site=$dir/site
    rm -rf "$site" "$dir/data" "$dir/Korvalin.txt"
    cp -a "$dir/template" "$site"
    candidates "$site" >"$work/list"
    [ "$(tr -cd '\0' <"$work/list" | wc -c)" -eq "$files" ] || { echo "copy incomplete" >&2; exit 1; }
    sync
    dd if=/dev/zero of="$dir/dirty" bs=1M count="$dirty_mb" status=none
    local command
    case $tool in
    korvalin) command=(env XDG_DATA_HOME="$dir/data" "$korvalin" --in-place --search "$token"
        --replace "$replacement" --log "$dir/Korvalin.txt" "$site") ;;
    sed) command=(xargs -0 -a "$work/list" sed -i "s/$token/$replacement/g") ;;
    floor-batched) command=("$work/floor" hits-batched "$work/list" "$token") ;;
    floor-range) command=("$work/floor" hits-range "$work/list" "$token") ;;
    esac
    timed "$tool" "${command[@]}"
    rm -f "$dir/dirty"
    case $tool in
    korvalin | sed)
        local changed
        changed=$(xargs -0 -a "$work/list" grep -l -F -- "$replacement" | wc -l)
        [ "$changed" -eq $(((files + 6) / 10)) ] || { echo "$tool changed $changed files" >&2; exit 1; }
        checksum "$site" >"$work/sum.$tool" ;;
    esac
}

for ((round = 1; round <= rounds; round++)); do
    order=("${tools[@]}")
    if ((round % 2 == 0)); then
        order=()
        for ((i = ${#tools[@]} - 1; i >= 0; i--)); do order+=("${tools[i]}"); done
    fi
    for tool in "${order[@]}"; do
        step "$tool"
    done
    cmp -s "$work/sum.korvalin" "$work/sum.sed" ||
        { echo "korvalin-replace and sed left different bytes" >&2; exit 1; }
done

fs=$(stat -f -c %T "$dir")
echo "== $disk ($fs): $files files, $((bytes / 1000000)) MB, $rounds rounds," \
    "each step after $dirty_mb MB of unsynced writes"
medians "$results" "${tools[*]}" floor-batched floor-range | tee "$work/table"
awk '{ med[$1] = $2 }
    END {
        best = med["floor-batched"] < med["floor-range"] ? med["floor-batched"] : med["floor-range"]
        printf "korvalin faster than sed: %s; within 1.25 x the better floor: %s\n",
            med["korvalin"] < med["sed"] ? "yes" : "no", med["korvalin"] <= 1.25 * best ? "yes" : "no"
    }' "$work/table"
