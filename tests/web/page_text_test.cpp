/*
 * Checks the engine's text and address helpers as plain functions, with no browser or server.
 * Tables of cases cover decoding a page's bytes to UTF-8, resolving references against a base
 * address and changing letter case; encoding back to a page's charset and taking an address's
 * origin get single checks. Non-ASCII text is written as escaped bytes, so the results do not
 * depend on how the source file is read.
 */
#include <gtest/gtest.h>

#include "web/page_text.h"
#include "web/page_url.h"

using namespace Zarvo;

TEST(PageText, CharsetComesFromHeaderThenByteOrderMarkThenMeta) {
  // An empty mUtf8 means the text is not compared, only the charset and the flag. mUnknown is
  // expected when nothing usable names a charset and the bytes are not plain ASCII: "caf\xE9"
  // falls back to latin-1 with the flag set, while "plain" counts as utf-8 without it.
  struct Case {
    std::string mBytes, mHeader, mCharset, mUtf8;
    bool mUnknown;
  } cases[] = {
      {"<meta charset=gbk>\xD6\xD0", "", "gbk", "<meta charset=gbk>\xE4\xB8\xAD", false},
      {"<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=GB2312'>\xD6\xD0", "", "gbk", "", false},
      {"\xD6\xD0", "gb18030", "gb18030", "\xE4\xB8\xAD", false},
      {"\xEF\xBB\xBFok", "", "utf-8", "ok", false},
      {"<meta charset=\"utf-8\">\xFF", "", "utf-8", "<meta charset=\"utf-8\">\xEF\xBF\xBD", false},
      {"caf\xE9", "", "latin-1", "caf\xC3\xA9", true},
      {"caf\xE9", "koi-what", "latin-1", "caf\xC3\xA9", true},
      {"plain", "", "utf-8", "plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mBytes);
    DecodedPage page = DecodePage(c.mBytes, c.mHeader);
    EXPECT_EQ(page.mCharset, c.mCharset);
    EXPECT_EQ(page.mUnknown, c.mUnknown);
    if (!c.mUtf8.empty()) {
      EXPECT_EQ(page.mUtf8, c.mUtf8);
    }
  }
  EXPECT_EQ(EncodeForPage("\xE4\xB8\xAD", "gbk"), "\xD6\xD0");
  // The accented letter exists in iso-8859-1 and becomes one byte; the Chinese character does not
  // and becomes a question mark.
  EXPECT_EQ(EncodeForPage("caf\xC3\xA9\xE4\xB8\xAD", "iso-8859-1"), "caf\xE9?");
}

TEST(PageUrl, ResolvesOnlyWebAddresses) {
  struct Case {
    // An empty mResult means the reference is refused, whether or not there is a base.
    std::string mBase, mRef, mResult;
  } cases[] = {
      {"http://a.test/x/y.html", "z.html", "http://a.test/x/z.html"},
      {"http://a.test/x/y.html", "/top?q=1#f", "http://a.test/top?q=1#f"},
      {"http://a.test/x/y.html", "https://b.test/", "https://b.test/"},
      {"http://a.test/x/y.html", "javascript:alert(1)", ""},
      {"http://a.test/x/y.html", "file:///etc/passwd", ""},
      {"", "ftp://a.test/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveUrl(c.mBase, c.mRef), c.mResult) << c.mRef;
  // The origin keeps the scheme, host and port and drops the path.
  EXPECT_EQ(UrlOrigin("http://127.0.0.1:8080/a"), "http://127.0.0.1:8080");
}

// text-transform through the system's case tables: letters beyond ASCII
// change too, anything without case stays as it is.
TEST(PageText, CaseChangesReachLettersBeyondAscii) {
  struct Case {
    const char* mText;
    TextCase mHow;
    const char* mWant;
  } cases[] = {
      {"caf\xC3\xA9 \xC3\xA9t\xC3\xA9", TextCase::Upper, "CAF\xC3\x89 \xC3\x89T\xC3\x89"},             // café été
      {"\xD0\x9C\xD0\x98\xD0\xA0 Zone", TextCase::Lower, "\xD0\xBC\xD0\xB8\xD1\x80 zone"},              // МИР
      {"\xCE\xB1\xCE\xB2\xCE\xB3", TextCase::Upper, "\xCE\x91\xCE\x92\xCE\x93"},                        // αβγ
      {"\xC3\xA9mile (zola) x", TextCase::Capitalize, "\xC3\x89mile (Zola) X"},                         // émile
      {"\xE4\xB8\xAD\xE6\x96\x87 ok", TextCase::Upper, "\xE4\xB8\xAD\xE6\x96\x87 OK"},                   // 中文
      {"Log in, 2 days", TextCase::Upper, "LOG IN, 2 DAYS"},                                          // ASCII alone
      {"SERVER List", TextCase::Lower, "server list"},
      {"", TextCase::Upper, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mText);
    // Capitalize raises the first letter of each word even after a bracket, so "(zola)" becomes
    // "(Zola)".
    EXPECT_EQ(ChangeCase(c.mText, c.mHow), c.mWant);
  }
}
