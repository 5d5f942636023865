#!/usr/bin/env bash
# The summary report's cost: `qvs-cli run --pdf` against `qvs-cli run --no-pdf` of the same project,
# side by side in one session, for a simulated project and for the demo project, with every graph
# of the summary report switched on.
#
#   bench/report-run.sh [-l LOGGERS] [-s SAMPLES] [-r ROUNDS] [-d FOLDER] QVS-CLI [QVS-CLI ...]
#
# The simulated project (LOGGERS x SAMPLES, temperature and humidity; default 200 x 32768) is written
# by bench_write_project (release preset) into FOLDER (default: a temporary folder, removed at the
# end); the demo project by `qvs-cli simulate --demo`. Every round runs each qvs-cli with --no-pdf
# and with --pdf in turn, so that a noisy machine hits all of them alike. The table shows the median
# wall time of the rounds, the median of the PDF's extra time (--pdf minus --no-pdf of the same
# round), the PDF's size and its pages, and the peak resident memory of a --pdf run (from
# /usr/bin/time -v). Give a build of the starting point and one of the change to
# compare them.
set -euo pipefail

loggers=200 samples=32768 rounds=7 folder=""
while getopts "l:s:r:d:" opt; do
  case $opt in
    l) loggers=$OPTARG ;;
    s) samples=$OPTARG ;;
    r) rounds=$OPTARG ;;
    d) folder=$OPTARG ;;
    *) sed -n '2,15p' "$0"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then sed -n '2,15p' "$0"; exit 1; fi

here=$(cd "$(dirname "$0")/.." && pwd)
writer=${BENCH_WRITE_PROJECT:-$here/build/release/bench/bench_write_project}
[ -x "$writer" ] || { echo "report-run: $writer not found (cmake --build --preset release)" >&2; exit 1; }
for cli in "$@"; do [ -x "$cli" ] || { echo "report-run: $cli is not executable" >&2; exit 1; }; done

cleanup=""
if [ -z "$folder" ]; then
  folder=$(mktemp -d /tmp/qvs-report-run-XXXXXX)
  cleanup=$folder
fi
# The runs get a workstation of their own (settings, logs, event log), as in whole-run.sh.
scratch=$(mktemp -d /tmp/qvs-report-run-scratch-XXXXXX)
export XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state
trap 'rm -rf "$scratch"; [ -n "$cleanup" ] && rm -rf "$cleanup"' EXIT

project=$(ls "$folder"/*.qvs 2>/dev/null | head -n 1 || true)
if [ -z "$project" ] || [ "$(ls "$folder/loggers" | wc -l)" -ne "$loggers" ]; then
  echo "report-run: writing $loggers loggers of $samples samples into $folder" >&2
  project=$("$writer" "$folder" "$loggers" "$samples")
fi
"$1" simulate --demo "$scratch/demo" --force > /dev/null
demo=$(ls "$scratch"/demo/*.qvs | head -n 1)

# Every graph on, for both quantities.
for p in "$project" "$demo"; do
  "$1" project set "$p" SummaryReport=yes SummaryPlotWhat=both SummaryPlotTraces=yes SummaryPlotMean=yes \
    SummaryPlotSpread=yes SummaryPlotSD=yes SummaryPlotVariance=yes SummaryPlotError=yes \
    SummaryPlotErrorVsTemperature=yes SummaryPlotErrorvsHumidity=yes SummaryPlotTrendLine=yes \
    SummaryPlotMeanSeparately=yes SummaryPlotReferenceSeparately=yes SummaryPlotReference=yes > /dev/null
done

projects=("$project" "$demo")
names=("simulated" "demo")
for cli in "$@"; do
  for p in "${projects[@]}"; do
    # One run first: a project that does not run cleanly is no figure.
    "$cli" run -q --no-report --pdf "$scratch/check.pdf" "$p" || { echo "report-run: $cli run of $p failed" >&2; exit 1; }
  done
done

now_ns() { date +%s%N; }
declare -A nopdf withpdf extra bytes pages
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < $#; k++)); do
    cli=${@:$((k + 1)):1}
    for ((j = 0; j < ${#projects[@]}; j++)); do
      p=${projects[$j]}
      t0=$(now_ns)
      "$cli" run -q --no-report --no-pdf "$p"
      t1=$(now_ns)
      "$cli" run -q --no-report --pdf "$scratch/out-$k-$j.pdf" "$p"
      t2=$(now_ns)
      nopdf[$k,$j]+="$(( (t1 - t0) / 1000 )) "
      withpdf[$k,$j]+="$(( (t2 - t1) / 1000 )) "
      extra[$k,$j]+="$(( (t2 - t1 - (t1 - t0)) / 1000 )) "
      bytes[$k,$j]=$(stat -c %s "$scratch/out-$k-$j.pdf")
      pages[$k,$j]=$( (pdfinfo "$scratch/out-$k-$j.pdf" 2>/dev/null || true) | awk '/^Pages:/ { print $2 }')
    done
  done
done

peak_mb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); printf "%.1f", $2 / 1024 }'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

printf "simulated project: %d loggers x %d samples (T+H); demo project; every graph on; %d rounds\n" \
  "$loggers" "$samples" "$rounds"
printf "%-40s %-10s %12s %12s %12s %10s %6s %10s\n" "qvs-cli" "project" "no-pdf ms" "pdf ms" "pdf extra ms" "PDF MB" "pages" \
  "peak MiB"
for ((k = 0; k < $#; k++)); do
  cli=${@:$((k + 1)):1}
  label=$cli
  [ ${#label} -gt 40 ] && label="...${label: -37}"
  for ((j = 0; j < ${#projects[@]}; j++)); do
    a=$(echo "${nopdf[$k,$j]}" | median)
    b=$(echo "${withpdf[$k,$j]}" | median)
    e=$(echo "${extra[$k,$j]}" | median)
    m=$(peak_mb "$cli" run -q --no-report --pdf "$scratch/peak.pdf" "${projects[$j]}")
    awk -v l="$label" -v n="${names[$j]}" -v a="$a" -v b="$b" -v e="$e" -v s="${bytes[$k,$j]}" -v pg="${pages[$k,$j]:-?}" \
      -v m="$m" 'BEGIN { printf "%-40s %-10s %12.1f %12.1f %12.1f %10.2f %6s %10s\n", l, n, a / 1000, b / 1000, e / 1000, s / 1048576, pg, m }'
  done
done
