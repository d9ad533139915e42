# cmake --install into WORK/prefix, then the example case input and the
# bundled sweep run from an empty directory with nothing but the installed
# files. The example report is the golden one apart from its date and time.
set(prefix ${WORK}/prefix)
set(run ${WORK}/run)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${run})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
set(expected bin/tarvo share/tarvo/setup.rix share/tarvo/RIXCODED.DAF share/tarvo/JANNAF.DAT
             share/tarvo/lupra.par share/tarvo/INGREDIENTS.md share/tarvo/examples/INPUT.DAT)
if(LUPRA)
  list(APPEND expected bin/lupra)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The calculator: the example case input is the only file in the directory.
file(COPY ${prefix}/share/tarvo/examples/INPUT.DAT DESTINATION ${run})
execute_process(COMMAND ${prefix}/bin/tarvo WORKING_DIRECTORY ${run} INPUT_FILE /dev/null
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tarvo in an empty directory ended with ${rc}: ${err}")
endif()
file(READ ${run}/example.txt report)
file(READ ${GOLDEN} golden)
set(clock " [ 0-9][0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] at [ 0-9][0-9]:[ 0-9][0-9]:[ 0-9][0-9]\\.[ 0-9][0-9] [ap]m")
string(REGEX REPLACE "${clock}" " <date and time>" report "${report}")
string(REGEX REPLACE "${clock}" " <date and time>" golden "${golden}")
if(NOT report STREQUAL golden)
  file(WRITE ${WORK}/example.txt "${report}")
  message(FATAL_ERROR "the report of the installed tarvo differs from ${GOLDEN}: see ${WORK}/example.txt")
endif()

# The sweep program: its parameter file copied in, the calculator beside it.
if(LUPRA)
  file(REMOVE_RECURSE ${run})
  file(MAKE_DIRECTORY ${run})
  file(COPY ${prefix}/share/tarvo/lupra.par DESTINATION ${run})
  execute_process(COMMAND ${prefix}/bin/lupra -noscr WORKING_DIRECTORY ${run} INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${run}/lupra.gif)
    message(FATAL_ERROR "lupra in an empty directory ended with ${rc}: ${out}${err}")
  endif()
endif()
message(STATUS "installed programs ran from an empty directory")
