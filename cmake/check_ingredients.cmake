# Rebuilds RIXCODED.DAF and INGREDIENTS.md from data/ingredients.tsv and fails
# unless both equal the committed files byte for byte.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PY} ${SRC}/tools/build_ingredients.py ${SRC}/data/ingredients.tsv
                        ${OUT}/RIXCODED.DAF ${OUT}/INGREDIENTS.md
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build_ingredients.py failed")
endif()
foreach(f RIXCODED.DAF INGREDIENTS.md)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${f} ${SRC}/data/${f}
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "data/${f} differs from what tools/build_ingredients.py makes; rebuild it")
  endif()
endforeach()
