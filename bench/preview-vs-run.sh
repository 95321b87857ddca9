#!/usr/bin/env bash
# The preview against the replace run on a generated site of 20,000 pages (about 300 MB, one in
# ten holding the token) with a style sheet in each of its 400 folders (one in four naming the
# token), which the list does not take: the preview walks the dropped folder again and reads
# them. As a user gets them: a fresh korvalin-bench process that drops the
# site onto the offscreen window and opens the preview from the list's context menu, or clicks
# "Ersetzen". Each measurement gets a fresh copy of the same site, written and synced before the
# clock starts; preview and run alternate (which goes first alternates too). Reports the best of
# the rounds: the operation alone (from the click to its end), the whole process, peak memory.
#
#   bench/preview-vs-run.sh [ROUNDS] [FILES]
#   environment: BUILD (default build), WORK_DIR (default /tmp) for the copies
set -euo pipefail

build=${BUILD:-build}
rounds=${1:-3}
files=${2:-20000}
bench=$build/bin/korvalin-bench
generator=$build/bin/bench_run
for program in "$bench" "$generator"; do
  [ -x "$program" ] || { echo "preview-vs-run: $program is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d "${WORK_DIR:-/tmp}/korvalin-preview.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
token=Sommerfest2003
"$generator" generate "$work/master" "$work/list" --files "$files" --token "$token" >"$work/gen"
bytes=$(sed -n 's/^bytes: //p' "$work/gen")
sheets=0
while IFS= read -r -d '' folder; do
  {
    printf '/* Stil des Bereichs */\n'
    ((sheets % 4)) || printf '/* %s */\n' "$token"
    head -c 6000 /dev/zero | tr '\0' 'p'
  } >"$folder/stil.css"
  sheets=$((sheets + 1))
done < <(find "$work/master" -mindepth 2 -maxdepth 2 -type d -print0)

# measure NAME: a fresh copy of the site, then one timed process; appends
# "operation-seconds process-seconds peak-KB" to $work/NAME and keeps the output.
measure() {
  local name=$1
  rm -rf -- "$work/copy"
  cp -a -- "$work/master" "$work/copy"
  sync
  /usr/bin/time -f '%e %M' -o "$work/time" "$bench" "$name" "$work/copy" --search "$token" \
    --replace Herbstmarkt-2004x --match-case --log "$work/Korvalin.txt" >"$work/$name.out" 2>/dev/null
  read -r process kb <"$work/time"
  operation=$(grep '^seconds:' "$work/$name.out" | tail -n1 | cut -d' ' -f2)
  echo "$operation $process $kb" >>"$work/$name"
  echo "  $name: $operation s ($process s process, $kb KB)"
}

for ((round = 1; round <= rounds; round++)); do
  echo "round $round"
  if ((round % 2)); then order=(preview run); else order=(run preview); fi
  for name in "${order[@]}"; do measure "$name"; done
done

would=$(sed -n 's/^would-change: //p' "$work/preview.out")
changed=$(sed -n 's/^changed: //p' "$work/run.out")
[ "$would" = "$changed" ] || { echo "preview says $would files, the run changed $changed" >&2; exit 1; }
best() { sort -g -k"$2" "$work/$1" | head -n1 | cut -d' ' -f"$2"; }
peak() { sort -g -k3 "$work/$1" | tail -n1 | cut -d' ' -f3; }
echo
unlisted=$(sed -n 's/^not-listed: //p' "$work/preview.out")
[ -n "$unlisted" ] || { echo "the preview did not look beyond the list" >&2; exit 1; }
echo "$files pages, $((bytes / 1000000)) MB in $work ($(stat -f -c %T "$work")); $would would change, $changed changed"
echo "$sheets style sheets beside them; the preview names $unlisted not listed; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %12s %12s %10s\n' "" "operation s" "process s" "peak KB"
for name in preview run; do
  printf '%-8s %12s %12s %10s\n' "$name" "$(best "$name" 1)" "$(best "$name" 2)" "$(peak "$name")"
done
awk -v p="$(best preview 1)" -v r="$(best run 1)" -v pp="$(best preview 2)" -v rp="$(best run 2)" \
  'BEGIN { printf "preview / run: %.2f (operation), %.2f (process), best of each\n", p / r, pp / rp }'
