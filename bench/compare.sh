#!/usr/bin/env bash
# Whole runs of both programs, another commit's build against this tree's, on the shared benchmark
# tasks: the same pinned calendar time (so the same random stream) and a processor clock that
# advances a fixed step per call (so both run exactly the chosen generations). Checks that the
# result files are byte-identical and prints the processor times side by side.
#
#   bench/compare.sh [commit]            the commit to compare against (default b29b54f)
#
#   TASKS=folder     the task files (default ../shared/bench-tasks, from the project root)
#   CASES="..."      "task:ZELOR generations:ZELORuzLS generations" words (default: the table below)
#   REPEAT=n         runs of each build per case; the least processor time counts (default 1)
#   KEEP=1           keep the temporary folder (builds, working folders, result files)
#
# The other commit is exported with git archive into a temporary folder and built as Release; this
# tree (uncommitted changes included) is built with its own default configuration. Both builds and
# the clock shim live in a temporary folder that is removed at the end.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
commit="${1:-b29b54f}"
tasks="${TASKS:-$root/../shared/bench-tasks}"
cases="${CASES:-uniform1k:20000:5000 lengths2k:5000:2000 mixed100k:1000:500 huge1m:100:50}"
repeat="${REPEAT:-1}"
jobs=2

tmp="$(mktemp -d "${TMPDIR:-/tmp}/zelor-compare-XXXXXX")"
cleanup() { if [ "${KEEP:-0}" = 1 ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi; }
trap cleanup EXIT

[ -d "$tasks" ] || { echo "no task folder $tasks (set TASKS)" >&2; exit 2; }
git -C "$root" rev-parse --verify --quiet "$commit^{commit}" >/dev/null ||
    { echo "unknown commit $commit" >&2; exit 2; }

echo "building $commit (Release) and this tree ..." >&2
mkdir -p "$tmp/base"
git -C "$root" archive "$commit" | tar -x -C "$tmp/base"
cmake -S "$tmp/base" -B "$tmp/base-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tmp/base-build" -j"$jobs" --target ZELOR ZELORuzLS >/dev/null
cmake -S "$root" -B "$tmp/now-build" >/dev/null
cmake --build "$tmp/now-build" -j"$jobs" --target ZELOR ZELORuzLS >/dev/null
"${CXX:-c++}" -O2 -shared -fPIC -o "$tmp/pinned_clock.so" "$root/bench/pinned_clock.cpp"

# Processor seconds (user + system) of one run of $1 (a program) on task $2 in folder $3.
cpu_run() {
    local program="$1" task="$2" dir="$3" times
    rm -f "$dir/rjesenja/"*
    times="$( { TIMEFORMAT='%3U %3S'; time (cd "$dir" && LD_PRELOAD="$tmp/pinned_clock.so" \
        "$program" "$task" 2>"$dir/stderr"); } 2>&1 )"
    if [ -s "$dir/stderr" ]; then
        echo "$program on $task wrote to standard error:" >&2
        cat "$dir/stderr" >&2
        exit 1
    fi
    awk -v t="$times" 'BEGIN { split(t, a, " "); printf "%.3f", a[1] + a[2] }'
}

# The least of REPEAT runs.
best_run() {
    local best="" t
    for _ in $(seq "$repeat"); do
        t="$(cpu_run "$@")"
        best="$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')"
    done
    echo "$best"
}

printf '%-12s %-10s %8s %12s %10s %7s  %s\n' task program gens "$commit" now ratio result
status=0
for c in $cases; do
    IFS=: read -r task gens_ga gens_ls <<<"$c"
    [ -f "$tasks/$task.in" ] || { echo "no task file $tasks/$task.in" >&2; exit 2; }
    budget="$(awk 'NR == 1 { print $1; exit }' "$tasks/$task.in")"
    for program in ZELOR ZELORuzLS; do
        gens="$gens_ga"
        [ "$program" = ZELORuzLS ] && gens="$gens_ls"
        # G * step <= budget < (G + 1) * step: exactly G generations.
        ticks=$((budget * 1000000))
        step=$((ticks / gens))
        if [ $((step * (gens + 1))) -le "$ticks" ]; then
            echo "$gens generations do not fit the budget of $task in whole steps" >&2
            exit 2
        fi
        for side in base now; do
            dir="$tmp/run-$side"
            mkdir -p "$dir/algoritmi" "$dir/rjesenja"
            cp "$tasks/$task.in" "$dir/algoritmi/"
            : >"$dir/algoritmi/$program.conf"  # the program's built-in parameters
        done
        export CLOCK_STEP="$step"
        t_base="$(best_run "$tmp/base-build/$program" "$task" "$tmp/run-base")"
        t_now="$(best_run "$tmp/now-build/$program" "$task" "$tmp/run-now")"
        out="rjesenja/${program}_$task.out"
        if cmp -s "$tmp/run-base/$out" "$tmp/run-now/$out"; then
            result=identical
        else
            result=DIFFERENT
            status=1
        fi
        ratio="$(awk -v a="$t_base" -v b="$t_now" 'BEGIN { printf (b > 0 ? "%.2fx" : "-"), a / b }')"
        printf '%-12s %-10s %8s %11ss %9ss %7s  %s\n' "$task" "$program" "$gens" "$t_base" \
            "$t_now" "$ratio" "$result"
    done
done
exit "$status"
