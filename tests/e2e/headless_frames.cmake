# A headless run draws only the frames it captures. Frames captured from
# such a run, across the demo (the title's petals, typing, the history, the
# choice, the cross-fades and the walk-in, the colour fade, the shaken
# character, the flash, the swaying character), must equal the same frames
# of a run that drew every frame, and the two runs must leave the same
# state. Both runs take the same seed: a shaken character's offsets are
# drawn at random.
file(REMOVE_RECURSE ${WORK})
file(COPY ${GAME}/data.pkg DESTINATION ${WORK}/game)
set(frames 1320)
set(captured 85 200 325 400 660 910 970 1045 1160 1319)

function(run_demo name)
  set(args ${ARGN})
  foreach(frame ${captured})
    list(APPEND args --capture ${frame}:${name}_${frame}.png)
  endforeach()
  execute_process(COMMAND ${ENGINE} --headless --seed 1 --size 640x360 --frames ${frames} --input ${WALKTHROUGH}
                          --dump-state ${WORK}/${name}.json ${args} ${WORK}/game
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "engine (${name}) exited with ${status}\n${stdout}${stderr}")
  endif()
endfunction()

run_demo(on_demand)
run_demo(every --draw-every-frame)

foreach(frame ${captured})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/on_demand_${frame}.png ${WORK}/every_${frame}.png
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "frame ${frame} drawn on demand differs from the one drawn with every frame before it")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/on_demand.json ${WORK}/every.json
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the state dumps differ between drawing on demand and drawing every frame")
endif()
