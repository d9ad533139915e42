# End to end: lupra -noscr on one parameter file in a copy of the run
# directory, with the real calculator; the chart must be a 640 x 480 GIF87a
# with a global table of 16 colours.
#   cmake -DRUN_DIR=... -DWORK=... -DPAR=lupra.par -P run_examples.cmake
get_filename_component(name ${PAR} NAME_WE)
set(dir ${WORK}/${name})
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})
file(GLOB run_files ${RUN_DIR}/*)
file(COPY ${run_files} DESTINATION ${dir})
execute_process(COMMAND ./lupra -noscr -par:${PAR} -gif:${name}.gif
  WORKING_DIRECTORY ${dir} INPUT_FILE /dev/null
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 250)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupra on ${PAR} ended with ${rc}\n${out}\n${err}")
endif()
string(FIND "${out}" "Writing ${name}.gif\n" said)
if(said LESS 0)
  message(FATAL_ERROR "lupra did not name the chart it wrote:\n${out}")
endif()
if(NOT EXISTS ${dir}/${name}.gif)
  message(FATAL_ERROR "no chart ${name}.gif")
endif()
# Signature, logical screen 640 x 480 (little-endian), flags: global table of 2^(3+1) colours.
file(READ ${dir}/${name}.gif head LIMIT 11 HEX)
if(NOT head STREQUAL "4749463837618002e001b3")
  message(FATAL_ERROR "${name}.gif does not start as a 640 x 480, 16-colour GIF87a: ${head}")
endif()
message(STATUS "${PAR}: ${name}.gif is 640 x 480, 16 colours, GIF87a")
