# The whole demo, headless, driven by demo/walkthrough.txt (the clicks the
# run command uses without a display) from its title to its end page: every
# stage's flag is set, the choice took its first answer, rain and then fog
# show on their pages, the movie plays and a click skips it, the script
# waits on the end page, the end page's texts are shown over the ending
# background and nothing else, the ending music plays and the opening music
# looped at its loop points, the calendar moved on a day and an item and a
# keyword were learned, the exit question that Esc asked was closed again,
# and the last frame matches its reference.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
set(frames 2106)
# The farewell page's click (see demo/walkthrough.txt).
set(farewell_click 1746)
math(EXPR last_frame "${frames} - 1")
execute_process(COMMAND ${ENGINE} --headless --size 640x360 --fixed-step 17 --frames ${frames}
                        --input ${WALKTHROUGH} --capture ${last_frame}:end.png --dump-state ${WORK}/dump.json
                        --dump-at 1180:rain.json --dump-at 1280:fog.json --dump-at 1440:movie.json
                        --dump-at 1480:skipped.json
                        ${WORK}/game
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "engine exited with ${status}\n${stdout}${stderr}")
endif()
file(READ ${WORK}/dump.json dump)

function(fail what)
  message(FATAL_ERROR "${what}\n${dump}")
endfunction()

# Every stage was entered, in whichever order: each sets its event flag.
foreach(stage Title Dialogue Choice Pictures Event Effects Weather Movie Solid End)
  string(JSON value ERROR_VARIABLE missing GET "${dump}" flags event E_DemoStage_${stage})
  if(missing OR NOT value EQUAL 1)
    fail("stage ${stage} was not reached (E_DemoStage_${stage}: ${value})")
  endif()
endforeach()
# The walkthrough took the choice's first answer.
string(JSON answer ERROR_VARIABLE missing GET "${dump}" flags event E_DemoChoice)
if(missing OR NOT answer EQUAL 1)
  fail("the choice's first answer was not taken (E_DemoChoice: ${answer})")
endif()
# The event picture with its smile was shown, so the gallery recorded it.
string(JSON record ERROR_VARIABLE missing GET "${dump}" flags system S_PicShow_1_0)
if(missing OR NOT record STREQUAL "ev_vg01_a@vg01_smile:290,190,1")
  fail("the event picture's gallery record is \"${record}\"")
endif()

# The weather pages: rain at level 2 (500 streaks) faded in, then fog (two
# sheets); the movie playing, and after the click that skipped it the
# script gone on to the next stage while the movie had shown little more
# than a second of its five.
function(dump_value file out)
  file(READ ${WORK}/${file} text)
  string(JSON value ERROR_VARIABLE missing GET "${text}" ${ARGN})
  if(missing)
    message(FATAL_ERROR "${file}: ${ARGN} missing\n${text}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
dump_value(rain.json kind effect kind)
dump_value(rain.json count effect count)
dump_value(rain.json alpha effect alpha)
if(NOT kind STREQUAL "rain" OR NOT count EQUAL 500 OR NOT alpha EQUAL 255)
  fail("the rain page shows effect ${kind} with ${count} streaks at alpha ${alpha}")
endif()
dump_value(fog.json kind effect kind)
dump_value(fog.json count effect count)
dump_value(fog.json alpha effect alpha)
if(NOT kind STREQUAL "fog" OR NOT count EQUAL 2 OR NOT alpha EQUAL 255)
  fail("the fog page shows effect ${kind} with ${count} sheets at alpha ${alpha}")
endif()
dump_value(movie.json movie_file movie file)
dump_value(movie.json movie_playing movie playing)
dump_value(movie.json movie_position movie position)
dump_value(movie.json movie_script_file script file)
if(NOT movie_file STREQUAL "demo_movie.mpg" OR NOT movie_playing OR movie_position LESS_EQUAL 0
   OR NOT movie_script_file STREQUAL "weather_demo.evt")
  fail("the movie is not playing at frame 1440: ${movie_file} ${movie_playing} ${movie_position}")
endif()
dump_value(skipped.json movie_playing movie playing)
dump_value(skipped.json movie_position movie position)
dump_value(skipped.json skipped_script_file script file)
if(movie_playing OR movie_position GREATER 2 OR NOT skipped_script_file STREQUAL "solid_demo.evt")
  fail("the click did not skip the movie: playing ${movie_playing} at ${movie_position} s, script in ${skipped_script_file}")
endif()
string(JSON kind GET "${dump}" effect kind)
string(JSON movie_playing GET "${dump}" movie playing)
if(NOT kind STREQUAL "none" OR movie_playing)
  fail("the end page still shows an effect (${kind}) or a movie (${movie_playing})")
endif()

# The calendar walked one day on (the story's first two days) and reached the
# evening; the keyword of the first page was learned and the photo of the
# riverside arrived with the second day.
string(JSON day ERROR_VARIABLE missing GET "${dump}" calendar dayNumber)
if(missing OR NOT day EQUAL 1)
  fail("the calendar did not move to the second day (day number ${day})")
endif()
string(JSON month GET "${dump}" calendar date month)
string(JSON mday GET "${dump}" calendar date day)
string(JSON when GET "${dump}" calendar timeOfDay)
string(JSON places GET "${dump}" calendar places)
if(NOT month EQUAL 4 OR NOT mday EQUAL 7 OR NOT when STREQUAL "night" OR NOT places MATCHES "^\\[ *2, *3 *\\]$")
  fail("the calendar shows ${month}/${mday} ${when}, places ${places}; expected 4/7 at night, places [2,3]")
endif()
string(JSON owned LENGTH "${dump}" catalogue ownedItems)
string(JSON item GET "${dump}" catalogue ownedItems 0 name)
string(JSON learned LENGTH "${dump}" catalogue learnedKeywords)
string(JSON word GET "${dump}" catalogue learnedKeywords 0 name)
if(NOT owned EQUAL 1 OR NOT item STREQUAL "夕陽の写真" OR NOT learned EQUAL 1 OR NOT word STREQUAL "新学期")
  fail("the catalogue shows ${owned} item(s) (${item}) and ${learned} keyword(s) (${word})")
endif()

# The script stays on the end page: waiting for a click in its last label,
# no call left open.
string(JSON file GET "${dump}" script file)
string(JSON label GET "${dump}" script label)
string(JSON state GET "${dump}" script state)
string(JSON depth GET "${dump}" script callDepth)
string(JSON click GET "${dump}" script waits click)
if(NOT file STREQUAL "end_demo.evt" OR NOT label STREQUAL "*lbl_end_stay" OR NOT state EQUAL 3
   OR NOT depth EQUAL 0 OR NOT click)
  fail("the script is not waiting on the end page: ${file} ${label} state ${state} depth ${depth}")
endif()
# Esc on the end page asked the exit question; "いいえ" closed it and the
# game stayed.
string(JSON mode GET "${dump}" dialogs dialog mode)
string(JSON result GET "${dump}" dialogs dialog result)
if(NOT mode STREQUAL "none")
  fail("the exit question is still open (mode ${mode}, result ${result})")
endif()

# The windows: the two end texts fully shown; the dialogue windows closed.
string(JSON count LENGTH "${dump}" windows)
set(seen "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON type GET "${dump}" windows ${i} type)
  if(NOT type STREQUAL "MES")
    continue()
  endif()
  string(JSON page GET "${dump}" windows ${i} page)
  string(JSON shown GET "${dump}" windows ${i} shown)
  string(JSON text GET "${dump}" windows ${i} text)
  string(JSON typing GET "${dump}" windows ${i} typing)
  if(page EQUAL 2 OR page EQUAL 3)
    if(page EQUAL 2)
      set(expected "おわり")
    else()
      set(expected "遊んでくれて、ありがとう。")
    endif()
    if(NOT shown OR typing OR NOT text STREQUAL expected)
      fail("end window ${page}: \"${text}\" (shown ${shown}, typing ${typing}), expected \"${expected}\"")
    endif()
    list(APPEND seen ${page})
  elseif(shown)
    fail("window MES ${page} is still shown on the end page")
  endif()
endforeach()
if(NOT seen STREQUAL "2;3")
  fail("the end page's windows are missing (found pages \"${seen}\")")
endif()

# The pictures: only the ending background, fully faded in; the characters,
# the event picture and the plain layers are gone.
string(JSON count LENGTH "${dump}" layers)
string(JSON kind GET "${dump}" layers 0 kind)
string(JSON bg GET "${dump}" layers 0 file)
string(JSON alpha GET "${dump}" layers 0 alpha)
if(NOT count EQUAL 1 OR NOT kind STREQUAL "background" OR NOT bg STREQUAL "bg_end.png" OR NOT alpha EQUAL 255)
  fail("the end page shows other pictures than the ending background")
endif()

# The sound: the ending music plays. The opening music started on the
# first frame and faded out over the 2 s of the ending's PlayBGM after the
# farewell page's click (frames of 17 ms), so it had played past its loop
# end, more than once: where it stopped shows it went back to its loop
# start each time, not to its beginning, and did not end.
string(JSON music GET "${dump}" sound music_file)
string(JSON playing GET "${dump}" sound music_playing)
if(NOT music STREQUAL "bgm_evening.ogg" OR NOT playing)
  fail("the ending music is not playing: ${music} ${playing}")
endif()
file(READ ${STAGE}/sound/bgm_morning.ogg.lua loop_text)
string(REGEX MATCH "LoopStartTime = ([0-9.]+)" _ "${loop_text}")
set(loop_start ${CMAKE_MATCH_1})
string(REGEX MATCH "LoopEndTime = ([0-9.]+)" _ "${loop_text}")
set(loop_end ${CMAKE_MATCH_1})
string(JSON channels LENGTH "${dump}" sound music)
set(found FALSE)
math(EXPR last "${channels} - 1")
foreach(i RANGE ${last})
  string(JSON f GET "${dump}" sound music ${i} file)
  if(f STREQUAL "bgm_morning.ogg")
    string(JSON morning_playing GET "${dump}" sound music ${i} playing)
    string(JSON morning GET "${dump}" sound music ${i} position)
    set(found TRUE)
  endif()
endforeach()
if(NOT found OR morning_playing)
  fail("the opening music's channel is missing or still playing")
endif()
# Whole milliseconds, as CMake's arithmetic has no fractions.
function(to_ms seconds out)
  string(REGEX MATCH "^([0-9]+)(\\.([0-9]*))?$" _ "${seconds}")
  set(frac "${CMAKE_MATCH_3}000")
  string(SUBSTRING "${frac}" 0 3 frac)
  math(EXPR ms "${CMAKE_MATCH_1} * 1000 + 1${frac} - 1000")  # the 1 keeps "059" from reading as octal
  set(${out} ${ms} PARENT_SCOPE)
endfunction()
to_ms(${morning} morning_ms)
to_ms(${loop_start} loop_start_ms)
to_ms(${loop_end} loop_end_ms)
math(EXPR played_ms "${farewell_click} * 17 + 2000")
math(EXPR expected_ms "${loop_start_ms} + (${played_ms} - ${loop_start_ms}) % (${loop_end_ms} - ${loop_start_ms})")
math(EXPR off_ms "${morning_ms} - ${expected_ms}")
if(off_ms LESS -250 OR off_ms GREATER 250)
  fail("the opening music stopped at ${morning} s, not near ${expected_ms} ms (loop ${loop_start}..${loop_end} s)")
endif()

# The last frame: a 640 x 360 PNG of the end page, against its reference.
file(READ ${WORK}/end.png head LIMIT 24 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a0000000d494844520000028000000168")
  fail("end.png is not a 640x360 PNG: ${head}")
endif()
if(COMPARE)
  execute_process(COMMAND ${COMPARE} ${WORK}/end.png demo_walkthrough_end
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the end page differs from its reference:\n${stdout}${stderr}")
  endif()
endif()
