# The player's settings and read marks survive from run to run through the
# system data file. A purpose-made game's first script records whether
# "first.evt" was read before, changes the music volume and the message
# speed in the system flags, and jumps to "first.evt" (a jump out of the
# first script applies the message settings). The first run exits after a
# few frames; the second starts with both settings in force and with the
# first run's read marks. A run with --save-dir starts fresh there, and a
# run ended by SIGTERM still writes its system data.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src/script ${WORK}/game)
foreach(settings globalData.lua scriptSettings.lua)
  if(EXISTS ${STAGE}/${settings})
    file(COPY ${STAGE}/${settings} DESTINATION ${WORK}/src)
  endif()
endforeach()
file(WRITE ${WORK}/src/script/0first.evt [=[
*lbl_start
ScSetFlag("E_FirstRead", ScCheckAlreadyReadEvent("first.evt"))
ScSetFlag("E_StartVolume", ScGetSystemFlagNum("S_Volume_BGM"))
ScSetSystemFlag("S_Volume_BGM", 35)
ScSetSystemFlag("S_MessageSpeed", 90)
@[Jump file="first.evt"]
]=])
file(WRITE ${WORK}/src/script/first.evt [=[
*lbl_first
ScSetFlag("E_InFirst", 1)
@[WaitClick]
]=])
execute_process(COMMAND ${PKG} pack ${WORK}/src -o ${WORK}/game/data.pkg RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing failed: ${err}")
endif()

function(run name)
  execute_process(COMMAND ${ENGINE} --headless --frames 20 --dump-state ${WORK}/${name}.json ${ARGN} ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "run ${name}: engine exited with ${status}\n${err}")
  endif()
  file(READ ${WORK}/${name}.json dump)
  set(dump "${dump}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect what value expected)
  if(NOT "${value}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: '${value}', expected '${expected}'\n${dump}\n${err}")
  endif()
endfunction()

# First run: nothing read before, the defaults at the start.
run(first)
string(JSON v GET "${dump}" flags event E_FirstRead)
expect("first run, first.evt read before" "${v}" 0)
string(JSON v GET "${dump}" flags event E_StartVolume)
expect("first run, S_Volume_BGM at the start" "${v}" 70)
string(JSON v GET "${dump}" flags event E_InFirst)
expect("first run reached first.evt" "${v}" 1)
# The jump out of the first script applied the message speed.
string(JSON v GET "${dump}" system settings typingSecondsPerCharacter)
expect("first run, seconds per character after the jump" "${v}" 0.01)
string(JSON v GET "${dump}" system settings S_Volume_BGM)
expect("first run, music volume in force" "${v}" 70)
if(NOT EXISTS ${WORK}/game/savedata/sysdata.d)
  message(FATAL_ERROR "the first run wrote no system data\n${err}")
endif()
execute_process(COMMAND ${SAVETOOL} check ${WORK}/game/savedata/sysdata.d RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE toolerr)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "serenade-save check of the written file: ${status}\n${out}${toolerr}")
endif()

# Second run: both settings in force from the scene's start, and the marks.
run(second)
string(JSON v GET "${dump}" flags event E_FirstRead)
expect("second run, first.evt read before" "${v}" 1)
string(JSON v GET "${dump}" flags event E_StartVolume)
expect("second run, S_Volume_BGM at the start" "${v}" 35)
string(JSON v GET "${dump}" system settings S_Volume_BGM)
expect("second run, music volume in force" "${v}" 35)
string(JSON v GET "${dump}" system settings S_MessageSpeed)
expect("second run, message speed in force" "${v}" 90)
string(JSON v GET "${dump}" system settings typingSecondsPerCharacter)
expect("second run, seconds per character" "${v}" 0.01)
string(JSON v ERROR_VARIABLE none GET "${dump}" system player music)
if(NOT none)
  expect("second run, the sound player's music volume" "${v}" 35)
endif()
string(JSON marks GET "${dump}" system readMarks)
if(marks LESS 2)
  message(FATAL_ERROR "second run: ${marks} read marks\n${dump}")
endif()

# A save folder of its own starts from nothing and is used for writing.
run(elsewhere --save-dir ${WORK}/elsewhere)
string(JSON v GET "${dump}" flags event E_FirstRead)
expect("--save-dir run, first.evt read before" "${v}" 0)
string(JSON v GET "${dump}" system saveFolder)
expect("--save-dir run, the save folder" "${v}" "${WORK}/elsewhere")
string(JSON v GET "${dump}" system saveFolder)
if(NOT EXISTS ${WORK}/elsewhere/sysdata.d)
  message(FATAL_ERROR "--save-dir: no system data written there")
endif()

# SIGTERM ends the run as the close box would: the system data is written.
find_program(TIMEOUT timeout REQUIRED)
execute_process(COMMAND ${TIMEOUT} --preserve-status -s TERM 3 ${ENGINE} --headless --fixed-step 0
                        --save-dir ${WORK}/term ${WORK}/game
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/term/sysdata.d)
  message(FATAL_ERROR "SIGTERM: status ${status}, system data written: no\n${err}")
endif()
