# Shared by the benchmark scripts (sourced): timing one command and the table of medians.

# timed NAME COMMAND...: one run of COMMAND, appended to $results as "NAME seconds KB" (wall
# seconds and peak memory from GNU time); its output is left in $work/out and $work/err.
timed() {
    local name=$1
    shift
    if ! /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
        echo "$name failed:" >&2
        cat "$work/err" >&2
        exit 1
    fi
    read -r seconds kb <"$work/time"
    echo "$name $seconds $kb" >>"$results"
}

# medians FILE "NAME..." REFERENCE...: a row per name with its median seconds, the ratio to
# the smallest median among the reference names, its peak memory and every run.
medians() {
    awk -v order="$2" -v reference="${*:3}" '
        { t[$1] = t[$1] " " $2; if ($3 > kb[$1]) kb[$1] = $3 }
        END {
            n = split(order, names, " ")
            for (i = 1; i <= n; i++) {
                m = split(substr(t[names[i]], 2), v, " ")
                for (a = 2; a <= m; a++)
                    for (b = a; b > 1 && v[b - 1] + 0 > v[b] + 0; b--) { x = v[b]; v[b] = v[b - 1]; v[b - 1] = x }
                med[names[i]] = (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
            }
            r = split(reference, refs, " ")
            best = med[refs[1]]
            for (i = 2; i <= r; i++) if (med[refs[i]] < best) best = med[refs[i]]
            printf "%-9s %8s %9s %10s  %s\n", "step", "median s", "x " reference, "peak KB", "runs (s)"
            for (i = 1; i <= n; i++) {
                k = names[i]
                printf "%-9s %8.2f %9.2f %10d  %s\n", k, med[k], med[k] / best, kb[k], substr(t[k], 2)
            }
        }' "$1"
}
