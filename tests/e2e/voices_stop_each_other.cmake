# A purpose-made game whose settings give the voice buffers 10 to 19: a
# voiced line in buffer 12, a click, then a voiced line in buffer 13. The
# second line's voice stops the first one, which would otherwise still be
# speaking (it lasts 1.2 s), so only buffer 13 plays, as a voice. Built from
# the demo's staged window and voices with its own script and settings.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src/script ${WORK}/game)
file(COPY ${STAGE}/window ${STAGE}/sound DESTINATION ${WORK}/src)
if(EXISTS ${STAGE}/globalData.lua)
  file(COPY ${STAGE}/globalData.lua DESTINATION ${WORK}/src)
endif()
file(WRITE ${WORK}/src/scriptSettings.lua "g_Scr_SoundBufFirst = 10\ng_Scr_SoundBufEnd = 20\n")
file(WRITE ${WORK}/src/script/0first.evt [=[
*lbl_start
ScSetTempFlag("T_MesWinNo", 0)
@[SetWindow type="MES" page="0" file="mes_win_h.png" width="1100" height="200" bottom="16"]
@[SetTextArea type="MES" page="0" left="40" top="26" right="1060" bottom="188"]
@[SetFont type="MES" page="0" size="28"]
@[SetFontSpeed type="MES" page="0" speed="0"]
@[DrawWindow type="MES" page="0"]
@[OpenWindow type="MES" page="0"]
<voice buf='12' file='voice_haruka_01.ogg'>one
@[WaitClick]
<voice buf='13' file='voice_yui_01.ogg'>two
ScSetFlag("E_SecondLine", 1)
@[WaitClick]
]=])
execute_process(COMMAND ${PKG} pack ${WORK}/src -o ${WORK}/game/data.pkg RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing failed: ${err}")
endif()
# The click at frame 20 (0.34 s in) ends the first line while its voice speaks.
file(WRITE ${WORK}/input.txt "20 click 640 400\n")
execute_process(COMMAND ${ENGINE} --headless --fixed-step 17 --frames 30 --input ${WORK}/input.txt
                        --dump-state ${WORK}/s.json ${WORK}/game
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${err}")
endif()
file(READ ${WORK}/s.json dump)
string(JSON second ERROR_VARIABLE missing GET "${dump}" flags event E_SecondLine)
if(missing OR NOT second EQUAL 1)
  message(FATAL_ERROR "the second line was not reached\n${err}\n${dump}")
endif()
string(JSON count LENGTH "${dump}" sound playing)
set(playing "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON buffer GET "${dump}" sound playing ${i} buffer)
    string(JSON voice GET "${dump}" sound playing ${i} voice)
    list(APPEND playing "${buffer}:${voice}")
  endforeach()
endif()
if(NOT playing STREQUAL "13:ON")
  message(FATAL_ERROR "expected only the voice in buffer 13 to play, found \"${playing}\"\n${dump}")
endif()
