# Runs the engine headless on a game folder made of the demo story fixtures
# (the story as 0first.evt, its second file and the program file), clicks
# once, and checks the dumped flags and script state.
#   cmake -DSERENADE=<binary> -DDATA=<tests/data/script/event> -DWORK=<folder> -P event_headless.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/game)
configure_file(${DATA}/demo_main.evt ${WORK}/game/0first.evt COPYONLY)
configure_file(${DATA}/demo_sub.evt ${WORK}/game/demo_sub.evt COPYONLY)
configure_file(${DATA}/demo_eventProg.lua ${WORK}/game/eventProg.lua COPYONLY)
file(WRITE ${WORK}/input.txt "10 click 640 360\n")

execute_process(
  COMMAND ${SERENADE} --headless --frames 40 --input ${WORK}/input.txt --dump-state ${WORK}/state.json
          --trace ${WORK}/trace.txt ${WORK}/game
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "serenade exited with ${status}")
endif()

file(READ ${WORK}/state.json state)
function(expect value)
  string(JSON actual GET "${state}" ${ARGN})
  if(NOT "${actual}" STREQUAL "${value}")
    string(REPLACE ";" "." path "${ARGN}")
    message(FATAL_ERROR "${path}: expected ${value}, got ${actual}")
  endif()
endfunction()

expect(1 flags event E_Visits)
expect(1 flags event E_Done)
expect(42 flags event E_FromProg)
expect(1 flags event E_NameOk)
expect(3 flags temp T_Laps)
expect("表示" flags event E_Name)
string(JSON wrong ERROR_VARIABLE missing GET "${state}" flags temp T_Wrong)
if(NOT missing)
  message(FATAL_ERROR "a branch that must not run set T_Wrong to ${wrong}")
endif()
expect(-1 script line)
expect(0 script callDepth)
expect(0 script state)
string(JSON calls LENGTH "${state}" script callStack)
string(JSON blocks LENGTH "${state}" script ifStack)
if(NOT calls EQUAL 0 OR NOT blocks EQUAL 0)
  message(FATAL_ERROR "call stack ${calls} and If stack ${blocks} entries left")
endif()
