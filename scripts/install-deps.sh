#!/usr/bin/env bash
# Installs every package the build, the tests, the fuzzers and the benchmarks need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev
  libfftw3-dev libmpg123-dev libaudiofile-dev libsndfile1-dev
  lame sox
  locales
  clang libclang-rt-14-dev
  vamp-plugin-sdk vamp-examples
)

source "$(dirname "$0")/apt-packages.sh"
install_missing_packages install-deps "${packages[@]}"

# A locale with a decimal comma, so the tests can check that times are written
# with a '.' whatever locale the host process runs under.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "install-deps: need root to generate the de_DE.UTF-8 locale" >&2
  fi
fi
