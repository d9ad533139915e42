# Copies the bundled data and the examples into the run directory.
# Runs at build time so that files added later are picked up.
set(_files setup.rix RIXCODED.DAF JANNAF.DAT lupra.par)
foreach(f ${_files})
  if(EXISTS ${SRC}/data/${f})
    file(COPY ${SRC}/data/${f} DESTINATION ${DST})
  endif()
endforeach()
file(GLOB _examples ${SRC}/examples/*)
foreach(f ${_examples})
  if(NOT IS_DIRECTORY ${f})
    file(COPY ${f} DESTINATION ${DST})
  endif()
endforeach()
