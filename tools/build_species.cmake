# Data builders: the NASA Glenn thermo.inp reader and the species data file
# builder. Neither is linked into tarvo.
add_library(nasathermo STATIC ${PROJECT_SOURCE_DIR}/tools/thermo_inp.cpp)
target_include_directories(nasathermo PUBLIC ${PROJECT_SOURCE_DIR})

# thermo.inp comes with Debian's rocketcea package; its place is asked of dpkg,
# never assumed. Empty when the package is not installed.
set(TARVO_THERMO_INP "")
find_program(DPKG_QUERY dpkg)
if(DPKG_QUERY)
  execute_process(COMMAND ${DPKG_QUERY} -L rocketcea
                  OUTPUT_VARIABLE _rcea_files ERROR_QUIET RESULT_VARIABLE _rcea_rc)
  if(_rcea_rc EQUAL 0)
    string(REGEX MATCH "[^\n]*/thermo\\.inp" TARVO_THERMO_INP "${_rcea_files}")
  endif()
endif()
if(TARVO_THERMO_INP)
  message(STATUS "NASA Glenn thermo.inp: ${TARVO_THERMO_INP}")
else()
  message(STATUS "NASA Glenn thermo.inp: not found (rocketcea not installed); data checks skip")
endif()

add_executable(build_species
  ${PROJECT_SOURCE_DIR}/tools/build_species.cpp
  ${PROJECT_SOURCE_DIR}/tools/species_build.cpp
  ${PROJECT_SOURCE_DIR}/tools/species_names.cpp
  ${PROJECT_SOURCE_DIR}/tools/prune_rules.cpp
  ${PROJECT_SOURCE_DIR}/tools/shomate_fit.cpp)
target_link_libraries(build_species PRIVATE nasathermo tarvocalc)
set_target_properties(build_species PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
# Always optimised, in sanitizer builds too: the fits take seconds optimised
# and minutes without, and the same code generation in every build keeps the
# file reproducible byte for byte.
target_compile_options(build_species PRIVATE -O2)
