# The demo's standing character in the whole program, headless: a game
# folder of the staged demo files whose first script jumps to the solid
# demo; a scripted click on the character must leave the click flags and
# the click label's counter in the state dump, and the character in its
# layers.
file(REMOVE_RECURSE ${WORK})
file(COPY ${STAGE}/ DESTINATION ${WORK}/game)
file(WRITE ${WORK}/game/script/0first.evt "*lbl_start\n@[Jump file=\"solid_demo.evt\" label=\"*lbl_solid_demo\"]\n")
# The character stands at (-320, 40) from the centre of the design screen:
# (320, 400) from its top-left corner, on the blouse.
file(WRITE ${WORK}/input.txt "40 click 320 400\n")
execute_process(COMMAND ${ENGINE} --headless --size 640x360 --frames 60 --input ${WORK}/input.txt
                        --dump-state ${WORK}/dump.json ${WORK}/game
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${stdout}${stderr}")
endif()
file(READ ${WORK}/dump.json dump)

foreach(pair "T_CLICK_EVENT_PAGE_NO=0" "T_CLICK_EVENT_CLICKMAP_NO=1" "T_CLICK_EVENT_CLKorDRG=1" "T_DemoSolidClicked=1")
  string(REPLACE "=" ";" kv ${pair})
  list(GET kv 0 name)
  list(GET kv 1 expected)
  string(JSON value ERROR_VARIABLE missing GET "${dump}" flags temp ${name})
  if(missing)
    message(FATAL_ERROR "${name} is not in the dump's temporary flags:\n${dump}")
  endif()
  if(NOT value EQUAL expected)
    message(FATAL_ERROR "${name} is ${value}, expected ${expected}")
  endif()
endforeach()

string(JSON count LENGTH "${dump}" layers)
set(found FALSE)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON file ERROR_VARIABLE none GET "${dump}" layers ${i} file)
    if(file STREQUAL "st01_a.sldt")
      set(found TRUE)
    endif()
  endforeach()
endif()
if(NOT found)
  message(FATAL_ERROR "the solid character is not in the dump's layers:\n${dump}")
endif()
