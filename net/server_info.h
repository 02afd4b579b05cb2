// The server-information request and answer as plain functions: the server
// id in a page address, the request address with its signature, the cookie
// host, and the two parses of the JSON answer into ServerData.
#pragma once

#include <string>

#include "launcher/server_data.h"

namespace Zarvo {

// The field names an edition declared, and what the answer is checked with.
struct ServerInfoFields {
  WString idName, idAltName;        // server-id parameter of the page address
  WString statusField, successValue;
  WString signTemplate;             // empty: unsigned requests
  WString userNameField, logoutField;                      // user item
  WString serverNameField, listNameField, listUrlField;    // drop-down item
  WString imUrlField, imFlagField;                         // IM item
};

// The word characters after "<name>=" in text (then after "<alt>="); empty
// when neither is there. The names match literally.
WString ExtractServerId(const _char* text, const _char* name, const _char* alt);

// The request address: "{<name>}" in the template replaced by the page's
// server id ("S" put before it when the request is signed and it lacks one),
// and "{sign}" by the digest text of the UTF-8 signature template with the
// same replacement.
WString ServerInfoRequestUrl(const _char* urlTemplate, const _char* name, const _char* alt,
                             const _char* pageUrl, const _char* signTemplate);

// The host the browser's cookies are asked for: the first "/"-separated
// part of the address, blanks and tabs trimmed, that is not empty and does
// not begin with "http".
WString CookieHost(const _char* address);

// The full parse runs when the request is unsigned or the user item names a
// user-name field; otherwise the short one.
bool UsesFullParse(const ServerInfoFields& fields);

// Both parses set infoStatus; true when it is the success value (the other
// values then changed as the answer says).
bool FullParse(const std::string& answer, const ServerInfoFields& fields, const _char* pageUrl, ServerData& data);
bool ShortParse(const std::string& answer, const ServerInfoFields& fields, ServerData& data);

// The two forms of a string value (its JSON escapes decoded, as UTF-8
// bytes). Plain: the bytes in the system's narrow code page, at most 1023
// characters (status, addresses). Text: every valid UTF-8 sequence as its
// character, any other byte as the character of its value (names).
WString PlainValue(const std::string& bytes);
WString TextValue(const std::string& bytes);

}  // namespace Zarvo
