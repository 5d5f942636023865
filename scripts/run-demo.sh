#!/usr/bin/env bash
# Sets up, builds qvs-cli (release), writes the bundled demonstration validation into a folder and
# runs it, printing the summary report. The folder is the first argument (default: ./demo); a demo
# already there is run as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target qvs-cli
folder="${1:-demo}"
cli=build/release/src/cli/qvs-cli
# A demo written before may hold the user's edits: it is run as it is.
if [ -e "$folder/Chamber validation.qvs" ]; then
  echo "Running the demo already in $folder (remove the folder to write it anew)"
else
  "$cli" simulate --demo "$folder"
fi
"$cli" run "$folder/Chamber validation.qvs"
