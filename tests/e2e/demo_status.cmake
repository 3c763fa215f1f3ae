# The demo's status stage, headless, started in the sandbox scene: the
# party is read from its members' files, a button opens the status screens,
# the two screens are shown
# and a scripted event gives 80 experience. The dump's party section shows
# the level-up and the learned skills, and a second run with the same seed
# gives the same party.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
# Clicks: a click beside the status button changes nothing; the button opens
# ハルカ's screen; then ユイ's screen, then the event.
file(WRITE ${WORK}/input.txt "40 click 640 400\n60 click 1160 64\n120 click 640 400\n180 click 640 400\n240 click 640 400\n")

function(run name)
  execute_process(COMMAND ${ENGINE} --headless --scene sandbox --size 640x360 --seed 7 --frames 300
                          --input ${WORK}/input.txt --dump-state ${WORK}/${name}.json ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "engine exited with ${status}\n${stdout}${stderr}")
  endif()
endfunction()
run(first)
run(second)
file(READ ${WORK}/first.json dump)

function(fail what)
  message(FATAL_ERROR "${what}\n${dump}")
endfunction()

string(JSON stage ERROR_VARIABLE missing GET "${dump}" flags event E_DemoStage_Status)
if(missing OR NOT stage EQUAL 1)
  fail("the status stage was not reached")
endif()
string(JSON label GET "${dump}" script label)
if(NOT label STREQUAL "*lbl_status_stay")
  fail("the stage did not reach its end (label ${label})")
endif()

# ハルカ (member 0) started at level 3 with 30 experience to go and 20 to
# 30 more per level: 80 experience is at least one level, and level 4
# brings 花吹雪. Her fire ward gives 33; each level 3 status bonus points.
string(JSON haruka GET "${dump}" party members 0)
string(JSON level GET "${haruka}" level)
string(JSON maxHp GET "${haruka}" maxHp)
string(JSON fire GET "${haruka}" resistances 0)
string(JSON bonus GET "${dump}" party statusBonus)
if(level LESS 4 OR level GREATER 5 OR maxHp LESS 54 OR NOT fire EQUAL 33)
  fail("ハルカ after the event: level ${level}, hit points ${maxHp}, fire ${fire}")
endif()
# The names of a member's learned skills, as a list.
function(learned_skills member out)
  string(JSON member_json GET "${dump}" party members ${member})
  string(JSON count LENGTH "${member_json}" learned)
  set(names "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${member_json}" learned ${i})
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
learned_skills(0 learned)
if(NOT learned STREQUAL "花びらの舞;ほのおの守り;花吹雪")
  fail("ハルカ's learned skills: ${learned}")
endif()
math(EXPR expected_bonus "(${level} - 3) * 3")
if(NOT bonus EQUAL expected_bonus)
  fail("status bonus ${bonus}, expected ${expected_bonus}")
endif()
# The story sees her through the flags.
string(JSON flag_level GET "${dump}" flags event "E_S_Ally_level[0]")
string(JSON flag_hp GET "${dump}" flags event "E_S_Ally_maxHP[0]")
if(NOT flag_level EQUAL level OR NOT flag_hp EQUAL maxHp)
  fail("the status flags (level ${flag_level}, hit points ${flag_hp}) differ from the party")
endif()

# ユイ (member 1): her values come back from the flags the script wrote,
# her skills from her file, her affection from AddFeel.
string(JSON yui GET "${dump}" party members 1)
string(JSON yui_level GET "${yui}" level)
string(JSON yui_spirit GET "${yui}" spirit)
learned_skills(1 yui_learned)
string(JSON yui_feel GET "${yui}" affection)
if(NOT yui_level EQUAL 5 OR NOT yui_spirit EQUAL 11 OR NOT yui_feel EQUAL 65
   OR NOT yui_learned STREQUAL "いやしの歌;どくの守り")
  fail("ユイ: level ${yui_level}, spirit ${yui_spirit}, affection ${yui_feel}, learned ${yui_learned}")
endif()

# The status windows and the level digits are on show.
string(JSON count LENGTH "${dump}" windows)
math(EXPR last "${count} - 1")
set(open_pages "")
foreach(i RANGE ${last})
  string(JSON type GET "${dump}" windows ${i} type)
  string(JSON page GET "${dump}" windows ${i} page)
  string(JSON shown GET "${dump}" windows ${i} shown)
  if(type STREQUAL "PLN" AND shown)
    list(APPEND open_pages ${page})
  endif()
endforeach()
foreach(page 12 13 16 29 31 47)
  list(FIND open_pages ${page} at)
  if(at LESS 0)
    fail("status window PLN ${page} is not shown (shown: ${open_pages})")
  endif()
endforeach()

# The same seed, the same party.
file(READ ${WORK}/second.json again)
string(JSON party_first GET "${dump}" party)
string(JSON party_second GET "${again}" party)
if(NOT party_first STREQUAL party_second)
  fail("a second run with the same seed gave another party:\n${party_second}")
endif()
