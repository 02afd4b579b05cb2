# The edition's settings, fixed when the program is built: the operator's
# addresses, the game's title and the application name. The defaults are
# the demo operator site on 127.0.0.1.
set(ZARVO_EDITION_SITE "http://127.0.0.1:47615" CACHE STRING "Base address of the demo operator site")
set(ZARVO_EDITION_TITLE "天际战纪" CACHE STRING "The game's title (the demo skin letters the same one)")
set(ZARVO_EDITION_APPNAME "zarvodemo" CACHE STRING "Short lower-case application name")
set(_site "${ZARVO_EDITION_SITE}")
foreach(_pair
    "DLURL|${_site}/download/"
    "ENTRY|${_site}/login"
    "LOGOUT|${_site}/login"
    "SERVERS|${_site}/servers"
    "SERVERS2|"
    "GAMEPAGE|${_site}/game/"
    "GAMEPAGE2|${_site}/play/"
    "GAMEPAGE3|"
    "WEBURL|${_site}/"
    "BBSURL|${_site}/bbs/"
    "CHARGEURL|${_site}/pay/"
    "FAQURL|${_site}/faq/"
    "PLUGINURL|${_site}/files/zarvosetup.exe"
    "MCURL|${_site}/files/zarvomc.exe"
    "CHANNELURL|")
  string(REPLACE "|" ";" _kv "${_pair}")
  list(GET _kv 0 _key)
  list(LENGTH _kv _n)
  set(_value "")
  if(_n GREATER 1)
    list(GET _kv 1 _value)
  endif()
  set(ZARVO_EDITION_${_key} "${_value}" CACHE STRING "Edition address ${_key}")
endforeach()

set(ZARVO_EDITION_KEYS TITLE APPNAME SITE DLURL ENTRY LOGOUT SERVERS SERVERS2 GAMEPAGE GAMEPAGE2 GAMEPAGE3 WEBURL
  BBSURL CHARGEURL FAQURL PLUGINURL MCURL CHANNELURL)
set(ZARVO_EDITION_DIR ${CMAKE_BINARY_DIR}/edition)

# Values as quoted Lua and C++ texts.
function(zarvo_edition_files)
  foreach(_key ${ZARVO_EDITION_KEYS})
    set(_v "${ZARVO_EDITION_${_key}}")
    string(REPLACE "\\" "\\\\" _v "${_v}")
    string(REPLACE "\"" "\\\"" _v "${_v}")
    set(ZARVO_EDITION_${_key} "${_v}")
    string(APPEND _header "const _char* const k${_key} = u\"${_v}\";\n")
    string(APPEND _env "ZARVO_EDITION_${_key}='${ZARVO_EDITION_${_key}}'\n")
  endforeach()
  if(ZARVO_EDITION_CHANNELURL STREQUAL "")
    set(ZARVO_EDITION_CHANNELURL_LUA "nil")
  else()
    set(ZARVO_EDITION_CHANNELURL_LUA "\"${ZARVO_EDITION_CHANNELURL}\"")
  endif()
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/builtin/launcher.lua.in ${ZARVO_EDITION_DIR}/launcher.lua @ONLY)
  file(CONFIGURE OUTPUT ${ZARVO_EDITION_DIR}/edition.h CONTENT
"// The edition's settings as the build fixed them.
#pragma once

#include \"core/base.h\"

namespace ZarvoEdition {
${_header}}  // namespace ZarvoEdition
")
  file(CONFIGURE OUTPUT ${ZARVO_EDITION_DIR}/edition.env CONTENT "${_env}")
endfunction()
zarvo_edition_files()
