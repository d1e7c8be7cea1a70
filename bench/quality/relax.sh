#!/usr/bin/env bash
# ZELORlp's quality beside ZELORuzLS's: runs ZELORlp on every task of the tasks of several stock
# lengths (each with its own budget, which ZELORlp only treats as a limit) and on every file of
# the published one-length benchmark families (imported with a budget of 10 s), one task at a
# time so that each run's processor time is its own; runs ZELORuzLS with a budget of 1 s on the
# same tasks (through cutplan batch, --jobs at a time); then prints per family and program: the
# tasks, the complete plans, the plans at the proven bound (at the optimum where one is known),
# the gap to the bound in % of stock length and, where a reference is given, to the reference
# (both as ratios of the family's sums), and ZELORlp's processor time (largest and mean).
#
#   bench/quality/relax.sh [--jobs N] [--build DIR] [--shared DIR] [--bench-tasks] OUT_DIR
#   bench/quality/relax.sh --jobs 2 quality-lp
#
# --shared names the folder holding several-lengths/ and bpplib/ (default ../shared from the
# project's root). --bench-tasks also runs ZELORlp on the speed benchmark's tasks, their budgets
# rewritten to 60 s (minutes: ZELORlp alone takes most of one on the largest). The tasks are
# read where they are; the working folders under OUT_DIR get copies made at run time, never
# committed. OUT_DIR/table.txt keeps the table.
set -euo pipefail

usage() {
  sed -n '11,12p' "$0" | sed 's/^#   //' >&2
  exit 2
}

root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs=""
build="$root/build"
shared="$root/../shared"
bench_tasks=0
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --shared) shared="$2"; shift 2 ;;
    --bench-tasks) bench_tasks=1; shift ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage
out="$1"
build="$(cd "$build" && pwd)"
cutplan="$build/cutplan"
for program in "$cutplan" "$build/ZELORlp" "$build/ZELORuzLS"; do
  [ -x "$program" ] || { echo "$program: not built (cmake -S . -B build && cmake --build build)" >&2; exit 2; }
done
several="$shared/several-lengths"
bpplib="$shared/bpplib"
[ -d "$several" ] && [ -d "$bpplib" ] || { echo "$shared: no several-lengths/ and bpplib/ in it (--shared DIR)" >&2; exit 2; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
jobs_option=()
[ -z "$jobs" ] || jobs_option=(--jobs "$jobs")

# Makes the working folder DIR (algoritmi/, rjesenja/, empty configurations) and fills it with
# the tasks: "copy FILE..." copies task files, "import FILE..." imports benchmark files.
prepare() {
  local dir="$1" how="$2"
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir/algoritmi" "$dir/rjesenja"
  : > "$dir/algoritmi/ZELORlp.conf"
  : > "$dir/algoritmi/ZELORuzLS.conf"
  if [ "$how" = copy ]; then
    cp "$@" "$dir/algoritmi/"
  else
    "$cutplan" import bpplib "$@" --budget 10 --out-dir "$dir/algoritmi" >/dev/null
  fi
}

# Rewrites the budget (the first number of the first line) of every task in DIR to SECONDS.
set_budget() {
  local dir="$1" seconds="$2" f
  for f in "$dir"/algoritmi/*.in; do
    sed -i "1s/^[[:space:]]*[0-9-][0-9]*/$seconds/" "$f"
  done
}

# Runs ZELORlp on every task of DIR, one at a time, and writes DIR/times.csv: task, processor
# seconds (user and system) of its run.
run_lp() {
  local dir="$1" f task
  echo "task,seconds" > "$dir/times.csv"
  for f in "$dir"/algoritmi/*.in; do
    task="$(basename "$f" .in)"
    local seconds
    seconds="$( { TIMEFORMAT='%U %S'; time (cd "$dir" && "$build/ZELORlp" "$task" >/dev/null 2>&1); } 2>&1 |
               awk '{ printf "%.2f", $1 + $2 }')"
    echo "$task,$seconds" >> "$dir/times.csv"
  done
}

# The folder's summary of PROGRAM in DIR/summary-PROGRAM.csv.
summarise() {
  local dir="$1" program="$2"
  "$cutplan" summary "$dir" --program "$program" --optima "$bpplib/optima.csv" >/dev/null || true
  cp "$dir/summary.csv" "$dir/summary-$program.csv"
}

# The families of the tasks of several lengths: their names up to the first "-".
families=()
while read -r family; do families+=("$family"); done < <(
  for f in "$several"/*.in; do basename "$f"; done | cut -d- -f1 | sort -u)
bpp_families=()
for d in "$bpplib"/*/; do bpp_families+=("$(basename "$d")"); done

lp="$out/ZELORlp" uzls="$out/ZELORuzLS"
for program_dir in "$lp" "$uzls"; do
  for family in "${families[@]}"; do
    prepare "$program_dir/$family" copy "$several/$family"-*.in
  done
  for family in "${bpp_families[@]}"; do
    prepare "$program_dir/$family" import "$bpplib/$family"/*
  done
done

for family in "${families[@]}" "${bpp_families[@]}"; do
  echo "== $family: ZELORlp" >&2
  run_lp "$lp/$family"
  summarise "$lp/$family" ZELORlp
  echo "== $family: ZELORuzLS at 1 s" >&2
  set_budget "$uzls/$family" 1
  "$cutplan" batch "$uzls/$family" --program ZELORuzLS --no-bound "${jobs_option[@]}" >/dev/null 2>&1 || true
  summarise "$uzls/$family" ZELORuzLS
done

# One line per family and program from the summaries, the reference and ZELORlp's times.
table() {
  local program="$1" family="$2" dir="$3"
  awk -F, -v program="$program" -v family="$family" -v reference="$several/reference.csv" \
      -v times="$dir/times.csv" '
    function field(name) { return $(column[name]) }
    BEGIN {
      while ((getline line < reference) > 0) { split(line, r, ","); ref[r[1]] = r[2] }
      if ((getline line < times) > 0)
        while ((getline line < times) > 0) {
          split(line, t, ","); seconds[t[1]] = t[2]
          if (t[2] > slowest) slowest = t[2]
          spent += t[2]; timed++
        }
    }
    NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
    field("task") == "all" || field("program") != program { next }
    {
      tasks++
      if (field("status") != "ok") next
      complete++
      bound = field("lower_bound_stock_length"); gap = field("gap_stock_length")
      if (bound == "" || gap == "") next
      used = bound + gap
      if (field("optimum") != "") at += (field("gap_to_optimum") == 0)
      else at += (gap == 0)
      sum_length += used; sum_bound += bound
      if (field("task") in ref) { with_ref_length += used; sum_ref += ref[field("task")] }
    }
    END {
      gap_bound = sum_bound > 0 ? sprintf("%.3f", 100 * (sum_length / sum_bound - 1)) : "-"
      gap_ref = sum_ref > 0 ? sprintf("%.3f", 100 * (with_ref_length / sum_ref - 1)) : "-"
      cost = timed > 0 ? sprintf("%.2f / %.2f", slowest, spent / timed) : "budget 1 s"
      printf "%-13s %-10s %5d %8d %8d %10s %14s %14s\n", family, program, tasks, complete, at,
             gap_bound, gap_ref, cost
    }' "$dir/summary-$program.csv"
}

{
  printf "%-13s %-10s %5s %8s %8s %10s %14s %14s\n" family program tasks complete "at best" \
         "bound %" "reference %" "seconds max/mean"
  for family in "${families[@]}" "${bpp_families[@]}"; do
    table ZELORlp "$family" "$lp/$family"
    table ZELORuzLS "$family" "$uzls/$family"
  done
} | tee "$out/table.txt"

if [ "$bench_tasks" = 1 ]; then
  prepare "$out/bench-tasks" copy "$shared/bench-tasks"/*.in
  set_budget "$out/bench-tasks" 60
  echo "== bench-tasks: ZELORlp, budget 60 s" >&2
  run_lp "$out/bench-tasks"
  "$cutplan" summary "$out/bench-tasks" --program ZELORlp | tee "$out/bench-tasks.txt"
  cat "$out/bench-tasks/times.csv"
fi
