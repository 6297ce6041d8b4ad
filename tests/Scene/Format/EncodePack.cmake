# Encodes one text-format test pack into the binary pack format with the
# native protoc, and cuts CUT bytes off its end when asked.
#   cmake -DPROTOC=... -DPROTO_DIR=... -DIN=... -DOUT=... [-DCUT=n] -P EncodePack.cmake
# A pack that lacks required fields on purpose still encodes; protoc only warns.
execute_process(
  COMMAND "${PROTOC}" "--proto_path=${PROTO_DIR}" --encode=ScenePack.Scene Scene.proto
  INPUT_FILE "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Cannot encode ${IN}: ${errors}")
endif()
if(CUT)
  execute_process(COMMAND truncate "--size=-${CUT}" "${OUT}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot cut ${OUT}")
  endif()
endif()
