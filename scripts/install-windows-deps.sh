#!/usr/bin/env bash
# Installs the 32-bit Windows cross toolchain and Wine. Safe to run again.
set -euo pipefail

packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 dpkg-dev googletest)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  [ "$(id -u)" -eq 0 ] || { echo "install-windows-deps: need root to add the i386 architecture" >&2; exit 1; }
  dpkg --add-architecture i386
  apt-get update -qq
fi

source "$(dirname "$0")/apt-packages.sh"
install_missing_packages install-windows-deps "${packages[@]}"
