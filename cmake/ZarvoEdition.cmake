# zarvo_edition(<target> DIR <edition folder> GEN <dir> [DRAWN <dir>]
#               [OUTPUT_NAME <name>] [EXCLUDE_FROM_ALL])
# The client (zarvomc_main) with an edition folder's resources: its scripts,
# skins, loading animation, icon and version resource, which tools/edition.py
# checks and writes into GEN when anything in the folder changes. DRAWN is
# where a drawn skin is looked for (GEN/drawn by default). A registered
# edition (./zarvo edition) is written to GEN/bin.
function(zarvo_edition target)
  cmake_parse_arguments(E "EXCLUDE_FROM_ALL" "DIR;GEN;DRAWN;OUTPUT_NAME" "" ${ARGN})
  set(_rc ${E_GEN}/resources.rc)
  set(_drawn)
  if(E_DRAWN)
    set(_drawn --drawn ${E_DRAWN})
  endif()
  add_custom_command(OUTPUT ${_rc}
    COMMAND ${ZARVO_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tools/edition.py prepare ${E_DIR} ${E_GEN} ${_drawn}
      --depfile ${E_GEN}/resources.d
    DEPFILE ${E_GEN}/resources.d
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/edition.py ${CMAKE_SOURCE_DIR}/tools/edition_tool.py
      ${CMAKE_SOURCE_DIR}/tools/png_check.py ${CMAKE_SOURCE_DIR}/tools/zblock.py
      ${CMAKE_SOURCE_DIR}/launcher/builtin/launcher.lua.in
    COMMENT "Edition resources for ${target}" VERBATIM)
  if(E_EXCLUDE_FROM_ALL)
    add_executable(${target} WIN32 EXCLUDE_FROM_ALL ${_rc})
  else()
    add_executable(${target} WIN32 ${_rc})
  endif()
  target_link_libraries(${target} PRIVATE zarvomc_main)
  # The page engine module ships beside the program.
  if(TARGET zarvopage)
    add_dependencies(${target} zarvopage)
  endif()
  if(E_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${E_OUTPUT_NAME}
      RUNTIME_OUTPUT_DIRECTORY ${E_GEN}/bin)
  endif()
endfunction()
