# Esc in the demo, headless: the exit question opens over the waiting
# choice and stops the game; the dump shows it with its text and buttons,
# and its frame matches a reference. "いいえ" closes it and the game goes
# on (the choice still takes its answer); "はい" ends the program at once,
# with status 0 and the dump written.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)

# Clicks through the title and the three dialogue pages (demo/walkthrough.txt).
set(opening "90 click 640 400\n160 click 640 400\n250 click 640 400\n320 click 640 400\n")

# Runs the demo for `frames` frames after the opening and `input`; the dump
# in `out`. Extra arguments go to the engine.
function(run_demo name frames input out)
  file(WRITE ${WORK}/${name}.txt "${opening}${input}")
  execute_process(COMMAND ${ENGINE} --headless --size 640x360 --fixed-step 17 --frames ${frames}
                          --input ${WORK}/${name}.txt --dump-state ${WORK}/${name}.json ${ARGN} ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: engine exited with ${status}\n${stdout}${stderr}")
  endif()
  file(READ ${WORK}/${name}.json dump)
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

function(expect dump what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what} is \"${actual}\", expected \"${expected}\"\n${dump}")
  endif()
endfunction()

# The dialog's buttons are 100 x 30 at (-70, 80) and (70, 80) from the
# screen centre: (570, 440) and (710, 440) in input positions.
run_demo(asked 380 "340 key Esc\n350 click 640 186\n" asked --capture 379:asked.png)
string(JSON mode GET "${asked}" dialogs dialog mode)
string(JSON shown GET "${asked}" dialogs dialog shown)
string(JSON text GET "${asked}" dialogs dialog text)
string(JSON buttons LENGTH "${asked}" dialogs dialog buttons)
expect("${asked}" "the dialog's mode" "${mode}" "exit")
expect("${asked}" "the dialog shown" "${shown}" "ON")
expect("${asked}" "the question" "${text}" "ゲームを終了しますか？")
expect("${asked}" "the number of buttons" "${buttons}" "2")
string(JSON yes GET "${asked}" dialogs dialog buttons 0 text)
string(JSON no GET "${asked}" dialogs dialog buttons 1 text)
expect("${asked}" "the first button" "${yes}" "はい")
expect("${asked}" "the second button" "${no}" "いいえ")
# The click on the choice's first line went to the dialog, not the choice.
string(JSON choice ERROR_VARIABLE missing GET "${asked}" flags event E_DemoChoice)
if(NOT missing AND choice)
  message(FATAL_ERROR "the choice was taken under the exit question (E_DemoChoice ${choice})\n${asked}")
endif()
if(COMPARE)
  execute_process(COMMAND ${COMPARE} ${WORK}/asked.png demo_exit_question
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the exit question differs from its reference:\n${stdout}${stderr}")
  endif()
endif()

# "いいえ": the question closes and the choice takes its answer.
run_demo(kept 420 "340 key Esc\n350 click 710 440\n380 click 640 186\n" kept)
string(JSON mode GET "${kept}" dialogs dialog mode)
string(JSON shown GET "${kept}" dialogs dialog shown)
string(JSON choice GET "${kept}" flags event E_DemoChoice)
expect("${kept}" "the dialog's mode after いいえ" "${mode}" "none")
expect("${kept}" "the dialog shown after いいえ" "${shown}" "OFF")
expect("${kept}" "the choice after いいえ" "${choice}" "1")

# "はい": the program ends there, long before its last frame.
run_demo(left 2000 "340 key Esc\n350 click 570 440\n" left)
string(JSON total GET "${left}" frameClock totalTime)
if(total GREATER 10000)
  message(FATAL_ERROR "the program ran on for ${total} ms after はい\n${left}")
endif()
