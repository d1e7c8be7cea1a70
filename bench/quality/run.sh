#!/usr/bin/env bash
# Search quality on a benchmark family: imports the benchmark files of FOLDER (those matching the
# patterns, default all) into tasks of BUDGET seconds in OUT_DIR, runs ZELOR and ZELORuzLS on every
# task, and writes the summary of both: the table on standard output, OUT_DIR/summary.csv and
# OUT_DIR/summary.svg. The optima come from FOLDER/../optima.csv when it exists.
#
#   bench/quality/run.sh [--jobs N] [--build DIR] [--optima CSV] FOLDER BUDGET OUT_DIR [PATTERN...]
#   bench/quality/run.sh --jobs 2 ../shared/bpplib/falkenauer-u 5 quality-u120 'Falkenauer_u120_*'
#
# The benchmark files are read where they are; nothing of them is copied into the project.
set -euo pipefail

usage() {
  sed -n '7,8p' "$0" | sed 's/^#   //' >&2
  exit 2
}

jobs=""
build="$(cd "$(dirname "$0")/../.." && pwd)/build"
optima=""
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --optima) optima="$2"; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -ge 3 ] || usage
folder="$1" budget="$2" out="$3"
shift 3
patterns=("$@")
[ ${#patterns[@]} -gt 0 ] || patterns=('*')
[ -n "$optima" ] || { [ -f "$folder/../optima.csv" ] && optima="$folder/../optima.csv"; } || true

cutplan="$build/cutplan"
for program in "$cutplan" "$build/ZELOR" "$build/ZELORuzLS"; do
  [ -x "$program" ] || { echo "$program: not built (cmake -S . -B build && cmake --build build)" >&2; exit 2; }
done

files=()
for p in "${patterns[@]}"; do
  for f in "$folder"/$p; do
    [ -f "$f" ] && files+=("$f")
  done
done
[ ${#files[@]} -gt 0 ] || { echo "$folder: no file matches ${patterns[*]}" >&2; exit 2; }

mkdir -p "$out/algoritmi" "$out/rjesenja"
"$cutplan" import bpplib "${files[@]}" --budget "$budget" --out-dir "$out/algoritmi" >/dev/null
# Empty configurations: both programs search with their built-in parameters.
for program in ZELOR ZELORuzLS; do
  [ -f "$out/algoritmi/$program.conf" ] || : > "$out/algoritmi/$program.conf"
done

optima_option=()
[ -z "$optima" ] || optima_option=(--optima "$optima")
jobs_option=()
[ -z "$jobs" ] || jobs_option=(--jobs "$jobs")
status=0
for program in ZELOR ZELORuzLS; do
  echo "== $program, ${#files[@]} tasks of $budget s" >&2
  "$cutplan" batch "$out" --program "$program" "${jobs_option[@]}" "${optima_option[@]}" \
    >/dev/null || status=1
done
"$cutplan" summary "$out" "${optima_option[@]}" || status=1
exit $status
