# Benchmarks of the format-list facility: report records as the case report writes them.
add_executable(bench_format_records ${PROJECT_SOURCE_DIR}/bench/format_records_bench.cpp)
target_link_libraries(bench_format_records PRIVATE tarvocalc benchmark::benchmark benchmark::benchmark_main)
