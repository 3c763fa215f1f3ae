# A package cut short stops the start-up with the checksum message and a
# non-zero status; a bad scramble-mask setting is refused before anything runs.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK})
execute_process(COMMAND truncate -s -5 ${WORK}/data.pkg RESULT_VARIABLE cut_status)
if(NOT cut_status EQUAL 0)
  message(FATAL_ERROR "truncate failed")
endif()
execute_process(COMMAND ${ENGINE} --headless --frames 1 ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "a damaged package was accepted\n${err}")
endif()
if(NOT err MATCHES "アーカイブのチェックサムが不正")
  message(FATAL_ERROR "the checksum message is missing:\n${err}")
endif()

# The mask given on the command line is used: the wrong one fails the
# package's size check.
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/right)
execute_process(COMMAND ${ENGINE} --headless --frames 1 --pkg-mask 0x12345678 ${WORK}/right
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "アーカイブのチェックサムが不正")
  message(FATAL_ERROR "a wrong --pkg-mask was not used (${status}):\n${err}")
endif()

file(REMOVE ${WORK}/data.pkg)
file(WRITE ${WORK}/serenade.cfg "scramble_mask = twelve\n")
execute_process(COMMAND ${ENGINE} --headless ${WORK} RESULT_VARIABLE status ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "scramble_mask")
  message(FATAL_ERROR "a bad mask setting was accepted (${status}):\n${err}")
endif()
