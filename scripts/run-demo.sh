#!/usr/bin/env bash
# Sets up, builds and installs qvs-cli (release; to /usr/local as root, else to ~/.local, or to the
# prefix in QVS_PREFIX), writes the bundled demonstration validation into a folder and runs it,
# printing the summary report. The folder is the first argument (default: ./demo); a demo already
# there is run as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target qvs-cli qvs-cli-docs
if [ -n "${QVS_PREFIX:-}" ]; then prefix=$QVS_PREFIX
elif [ "$(id -u)" -eq 0 ]; then prefix=/usr/local
else prefix=$HOME/.local
fi
cmake --install build/release --prefix "$prefix" >/dev/null
cli=$prefix/bin/qvs-cli
echo "Installed $cli with its manual page (man qvs-cli) and bash completion"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Note: $prefix/bin is not on your PATH; add it to run qvs-cli by name" >&2 ;;
esac
folder="${1:-demo}"
# A demo written before may hold the user's edits: it is run as it is.
if [ -e "$folder/Chamber validation.qvs" ]; then
  echo "Running the demo already in $folder (remove the folder to write it anew)"
else
  "$cli" simulate --demo "$folder"
fi
"$cli" run "$folder/Chamber validation.qvs"
