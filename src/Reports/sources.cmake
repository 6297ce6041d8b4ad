# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
list(APPEND TORVELLA_Reports_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CrashHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashTakeover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GoogleAnalytics4.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MailMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UniqueRandom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UsageStatistics.cpp
)

# The compatibility manifest of both programs: each lists
# ${TORVELLA_COMPATIBILITY_RC} among its sources.
set(TORVELLA_COMPATIBILITY_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/Compatibility.manifest")
set(TORVELLA_COMPATIBILITY_RC "${CMAKE_BINARY_DIR}/Compatibility.rc" CACHE INTERNAL "")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Compatibility.rc.in" "${TORVELLA_COMPATIBILITY_RC}" @ONLY)
set_source_files_properties("${TORVELLA_COMPATIBILITY_RC}" PROPERTIES OBJECT_DEPENDS "${TORVELLA_COMPATIBILITY_MANIFEST}")
