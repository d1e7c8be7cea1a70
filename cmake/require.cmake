# Libraries the build cannot do without, each found or refused with one line that says which
# Debian package holds it and which set-up command installs it, instead of CMake's paragraph
# about configuration files.

# The line itself as it stands (CMake's errors are wrapped and framed), then the stop.
function(_refuse)
  string(CONCAT line ${ARGN})
  message(NOTICE "${line}")
  message(FATAL_ERROR "a library is missing (above)")
endfunction()

# require_package(<package> <debian package> [<level>]): a library that ships a CMake package.
macro(require_package package debian)
  set(_level "${ARGN}")
  if(NOT _level)
    set(_level build)
  endif()
  find_package(${package} CONFIG QUIET)
  if(NOT ${package}_FOUND)
    _refuse("${package} is missing: install the Debian package ${debian} "
            "(tools/setup ${_level} installs it)")
  endif()
endmacro()

# require_pkg_config(<prefix> <module> <debian package> [<level>]): a library found through
# pkg-config, as the imported target PkgConfig::<prefix>.
macro(require_pkg_config prefix module debian)
  set(_level "${ARGN}")
  if(NOT _level)
    set(_level build)
  endif()
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    _refuse("pkg-config is missing: install the Debian package pkgconf "
            "(tools/setup build installs it)")
  endif()
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    _refuse("${module} is missing: install the Debian package ${debian} "
            "(tools/setup ${_level} installs it)")
  endif()
endmacro()
