# Benchmarks of the species routines: GIBBS over a full table, one SEARCH scan.
add_executable(bench_species ${PROJECT_SOURCE_DIR}/bench/species_bench.cpp)
target_link_libraries(bench_species PRIVATE tarvocalc benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bench_species PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
