# Install into a scratch prefix, then run both programs from an empty
# directory: everything they need must come from the installed data folder.
if(TARGET tarvo)
  set(_lupra OFF)
  if(TARGET lupra)
    set(_lupra ON)
  endif()
  add_test(NAME install_and_run_from_empty_directory
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/install-check
            -DGOLDEN=${CMAKE_CURRENT_SOURCE_DIR}/golden/examples/example.txt -DLUPRA=${_lupra}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.cmake)
  set_tests_properties(install_and_run_from_empty_directory PROPERTIES TIMEOUT 300 RUN_SERIAL ON)
endif()
