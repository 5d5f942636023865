#!/usr/bin/env bash
# Installs the build into a temporary prefix as `cmake --install` does for users, and checks what a
# user gets: qvs-cli in bin, a manual page that man renders without warnings and that documents
# every command, and a bash completion that completes commands, options and project keys.
#   install-layout.sh CMAKE BUILD-FOLDER
set -euo pipefail
cmake=$1
build=$(realpath "$2")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install layout: $*" >&2; exit 1; }
export HOME=$prefix/home XDG_DATA_HOME=$prefix/home/.local/share QVS_COMMON_DATA_DIR=$prefix/common \
  QVS_INSTALL_FILE=$prefix/etc/install.ini

"$cmake" --install "$build" --prefix "$prefix" > /dev/null
cli=$prefix/bin/qvs-cli
page=$prefix/share/man/man1/qvs-cli.1.gz
completion=$prefix/share/bash-completion/completions/qvs-cli
for f in "$cli" "$page" "$completion"; do [ -s "$f" ] || fail "not installed: ${f#"$prefix"/}"; done
"$cli" --version | grep -q '^qvs-cli ' || fail "the installed program does not run"

# The page: no troff warnings, and a section for every command that does work.
warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1 || true)
[ -z "$warnings" ] || fail "troff warnings: $warnings"
text=$(zcat "$page" | groff -man -Tutf8 -P-cbou -rLL=200n 2>/dev/null)
for command in "inspect" "project new" "project set" "reference record" "reference simulate" "run" "simulate"; do
  grep -qE "^ +qvs-cli $command \[options\]" <<< "$text" || fail "the manual page lacks qvs-cli $command"
done
grep -q -- "--sample-log DIR" <<< "$text" || fail "the manual page lacks the run's --sample-log"
grep -q "help-man" <<< "$text" && fail "the manual page shows the hidden help-man command"

# The completion, as bash calls it.
# shellcheck source=/dev/null
source "$completion"
complete_words() {  # WORDS... : completes the last word
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _qvs_cli
  echo "${COMPREPLY[*]}"
}
check() {  # EXPECTED WORDS...
  local expected=$1
  shift
  local got
  got=$(complete_words "$@" 2>/dev/null)
  [ "$got" = "$expected" ] || fail "completing '$*': expected '$expected', got '$got'"
}
check "project" qvs-cli pro
check "reference run" qvs-cli r
check "record" qvs-cli reference rec
check "--report" qvs-cli run --rep
check "--log-folder" qvs-cli reference record --log
check "set set-id" qvs-cli help project se
check "SummaryUpperTemperatureLimit= SummaryUpperTemperaturePlot=" qvs-cli project set lab.qvs SummaryUpperT
check "SummaryUpperTemperatureLimit SummaryUpperTemperaturePlot" qvs-cli project get lab.qvs SummaryUpperT
# Before the project file and after KEY= the shell completes file names.
check "" qvs-cli project set SummaryUpperT
check "" qvs-cli project set lab.qvs RefTCSVFile = ""
echo "install layout: $(find "$prefix/bin" "$prefix/share" -type f | wc -l) files installed and checked"
