# The demo's flow map, headless: the walkthrough takes the choice's first
# answer, opens the flow map from the "流れ図" button of the answer's page,
# clicks the choice point once (armed: the frame of the map with its ring
# is compared with its reference) and again (confirmed). The dump shows the
# script back at the choice, waiting on its selection, with the flags of
# that point and the fortune the jump script paid. A second run opens the
# map and leaves it by its return button, back to the answer's page.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)

# Title, three dialogue pages, the choice's first line (demo/walkthrough.txt),
# then the flow map button at the top right of the answer's page.
set(opening "90 click 640 400\n160 click 640 400\n250 click 640 400\n320 click 640 400\n350 click 640 186\n420 click 1160 64\n")

function(run_demo name frames input capture out)
  file(WRITE ${WORK}/${name}.txt "${opening}${input}")
  set(capture_args)
  if(capture)
    set(capture_args --capture ${capture})
  endif()
  execute_process(COMMAND ${ENGINE} --headless --size 640x360 --fixed-step 17 --frames ${frames}
                          --input ${WORK}/${name}.txt ${capture_args} --dump-state ${WORK}/${name}.json ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: engine exited with ${status}\n${stdout}${stderr}")
  endif()
  file(READ ${WORK}/${name}.json dump)
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

function(expect dump expected)
  string(JSON value ERROR_VARIABLE missing GET "${dump}" ${ARGN})
  if(missing OR NOT value STREQUAL "${expected}")
    message(FATAL_ERROR "${ARGN} is \"${value}\", expected \"${expected}\"\n${dump}")
  endif()
endfunction()

# The map shows the choice point at (-120, 0) from the centre: (520, 360).
run_demo(jump 520 "440 click 520 360\n446 click 520 360\n" "443:armed.png" jump)

# Back at the choice: its selection waited on, one call deep from the first script.
expect("${jump}" "choice_demo.evt" script file)
expect("${jump}" "*lbl_choice_wait" script label)
expect("${jump}" "3" script state)
expect("${jump}" "1" script callDepth)
# The flags of the point jumped to: the target, its event file, the current
# point (the choice, passed again from the library) and its lit state; the
# jump cost one fortune.
expect("${jump}" "3" flags event E_FlowJumpNo)
expect("${jump}" "choice_demo.evt" flags temp T_JumpFile)
expect("${jump}" "3" flags event E_FlowNowNo)
expect("${jump}" "4" flags event E_FlowLastNo)
expect("${jump}" "2" flags event E_FlowPoint_3)
expect("${jump}" "1" flags event E_FlowLine_3_4)
expect("${jump}" "2" flags event E_Fortune)
# The dump's map: hidden again, the choice current, the points passed lit.
expect("${jump}" "OFF" flowMap shown)
expect("${jump}" "3" flowMap current)
string(JSON count LENGTH "${jump}" flowMap points)
set(states "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON id GET "${jump}" flowMap points ${i} id)
  string(JSON state GET "${jump}" flowMap points ${i} state)
  list(APPEND states "${id}:${state}")
endforeach()
if(NOT states STREQUAL "1:2;2:2;3:2;4:2;5:0;6:0")
  message(FATAL_ERROR "flow map point states ${states}\n${jump}")
endif()

# The armed frame against its reference.
file(READ ${WORK}/armed.png head LIMIT 24 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a0000000d494844520000028000000168")
  message(FATAL_ERROR "armed.png is not a 640x360 PNG: ${head}")
endif()
if(COMPARE)
  execute_process(COMMAND ${COMPARE} ${WORK}/armed.png demo_flowmap_armed
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the flow map differs from its reference:\n${stdout}${stderr}")
  endif()
endif()

# The return button (top right, at (1204, 36)) goes back to the answer's page.
run_demo(back 470 "440 click 1204 36\n" "" back)
expect("${back}" "choice_demo.evt" script file)
expect("${back}" "*lbl_library_page" script label)
expect("${back}" "3" script state)
expect("${back}" "OFF" flowMap shown)
expect("${back}" "4" flowMap current)
expect("${back}" "1" flags event E_DemoChoice_Library)
string(JSON fortune GET "${back}" flags event E_Fortune)
if(NOT fortune EQUAL 3)
  message(FATAL_ERROR "leaving the map cost fortune (${fortune})\n${back}")
endif()
