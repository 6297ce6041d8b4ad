# Shared part of the MinGW-w64 toolchains. The target triple comes from the
# including file as TORVELLA_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${TORVELLA_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVELLA_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TORVELLA_TRIPLE}-windres)
set(CMAKE_AR           ${TORVELLA_TRIPLE}-ar)
set(CMAKE_RANLIB       ${TORVELLA_TRIPLE}-ranlib)

# The dependency prefixes must be search roots, not just prefix paths:
# find_package would otherwise re-root them under the MinGW sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${TORVELLA_TRIPLE})
if(DEFINED ENV{TORVELLA_DEPS_FILE} AND NOT TORVELLA_DEPS_FILE)
  set(TORVELLA_DEPS_FILE "$ENV{TORVELLA_DEPS_FILE}")
endif()
if(TORVELLA_DEPS_FILE AND EXISTS "${TORVELLA_DEPS_FILE}")
  include("${TORVELLA_DEPS_FILE}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${TORVELLA_DEP_PREFIXES})
endif()
# Extra roots from the environment (the dependency build chains its own).
if(DEFINED ENV{TORVELLA_FIND_ROOTS})
  string(REPLACE ":" ";" _torvella_roots "$ENV{TORVELLA_FIND_ROOTS}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${_torvella_roots})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TORVELLA_DEPS_FILE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static: the programs must not need libwinpthread or libstdc++ DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
