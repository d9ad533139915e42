# Benchmarks of the charts: a 100 x 100 contour map, 1000-row curves, the pressure chart.
if(TARGET lupralib)
  add_executable(bench_charts ${PROJECT_SOURCE_DIR}/bench/charts_bench.cpp)
  target_link_libraries(bench_charts PRIVATE lupralib benchmark::benchmark benchmark::benchmark_main)
endif()
