# Full cases per second of the calculator (chamber, both expansions,
# performance block; with and without the nozzle table) on the CEA reference
# set; bench/performance_vs_cea.sh sets them beside CEA's time.
add_executable(bench_performance ${PROJECT_SOURCE_DIR}/bench/performance_bench.cpp)
target_link_libraries(bench_performance PRIVATE tarvocalc benchmark::benchmark)
target_compile_definitions(bench_performance PRIVATE TARVO_RUN_DIR="${RUN_DIR}")
add_dependencies(bench_performance stage_run)
