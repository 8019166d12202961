#!/usr/bin/env bash
# Cross-builds the engine's third-party libraries (libmpg123, libaudiofile, FFTW3) as
# static 32-bit Windows libraries from the distribution's source packages.
# Usage: scripts/win-deps.sh DEPS_DIR   (prefix lands in DEPS_DIR/prefix)
# Each library is built once: a stamp file per library makes a second run a no-op.
set -euo pipefail
deps="$(realpath -m "${1:?usage: win-deps.sh DEPS_DIR}")"
host=i686-w64-mingw32
prefix="$deps/prefix"
mkdir -p "$deps/src" "$prefix"

# A deb-src list beside the machine's own sources, derived from them (same mirrors,
# suites and keys), so source packages can be fetched without editing the original.
ensure_source_list() {
  local list=/etc/apt/sources.list.d/kalderin-deb-src.sources
  [ -f "$list" ] && return 0
  local found=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$list" ] && continue
    grep -q '^Types:.*\bdeb\b' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >> "$list.tmp"
    printf '\n' >> "$list.tmp"
    found=1
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' > /etc/apt/sources.list.d/kalderin-deb-src.list
    found=1
  fi
  [ "$found" = 1 ] || { echo "win-deps: no apt sources to derive a source list from" >&2; exit 1; }
  mv "$list.tmp" "$list"
  apt-get update -qq
}

# Unpacks the source package $1 into DEPS_DIR/src/$1 (once).
fetch_source() {
  local pkg="$1"
  local dir="$deps/src/$pkg"
  [ -d "$dir" ] && return 0
  ensure_source_list
  local work="$deps/src/.fetch-$pkg"
  rm -rf "$work" && mkdir -p "$work"
  # The upstream signature of some packages cannot be checked here; dpkg-source
  # unpacks without it (the archive itself is verified by apt through its index).
  (cd "$work" && { apt-get source --download-only -qq "$pkg" >/dev/null 2>&1 || true; } &&
     dsc="$(ls ./*.dsc | head -n 1)" && dpkg-source --no-check -x "$dsc" unpacked >/dev/null)
  mv "$work/unpacked" "$dir"
  rm -rf "$work"
}

build_mpg123() {
  [ -f "$deps/mpg123.stamp" ] && return 0
  fetch_source mpg123
  local b="$deps/build/mpg123"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$deps/src/mpg123/configure" --host=$host --prefix="$prefix" \
      --enable-static --disable-shared --with-cpu=generic_fpu --disable-modules \
      --with-audio=dummy --disable-network --disable-ipv6 --disable-components \
      --enable-libmpg123 >/dev/null &&
   make -j"$(nproc)" >/dev/null && make install >/dev/null)
  touch "$deps/mpg123.stamp"
}

build_audiofile() {
  [ -f "$deps/audiofile.stamp" ] && return 0
  fetch_source audiofile
  local src="$deps/src/audiofile"
  # bzero is not in the Windows C runtime.
  sed -i 's/\bbzero(\([^,]*\),/memset(\1, 0,/' "$src/libaudiofile/CAF.cpp"
  local b="$deps/build/audiofile"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$src/configure" --host=$host --prefix="$prefix" --enable-static --disable-shared \
      --disable-flac --disable-docs --disable-examples >/dev/null &&
   make -j"$(nproc)" -C libaudiofile >/dev/null && make -C libaudiofile install >/dev/null &&
   install -m 644 audiofile.pc "$prefix/lib/pkgconfig/")
  touch "$deps/audiofile.stamp"
}

build_fftw3() {
  [ -f "$deps/fftw3.stamp" ] && return 0
  fetch_source fftw3
  local b="$deps/build/fftw3"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$deps/src/fftw3/configure" --host=$host --prefix="$prefix" --enable-static --disable-shared \
      --enable-sse2 --with-our-malloc --disable-fortran --disable-doc --disable-threads >/dev/null &&
   make -j"$(nproc)" >/dev/null && make install >/dev/null)
  touch "$deps/fftw3.stamp"
}

build_mpg123
build_audiofile
build_fftw3
