serenade_test(render_solid_model_test
  SOURCES solid_model_test.cpp solid_mesh_test.cpp
  DEPS serenade_solid)

serenade_test(render_solid_layer_test
  SOURCES solid_layer_test.cpp
  DEPS serenade_solid serenade_render_test_support)

serenade_test(render_solid_golden_test
  SOURCES solid_golden_test.cpp
  DEPS serenade_solid serenade_render_test_support)

# The demo's character through the executor and the Lua functions.
serenade_test(render_solid_script_test
  SOURCES solid_script_test.cpp
  DEPS serenade_solid serenade_event serenade_render_test_support)
target_compile_definitions(render_solid_script_test PRIVATE SERENADE_DEMO_DATA="${PROJECT_SOURCE_DIR}/demo/data")

# The demo character through the whole program (headless, scripted click).
if(TARGET serenade)
  add_test(NAME e2e_solid_demo COMMAND ${CMAKE_COMMAND}
    -DENGINE=$<TARGET_FILE:serenade> -DSTAGE=${PROJECT_BINARY_DIR}/demo/stage
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/solid_demo_e2e
    -P ${CMAKE_CURRENT_SOURCE_DIR}/solid_demo_e2e.cmake)
endif()
