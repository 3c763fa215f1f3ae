# The packed demo opens: its package is read and "savedata" is created.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK})
execute_process(COMMAND ${ENGINE} --headless --game ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${out}${err}")
endif()
if(NOT err MATCHES "1 package\\(s\\), 3 entries")
  message(FATAL_ERROR "unexpected start-up trace:\n${err}")
endif()
if(NOT IS_DIRECTORY ${WORK}/savedata)
  message(FATAL_ERROR "savedata was not created")
endif()
