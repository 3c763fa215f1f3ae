# The demo's choice, headless, taken both ways with scripted clicks: each
# answer's page and flag show in the dump. The first run also opens the
# settings page, drags the slide's knob (press, moves, release) and ticks
# the check button: the dump shows the slide's new value, the value the
# script read from it, and the check.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)

# Clicks through the title and the three dialogue pages (demo/walkthrough.txt).
set(opening "90 click 640 400\n160 click 640 400\n250 click 640 400\n320 click 640 400\n")

function(run_demo name frames input out)
  file(WRITE ${WORK}/${name}.txt "${opening}${input}")
  execute_process(COMMAND ${ENGINE} --headless --size 640x360 --fixed-step 17 --frames ${frames}
                          --input ${WORK}/${name}.txt --dump-state ${WORK}/${name}.json ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: engine exited with ${status}\n${stdout}${stderr}")
  endif()
  file(READ ${WORK}/${name}.json dump)
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

function(expect_flag dump name expected)
  string(JSON value ERROR_VARIABLE missing GET "${dump}" flags event ${name})
  if(missing OR NOT value EQUAL expected)
    message(FATAL_ERROR "${name} is \"${value}\", expected ${expected}\n${dump}")
  endif()
endfunction()

# The window of the dump with this type and page, as JSON.
function(find_window dump type page out)
  string(JSON count LENGTH "${dump}" windows)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON t GET "${dump}" windows ${i} type)
    string(JSON p GET "${dump}" windows ${i} page)
    if(t STREQUAL type AND p EQUAL page)
      string(JSON w GET "${dump}" windows ${i})
      set(${out} "${w}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no window ${type} ${page} in the dump\n${dump}")
endfunction()

# The screen is 1280 x 720 in input positions. The choice window's lines are
# at y 186 and 234; the settings button at (1160, 64). On the settings page
# the slide's knob starts at (550, 400) (value 50 of 0..100 on a track from
# 402 to 698), the check box is at (410, 340) and "閉じる" at (830, 470).
run_demo(first 440 "350 click 1160 64
370 press 550 400
372 move 590 400
374 move 624 400
376 release 624 400
382 click 410 340
392 click 830 470
420 click 640 186
" first)
expect_flag("${first}" E_DemoStage_Choice 1)
expect_flag("${first}" E_DemoChoice 1)
expect_flag("${first}" E_DemoChoice_Library 1)
# The knob went 74 of the track's 296 pixels to the right: 75.
expect_flag("${first}" E_DemoVolume 75)
expect_flag("${first}" E_DemoFastText 1)
find_window("${first}" SLIDE 0 slide)
string(JSON value GET "${slide}" value)
if(NOT value EQUAL 75)
  message(FATAL_ERROR "the slide's value is ${value}, expected 75\n${slide}")
endif()
find_window("${first}" CHECK 0 check)
string(JSON checked GET "${check}" checked)
if(NOT checked)
  message(FATAL_ERROR "the check button is not checked\n${check}")
endif()
find_window("${first}" SEL 0 sel)
string(JSON chosen GET "${sel}" chosen)
if(NOT chosen EQUAL 0)
  message(FATAL_ERROR "the choice window's chosen line is ${chosen}, expected 0\n${sel}")
endif()
find_window("${first}" MES 0 mes)
string(JSON text GET "${mes}" text)
if(NOT text MATCHES "^静かな図書室で")
  message(FATAL_ERROR "the first answer's page is not shown: \"${text}\"")
endif()

# The second answer: another page, another flag, and not the first's.
run_demo(second 380 "350 click 640 234
" second)
expect_flag("${second}" E_DemoChoice 2)
expect_flag("${second}" E_DemoChoice_Rooftop 1)
string(JSON library ERROR_VARIABLE missing GET "${second}" flags event E_DemoChoice_Library)
if(NOT missing)
  message(FATAL_ERROR "the second run also took the first answer\n${second}")
endif()
find_window("${second}" MES 0 mes)
string(JSON text GET "${mes}" text)
if(NOT text MATCHES "^屋上の扉を開けると")
  message(FATAL_ERROR "the second answer's page is not shown: \"${text}\"")
endif()
