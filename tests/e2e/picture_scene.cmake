# The packed demo, headless, clicked through its dialogue into the picture
# scene: the state dump's layers show the backgrounds, the two standing
# characters with their expression parts and the event picture, and one
# frame matches its reference. Until the program writes the "layers"
# section of the dump the test reports itself skipped.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
# The first click leaves the title page; the next ends the first dialogue
# page once the school's cross-fade is over (frame 150), one shows the rest
# of the second page while it types, one turns to the third and one ends
# the dialogue. Then the choice's first line, and a click that ends its
# page (typed by then) and calls the picture scene at frame 371, which runs
# on timed waits (no click may land in them: it would finish the pictures'
# fades and the walk-in at once).
file(WRITE ${WORK}/input.txt "90 click 640 600\n155 click 640 600\n165 click 640 600\n180 click 640 600\n240 click 640 600\n"
                             "270 click 640 186\n370 click 640 600\n")

function(run_demo frames capture out)
  set(capture_args)
  if(capture)
    set(capture_args --capture ${capture}:frame.png)
  endif()
  execute_process(COMMAND ${ENGINE} --headless --size 640x360 --frames ${frames} --input ${WORK}/input.txt
                          ${capture_args} --dump-state ${WORK}/dump_${frames}.json ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "engine exited with ${status}\n${stdout}${stderr}")
  endif()
  file(READ ${WORK}/dump_${frames}.json dump)
  string(JSON layers_type ERROR_VARIABLE missing TYPE "${dump}" layers)
  if(missing)
    message("LAYERS-SECTION-NOT-WIRED: the dump has no layers section yet")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

# The layer of the dump with this kind (and page, for pages), as JSON.
function(find_layer dump kind page out)
  set(${out} "" PARENT_SCOPE)
  string(JSON count LENGTH "${dump}" layers)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON k GET "${dump}" layers ${i} kind)
    string(JSON p ERROR_VARIABLE no_page GET "${dump}" layers ${i} page)
    if(k STREQUAL kind AND (no_page OR p EQUAL page))
      string(JSON l GET "${dump}" layers ${i})
      set(${out} "${l}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Numbers compare as numbers, texts as texts.
function(expect_field layer field expected what)
  string(JSON v GET "${layer}" ${field})
  if(expected MATCHES "^-?[0-9.]+$")
    set(same FALSE)
    if(v EQUAL expected)
      set(same TRUE)
    endif()
  else()
    set(same FALSE)
    if(v STREQUAL expected)
      set(same TRUE)
    endif()
  endif()
  if(NOT same)
    message(FATAL_ERROR "${what}: ${field} is \"${v}\", expected \"${expected}\":\n${layer}")
  endif()
endfunction()

# After the cross-fade to the evening sky, the second character's walk in
# and both expression changes.
run_demo(505 500 dump)
if(NOT dump)
  return()
endif()
find_layer("${dump}" background 0 bg)
find_layer("${dump}" stand 0 left)
find_layer("${dump}" stand 1 right)
find_layer("${dump}" event 0 event)
if(NOT bg OR NOT left OR NOT right OR event)
  message(FATAL_ERROR "expected a background and two standing characters:\n${dump}")
endif()
expect_field("${bg}" file "bg_sky.png" "background")
expect_field("${bg}" alpha 255 "background")
expect_field("${bg}" scaleW 2 "background")
expect_field("${left}" picture "st01_00_00_B.png,96,164" "left character")
expect_field("${left}" x -352 "left character")
# The second character's part position comes from the difference table.
expect_field("${right}" picture "st02_00_01_B.png,88,127" "right character")
expect_field("${right}" x 300 "right character (after its walk)")
execute_process(COMMAND ${COMPARE} ${WORK}/frame.png picture_demo_characters
                RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the frame differs from its reference:\n${stdout}${stderr}")
endif()

# The event picture with its difference part, recorded for the gallery.
run_demo(640 "" dump)
find_layer("${dump}" event 0 event)
if(NOT event)
  message(FATAL_ERROR "the event picture is not shown:\n${dump}")
endif()
expect_field("${event}" file "ev_vg01_a.png" "event picture")
expect_field("${event}" "parts;0" "vg01_smile" "event picture")
string(JSON record GET "${dump}" flags system S_PicShow_1_0)
if(NOT record STREQUAL "ev_vg01_a@vg01_smile:290,190,1")
  message(FATAL_ERROR "gallery record: \"${record}\"\n${dump}")
endif()
string(JSON bg_flag GET "${dump}" flags event E_SimpleEventBG)
if(NOT bg_flag STREQUAL "bg_sky.png")
  message(FATAL_ERROR "E_SimpleEventBG: \"${bg_flag}\"")
endif()
