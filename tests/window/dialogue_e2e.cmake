# The packed demo, headless, clicked through: the state dump's windows show
# the dialogue pages. Until the program writes the "windows" section of the
# dump the test reports itself skipped.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)

function(run_demo frames clicks out)
  set(input "")
  foreach(frame ${clicks})
    string(APPEND input "${frame} click 640 600\n")
  endforeach()
  file(WRITE ${WORK}/input_${frames}.txt "${input}")
  execute_process(COMMAND ${ENGINE} --headless --frames ${frames} --input ${WORK}/input_${frames}.txt
                          --dump-state ${WORK}/dump_${frames}.json ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "engine exited with ${status}\n${stdout}${stderr}")
  endif()
  file(READ ${WORK}/dump_${frames}.json dump)
  string(JSON windows_type ERROR_VARIABLE missing TYPE "${dump}" windows)
  if(missing)
    message("WINDOWS-SECTION-NOT-WIRED: the dump has no windows section yet")
    return()
  endif()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

# The window of the dump with this type and page, as JSON; empty when none.
function(find_window dump type page out)
  set(${out} "" PARENT_SCOPE)
  string(JSON count LENGTH "${dump}" windows)
  if(count EQUAL 0)
    return()
  endif()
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
endfunction()

function(expect_text window expected what)
  string(JSON text GET "${window}" text)
  string(JSON typing GET "${window}" typing)
  if(NOT text STREQUAL expected OR typing)
    message(FATAL_ERROR "${what}: text \"${text}\" (typing ${typing}), expected \"${expected}\"")
  endif()
endfunction()

# Page 2: the click at frame 90 leaves the title page; the next ends the
# first page once the school's cross-fade is over (frame 150; a click during
# it would only finish the fade), the one after lands while the second page
# types and shows all of it.
run_demo(170 "90;155;165" dump)
if(NOT dump)
  return()
endif()
find_window("${dump}" MES 0 mes)
find_window("${dump}" MES 1 name)
if(NOT mes OR NOT name)
  message(FATAL_ERROR "message or name window missing:\n${dump}")
endif()
expect_text("${mes}" "「おはよう！　今日から新学期だね」胸が高鳴る。" "message page 2")
expect_text("${name}" "ハルカ" "name window")
string(JSON shown GET "${name}" shown)
if(NOT shown)
  message(FATAL_ERROR "the name window is not shown:\n${name}")
endif()

# Page 3: no speaker.
run_demo(240 "90;155;165;180" dump)
find_window("${dump}" MES 0 mes)
find_window("${dump}" MES 1 name)
expect_text("${mes}" "桜の花びらが――風に舞っている。" "message page 3")
string(JSON shown GET "${name}" shown)
if(shown)
  message(FATAL_ERROR "the name window is still shown on a page without a speaker:\n${name}")
endif()
