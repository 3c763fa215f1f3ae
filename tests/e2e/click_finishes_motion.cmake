# A purpose-made game: a plain character walks for five seconds while the
# script waits for the characters (a wait a click may cut short). A click
# finishes the walk at once: the character stands at its end point and the
# script goes on. Built from the demo's staged pictures with its own script.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src/script ${WORK}/game)
file(COPY ${STAGE}/chara ${STAGE}/window DESTINATION ${WORK}/src)
foreach(settings globalData.lua scriptSettings.lua)
  if(EXISTS ${STAGE}/${settings})
    file(COPY ${STAGE}/${settings} DESTINATION ${WORK}/src)
  endif()
endforeach()
file(WRITE ${WORK}/src/script/0first.evt [=[
*lbl_start
@[SimplePlainChara page="0" file="st01_00_00_B.png" pos_x="-300" bottom="0" time="0"]
@[MovePlainCharaReset page="0"]
@[MovePlainCharaData page="0" type="ABS" time="5000" pos_x="300"]
@[MovePlainCharaStart page="0"]
@[WaitChara]
ScSetFlag("E_WalkDone", 1)
@[WaitClick]
ScSetFlag("E_SecondClick", 1)
]=])
execute_process(COMMAND ${PKG} pack ${WORK}/src -o ${WORK}/game/data.pkg RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing failed: ${err}")
endif()
# One click at frame 20 (about a third of a second in); the walk would need
# five seconds.
file(WRITE ${WORK}/input.txt "20 click 640 400\n")
execute_process(COMMAND ${ENGINE} --headless --fixed-step 17 --frames 40 --input ${WORK}/input.txt
                        --dump-state ${WORK}/s.json ${WORK}/game
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${err}")
endif()
file(READ ${WORK}/s.json dump)
string(JSON done ERROR_VARIABLE missing GET "${dump}" flags event E_WalkDone)
if(missing OR NOT done EQUAL 1)
  message(FATAL_ERROR "the click did not end the wait for the characters (E_WalkDone: ${done})\n${err}")
endif()
string(JSON second ERROR_VARIABLE missing GET "${dump}" flags event E_SecondClick)
if(NOT missing)
  message(FATAL_ERROR "one click went through two waits")
endif()
string(JSON count LENGTH "${dump}" layers)
set(x "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON kind GET "${dump}" layers ${i} kind)
    if(kind STREQUAL "plain")
      string(JSON x GET "${dump}" layers ${i} x)
    endif()
  endforeach()
endif()
if(NOT x EQUAL 300)
  message(FATAL_ERROR "the walk was not finished by the click: x is '${x}', expected 300\n${dump}")
endif()
