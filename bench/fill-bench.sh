#!/usr/bin/env bash
# Filling the list from a dropped web-site tree, as a user gets it: a fresh korvalin-bench
# process that drops the tree twice onto the offscreen window, against `find TREE -type f | wc -l`
# on the same tree. Runs alternate; the best of each is reported, with peak memory.
#
#   bench/fill-bench.sh [TREE] [ROUNDS]
#
# TREE (default /tmp/korvalin-fill-tree) is generated once: 200,000 files in 20,000 folders,
# half of them pages the list takes. Set BUILD to the build folder (default: build).
set -euo pipefail

build=${BUILD:-build}
tree=${1:-/tmp/korvalin-fill-tree}
rounds=${2:-3}
bench=$build/bin/korvalin-bench
generator=$build/bin/make-site-tree
for program in "$bench" "$generator"; do
  [ -x "$program" ] || { echo "fill-bench: $program is missing; build first" >&2; exit 1; }
done

if [ ! -e "$tree.complete" ]; then
  rm -rf -- "$tree"
  "$generator" "$tree" --files 200000 --folders 20000 --qualifying 0.5
  touch -- "$tree.complete"
fi

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

now() { date +%s.%N; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a - b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
smallest() { sort -g "$1" | head -n1; }
largest() { sort -g "$1" | tail -n1; }
seconds() { grep '^seconds:' "$1" | sed -n "${2}p" | cut -d' ' -f2; }

# Both tools read the tree once before the first timed run, so every run meets a warm cache.
find "$tree" -type f | wc -l >/dev/null
"$bench" fill "$tree" >/dev/null 2>&1

for ((round = 1; round <= rounds; round++)); do
  start=$(now)
  count=$(/usr/bin/time -f '%M' -o "$work/mem" find "$tree" -type f | wc -l)
  minus "$(now)" "$start" >>"$work/find.s"
  cat "$work/mem" >>"$work/find.kb"

  # One drop: the whole process, from start to exit, as a user's single drop costs it.
  start=$(now)
  /usr/bin/time -f '%M' -o "$work/mem" "$bench" fill "$tree" >"$work/one.out" 2>/dev/null
  minus "$(now)" "$start" >>"$work/process.s"
  cat "$work/mem" >>"$work/fill.kb"
  seconds "$work/one.out" 1 >>"$work/drop1.s"

  # The same tree dropped twice in one process: the second drop adds nothing.
  /usr/bin/time -f '%M' -o "$work/mem" "$bench" fill --repeat 2 "$tree" >"$work/two.out" 2>/dev/null
  cat "$work/mem" >>"$work/fill2.kb"
  seconds "$work/two.out" 1 >>"$work/drop1.s"
  seconds "$work/two.out" 2 >>"$work/drop2.s"
  ratio "$(tail -n1 "$work/process.s")" "$(tail -n1 "$work/find.s")" >>"$work/ratio"
  echo "round $round: find $(tail -n1 "$work/find.s") s, korvalin-bench $(tail -n1 "$work/process.s") s;" \
       "drops $(seconds "$work/one.out" 1) s; $(seconds "$work/two.out" 1) s then $(seconds "$work/two.out" 2) s"
done

entries=$(grep '^entries:' "$work/two.out" | sed -n 1p | cut -d' ' -f2)
again=$(grep '^entries:' "$work/two.out" | sed -n 2p | cut -d' ' -f2)
find_s=$(smallest "$work/find.s")
process_s=$(smallest "$work/process.s")
drop1_s=$(smallest "$work/drop1.s")
drop2_s=$(smallest "$work/drop2.s")
echo
echo "tree: $tree, $count files"
echo "find TREE -type f | wc -l:     $find_s s, peak $(largest "$work/find.kb") KB"
echo "korvalin-bench fill TREE:      $process_s s (start, drop, end), peak $(largest "$work/fill.kb") KB"
echo "  the drop itself:             $drop1_s s, $entries entries"
echo "  a second drop of the tree:   $drop2_s s, still $again entries (peak $(largest "$work/fill2.kb") KB)"
echo "drop / find:                   $(ratio "$drop1_s" "$find_s")"
echo "process / find:                $(ratio "$process_s" "$find_s") (best of each)," \
     "median of the rounds $(sort -g "$work/ratio" | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')"
