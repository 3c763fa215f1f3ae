# serenade-lint over a generated game of 2,000 scripts of 200 lines, against
# reading the same files through the file layer in the same run.
add_executable(lint_bench ${CMAKE_CURRENT_LIST_DIR}/lint_bench.cpp)
target_link_libraries(lint_bench PRIVATE serenade_lint benchmark::benchmark)
