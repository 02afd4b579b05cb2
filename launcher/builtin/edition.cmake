# The built-in edition's settings, fixed when the program is built: the demo
# edition folder's edition.conf (the operator's addresses, the game's title
# and the application name) filled into the built-in launcher script, and the
# same values as a C++ header and a shell file for the tests and the demo.
set(ZARVO_DEMO_EDITION ${CMAKE_SOURCE_DIR}/editions/demo CACHE INTERNAL "The demo edition folder")
set(ZARVO_EDITION_DIR ${CMAKE_BINARY_DIR}/edition)
execute_process(
  COMMAND ${ZARVO_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tools/edition.py settings ${ZARVO_DEMO_EDITION}
    ${ZARVO_EDITION_DIR}
  RESULT_VARIABLE _result ERROR_VARIABLE _error)
if(_result)
  message(FATAL_ERROR "${_error}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZARVO_DEMO_EDITION}/edition.conf
  ${CMAKE_CURRENT_SOURCE_DIR}/builtin/launcher.lua.in ${CMAKE_SOURCE_DIR}/tools/edition.py
  ${CMAKE_SOURCE_DIR}/tools/edition_tool.py)
