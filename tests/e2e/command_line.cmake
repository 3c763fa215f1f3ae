# The engine's command line: help and version succeed, usage errors exit
# with 2 before anything starts, a missing game folder is a start-up failure.
execute_process(COMMAND ${ENGINE} --help RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "usage: serenade \\[OPTIONS\\] \\[GAME_DIR\\]" OR NOT out MATCHES "--pkg-mask")
  message(FATAL_ERROR "--help (${status}):\n${out}")
endif()
execute_process(COMMAND ${ENGINE} --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^serenade ")
  message(FATAL_ERROR "--version (${status}):\n${out}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/bad-input.txt "10 click 1\n")
foreach(args "--bogus" "--size;12" "--frames;0" "--pkg-mask;xyz" "a;b" "--capture;nope"
             "--headless;--input;${WORK}/bad-input.txt;${GAME}" "--headless;--input;${WORK}/missing.txt;${GAME}")
  execute_process(COMMAND ${ENGINE} ${args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2)
    message(FATAL_ERROR "'${args}' gave ${status}, not the usage error 2:\n${err}")
  endif()
endforeach()

execute_process(COMMAND ${ENGINE} --headless --frames 1 ${WORK}/no-such-game
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "a missing game folder gave ${status}:\n${err}")
endif()

# A capture the run never reaches is a failure, not a silent success.
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
execute_process(COMMAND ${ENGINE} --headless --frames 3 --capture 10:late.png ${WORK}/game
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR EXISTS ${WORK}/late.png)
  message(FATAL_ERROR "an unreachable capture gave ${status}:\n${err}")
endif()

# A scripted input file drives a run to its end.
file(WRITE ${WORK}/input.txt "# click, keys and the wheel\n2 click 640 360\n3 key Enter\n4 wheel -1\n5 rclick 10 10\n")
execute_process(COMMAND ${ENGINE} --headless --frames 8 --seed 3 --input ${WORK}/input.txt ${WORK}/game
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a run with scripted input gave ${status}:\n${err}")
endif()

# No window can be made: the start-up message and status 1, never success.
execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=no-such-driver
                        ${ENGINE} --headless --frames 1 ${WORK}/game
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "アプリケーションの初期化に失敗")
  message(FATAL_ERROR "a failed window creation gave ${status}:\n${err}")
endif()
