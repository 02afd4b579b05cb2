#include <gtest/gtest.h>

#include <string>

#include "core/digest.h"
#include "core/strings.h"
#include "net/server_info.h"

using namespace Zarvo;

namespace {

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
