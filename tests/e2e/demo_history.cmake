# The demo's message history, headless, with the walkthrough's input
# (demo/walkthrough.txt) stopped at two points. After the three dialogue
# pages the wheel opens the history and a second step shows the voiced
# page: the dump holds the three pages in order with the speaker and the
# voice, the history is open on the voiced page, the script waits paused on
# the third page, and the click on the replay button plays the voice again
# (it ended long before). After the right click the history is closed, the
# third page is shown again and the script waits on the same line; the
# walkthrough test carries the story on from there to its end.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)

function(run_demo name frames out)
  execute_process(COMMAND ${ENGINE} --headless --size 640x360 --fixed-step 17 --frames ${frames}
                          --input ${WALKTHROUGH} --dump-state ${WORK}/${name}.json ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: engine exited with ${status}\n${stdout}${stderr}")
  endif()
  file(READ ${WORK}/${name}.json dump)
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

function(expect dump what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: \"${actual}\", expected \"${expected}\"\n${dump}")
  endif()
endfunction()

# The history open over the third page, just after the replay click (frame 330).
run_demo(open 336 open)
string(JSON count LENGTH "${open}" history entries)
expect("${open}" "history entries" ${count} 3)
set(texts "春の朝、校門の前で。"
          "ハルカ\n「おはよう！　今日から新学期だね」\n胸が高鳴る。"
          "桜の花びらが――風に舞っている。")
# "-" for no name (a list keeps no empty element).
set(names "-" "ハルカ" "-")
set(voices "[]" "[\"voice_haruka_01.ogg\"]" "[]")
foreach(i RANGE 2)
  list(GET texts ${i} text)
  list(GET names ${i} name)
  list(GET voices ${i} voice)
  string(JSON t GET "${open}" history entries ${i} text)
  string(JSON n GET "${open}" history entries ${i} name)
  if(n STREQUAL "")
    set(n "-")
  endif()
  string(JSON v GET "${open}" history entries ${i} voices)
  string(REGEX REPLACE "[ \n]" "" v "${v}")
  expect("${open}" "entry ${i} text" "${t}" "${text}")
  expect("${open}" "entry ${i} name" "${n}" "${name}")
  expect("${open}" "entry ${i} voices" "${v}" "${voice}")
endforeach()
string(JSON shown GET "${open}" history open)
string(JSON ready GET "${open}" history ready)
string(JSON first GET "${open}" history firstShown)
expect("${open}" "history open and ready" "${shown} ${ready}" "ON ON")
expect("${open}" "first shown entry (the voiced page after one wheel step)" ${first} 1)
string(JSON file GET "${open}" script file)
string(JSON line GET "${open}" script line)
string(JSON state GET "${open}" script state)
expect("${open}" "the script under the history" "${file} ${state}" "dialogue_demo.evt 1")
set(replayed FALSE)
string(JSON playing LENGTH "${open}" sound playing)
if(playing GREATER 0)
  math(EXPR last "${playing} - 1")
  foreach(i RANGE ${last})
    string(JSON f GET "${open}" sound playing ${i} file)
    string(JSON at GET "${open}" sound playing ${i} position)
    if(f STREQUAL "voice_haruka_01.ogg" AND at LESS 0.5)
      set(replayed TRUE)
    endif()
  endforeach()
endif()
if(NOT replayed)
  message(FATAL_ERROR "the replay button did not play the voice again\n${open}")
endif()

# Closed by the right click (frame 345) and faded out: the third page again,
# the script waiting where it was.
run_demo(closed 370 closed)
string(JSON shown GET "${closed}" history open)
string(JSON ready GET "${closed}" history ready)
expect("${closed}" "history open and ready after the right click" "${shown} ${ready}" "OFF OFF")
string(JSON file2 GET "${closed}" script file)
string(JSON line2 GET "${closed}" script line)
string(JSON state2 GET "${closed}" script state)
expect("${closed}" "the script after the history" "${file2} ${line2} ${state2}" "${file} ${line} 3")
string(JSON count LENGTH "${closed}" windows)
math(EXPR last "${count} - 1")
set(page "")
foreach(i RANGE ${last})
  string(JSON type GET "${closed}" windows ${i} type)
  string(JSON p GET "${closed}" windows ${i} page)
  if(type STREQUAL "MES" AND p EQUAL 0)
    string(JSON text GET "${closed}" windows ${i} text)
    string(JSON visible GET "${closed}" windows ${i} shown)
    set(page "${text} ${visible}")
  endif()
endforeach()
expect("${closed}" "the message window" "${page}" "桜の花びらが――風に舞っている。 ON")
