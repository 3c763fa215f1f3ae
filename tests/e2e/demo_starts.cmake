# The packed demo runs headless: its package is read, "savedata" is created,
# 60 frames run, frame 59 is captured as a PNG and the state dump is written.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
execute_process(COMMAND ${ENGINE} --headless --frames 60 --capture 59:out.png --dump-state s.json ${WORK}/game
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${out}${err}")
endif()
if(NOT err MATCHES "1 package\\(s\\), [0-9]+ entries")
  message(FATAL_ERROR "unexpected start-up trace:\n${err}")
endif()
if(NOT IS_DIRECTORY ${WORK}/game/savedata)
  message(FATAL_ERROR "savedata was not created")
endif()

# The capture is a PNG of the 1280 x 720 screen.
if(NOT EXISTS ${WORK}/out.png)
  message(FATAL_ERROR "the capture was not written\n${err}")
endif()
file(READ ${WORK}/out.png head LIMIT 24 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452000005000000")
  message(FATAL_ERROR "out.png is not a 1280x720 PNG: ${head}")
endif()

# The dump is JSON with the flags and the script position of the title.
file(READ ${WORK}/s.json dump)
string(JSON kind ERROR_VARIABLE json_error GET "${dump}" scene kind)
if(json_error)
  message(FATAL_ERROR "s.json is not the expected JSON (${json_error}):\n${dump}")
endif()
string(JSON file GET "${dump}" script file)
string(JSON label GET "${dump}" script label)
string(JSON total GET "${dump}" frameClock totalTime)
string(JSON event_type TYPE "${dump}" flags event)
string(JSON temp_type TYPE "${dump}" flags temp)
# The title ran its first script up to its label.
if(NOT kind STREQUAL "title" OR NOT file STREQUAL "0first.evt" OR NOT label STREQUAL "*lbl_start"
   OR NOT event_type STREQUAL "OBJECT"
   OR NOT temp_type STREQUAL "OBJECT")
  message(FATAL_ERROR "unexpected dump:\n${dump}")
endif()
# 60 frames of the fixed 17 ms step.
if(NOT total EQUAL 1020)
  message(FATAL_ERROR "the frame clock ran ${total} ms, not 60 x 17:\n${dump}")
endif()

# The old option spelling still works.
execute_process(COMMAND ${ENGINE} --headless --frames 1 --game ${WORK}/game RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "--game was refused (${status}):\n${err}")
endif()
