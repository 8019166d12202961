# Third-party libraries: the distribution's -dev packages on Linux; on Windows the
# static libraries that scripts/win-deps.sh cross-built into KALDERIN_WIN_DEPS.
find_package(Threads REQUIRED)

if(WIN32)
  if(NOT KALDERIN_WIN_DEPS)
    message(FATAL_ERROR "Set KALDERIN_WIN_DEPS to the prefix made by scripts/win-deps.sh")
  endif()
  function(kalderin_static_import name library)
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
      IMPORTED_LOCATION ${KALDERIN_WIN_DEPS}/lib/${library}
      INTERFACE_INCLUDE_DIRECTORIES ${KALDERIN_WIN_DEPS}/include
      INTERFACE_LINK_LIBRARIES "${ARGN}")
  endfunction()
  kalderin_static_import(PkgConfig::FFTW3 libfftw3.a)
  # libmpg123 looks up paths through the shell's helper library.
  kalderin_static_import(PkgConfig::MPG123 libmpg123.a shlwapi)
  kalderin_static_import(PkgConfig::AUDIOFILE libaudiofile.a)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  pkg_check_modules(AUDIOFILE REQUIRED IMPORTED_TARGET audiofile)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
endif()
