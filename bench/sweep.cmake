# Benchmarks of the sweep driver: case generation, the calculator's run and
# report parsing for a 20 x 20 mode 2 sweep and a 1000-case mode 1 sweep.
if(TARGET lupralib)
  add_executable(bench_sweep ${PROJECT_SOURCE_DIR}/bench/sweep_bench.cpp)
  target_link_libraries(bench_sweep PRIVATE lupralib benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(bench_sweep PRIVATE TARVO_RUN_DIR="${RUN_DIR}"
                             TARVO_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_dependencies(bench_sweep tarvo stage_run)
endif()
