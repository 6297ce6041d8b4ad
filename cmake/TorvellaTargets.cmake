# Helpers shared by the engine libraries, programs and tests.

# Warnings of our own code (dependencies are built without them).
function(torvella_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TORVELLA_WERROR}>:-Werror>)
endfunction()

# Windows version and narrow-character API for all of our code.
function(torvella_windows_defs target scope)
  target_compile_definitions(${target} ${scope} WINVER=0x0601 _WIN32_WINNT=0x0601
    NOMINMAX)
endfunction()

# Precompiled headers. The Windows, Direct3D and standard library headers are
# most of what a source of ours parses (windows.h alone takes about 3 s; all
# of them load precompiled in under one). A holder target per set of flags
# makes the header, and the targets built with those flags reuse it: the
# engine, the programs and the benchmarks one (src/), the test programs
# another with GoogleTest added (tests/). The compiler takes a precompiled
# header only where the definitions it was made with are made the same way,
# and -Winvalid-pch with -Werror stops the build where they are not: so a
# holder has only the definitions all its users have, the Windows ones.
# Left out: our own headers (a change to one would rebuild everything), and
# the JSON library's and the scene pack classes' headers, which take longer
# to load precompiled than the sources that include them take to parse them.
# A source that forgets to include one of these headers still compiles here.
# The socket header comes first: it must come before windows.h wherever a
# source includes both (curl's header includes it).
set(TORVELLA_PRECOMPILED_HEADERS <winsock2.h> <windows.h> <d3d9.h> <d3dx9.h> <algorithm> <cmath> <cstdio> <cstdlib>
  <cstring> <fstream> <functional> <map> <memory> <regex> <set> <sstream> <string> <vector>)

# torvella_header_holder(NAME [LIBS ...] [HEADERS ...]): the holder target of
# the current folder's flags, with the headers of the libraries named added.
function(torvella_header_holder name)
  cmake_parse_arguments(H "" "" "LIBS;HEADERS" ${ARGN})
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Made for the precompiled header alone.\n")
  add_library(${name} OBJECT "${source}")
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  torvella_windows_defs(${name} PRIVATE)
  torvella_warnings(${name})
  target_precompile_headers(${name} PRIVATE ${TORVELLA_PRECOMPILED_HEADERS} ${H_HEADERS})
endfunction()

# The engine's, programs' and benchmarks' sources start from the precompiled
# header of src/.
function(torvella_system_headers target)
  target_precompile_headers(${target} REUSE_FROM TorvellaSystemHeaders)
endfunction()

# Sets out_var to ON when one of the sources names the maker's registry key
# or one of the test helpers that write values there.
function(torvella_test_uses_maker_key out_var)
  set(uses OFF)
  foreach(source ${ARGN})
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    if(source MATCHES "\\.(cpp|h)$" AND EXISTS "${source}")
      file(STRINGS "${source}" hits LIMIT_COUNT 1 REGEX
        "MakerKey|ProductSettingsKey|Zorvane|CScopedMachineValue|CScopedNoKey|CMakerKeySnapshot|CStatisticsSink|SettingsTestSupport\\.h|ShellTestSupport\\.h")
      if(hits)
        set(uses ON)
      endif()
    endif()
  endforeach()
  set(${out_var} ${uses} PARENT_SCOPE)
endfunction()

# torvella_test(NAME SOURCES... [LIBS ...] [RESOURCES rc...] [NO_WINDOW] [REAL_TIME])
# One test program, one ctest entry: Wine starts once per program, never once
# per test case. All programs of a run share one Wine desktop, where windows
# of programs running side by side would cover each other, take each other's
# activation and receive each other's broadcasts. So a program takes the
# lock "wine_desktop" and runs beside windowless programs only, unless it
# declares NO_WINDOW: then it runs beside anything, and the harness fails it
# if it opens a window after all (which every device needs). The maker's
# registry key (HKLM\Software\Zorvane and the products' keys below it) is
# shared the same way: windowed programs run the shell, the renderer and the
# settings program, which read it, and set values there for what they test.
# So every windowed program and every windowless one whose sources name that
# key or a helper that writes it takes the lock "maker_key"; no flag to
# remember. REAL_TIME marks
# a program whose verdicts are measured against the real-time audio clock
# (what it played, in the capture): programs beside it would starve the
# decoders that feed the sound device, so it runs alone.
function(torvella_test name)
  cmake_parse_arguments(T "NO_WINDOW;REAL_TIME" "" "SOURCES;LIBS;RESOURCES" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS} ${T_RESOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock TorvellaTestMain)
  torvella_warnings(${name})
  target_precompile_headers(${name} REUSE_FROM TorvellaTestHeaders)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name})
  # A program whose tests are all disabled or skipped says so with its exit
  # code (tests/Harness/TestMain.cpp): ctest reports it as skipped.
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED WineEnv TIMEOUT 300 SKIP_RETURN_CODE 77)
  # The runner checks that the program came to the end of its tests.
  set(environment TORVELLA_TEST_PROGRAM=1)
  if(T_NO_WINDOW)
    list(APPEND environment TORVELLA_TEST_NO_WINDOW=1)
    torvella_test_uses_maker_key(uses ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    if(uses)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK maker_key)
    endif()
  else()
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "wine_desktop;maker_key")
  endif()
  if(T_REAL_TIME)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()
