# The chart window under a virtual X server (xvfb-run). Xvfb maps its screen
# into an XWD file in XVFB_FB, which the test compares with the chart raster.
# -noreset: an X server resets when its last client disconnects and refuses
# connections meanwhile, so a test that closes its window and opens the next
# one would race the reset.
if(TARGET lupralib)
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    set(XVFB_FB ${CMAKE_BINARY_DIR}/xvfb-fb)
    file(MAKE_DIRECTORY ${XVFB_FB})
    add_executable(charts_window_tests ${CMAKE_CURRENT_SOURCE_DIR}/charts_window/window_test.cpp)
    target_link_libraries(charts_window_tests PRIVATE lupralib GTest::gtest GTest::gtest_main)
    target_compile_definitions(charts_window_tests PRIVATE ${TEST_DEFS} TARVO_XVFB_FB="${XVFB_FB}")
    add_test(NAME charts_window
      COMMAND ${XVFB_RUN} -a -s "-screen 0 800x600x24 -fbdir ${XVFB_FB} -noreset" $<TARGET_FILE:charts_window_tests>)
    # SDL loads the X client libraries with dlopen and unloads them at the
    # end, so the allocations they keep until exit show up as leaks in
    # unknown modules that no suppression can name. Leak checking is off for
    # this test only; the same drawing code runs leak-checked in lupra_tests.
    set_tests_properties(charts_window PROPERTIES TIMEOUT 120
      ENVIRONMENT "SDL_VIDEODRIVER=x11;ASAN_OPTIONS=detect_leaks=0")
  else()
    message(WARNING "xvfb-run not found: the chart window test is not built (install xvfb)")
  endif()
endif()

# End to end: lupra -noscr with the real calculator on each bundled parameter
# file; the chart must be a 640 x 480, 16-colour GIF87a and be named on
# standard output.
if(TARGET lupra)
  foreach(par lupra.par mode2.par mode3.par)
    get_filename_component(name ${par} NAME_WE)
    add_test(NAME charts_end_to_end_${name}
      COMMAND ${CMAKE_COMMAND} -DRUN_DIR=${RUN_DIR} -DWORK=${CMAKE_BINARY_DIR}/charts-e2e -DPAR=${par}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/charts_e2e/run_examples.cmake)
    set_tests_properties(charts_end_to_end_${name} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
