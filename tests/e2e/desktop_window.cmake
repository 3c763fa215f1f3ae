# The demo in a real X11 window under Xvfb (when xvfb-run is installed):
# the window opens at the chosen size and frames are drawn and captured.
# (A refused second copy shows a message box that waits for the player, so
# the lock is tested on its own in the app tests.)
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
  message("XVFB-NOT-AVAILABLE: xvfb-run is not installed")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
file(MAKE_DIRECTORY ${WORK}/run)
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_RUNTIME_DIR=${WORK}/run SDL_AUDIODRIVER=dummy
                        ${XVFB_RUN} -a ${ENGINE} --size 640x360 --frames 90 --capture 60:${WORK}/window.png
                        --dump-state ${WORK}/s.json ${WORK}/game
                TIMEOUT 60
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the windowed run gave ${status}:\n${out}${err}")
endif()
if(NOT EXISTS ${WORK}/window.png OR NOT EXISTS ${WORK}/s.json)
  message(FATAL_ERROR "the windowed run wrote no capture or dump:\n${err}")
endif()
file(READ ${WORK}/window.png head LIMIT 24 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a0000000d494844520000028000000168")
  message(FATAL_ERROR "window.png is not a 640x360 PNG: ${head}")
endif()
# The lock was taken in the runtime folder, not skipped as headless runs do.
if(NOT EXISTS ${WORK}/run/RQ118.lock)
  message(FATAL_ERROR "the windowed run took no single-instance lock")
endif()
