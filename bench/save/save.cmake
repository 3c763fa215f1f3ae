# The system file through the record layer against a plain write and read
# of the same bytes; the fsyncs timed apart.
add_executable(save_bench ${CMAKE_CURRENT_LIST_DIR}/save_bench.cpp)
target_link_libraries(save_bench PRIVATE serenade_save benchmark::benchmark)
