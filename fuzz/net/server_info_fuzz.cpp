// Arbitrary bytes as a server-information answer: both parses (with and
// without a known server list and an IM flag field) and the two value forms,
// on a thread with the user-interface thread's 1 MiB stack. Before the run,
// 4 MiB answers nested as deep as they go.
#include <pthread.h>

#include <cstdlib>
#include <string>

#include "net/server_info.h"

using namespace Zarvo;

namespace {

struct Input {
  const std::string* answer;
  bool parsesOnly;  // the 4 MiB answers: the two parses, as the client runs them
};

void Run(const std::string& answer, bool parsesOnly) {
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
  if (parsesOnly) return;
  TextValue(answer);
  PlainValue(answer);
  ExtractServerId(fresh.logoutUrl, u"sid", u"server");
}

void OnSmallStack(const std::string& answer, bool parsesOnly) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1 << 20);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    const Input& input = *static_cast<const Input*>(p);
    Run(*input.answer, input.parsesOnly);
    return nullptr;
  };
  Input input{&answer, parsesOnly};
  if (pthread_create(&thread, &attributes, body, &input) != 0) std::abort();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* open : {"[", "{\"status\":[", "{\"data\":{\"a\":"}) {
    std::string deep;
    while (deep.size() < 4 * 1024 * 1024) deep += open;
    OnSmallStack(deep, true);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OnSmallStack(std::string(reinterpret_cast<const char*>(data), size), false);
  return 0;
}
