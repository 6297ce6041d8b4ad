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
