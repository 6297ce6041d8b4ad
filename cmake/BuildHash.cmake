# Writes the commit the build comes from into OUTPUT, as the BUILDHASH
# resource carries it: the hash alone, "unknown" outside a repository. The
# file is rewritten only when the text changes, so a build of the same
# commit leaves the resource alone.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT=... [-DGIT=...] -P BuildHash.cmake
set(hash "unknown")
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse HEAD
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result EQUAL 0 AND output MATCHES "^[0-9a-f]+$")
    set(hash "${output}")
  endif()
endif()
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL hash)
  file(WRITE "${OUTPUT}" "${hash}")
endif()
