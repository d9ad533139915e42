# libFuzzer targets. Configure a separate build with clang:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DTARVO_FUZZ=ON
# Every target is also run once over its committed corpus and regression
# inputs as an ordinary test, so a crash that was fixed stays fixed: under
# the fuzzer in that build, and through a small replaying main in every
# other build (Release, and the sanitizer build).
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(src ${FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" short ${name})
  set(libs tarvocalc)
  if(short MATCHES "^(parameters|report)$")
    if(NOT TARVO_WITH_LUPRA)
      continue()
    endif()
    set(libs lupralib)
  endif()
  set(inputs)
  foreach(d corpus regressions)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${d}/${short})
      list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${d}/${short})
    endif()
  endforeach()
  if(TARVO_FUZZ)
    add_executable(${name} ${src})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(command ${name} -runs=0 -detect_leaks=0 ${inputs})
  else()
    set(name ${name}_replay)
    add_executable(${name} ${src} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_main.cpp)
    set(command ${name} ${inputs})
  endif()
  target_link_libraries(${name} PRIVATE ${libs})
  target_compile_definitions(${name} PRIVATE ${TEST_DEFS})
  if(inputs)
    add_test(NAME fuzz_${short}_inputs COMMAND ${command})
    # The harnesses return from a run-time error by longjmp, where the
    # program would end: what the abandoned calls held is no leak.
    set_tests_properties(fuzz_${short}_inputs PROPERTIES ENVIRONMENT ASAN_OPTIONS=detect_leaks=0 TIMEOUT 300)
  endif()
endforeach()
