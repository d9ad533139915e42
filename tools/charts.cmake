# Chart support: the display module of the platform library is compiled
# against SDL2 when the sweep program is built (tarvo never pulls it in), and
# the tool that regenerates the golden chart images.
if(TARGET PkgConfig::SDL2)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/display.cpp PROPERTIES
    INCLUDE_DIRECTORIES "${SDL2_INCLUDE_DIRS}"
    COMPILE_OPTIONS "${SDL2_CFLAGS_OTHER}"
    COMPILE_DEFINITIONS TARVO_HAVE_SDL=1)
endif()

# The target regen_chart_goldens rewrites tests/golden/charts/*.gif and puts
# a PNG of each into build/chart-review/ for a reviewer:
#   cmake --build build --target regen_chart_goldens
# (building the tool alone, chart_goldens_tool, changes nothing).
if(TARGET lupralib)
  add_executable(chart_goldens_tool ${PROJECT_SOURCE_DIR}/tools/regen_chart_goldens.cpp)
  target_link_libraries(chart_goldens_tool PRIVATE lupralib)
  set(CHART_REVIEW_DIR ${CMAKE_BINARY_DIR}/chart-review)
  add_custom_target(regen_chart_goldens
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CHART_REVIEW_DIR}
    COMMAND chart_goldens_tool ${PROJECT_SOURCE_DIR}/tests/golden/charts ${CHART_REVIEW_DIR}
    DEPENDS chart_goldens_tool
    COMMENT "Regenerating the golden chart images")
endif()
