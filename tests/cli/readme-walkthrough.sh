#!/usr/bin/env bash
# Follows the README's "Your own validation" as a new user would: every command of the section's
# sh blocks runs exactly as written, with the qvs-cli under test on PATH, in a folder holding the
# demo that run-demo.sh writes. Then the two reports must show the interval, reference and limits
# that were set, and lowering the upper limit must lengthen the times above it and change nothing
# else.
#   readme-walkthrough.sh QVS-CLI-FOLDER README.md
set -euo pipefail
cli_dir=$(realpath "$1")
readme=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH="$cli_dir:$PATH"
# A workstation of its own: settings, logs and documents under the temporary folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_DOCUMENTS_DIR=$work/home/Documents TMPDIR=$work/tmp QVS_COMMON_DATA_DIR=$work/common \
  QVS_COMMON_DOCUMENTS_DIR=$work/shared-documents QVS_INSTALL_FILE=$work/etc/install.ini
mkdir -p "$TMPDIR"
fail() { echo "readme walkthrough: $*" >&2; exit 1; }

qvs-cli simulate --demo demo > /dev/null
awk '/^## /{on = ($0 == "## Your own validation")} on && /^```sh/{code=1; next} on && /^```/{code=0} code' \
  "$readme" > walkthrough.sh
[ -s walkthrough.sh ] || fail "no commands in the README's section"

# Every report is kept in order; a command that fails ends the walkthrough (set -e, pipefail).
runs=0
qvs-cli() {
  if [ "$1" = run ]; then
    runs=$((runs + 1))
    command qvs-cli "$@" | tee "report-$runs.txt"
  else
    command qvs-cli "$@"
  fi
}
# shellcheck source=/dev/null
source ./walkthrough.sh > walkthrough.out
[ "$runs" -eq 2 ] || fail "expected two runs in the walkthrough, found $runs"

expect() {  # FILE TEXT
  grep -qF -- "$2" "$1" || fail "$1 lacks: $2"
}
for r in report-1.txt report-2.txt; do
  expect $r "Temperature Reporting Interval  Mon 2 Nov 2026 09:00:00 to Tue 3 Nov 2026 07:00:00"
  expect $r "CSV Channel ID              Chamber T"
  expect $r "Lower Limit                     24.80 °C"
done
expect report-1.txt "Upper Limit                     25.20 °C"
expect report-2.txt "Upper Limit                     25.10 °C"

# The result rows (loggers and reference): the last h:mm:ss of a row is its time above the limit.
rows() { grep -E '^(K|HC)[0-9]+ |^Reference ' "$1"; }
above_seconds() { grep -oE '[0-9]+:[0-9]{2}:[0-9]{2}' | tail -1 | awk -F: '{print $1 * 3600 + $2 * 60 + $3}'; }
without_above() { sed -E 's/ [0-9]+:[0-9]{2}:[0-9]{2}( +[^:]*)$/\1/' | tr -s ' '; }
n1=$(rows report-1.txt | wc -l)
[ "$n1" -ge 11 ] || fail "report-1.txt has $n1 result rows"
[ "$n1" -eq "$(rows report-2.txt | wc -l)" ] || fail "the runs report different rows"
grew=0
while IFS= read -r -u 3 a && IFS= read -r -u 4 b; do
  [ "$(without_above <<< "$a")" = "$(without_above <<< "$b")" ] || fail "a result other than the time above changed:
$a
$b"
  sa=$(above_seconds <<< "$a")
  sb=$(above_seconds <<< "$b")
  [ "$sb" -ge "$sa" ] || fail "time above shrank when the limit was lowered: $a / $b"
  [ "$sb" -gt "$sa" ] && grew=$((grew + 1))
done 3< <(rows report-1.txt) 4< <(rows report-2.txt)
[ "$grew" -ge 5 ] || fail "the time above grew in only $grew rows"
echo "readme walkthrough: ${n1} result rows, the time above grew in ${grew}"
