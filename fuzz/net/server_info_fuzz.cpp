// Arbitrary bytes as a server-information answer: both parses (with and
// without a known server list and an IM flag field) and the two value forms.
#include <string>

#include "net/server_info.h"

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string answer(reinterpret_cast<const char*>(data), size);
  ServerInfoFields f;
  f.idName = u"sid";
  f.idAltName = u"server";
  f.statusField = u"status";
  f.successValue = u"ok";
  f.userNameField = u"user";
  f.logoutField = u"logout";
  f.serverNameField = u"sname";
  f.listNameField = u"name";
  f.listUrlField = u"url";
  f.imUrlField = u"im";
  ServerData fresh;
  FullParse(answer, f, u"http://g/play?sid=2", fresh);
  ServerData known;
  known.serverNames.Append(u"One");
  known.serverUrls.Append(u"http://g/play?sid=2");
  f.imFlagField = u"imflag";
  FullParse(answer, f, u"http://g/play?server=2", known);
  ServerData brief;
  ShortParse(answer, f, brief);
  TextValue(answer);
  PlainValue(answer);
  ExtractServerId(fresh.logoutUrl, u"sid", u"server");
  return 0;
}
