# Sourced: the environment for running the Windows build under Wine, with the prefix
# inside the given build folder (default build-win32). No display is needed.
_kalderin_build="$(realpath -m "${1:-build-win32}")"
export WINEPREFIX="$_kalderin_build/wine"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
unset _kalderin_build
