# The demo's sound: the looping music starts with the title script, the
# first spoken line plays its voice; both show in the dump's sound section.
# The click at frame 90 starts the story from the title page; the next ends
# the first page once the school's cross-fade is over (frame 150), so the
# voiced page starts; one shows the rest of it while it types, the last
# turns the page while the voice still speaks.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/input.txt "90 click 640 400\n155 click 640 400\n165 click 640 400\n175 click 640 400\n")
# Its own save folder: the shared demo folder keeps no state between runs.
execute_process(COMMAND ${ENGINE} --headless --frames 190 --seed 1 --input input.txt --dump-state s.json
                        --save-dir ${WORK}/saves ${GAME}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${err}")
endif()
file(READ ${WORK}/s.json dump)
string(JSON music GET "${dump}" sound music_file)
string(JSON playing GET "${dump}" sound music_playing)
if(NOT music STREQUAL "bgm_morning.ogg" OR NOT playing)
  message(FATAL_ERROR "music not playing: ${music} ${playing}")
endif()
string(JSON voices LENGTH "${dump}" sound playing)
set(found FALSE)
if(voices GREATER 0)
  math(EXPR last "${voices} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${dump}" sound playing ${i} file)
    if(file STREQUAL "voice_haruka_01.ogg")
      set(found TRUE)
    endif()
  endforeach()
endif()
if(NOT found)
  message(FATAL_ERROR "the voice line is not playing:\n${dump}")
endif()
