#!/usr/bin/env bash
# The whole-process figure: `qvs-cli run --no-report` of a simulated project against `cat` of the
# same data files, side by side in one session, with peak memory from /usr/bin/time -v.
#
#   bench/whole-run.sh [-l LOGGERS] [-s SAMPLES] [-r ROUNDS] [-d FOLDER] QVS-CLI [QVS-CLI ...]
#
# Every round runs cat and then each qvs-cli in turn (once timed by the clock, once by
# /usr/bin/time for the CPU time), so that a noisy machine hits all of them
# alike; the table shows the median wall time of the rounds, its ratio to cat, the median CPU time
# (user + system), the peak resident memory and that memory per sample. Give a build of the starting
# point and one of the change to compare them A/B. The project is written by bench_write_project
# (release preset) into FOLDER (default: a temporary folder, removed at the end).
set -euo pipefail

loggers=200 samples=32768 rounds=11 folder=""
while getopts "l:s:r:d:" opt; do
  case $opt in
    l) loggers=$OPTARG ;;
    s) samples=$OPTARG ;;
    r) rounds=$OPTARG ;;
    d) folder=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then sed -n '2,12p' "$0"; exit 1; fi

here=$(cd "$(dirname "$0")/.." && pwd)
writer=${BENCH_WRITE_PROJECT:-$here/build/release/bench/bench_write_project}
[ -x "$writer" ] || { echo "whole-run: $writer not found (cmake --build --preset release)" >&2; exit 1; }

cleanup=""
if [ -z "$folder" ]; then
  folder=$(mktemp -d /tmp/qvs-whole-run-XXXXXX)
  cleanup=$folder
fi
# Every qvs-cli run starts a workstation (settings, logs, an event log entry naming every data file)
# and reads its event log: the runs get a new workstation of their own, so that the figures do not
# depend on this machine's logs and the runs leave nothing in them.
workstation=$(mktemp -d /tmp/qvs-whole-run-workstation-XXXXXX)
export XDG_DATA_HOME=$workstation/data XDG_CONFIG_HOME=$workstation/config XDG_STATE_HOME=$workstation/state
trap 'rm -rf "$workstation"; [ -n "$cleanup" ] && rm -rf "$cleanup"' EXIT

project=$(ls "$folder"/*.qvs 2>/dev/null | head -n 1 || true)
if [ -z "$project" ] || [ "$(ls "$folder/loggers" | wc -l)" -ne "$loggers" ]; then
  echo "whole-run: writing $loggers loggers of $samples samples into $folder" >&2
  project=$("$writer" "$folder" "$loggers" "$samples")
fi
files=("$folder"/loggers/*.kv)
total_samples=$((2 * loggers * samples))
bytes=$(cat "${files[@]}" | wc -c)

for cli in "$@"; do
  [ -x "$cli" ] || { echo "whole-run: $cli is not executable" >&2; exit 1; }
  # One run first: a project that does not run cleanly is no figure.
  "$cli" run --no-report -q "$project" || { echo "whole-run: $cli run failed" >&2; exit 1; }
done
cat "${files[@]}" > /dev/null  # into the page cache

now_ns() { date +%s%N; }
declare -A wall cpu
names=(cat "$@")
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < ${#names[@]}; k++)); do
    name=${names[$k]}
    if [ "$name" = cat ]; then cmd=(cat "${files[@]}"); else cmd=("$name" run --no-report -q "$project"); fi
    t0=$(now_ns)
    "${cmd[@]}" > /dev/null
    t1=$(now_ns)
    times_out=$( { /usr/bin/time -f "%U %S" "${cmd[@]}" > /dev/null; } 2>&1 | tail -n 1 )
    wall[$k]+="$(( (t1 - t0) / 1000 )) "
    cpu[$k]+="$(awk -v t="$times_out" 'BEGIN { split(t, a, " "); printf "%d", (a[1] + a[2]) * 1000000 }') "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

printf "project: %d loggers x %d samples (T+H), %d samples, %d bytes in %d files, %d rounds\n" \
  "$loggers" "$samples" "$total_samples" "$bytes" "${#files[@]}" "$rounds"
printf "%-48s %12s %8s %12s %12s %10s\n" "command" "wall ms" "x cat" "cpu ms" "peak MiB" "B/sample"
cat_wall=$(echo "${wall[0]}" | median)
for ((k = 0; k < ${#names[@]}; k++)); do
  name=${names[$k]}
  w=$(echo "${wall[$k]}" | median)
  c=$(echo "${cpu[$k]}" | median)
  if [ "$name" = cat ]; then kb=$(peak_kb cat "${files[@]}"); else kb=$(peak_kb "$name" run --no-report -q "$project"); fi
  label=$name
  [ ${#label} -gt 48 ] && label="...${label: -45}"
  awk -v l="$label" -v w="$w" -v cw="$cat_wall" -v c="$c" -v kb="$kb" -v n="$total_samples" 'BEGIN {
    printf "%-48s %12.1f %8.1f %12.1f %12.1f %10.2f\n", l, w / 1000, w / cw, c / 1000, kb / 1024, kb * 1024 / n }'
done
