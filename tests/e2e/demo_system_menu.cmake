# The demo's system menu, headless: a right click while the first dialogue
# page waits opens it (the dump shows menu mode, the menu script and its
# choice window); a second right click closes it and the script is back at
# the line that was waiting, waiting again, and a click goes on from there.
# The menu's second line switches to the sandbox scene (ScSetNextScene).
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)

function(run_demo name frames input out)
  file(WRITE ${WORK}/${name}.txt "90 click 640 400\n${input}")
  execute_process(COMMAND ${ENGINE} --headless --size 640x360 --fixed-step 17 --frames ${frames}
                          --input ${WORK}/${name}.txt --dump-state ${WORK}/${name}.json ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: engine exited with ${status}\n${stdout}${stderr}")
  endif()
  file(READ ${WORK}/${name}.json dump)
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

function(expect dump expected)
  string(JSON value ERROR_VARIABLE missing GET "${dump}" ${ARGN})
  if(missing OR NOT "${value}" STREQUAL "${expected}")
    message(FATAL_ERROR "${ARGN} is \"${value}\", expected \"${expected}\"\n${dump}")
  endif()
endfunction()

function(has_window dump type page out)
  set(found FALSE)
  string(JSON count LENGTH "${dump}" windows)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON t GET "${dump}" windows ${i} type)
      string(JSON p GET "${dump}" windows ${i} page)
      if(t STREQUAL type AND p EQUAL page)
        set(found TRUE)
      endif()
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The first dialogue page, typed and waiting.
run_demo(before 155 "" before)
expect("${before}" "dialogue_demo.evt" script file)
expect("${before}" "ON" script waits click)
expect("${before}" "OFF" scene menu menuMode)
expect("${before}" "sysmenu.evt" scene menu rightClick file)
string(JSON waitingLine GET "${before}" script line)
string(JSON depth GET "${before}" script callDepth)

# A right click opens the menu.
run_demo(menu 200 "160 rclick 640 400\n" menu)
expect("${menu}" "ON" scene menu menuMode)
expect("${menu}" "sysmenu.evt" script file)
expect("${menu}" "*lbl_menu_close" scene menu rightClick label)
has_window("${menu}" SEL 1 shown)
if(NOT shown)
  message(FATAL_ERROR "the menu's choice window is not in the dump\n${menu}")
endif()

# A second right click: back at the line that was waiting, waiting again.
run_demo(back 240 "160 rclick 640 400\n200 rclick 640 400\n" back)
expect("${back}" "OFF" scene menu menuMode)
expect("${back}" "dialogue_demo.evt" script file)
expect("${back}" "${waitingLine}" script line)
expect("${back}" "${depth}" script callDepth)
expect("${back}" "ON" script waits click)
expect("${back}" "*lbl_menu_first" scene menu rightClick label)

# ...and a click goes on with the story.
run_demo(on 280 "160 rclick 640 400\n200 rclick 640 400\n250 click 640 400\n" on)
expect("${on}" "dialogue_demo.evt" script file)
string(JSON nextLine GET "${on}" script line)
if(NOT nextLine GREATER waitingLine)
  message(FATAL_ERROR "after the menu a click did not go on (line ${nextLine}, waited at ${waitingLine})\n${on}")
endif()

# The menu's second line: the sandbox scene.
run_demo(sandbox 260 "160 rclick 640 400\n200 click 640 264\n" sandbox)
expect("${sandbox}" "sandbox" scene kind)
