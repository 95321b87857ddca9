#!/usr/bin/env bash
# Times a fresh korvalin-replace against the tools a user would use instead (sd, perl, GNU sed)
# and against `cat PAGE > out`, on generated pages, as a user runs them: a new process on a
# cached file, output to a file. Runs alternate between the tools, each is timed three times,
# the best time counts. Prints the time, the ratio to the reference of the case (sd, or cat for
# the sparse pages) and the peak resident memory of each.
#
#   bench/compare-tools.sh [BUILD_DIR] [--quick]
#
# --quick leaves out the 1 GB page. The pages go to a temporary folder that is removed at the
# end (the 1 GB case needs about 4.5 GB free there; TMPDIR chooses the place).
set -euo pipefail

build=${1:-build}
quick=no
[ "${2:-}" = "--quick" ] && quick=yes
korvalin=$build/bin/korvalin-replace
pagegen=$build/bin/bench_pagegen
readfloor=$build/bin/bench_readfloor
for program in "$korvalin" "$pagegen" "$readfloor"; do
  [ -x "$program" ] || { echo "compare-tools: $program fehlt (erst bauen)" >&2; exit 1; }
done
for tool in sd perl sed /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare-tools: $tool fehlt (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
need_mb=$([ $quick = yes ] && echo 800 || echo 4500)
free_mb=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_mb" -lt "$need_mb" ]; then
  echo "compare-tools: $free_mb MB frei in $work, $need_mb MB nötig" >&2
  exit 1
fi

rounds=3

# best_run NAME -- COMMAND...: runs the command with stdout to a file; keeps its best time and
# largest resident set per NAME.
declare -A best rss
run_once() {
  local name=$1; shift
  local start end seconds kb
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/rss" "$@" > "$work/out.$name"
  end=$EPOCHREALTIME
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  kb=$(tail -n 1 "$work/rss")
  if [ -z "${best[$name]:-}" ] || awk -v a="$seconds" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then
    best[$name]=$seconds
  fi
  if [ -z "${rss[$name]:-}" ] || [ "$kb" -gt "${rss[$name]}" ]; then
    rss[$name]=$kb
  fi
}

# measure CASE REFERENCE NAME1 'COMMAND1' NAME2 'COMMAND2' ...: alternating rounds, then a table.
# Commands are word lists (no shell in between); PAGE stands for the page's path.
measure() {
  local title=$1 reference=$2 page=$3; shift 3
  local -a names=() commands=()
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
  best=(); rss=()
  cat "$page" > /dev/null # cached, as a page the user just saved
  for ((round = 0; round < rounds; ++round)); do
    for i in "${!names[@]}"; do
      local -a argv
      read -r -a argv <<< "${commands[$i]}"
      for k in "${!argv[@]}"; do
        [ "${argv[$k]}" = PAGE ] && argv[$k]=$page
        argv[$k]=${argv[$k]//_BLANK_/ }
      done
      rm -f "$work/out.${names[$i]}"
      run_once "${names[$i]}" "${argv[@]}"
    done
  done
  printf '\n%s\n' "$title"
  printf '  %-22s %9s %9s %10s\n' tool seconds "x $reference" "peak RSS"
  for name in "${names[@]}"; do
    printf '  %-22s %9.3f %9.2f %7d MB\n' "$name" "${best[$name]}" \
      "$(awk -v a="${best[$name]}" -v b="${best[$reference]}" 'BEGIN { print a / b }')" \
      $((rss[$name] / 1024))
  done
  # Where korvalin and a reference tool do the same replacement, their pages must agree.
  if [ -n "${check:-}" ] && ! cmp -s "$work/out.korvalin" "$work/out.$check"; then
    echo "  ABWEICHUNG: korvalin und $check schreiben verschiedene Seiten" >&2
    exit 1
  fi
}

echo "korvalin-replace gegen sd $(sd --version | awk '{print $2}'), perl, GNU sed und cat;" \
     "beste von $rounds abwechselnden Läufen, $(nproc) Kerne, Last $(cut -d' ' -f1-3 /proc/loadavg)"

"$pagegen" dense 64 "$work/dense.htm"
"$pagegen" sparse 64 "$work/sparse.htm"
"$pagegen" chain 64 "$work/chain.htm"
"$pagegen" chain 8 "$work/chain8.htm"
"$pagegen" lt 64 "$work/lt.htm"

K="$korvalin --mode 2 --search Tervanox --replace Korvalin"
KI="$korvalin --mode 2 --ignore-case --search Tervanox --replace Korvalin"
SD="sd -p -s Tervanox Korvalin PAGE"
SDI="sd -p -f i -s Tervanox Korvalin PAGE"
PERL="perl -0777 -pe s/Tervanox/Korvalin/g PAGE"
PERLI="perl -0777 -pe s/Tervanox/Korvalin/gi PAGE"
SED="sed s/Tervanox/Korvalin/g PAGE"
SEDI="sed s/Tervanox/Korvalin/gI PAGE"

check=sd measure "64 MB, a hit about every 20 characters, mode 2, exact" sd "$work/dense.htm" \
  korvalin "$K PAGE" sd "$SD" perl "$PERL" sed "$SED" cat "cat PAGE"
check=sd measure "64 MB, a hit about every 20 characters, mode 2, ignore case" sd "$work/dense.htm" \
  korvalin "$KI PAGE" sd "$SDI" perl "$PERLI" sed "$SEDI" cat "cat PAGE"
check= measure "64 MB dense, mode 2, radius 2000 near \"Seite\" (sd: plain replacement)" sd "$work/dense.htm" \
  korvalin "$K --radius 2000 --near Seite PAGE" sd "$SD"
check=sd measure "64 MB, a hit about every 100 KB, mode 2, exact" cat "$work/sparse.htm" \
  korvalin "$K PAGE" cat "cat PAGE" sd "$SD" perl "$PERL" sed "$SED"
check=sd measure "64 MB sparse, mode 2, ignore case" cat "$work/sparse.htm" \
  korvalin "$KI PAGE" cat "cat PAGE" sd "$SDI"
check= measure "64 MB sparse, mode 2, radius 2000 near \"Kontakt\"" cat "$work/sparse.htm" \
  korvalin "$K --radius 2000 --near Kontakt PAGE" cat "cat PAGE"
check= measure "64 MB sparse, mode 0 (text parts) and mode 1 (tags)" cat "$work/sparse.htm" \
  mode0 "$korvalin --mode 0 --search Tervanox --replace Korvalin PAGE" \
  mode1 "$korvalin --mode 1 --search class=\"nav\" --replace class=\"menu\" PAGE" \
  cat "cat PAGE"
check= measure "64 MB of \" <\": one chain of protected operators, mode 0" lt "$work/chain.htm" \
  chain64 "$korvalin --mode 0 --search Tervanox --replace Korvalin PAGE" \
  lt "$korvalin --mode 0 --search Tervanox --replace Korvalin $work/lt.htm" \
  chain8 "$korvalin --mode 0 --search Tervanox --replace Korvalin $work/chain8.htm" \
  cat "cat PAGE"
echo "  (chain64 / chain8 should be about 8: linear in the page)"

if [ $quick = no ]; then
  rm -f "$work"/*.htm "$work"/out.*
  "$pagegen" sparse 1024 "$work/big.htm"
  cat "$work/big.htm" > /dev/null
  printf '\nGoing through the cached 1 GB page in a fresh process (bench_readfloor)\n'
  "$readfloor" "$work/big.htm"
  check=sed measure "1 GB, a hit about every 100 KB, mode 2, exact" cat "$work/big.htm" \
    korvalin "$K PAGE" cat "cat PAGE" sed "$SED"
  check= measure "1 GB sparse, mode 2, ignore case" cat "$work/big.htm" \
    korvalin "$KI PAGE" cat "cat PAGE"
fi
