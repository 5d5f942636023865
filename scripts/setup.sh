#!/usr/bin/env bash
# Installs every Debian package QVS needs to build, test and run. Safe to run again:
# packages already present are left alone and nothing is downloaded when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang libclang-rt-14-dev            # fuzz targets (libFuzzer) and LeakSanitizer runtime
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev libpugixml-dev libsimdjson-dev tzdata
  p7zip-full                          # 7-Zip: the independent WinZip AES implementation of the tests
  libcli11-dev                        # one argument parser for every qvs-cli command
  locales                             # a comma-decimal locale for the tests (generated below)
  man-db                              # 'man qvs-cli' reads the installed manual page
  libcairo2-dev                       # report pages: PDF and PNG output, font metrics (with fontconfig)
  fonts-wine fonts-dejavu-core        # the Tahoma-metric report font, and the fallback font
  qpdf poppler-utils                  # the tests check the PDFs and read their text back
  xdg-utils                           # qvs-cli run --open: the desktop's default program for the PDF
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The tests run the demonstration under a locale whose decimal separator is a comma.
ensure_locale() {
  if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then return 0; fi
  echo "setup: generating the locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages are installed"
  SUDO=
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && SUDO=sudo
  ensure_locale
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "setup: missing packages (${missing[*]}); run this script as root" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
ensure_locale
