#include <gtest/gtest.h>

#include <string>

#include "core/digest.h"
#include "core/strings.h"
#include "net/server_info.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

using namespace Zarvo;

namespace {

struct Job {
  void (*work)(void*);
  void* data;
};

#ifdef _WIN32
DWORD WINAPI RunJob(void* p) {
  Job* j = static_cast<Job*>(p);
  j->work(j->data);
  return 0;
}
#endif

// Runs work on a thread of a 1 MiB stack, the user-interface thread's size.
void OnSmallStack(void (*work)(void*), void* data) {
  Job job{work, data};
#ifdef _WIN32
  HANDLE thread = CreateThread(_null, 1 << 20, &RunJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, _null);
  ASSERT_NE(thread, _null);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1 << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* p) -> void* {
                  Job* j = static_cast<Job*>(p);
                  j->work(j->data);
                  return _null;
                },
                &job),
            0);
  pthread_join(thread, _null);
  pthread_attr_destroy(&attributes);
#endif
}

std::string U8(const WString& s) { return ToUtf8(s); }

TEST(ServerInfo, ServerIdFromThePageAddress) {
  struct Case {
    const char16_t* text;
    const char16_t* name;
    const char16_t* alt;
    const char* id;
  } cases[] = {
      {u"http://g/play?sid=123&x=1", u"sid", u"server", "123"},
      {u"http://g/play?server=s_7-b", u"sid", u"server", "s_7"},
      {u"http://g/play?sid=&server=9", u"sid", u"server", "9"},
      {u"http://g/play?x=1", u"sid", u"server", ""},
      {u"http://g/play?a.b=5&aXb=6", u"a.b", u"", "5"},  // the name matches literally
      {u"http://g/play?(=1", u"(", u"", "1"},
      {u"http://g/play?a+b=2&aab=3", u"a+b", u"", "2"},
      {u"http://g/play?x\\E.=4&xE=5", u"x\\E.", u"", "4"},
      {u"http://g/play?[=6", u"[", u"", "6"},
      {u"http://g/play?\u670d=7", u"\u670d", u"", "7"},
      {u"http://g/play?sid=12\u00e9&server=9", u"sid", u"server", "12"},  // word characters are ASCII
      {u"http://g/play?sid=x", u"sid", u"sid", "x"},
      {u"http://g/play?sid=1", u"", u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(ExtractServerId(c.text, c.name, c.alt)), c.id) << ToUtf8(c.text);
}

TEST(ServerInfo, RequestAddressWithIdAndSignature) {
  std::string signText = "key=S123";
  std::string sign = U8(DigestToText(Md5(signText.data(), signText.size())));
  EXPECT_EQ(U8(ServerInfoRequestUrl(u"http://i/info?sid={sid}&sign={sign}&again={sid}", u"sid", u"s",
                                    u"http://g/p?sid=123", u"key={sid}")),
            "http://i/info?sid=S123&sign=" + sign + "&again=S123");
  // Already an "S": kept as it is.
  EXPECT_EQ(U8(ServerInfoRequestUrl(u"http://i/?id={sid}", u"sid", u"", u"http://g/p?sid=S5", u"k")),
            "http://i/?id=S5");
  // Unsigned: no prefix, "{sign}" stays.
  EXPECT_EQ(U8(ServerInfoRequestUrl(u"http://i/?id={sid}&{sign}", u"sid", u"", u"http://g/p?sid=5", u"")),
            "http://i/?id=5&{sign}");
  // No id on the page: "S" alone when signed, nothing when not.
  EXPECT_EQ(U8(ServerInfoRequestUrl(u"http://i/?id={sid}", u"sid", u"", u"http://g/p", u"k")), "http://i/?id=S");
  EXPECT_EQ(U8(ServerInfoRequestUrl(u"http://i/?id={sid}", u"sid", u"", u"http://g/p", u"")), "http://i/?id=");
  // The placeholder is case-sensitive; without a name nothing is replaced.
  EXPECT_EQ(U8(ServerInfoRequestUrl(u"http://i/?id={SID}", u"sid", u"", u"http://g/p?sid=1", u"")),
            "http://i/?id={SID}");
  EXPECT_EQ(U8(ServerInfoRequestUrl(u"http://i/?id={sid}", u"", u"", u"http://g/p?sid=1", u"k")),
            "http://i/?id={sid}");
}

TEST(ServerInfo, CookieHost) {
  EXPECT_EQ(U8(CookieHost(u"http://a.example:81/x/y")), "a.example:81");
  EXPECT_EQ(U8(CookieHost(u"https:// /b.example/x")), "b.example");
  EXPECT_EQ(U8(CookieHost(u"c.example/x")), "c.example");
  EXPECT_EQ(U8(CookieHost(u"")), "");
}

TEST(ServerInfo, ValueForms) {
  EXPECT_EQ(U8(TextValue("plain")), "plain");
  EXPECT_EQ(U8(TextValue("\xE7\x8E\xA9\xE5\xAE\xB6")), "\xE7\x8E\xA9\xE5\xAE\xB6");  // UTF-8 stays readable
  WString latin = TextValue("a\xE9z");  // not UTF-8: each byte its own character
  ASSERT_EQ(latin.Length(), 3u);
  EXPECT_EQ(latin[1], 0xE9);
  EXPECT_EQ(TextValue("\xF0\x9F\x98\x80").Length(), 2u);  // outside the BMP: a surrogate pair
  EXPECT_EQ(PlainValue(std::string(2000, 'x')).Length(), 1023u);
}

ServerInfoFields Fields() {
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
  return f;
}

const char16_t* kPage = u"http://g/play?sid=2";

TEST(ServerInfo, FullParseOverATableOfAnswers) {
  struct Case {
    const char* what;
    std::string answer;
    const char16_t* imFlagField;
    bool accepted;
    const char* status;
    const char* user;
    const char* imFlag;
    const char* imUrl;
    const char* serverName;
    const char* logout;
    const char* names;  // the list joined with "|"
  } cases[] = {
      {"status mismatch", R"({"status":"fail","user":"u"})", u"", false, "fail", "", "", "", "", "", ""},
      {"Ok is not ok", R"({"status":"Ok","user":"u"})", u"", false, "Ok", "", "", "", "", "", ""},
      {"not JSON", "<html>", u"", false, "", "", "", "", "", "", ""},
      {"root values", R"({"status":"ok","user":"Ann","im":"http://im","sname":"One","logout":"http://out"})", u"",
       true, "ok", "Ann", "", "http://im", "One", "http://out", "One"},
      {"data object sets the IM flag",
       R"({"status":"ok","data":{"user":"\u73a9","im":"http://im"}})", u"", true, "ok", "\xE7\x8E\xA9", "1",
       "http://im", "", "", ""},
      {"IM flag field", R"({"status":"ok","imflag":"1","user":"B","data":{"user":"x"}})", u"imflag", true, "ok",
       "B", "1", "", "", "", ""},
      {"plain UTF-8 name", "{\"status\":\"ok\",\"user\":\"\xE7\x8E\xA9\xE5\xAE\xB6\"}", u"", true, "ok",
       "\xE7\x8E\xA9\xE5\xAE\xB6", "", "", "", "", ""},
      {"list with a match",
       R"({"status":"ok","user":"u","list":[{"name":"One","url":"http://g/play?sid=1"},{"name":"Two","url":"http://g/play?sid=2"}]})",
       u"", true, "ok", "u", "", "", "Two", "", "One|Two"},
      {"list without a match",
       R"({"status":"ok","sname":"Mine","list":[{"name":"One","url":"http://g/play?sid=1"}]})", u"", true, "ok", "",
       "", "", "Mine", "", "One|Mine"},
      {"entry without an address",
       R"({"status":"ok","list":[{"name":"One"},{"name":"Two","url":"http://g/play?sid=3"}]})", u"", true, "ok", "",
       "", "", "", "", "Two"},
      {"entry over 1023 bytes",
       R"({"status":"ok","list":[{"name":")" + std::string(1100, 'x') +
           R"(","url":"http://g/play?sid=2"},{"name":"Two","url":"http://g/play?sid=4"}]})",
       u"", true, "ok", "", "", "", "", "", "Two"},
  };
  for (const Case& c : cases) {
    ServerInfoFields f = Fields();
    f.imFlagField = c.imFlagField;
    ServerData data;
    EXPECT_EQ(FullParse(c.answer, f, kPage, data), c.accepted) << c.what;
    EXPECT_EQ(U8(data.infoStatus), c.status) << c.what;
    EXPECT_EQ(U8(data.userName), c.user) << c.what;
    EXPECT_EQ(U8(data.imFlag), c.imFlag) << c.what;
    EXPECT_EQ(U8(data.imUrl), c.imUrl) << c.what;
    EXPECT_EQ(U8(data.serverName), c.serverName) << c.what;
    EXPECT_EQ(U8(data.logoutUrl), c.logout) << c.what;
    std::string names;
    for (_dword i = 0; i < data.serverNames.Length(); ++i) names += U8(data.serverNames[i]) + "|";
    if (!names.empty()) names.pop_back();
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(data.serverNames.Length(), data.serverUrls.Length()) << c.what;
  }
}

TEST(ServerInfo, AKnownListOnlyPicksTheCurrentServer) {
  ServerData data;
  data.serverNames.Append(u"One");
  data.serverUrls.Append(u"http://g/play?sid=1");
  data.serverNames.Append(u"Two");
  data.serverUrls.Append(u"http://g/play?server=2");
  EXPECT_TRUE(FullParse(R"({"status":"ok","list":[{"name":"X","url":"http://g/play?sid=2"}]})", Fields(), kPage, data));
  EXPECT_EQ(U8(data.serverName), "Two");
  EXPECT_EQ(data.serverNames.Length(), 2u);
}

// 4 MiB of nesting is a parse error (nothing read), not a stack overflow.
TEST(ServerInfo, DeepNestingIsAnErrorOnASmallStack) {
  struct Result {
    std::string answer;
    bool full = true, brief = true;
    std::string status = "unset";
  };
  for (const std::string& open : {std::string("["), std::string("{\"status\":")}) {
    Result r;
    for (size_t n = 0; r.answer.size() < 4 * 1024 * 1024; ++n) r.answer += open;
    OnSmallStack(
        [](void* p) {
          Result& r = *static_cast<Result*>(p);
          ServerInfoFields f = Fields();
          ServerData data;
          r.full = FullParse(r.answer, f, u"http://g/play?sid=2", data);
          r.status = U8(data.infoStatus);
          ServerData brief;
          r.brief = ShortParse(r.answer, f, brief);
        },
        &r);
    EXPECT_FALSE(r.full) << open;
    EXPECT_FALSE(r.brief) << open;
    EXPECT_EQ(r.status, "") << open;
  }
  // As deep as an answer may go, and one deeper.
  for (int depth : {64, 65}) {
    std::string answer = R"({"status":"ok","user":"u","deep":)" + std::string(depth - 1, '[') + "\"[{\"" +
                         std::string(depth - 1, ']') + "}";
    ServerData data;
    EXPECT_EQ(FullParse(answer, Fields(), u"http://g/play?sid=2", data), depth == 64) << depth;
  }
}

TEST(ServerInfo, ShortParseReadsTheImAddress) {
  ServerInfoFields f = Fields();
  f.signTemplate = u"k";
  f.userNameField = u"";
  EXPECT_FALSE(UsesFullParse(f));
  ServerData data;
  EXPECT_TRUE(ShortParse(R"({"status":"ok","data":{"im":"http://im/x"}})", f, data));
  EXPECT_EQ(U8(data.imUrl), "http://im/x");
  ServerData refused;
  EXPECT_FALSE(ShortParse(R"({"status":"no","data":{"im":"http://im/x"}})", f, refused));
  EXPECT_EQ(U8(refused.imUrl), "");
  ServerData tooLong;
  EXPECT_TRUE(ShortParse(R"({"status":"ok","data":{"im":")" + std::string(1100, 'x') + "\"}}", f, tooLong));
  EXPECT_EQ(U8(tooLong.imUrl), "");
}

}  // namespace
