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
