# Solid characters: stepping and drawing eight 2,000-vertex characters a
# frame, against only uploading the same vertex data. Runs headless.
add_executable(solid_bench ${CMAKE_CURRENT_LIST_DIR}/solid_bench.cpp)
target_link_libraries(solid_bench PRIVATE serenade_solid benchmark::benchmark)
target_include_directories(solid_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
