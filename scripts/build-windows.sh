#!/usr/bin/env bash
# Builds the 32-bit Windows deliverables (Kalderin.dll, dsp_vantor.dll, kalderin.exe and
# the Windows test programs) with MinGW-w64, and prepares a Wine prefix to run them.
# Usage: scripts/build-windows.sh [BUILD_DIR]   (default build-win32)
# Needs the native build in build/ first: the Windows tests compare with it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath -m "${1:-build-win32}")"
native="$PWD/build"

bash scripts/install-windows-deps.sh
bash scripts/win-deps.sh "$build/deps"

if [ ! -x "$native/bin/vantor_reference_mix" ]; then
  echo "build-windows: build the native tree first (scripts/build.sh)" >&2
  exit 1
fi

# A 32-bit Wine prefix of our own inside the build folder, with no display needed.
source scripts/wine-env.sh "$build"
if [ ! -f "$WINEPREFIX/.kalderin-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # A temporary folder that the build machine's programs (sox, lame) can reach as well:
  # Wine maps Z: to /, and takes TEMP and TMP from the prefix, not from the shell.
  mkdir -p "$build/wine-tmp"
  wintmp="Z:$(printf '%s' "$build/wine-tmp" | tr / '\\')"
  wine reg add 'HKCU\Environment' /v TEMP /d "$wintmp" /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /d "$wintmp" /f >/dev/null 2>&1
  # A crashing test program ends with an error code instead of waiting in a debugger.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.kalderin-ready"
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALDERIN_WIN_DEPS="$build/deps/prefix" \
  -DKALDERIN_LINUX_BUILD="$native" >/dev/null
cmake --build "$build" -j"$(nproc)"
