# A purpose-made hostile game (written by make_hostile_game) runs headless to
# its end: every attack is refused or bounded with a trace line, the script
# goes on to its last line, the state dump is written, and nothing beside
# the game folder changes. --lua-full-library (never the game's own serenade.cfg) gives the full
# libraries back with a warning, and a game of nothing but endless lines
# ends cleanly on SIGTERM.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
file(WRITE ${WORK}/marker.txt "untouched")
execute_process(COMMAND ${MAKE} ${WORK}/game RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the hostile game could not be written")
endif()
file(GLOB before LIST_DIRECTORIES true ${WORK}/*)

execute_process(COMMAND ${ENGINE} --headless --fixed-step 17 --frames 40 --dump-state ${WORK}/out/s.json
                        --trace ${WORK}/out/trace.txt ${WORK}/game
                WORKING_DIRECTORY ${WORK}/out RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${out}${err}")
endif()
if(err MATCHES "AddressSanitizer|LeakSanitizer|runtime error")
  message(FATAL_ERROR "sanitizer report:\n${err}")
endif()

# Nothing beside the game folder changed.
file(READ ${WORK}/marker.txt marker)
if(NOT marker STREQUAL "untouched")
  message(FATAL_ERROR "the marker beside the game folder was changed: ${marker}")
endif()
file(GLOB after LIST_DIRECTORIES true ${WORK}/*)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "files appeared or went beside the game folder:\nbefore: ${before}\nafter: ${after}")
endif()

# The script went on past every attack to its last line before the NUL.
file(READ ${WORK}/out/s.json dump)
foreach(flag E_Sandbox E_Loop E_Memory E_Array E_End)
  string(JSON value ERROR_VARIABLE missing GET "${dump}" flags event ${flag})
  if(missing OR NOT value EQUAL 1)
    message(FATAL_ERROR "${flag} was not set: the script did not go on\n${err}")
  endif()
endforeach()
string(JSON returns ERROR_VARIABLE missing GET "${dump}" flags event E_Returns)
if(missing OR NOT returns EQUAL 50)
  message(FATAL_ERROR "the Call/Return loop ran ${returns} times, not 50")
endif()
foreach(flag E_AfterNul E_Huge[0])
  string(JSON value ERROR_VARIABLE missing GET "${dump}" flags event ${flag})
  if(NOT missing)
    message(FATAL_ERROR "${flag} exists")
  endif()
endforeach()
string(JSON running GET "${dump}" script running)
if(running)
  message(FATAL_ERROR "the script did not end")
endif()

# Each attack left its line in the trace.
file(READ ${WORK}/out/trace.txt trace)
foreach(expected
    "os.execute is not available to game scripts"
    "io.popen is not available to game scripts"
    "os.remove is not available to game scripts"
    "io.open with mode \"w\" is not available to game scripts"
    "package.loadlib is not available to game scripts"
    "os.exit is not available to game scripts"
    "the script ran for more than 1000 ms and was stopped"
    "Lua error: not enough memory"
    "datesTable.lua を開けませんでした"
    "ScCreateArrayFlag\\(E_Huge, 2147483647\\): more than 100000 elements"
    "huge.png: a side of the picture is longer than 16384 pixels"
    "no picture data/pipe.png"
    "big.wav: the sound is longer than an effect may be"
    "calls are open"
    "holds a NUL byte"
    "loop1 is a folder already scanned"
    "loop2 is a folder already scanned"
    "pipe.png is neither a file nor a folder")
  if(NOT trace MATCHES "${expected}")
    message(FATAL_ERROR "no trace line for: ${expected}\n${trace}")
  endif()
endforeach()

# The game's own settings file asks for the full libraries: not obeyed.
execute_process(COMMAND ${MAKE} ${WORK}/full full)
execute_process(COMMAND ${ENGINE} --headless --fixed-step 17 --frames 5 --dump-state ${WORK}/out/asked.json
                        ${WORK}/full
                WORKING_DIRECTORY ${WORK}/out RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ ${WORK}/out/asked.json dump)
string(JSON env ERROR_VARIABLE missing GET "${dump}" flags event E_Env)
if(NOT status EQUAL 0 OR (NOT missing AND env EQUAL 1) OR NOT err MATCHES "lua_full_library is ignored")
  message(FATAL_ERROR "the game folder lifted its own sandbox (${env}):\n${err}")
endif()

# The player's switch gives the full libraries back, with a warning.
execute_process(COMMAND ${ENGINE} --headless --fixed-step 17 --frames 5 --lua-full-library
                        --dump-state ${WORK}/out/full.json ${WORK}/full
                WORKING_DIRECTORY ${WORK}/out RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ ${WORK}/out/full.json dump)
string(JSON env ERROR_VARIABLE missing GET "${dump}" flags event E_Env)
if(NOT status EQUAL 0 OR missing OR NOT env EQUAL 1 OR NOT err MATCHES "warning: --lua-full-library")
  message(FATAL_ERROR "--lua-full-library did not give the full libraries with a warning (${env}):\n${err}")
endif()

# SIGTERM inside endless lines: the run ends cleanly with its dump.
find_program(TIMEOUT timeout REQUIRED)
execute_process(COMMAND ${MAKE} ${WORK}/runaway runaway)
execute_process(COMMAND ${TIMEOUT} --preserve-status -s TERM -k 20 3 ${ENGINE} --headless --fixed-step 0
                        --dump-state ${WORK}/out/runaway.json ${WORK}/runaway
                WORKING_DIRECTORY ${WORK}/out RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "SIGTERM in a runaway line gave status ${status}:\n${err}")
endif()
if(NOT err MATCHES "stopped by a signal")
  message(FATAL_ERROR "the run did not see the signal:\n${err}")
endif()
file(READ ${WORK}/out/runaway.json dump)
string(JSON done ERROR_VARIABLE missing GET "${dump}" flags event E_Done)
if(NOT missing)
  message(FATAL_ERROR "all forty endless lines ran before the signal was seen")
endif()
