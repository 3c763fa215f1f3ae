# SIGTERM ends a run cleanly: exit status 0 and the state dump written as
# on a normal exit.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
find_program(TIMEOUT timeout REQUIRED)
# Unlimited frames on the real clock: only the signal can end this run.
execute_process(COMMAND ${TIMEOUT} --preserve-status -s TERM 3 ${ENGINE} --headless --fixed-step 0
                        --dump-state ${WORK}/s.json ${WORK}/game
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "SIGTERM gave status ${status}:\n${err}")
endif()
if(NOT err MATCHES "stopped by a signal")
  message(FATAL_ERROR "the run did not see the signal:\n${err}")
endif()
file(READ ${WORK}/s.json dump)
string(JSON kind GET "${dump}" scene kind)
if(NOT kind STREQUAL "title")
  message(FATAL_ERROR "unexpected dump:\n${dump}")
endif()
