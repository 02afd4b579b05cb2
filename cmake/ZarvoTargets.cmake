# Common flags and helpers for the project's targets.
# Every helper and test script runs on the system interpreter, which has
# Debian's Python packages (python3-pil), not on whatever python3 comes first
# on PATH (a pyenv shim, a virtual environment).
if(EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Debian's python3-pil belongs to the system interpreter, which draws the demo
# skin and runs the screen tests.
find_program(ZARVO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZARVO_SYSTEM_PYTHON)
  set(ZARVO_SYSTEM_PYTHON ${Python3_EXECUTABLE})
endif()

set(ZARVO_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(ZARVO_WERROR)
  list(APPEND ZARVO_WARNINGS -Werror)
endif()
add_compile_options(${ZARVO_WARNINGS})
if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_link_options(-static)
  # The program is measured by its size: each function in a section of its
  # own, so the linker drops what nothing calls, and code built for size
  # except where a benchmark measures speed (digests and decompression, the
  # script host's calls: ZARVO_SPEED_FLAGS). Not -fdata-sections: on this
  # target it puts zero-filled data into .data, 36 KB of it in the file.
  add_compile_options(-ffunction-sections)
  add_link_options(-Wl,--gc-sections)
  string(REPLACE "-O3" "-Os" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-Os" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  set(ZARVO_SPEED_FLAGS $<$<CONFIG:Release>:-O2>)
else()
  set(ZARVO_SPEED_FLAGS)
endif()
if(ZARVO_SANITIZE AND NOT WIN32)
  # The sanitized build is there for the tests: -O1 (the level the
  # sanitizers are made for) and line tables only build in half the time of
  # -O2 -g and still name the line of every report.
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZARVO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# zarvo_platform_sources(<var> base...) appends base_win32.cpp or
# base_posix.cpp for each base name.
macro(zarvo_platform_sources var)
  foreach(_b ${ARGN})
    if(WIN32)
      list(APPEND ${var} ${_b}_win32.cpp)
    else()
      list(APPEND ${var} ${_b}_posix.cpp)
    endif()
  endforeach()
endmacro()

# zarvo_resources(<target> <list file>...): compiles the named resources of the
# lists into the target: a windres script on Windows, a generated table natively.
function(zarvo_resources target)
  set(_lists)
  foreach(_l ${ARGN})
    get_filename_component(_abs ${_l} ABSOLUTE)
    list(APPEND _lists ${_abs})
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_res)
  if(WIN32)
    set(_gen ${_out}/resources.rc)
  else()
    set(_gen ${_out}/resources.cpp)
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/mkres.py --deps ${_lists}
    OUTPUT_VARIABLE _deps OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_custom_command(OUTPUT ${_gen}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/mkres.py
      $<IF:$<BOOL:${WIN32}>,--rc,--cpp> ${_lists} ${_out}
    DEPENDS ${_lists} ${CMAKE_SOURCE_DIR}/tools/mkres.py ${CMAKE_SOURCE_DIR}/tools/zblock.py ${_deps}
    COMMENT "Resources for ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${_gen})
endfunction()

# zarvo_test(<name> SOURCES ... LIBS ... [RESOURCES lists...]): a GoogleTest
# program, run natively or under Wine by ctest.
function(zarvo_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;RESOURCES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zarvo_gmock zarvo_gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(T_RESOURCES)
    zarvo_resources(${name} ${T_RESOURCES})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "ZARVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZARVO_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# The system DLLs the first window does not need are loaded when first
# called, by full path: tools/delay_imports.py makes delay-import libraries of
# them in build/delayimp, which a target's link finds ahead of mingw-w64's
# import libraries of the same names (ZARVO_DELAY_IMPORT_OPTIONS); their
# thunks call __delayLoadHelper2 (core/system_win32.cpp). Each DLL imported
# at start costs every start-up its loading before the program's first line:
# comctl32 waits for the first hot-key field, shell32 for the first special
# folder, ws2_32 for the first download, crypt32 and bcrypt for signatures
# and TLS.
# zarvo_delay_import_libraries(<dir> <options var> name...): the libraries in
# <dir> and the link options that use them.
function(zarvo_delay_import_libraries dir var)
  execute_process(COMMAND ${ZARVO_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tools/delay_imports.py
      --compiler ${CMAKE_C_COMPILER} --dlltool ${CMAKE_DLLTOOL} --ar ${CMAKE_AR} --nm ${CMAKE_NM} ${dir} ${ARGN}
    RESULT_VARIABLE _result ERROR_VARIABLE _error)
  if(_result)
    message(FATAL_ERROR "Delay-import libraries: ${_error}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/delay_imports.py)
  set(${var} "-L${dir}" "-Wl,${dir}/delay_thunks.ld" PARENT_SCOPE)
endfunction()
if(WIN32)
  zarvo_delay_import_libraries(${CMAKE_BINARY_DIR}/delayimp ZARVO_DELAY_IMPORT_OPTIONS
    ws2_32 crypt32 bcrypt comctl32 shell32)
endif()

# Branded clients from edition folders.
include(ZarvoEdition)
