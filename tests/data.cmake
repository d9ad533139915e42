# Data checks: the bundled ingredient database and species data file.
if(TARGET tarvo_tests)
  target_link_libraries(tarvo_tests PRIVATE nasathermo)
  target_compile_definitions(tarvo_tests PRIVATE TARVO_THERMO_INP="${TARVO_THERMO_INP}")
endif()

# The committed database is what the builder makes from its source table.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME data_ingredients_reproducible
    COMMAND ${CMAKE_COMMAND} -DPY=${Python3_EXECUTABLE} -DSRC=${PROJECT_SOURCE_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/data_check -P ${PROJECT_SOURCE_DIR}/cmake/check_ingredients.cmake)
else()
  message(STATUS "python3 not found: the ingredient database rebuild check is not run")
endif()
if(TARGET tarvo_tests AND TARGET build_species)
  add_dependencies(tarvo_tests build_species)
endif()
