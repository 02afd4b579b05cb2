# Imported targets for the libraries: Debian's -dev packages natively, the
# static builds made by tools/setup.sh for Windows.
if(WIN32)
  set(_d ${ZARVO_DEPS})
  foreach(f lib/libluajit-5.1-interp.a lib/libcurl.a lib/liblzma.a lib/libgtest.a lib/libxml2.a lib/libpcre2-16.a src/duktape/duktape.c)
    if(NOT EXISTS ${_d}/${f})
      message(FATAL_ERROR "${_d}/${f} is missing: run tools/setup.sh")
    endif()
  endforeach()
  add_library(zarvo_lua STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_lua PROPERTIES IMPORTED_LOCATION ${_d}/lib/libluajit-5.1-interp.a
    INTERFACE_INCLUDE_DIRECTORIES ${_d}/include/luajit)
  add_library(zarvo_zlib STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_zlib PROPERTIES IMPORTED_LOCATION /usr/i686-w64-mingw32/lib/libz.a)
  add_library(zarvo_lzma STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_lzma PROPERTIES IMPORTED_LOCATION ${_d}/lib/liblzma.a
    INTERFACE_INCLUDE_DIRECTORIES ${_d}/include INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
  add_library(zarvo_curl STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_curl PROPERTIES IMPORTED_LOCATION ${_d}/lib/libcurl.a
    INTERFACE_INCLUDE_DIRECTORIES ${_d}/include INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES "zarvo_zlib;bcrypt;advapi32;crypt32;ws2_32;secur32")
  add_library(zarvo_gtest STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_gtest PROPERTIES IMPORTED_LOCATION ${_d}/lib/libgtest.a
    INTERFACE_INCLUDE_DIRECTORIES ${_d}/include)
  add_library(zarvo_gtest_main STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_gtest_main PROPERTIES IMPORTED_LOCATION ${_d}/lib/libgtest_main.a
    INTERFACE_LINK_LIBRARIES zarvo_gtest)
  add_library(zarvo_gmock STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_gmock PROPERTIES IMPORTED_LOCATION ${_d}/lib/libgmock.a
    INTERFACE_LINK_LIBRARIES zarvo_gtest)
  add_library(zarvo_xml STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_xml PROPERTIES IMPORTED_LOCATION ${_d}/lib/libxml2.a
    INTERFACE_INCLUDE_DIRECTORIES ${_d}/include/libxml2 INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC)
  add_library(zarvo_pcre2 STATIC IMPORTED GLOBAL)
  set_target_properties(zarvo_pcre2 PROPERTIES IMPORTED_LOCATION ${_d}/lib/libpcre2-16.a
    INTERFACE_INCLUDE_DIRECTORIES ${_d}/include INTERFACE_COMPILE_DEFINITIONS "PCRE2_STATIC;PCRE2_CODE_UNIT_WIDTH=16")
  set(ZARVO_DUKTAPE_SOURCES ${_d}/src/duktape)
  set(ZARVO_LITEHTML_PREFIX ${_d})
  find_program(ZARVO_WINE wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARVO_WINE})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET GLOBAL luajit)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
  pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET GLOBAL liblzma)
  find_package(ZLIB REQUIRED)
  # zarvo_<name> stands for the system's target.
  function(zarvo_wrap name target)
    add_library(zarvo_${name} INTERFACE IMPORTED GLOBAL)
    target_link_libraries(zarvo_${name} INTERFACE ${target})
  endfunction()
  zarvo_wrap(lua PkgConfig::LUAJIT)
  zarvo_wrap(curl PkgConfig::CURL)
  zarvo_wrap(lzma PkgConfig::LZMA)
  zarvo_wrap(zlib ZLIB::ZLIB)
  pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET GLOBAL libxml-2.0)
  zarvo_wrap(xml PkgConfig::LIBXML2)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET GLOBAL libpcre2-16)
  zarvo_wrap(pcre2 PkgConfig::PCRE2)
  target_compile_definitions(zarvo_pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=16)
  # duktape-dev ships the single-file sources beside its library.
  set(ZARVO_DUKTAPE_SOURCES /usr/share/duktape)
  if(NOT EXISTS ${ZARVO_DUKTAPE_SOURCES}/duktape.c)
    message(FATAL_ERROR "${ZARVO_DUKTAPE_SOURCES}/duktape.c is missing: run tools/setup.sh")
  endif()
  # litehtml has no Debian source that builds: tools/setup.sh builds it
  # from its upstream tarball for both builds.
  set(ZARVO_LITEHTML_PREFIX ${ZARVO_NATIVE_DEPS})
  if(NOT ZARVO_FUZZ)
    find_package(GTest REQUIRED)
    zarvo_wrap(gtest GTest::gtest)
    zarvo_wrap(gtest_main GTest::gtest_main)
    zarvo_wrap(gmock GTest::gmock)
  endif()
  if(ZARVO_BENCH)
    find_package(benchmark REQUIRED)
  endif()
  find_package(Threads REQUIRED)
endif()

# litehtml and the gumbo parser it bundles (static, UTF-8 text), and its
# master stylesheet as a C++ string the page engine compiles in.
foreach(f lib/liblitehtml.a lib/libgumbo.a include/litehtml/litehtml.h share/litehtml/master.css)
  if(NOT EXISTS ${ZARVO_LITEHTML_PREFIX}/${f})
    message(FATAL_ERROR "${ZARVO_LITEHTML_PREFIX}/${f} is missing: run tools/setup.sh")
  endif()
endforeach()
add_library(zarvo_gumbo STATIC IMPORTED GLOBAL)
set_target_properties(zarvo_gumbo PROPERTIES IMPORTED_LOCATION ${ZARVO_LITEHTML_PREFIX}/lib/libgumbo.a)
add_library(zarvo_litehtml STATIC IMPORTED GLOBAL)
set_target_properties(zarvo_litehtml PROPERTIES IMPORTED_LOCATION ${ZARVO_LITEHTML_PREFIX}/lib/liblitehtml.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZARVO_LITEHTML_PREFIX}/include INTERFACE_COMPILE_DEFINITIONS LITEHTML_UTF8
  INTERFACE_LINK_LIBRARIES zarvo_gumbo)
file(READ ${ZARVO_LITEHTML_PREFIX}/share/litehtml/master.css _master_css)
file(WRITE ${CMAKE_BINARY_DIR}/litehtml/master_css.inc.new "R\"zarvo_css(${_master_css})zarvo_css\"\n")
file(COPY_FILE ${CMAKE_BINARY_DIR}/litehtml/master_css.inc.new ${CMAKE_BINARY_DIR}/litehtml/master_css.inc ONLY_IF_DIFFERENT)
set(ZARVO_LITEHTML_GENERATED ${CMAKE_BINARY_DIR}/litehtml)

# Duktape is compiled with the program from its single-file sources, copied
# into the build tree beside a duk_config.h that adds what the page engine
# needs: the execution-time check and C++ exceptions for its errors, so a
# script error unwinds the native functions it passes through.
set(_duk_out ${CMAKE_BINARY_DIR}/duktape)
configure_file(${ZARVO_DUKTAPE_SOURCES}/duktape.c ${_duk_out}/duktape.cpp COPYONLY)
configure_file(${ZARVO_DUKTAPE_SOURCES}/duktape.h ${_duk_out}/duktape.h COPYONLY)
file(WRITE ${_duk_out}/duk_config.h.new
"/* Generated by cmake/ZarvoDeps.cmake */
#include \"${ZARVO_DUKTAPE_SOURCES}/duk_config.h\"
#ifndef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#endif
#undef DUK_USE_EXEC_TIMEOUT_CHECK
/* The check may also shorten the count of instructions to the next
   interrupt (ctr, in the interrupt routine that expands this). */
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) zarvo_duk_exec_timeout(udata, &ctr)
#define DUK_USE_CPP_EXCEPTIONS
#include <exception>
#include <stdexcept>
extern \"C\" duk_bool_t zarvo_duk_exec_timeout(void* udata, duk_int_t* instructions);
")
file(COPY_FILE ${_duk_out}/duk_config.h.new ${_duk_out}/duk_config.h ONLY_IF_DIFFERENT)
# Compiled through web/duktape_unit.cpp, which adds one hook in the same unit.
add_library(zarvo_duktape STATIC ${CMAKE_SOURCE_DIR}/web/duktape_unit.cpp)
target_include_directories(zarvo_duktape PUBLIC ${_duk_out})
# Not our code: its warnings are not ours to fix.
target_compile_options(zarvo_duktape PRIVATE -w -Wno-error)
if(NOT WIN32)
  target_link_libraries(zarvo_duktape PUBLIC m)
endif()
