// litehtml over the page's own tree, with a fixed-width test container:
// every glyph is half the font size wide, a line is the font size high. The
// boxes of a small table of documents must come out where CSS puts them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/web/page_fixture.h"
#include "tests/web/fixed_width_container.h"
#include "web/page_view.h"

using namespace Zarvo;
using ZarvoTest::FixedWidthContainer;

namespace {

const int kWidth = 400, kHeight = 300;

class Resources : public IPageResources {
 public:
  void FetchResource(const std::string& url) override { mAsked.push_back(url); }
  std::vector<std::string> mAsked;
};

struct Laid {
  XmlDocPtr mDoc;
  Resources mResources;
  FixedWidthContainer mContainer{&mResources};
  PageView mView{mContainer};

  explicit Laid(const std::string& html) : mDoc(ParseHtml(html, "http://site.test/dir/page.html")) { Again(); }
  void Again() {
    mView.Build(mDoc.get(), "http://site.test/dir/page.html");
    mView.Layout(kWidth, kHeight);
  }
  litehtml::position Box(const char* id) {
    litehtml::position box;
    box.x = box.y = box.width = box.height = -1;
    EXPECT_TRUE(mView.BoxOf(ElementById(mDoc.get(), id), box)) << id;
    return box;
  }
};

struct BoxCase {
  const char* mName;
  const char* mHtml;
  const char* mId;
  int mX, mY, mWidth, mHeight;  // -1: not checked
};

// Each document's body has no margin and 16 px text: 8 px a glyph.
const BoxCase kBoxes[] = {
    {"blocks stack", "<div style='height:30px'></div><div id=b style='height:20px'></div>", "b", 0, 30, kWidth, 20},
    {"inline flow", "<span>abcd</span><span id=b>ef</span>", "b", 32, 0, 16, -1},
    {"line wraps at the width",
     "<div style='width:80px'><span>aaaaaaaa</span> <span id=b>bbbb</span></div>", "b", 0, 16, 32, -1},
    {"style element", "<style>#b{margin-left:25px;height:5px}</style><div id=b></div>", "b", 25, 0, kWidth - 25, 5},
    {"style attribute wins", "<style>#b{width:10px}</style><div id=b style='width:70px;height:1px'></div>", "b", 0, 0,
     70, 1},
    {"table cells", "<table style='border-spacing:0'><tr><td style='width:100px;padding:0;border:0'>x</td>"
     "<td id=b style='padding:0;border:0'>y</td></tr></table>", "b", 100, 0, -1, -1},
    {"float right", "<img id=b src='a.png' style='float:right;width:50px;height:40px'><p style='margin:0'>t</p>", "b",
     kWidth - 50, 0, 50, 40},
    {"text beside a float", "<div style='float:left;width:60px;height:40px'></div><span id=b>t</span>", "b", 60, 0,
     -1, -1},
    {"absolute position", "<div style='position:relative'><div id=b style='position:absolute;left:7px;top:9px;"
     "width:3px;height:4px'></div></div>", "b", 7, 9, 3, 4},
};

TEST(PageLayout, BoxesWhereCssPutsThem) {
  for (const BoxCase& c : kBoxes) {
    SCOPED_TRACE(c.mName);
    Laid page(std::string("<html><body style='margin:0;font-size:16px'>") + c.mHtml + "</body></html>");
    litehtml::position box = page.Box(c.mId);
    EXPECT_EQ(box.x, c.mX);
    EXPECT_EQ(box.y, c.mY);
    if (c.mWidth >= 0) {
      EXPECT_EQ(box.width, c.mWidth);
    }
    if (c.mHeight >= 0) {
      EXPECT_EQ(box.height, c.mHeight);
    }
  }
}

TEST(PageLayout, FormControlsReserveTheirBoxes) {
  Laid page(
      "<body style='margin:0;font-size:16px'><form>"
      "<input type=hidden name=h value=1>"
      "<input id=u name=u style='width:120px;height:20px'><input type=password id=p name=p size=10>"
      "<br><input type=checkbox id=c><select id=s><option>one</option><option>three</option></select>"
      "<textarea id=t cols=5 rows=3></textarea><button id=go>Go</button>"
      "</form></body>");
  std::vector<ControlBox> controls = page.mView.Controls();
  ASSERT_EQ(controls.size(), 6u);  // the hidden one has none
  EXPECT_EQ(TagName(controls[0].mNode), "input");
  EXPECT_EQ(Attribute(controls[0].mNode, "id"), "u");
  EXPECT_EQ(controls[0].mType, "text");
  EXPECT_EQ(controls[0].mBox.x, 0);
  EXPECT_EQ(controls[0].mBox.width, 120);
  EXPECT_EQ(controls[0].mBox.height, 20);
  EXPECT_EQ(controls[1].mType, "password");
  EXPECT_EQ(controls[1].mBox.x, 120);
  EXPECT_EQ(controls[1].mBox.width, 10 * 8 + 6);  // size=10 digits of 8 px and the frame
  EXPECT_EQ(controls[2].mType, "checkbox");
  EXPECT_EQ(controls[2].mBox.x, 0);
  EXPECT_GE(controls[2].mBox.y, 20);  // on the next line
  EXPECT_EQ(controls[3].mTag, "select");
  EXPECT_EQ(controls[3].mBox.x, 13);
  EXPECT_EQ(controls[3].mBox.width, 5 * 8 + 28);  // the widest option
  EXPECT_EQ(controls[4].mTag, "textarea");
  EXPECT_EQ(controls[4].mBox.width, 5 * 8 + 6);
  EXPECT_EQ(controls[4].mBox.height, 3 * 16 + 6);
  EXPECT_EQ(controls[5].mTag, "button");
  EXPECT_EQ(controls[5].mBox.width, 2 * 8 + 16);
}

// Where no real control covers it, a control shows its own face: a
// drop-down list its chosen option (else its first), a password bullets,
// a button its value or, without one, what a submit or reset button says.
TEST(PageLayout, ControlFacesShowTheirValues) {
  Laid page(
      "<body style='margin:0'><select><option>one</option><option selected>three</option></select>"
      "<select><option>first</option><option>second</option></select>"
      "<input type=password value='ab'><input type=submit><input type=reset><input type=submit value=Go></body>");
  litehtml::position clip;
  clip.width = kWidth;
  clip.height = kHeight;
  page.mView.Draw(0, 0, 0, clip);
  EXPECT_EQ(page.mContainer.mTexts,
            std::vector<std::string>({"three", "first", "\xE2\x80\xA2\xE2\x80\xA2", "Submit", "Reset", "Go"}));
}

TEST(PageLayout, RelayoutAfterTheTreeChanges) {
  Laid page(
      "<body style='margin:0'><div id=a style='height:30px'></div><div id=b style='height:20px'></div>"
      "<p id=gone>x</p></body>");
  EXPECT_EQ(page.Box("b").y, 30);
  // What a script does through the DOM: the next build shows it.
  SetAttribute(ElementById(page.mDoc.get(), "a"), "style", "height:75px");
  SetAttribute(ElementById(page.mDoc.get(), "gone"), "style", "display:none");
  SetTextContent(ElementById(page.mDoc.get(), "b"), "changed");
  page.Again();
  EXPECT_EQ(page.Box("b").y, 75);
  page.mContainer.mTexts.clear();
  litehtml::position clip;
  clip.width = kWidth;
  clip.height = kHeight;
  page.mView.Draw(0, 0, 0, clip);
  EXPECT_EQ(page.mContainer.mTexts, std::vector<std::string>({"changed"}));
}

TEST(PageLayout, BackgroundColoursAreDrawnAtTheirBoxes) {
  Laid page(
      "<body style='margin:0'><div style='height:10px'></div>"
      "<div style='background:#3366cc;height:20px;width:50px'></div></body>");
  litehtml::position clip;
  clip.width = kWidth;
  clip.height = kHeight;
  page.mView.Draw(0, 0, -5, clip);  // scrolled down by 5
  bool found = false;
  for (const auto& fill : page.mContainer.mFills)
    if (fill.mColour.red == 0x33 && fill.mColour.green == 0x66 && fill.mColour.blue == 0xcc) {
      found = true;
      EXPECT_EQ(fill.mBox.y, 5);
      EXPECT_EQ(fill.mBox.width, 50);
      EXPECT_EQ(fill.mBox.height, 20);
    }
  EXPECT_TRUE(found);
}

TEST(PageLayout, LinkUnderAPoint) {
  Laid page(
      "<body style='margin:0;font-size:16px'><p style='margin:0'>plain <a id=l href='next.html'><b>go</b></a>"
      "</p></body>");
  xmlNode* node = page.mView.NodeAt(6 * 8 + 4, 8);
  ASSERT_NE(node, nullptr);
  xmlNode* link = PageView::LinkOf(node);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(Attribute(link, "id"), "l");
  EXPECT_EQ(PageView::LinkOf(page.mView.NodeAt(8, 8)), nullptr);
}

TEST(PageLayout, StyleSheetsAndImagesAreFetchedAndThenUsed) {
  Laid page(
      "<head><link rel=stylesheet href='../css/site.css'></head>"
      "<body style='margin:0'><img id=i src='img/a.png'><div id=b style='height:1px'></div></body>");
  EXPECT_EQ(page.mResources.mAsked,
            std::vector<std::string>({"http://site.test/css/site.css", "http://site.test/dir/img/a.png"}));
  EXPECT_EQ(page.Box("b").x, 0);
  EXPECT_EQ(page.mContainer.Deliver("http://site.test/css/site.css", true, "#b { margin-left: 12px }"),
            PageChange::Rebuild);
  // A failed image shows as a broken-image box.
  EXPECT_EQ(page.mContainer.Deliver("http://site.test/dir/img/a.png", false, ""), PageChange::Reflow);
  page.Again();
  EXPECT_EQ(page.Box("b").x, 12);
  EXPECT_EQ(page.Box("i").width, 16);
  EXPECT_EQ(page.mResources.mAsked.size(), 2u);  // nothing asked twice
}

TEST(PageLayout, APictureForBoxesOfSetSizeIsOnlyDrawn) {
  Laid page(
      "<body style='margin:0'><img id=s src='set.png' width=40 height=30>"
      "<img src='half.png' width=40><img src='both.png' width=40 height=30><img src='both.png'>"
      "<div id=bg style='background-image: url(bg.png); height: 10px'></div></body>");
  const std::string base = "http://site.test/dir/";
  EXPECT_EQ(page.mContainer.Deliver(base + "set.png", false, ""), PageChange::Redraw);
  EXPECT_EQ(page.mContainer.Deliver(base + "bg.png", false, ""), PageChange::Redraw);
  // One box without a height, or one of two without a size: laid out again.
  EXPECT_EQ(page.mContainer.Deliver(base + "half.png", false, ""), PageChange::Reflow);
  EXPECT_EQ(page.mContainer.Deliver(base + "both.png", false, ""), PageChange::Reflow);
  page.Again();
  EXPECT_EQ(page.Box("s").width, 40);
  EXPECT_EQ(page.Box("s").height, 30);
}

TEST(PageLayout, ElementAndCssBounds) {
  std::string html = "<body>";
  for (int i = 0; i < 40; ++i) html += "<div>" + std::to_string(i) + "</div>";
  html += "<style>div{color:red}</style></body>";
  XmlDocPtr doc = ParseHtml(html, "http://site.test/");
  Resources resources;
  PageLayoutLimits limits;
  limits.mElements = 20;
  limits.mCssBytes = 5;
  FixedWidthContainer container(&resources, limits);
  PageView view(container);
  view.Build(doc.get(), "http://site.test/");
  view.Layout(kWidth, kHeight);
  EXPECT_LE(view.Elements(), 20u);  // the texts count too
  EXPECT_GE(view.Elements(), 8u);
  EXPECT_EQ(view.Html().find("color:red"), std::string::npos);
  EXPECT_GT(view.ContentHeight(), 0);
}

TEST(PageLayout, FormControlBound) {
  ZarvoTest::TraceLines trace;
  std::string html = "<body><form>";
  for (int i = 0; i < 300; ++i) html += "<input name=f" + std::to_string(i) + ">";
  Laid page(html + "</form></body>");
  EXPECT_EQ(page.mView.Controls().size(), 256u);
  page.Again();  // laid out again: still one line for the page
  EXPECT_EQ(trace.With("[MC] Page has more than 256 form controls, the rest are not shown").size(), 1u);
}

TEST(PageLayout, SerialisedTextIsEscapedAndScriptsLeftOut) {
  XmlDocPtr doc = ParseHtml(
      "<body><p title='a\"b'>1 &lt; 2 &amp; <i>x</i></p><script>var s = '<b>';</script></body>", "http://site.test/");
  LayoutSource source = SerialiseForLayout(doc.get(), 100, 100);
  EXPECT_NE(source.mHtml.find("title=\"a&quot;b\""), std::string::npos) << source.mHtml;
  EXPECT_NE(source.mHtml.find("1 &lt; 2 &amp; <i"), std::string::npos) << source.mHtml;
  EXPECT_EQ(source.mHtml.find("var s"), std::string::npos) << source.mHtml;
}

}  // namespace

namespace {

TEST(PageLayout, HugePageStopsAtTheBound) {
  std::string html = "<html><body>";
  std::string line = "<p>" + [] {
    std::string words;
    for (int i = 0; i < 20; ++i) words += "filler ";
    return words;
  }() + "</p>\n";
  while (html.size() < (4u << 20)) html += line;
  XmlDocPtr doc = ParseHtml(html, "http://site.test/");
  Resources resources;
  FixedWidthContainer container(&resources);
  PageView view(container);
  auto start = std::chrono::steady_clock::now();
  // A part at a time, as fast steps would be, to the bound.
  std::chrono::steady_clock::time_point built, laid;
  for (int step = 0; step < 8; ++step) {
    view.Build(doc.get(), "http://site.test/");
    built = std::chrono::steady_clock::now();
    view.Layout(kWidth, kHeight);
    laid = std::chrono::steady_clock::now();
    if (!view.Paced(1, "http://site.test/")) break;
  }
  std::printf("[ page ] built in steps in %d ms, the last layout %d ms, %d elements, %d bytes\n",
              int(std::chrono::duration_cast<std::chrono::milliseconds>(built - start).count()),
              int(std::chrono::duration_cast<std::chrono::milliseconds>(laid - built).count()), int(view.Elements()),
              int(view.Html().size()));
  EXPECT_GT(view.ContentHeight(), 0);
  // Each paragraph is one element, 40 words and blanks and the line end
  // after it.
  EXPECT_LE(view.Elements(), 50000u / 41);
  EXPECT_GE(view.Elements(), 50000u / 43);
}

}  // namespace

namespace {

// A PNG of one colour (8-bit RGB), as a server would send it.
std::string SolidPng(int width, int height) {
  auto chunk = [](const char* kind, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += char((data.size() >> shift) & 0xFF);
    std::string body = std::string(kind, 4) + data;
    out += body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8) out += char((crc >> shift) & 0xFF);
    return out;
  };
  std::string header;
  for (int value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += char((value >> shift) & 0xFF);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string rows;
  for (int y = 0; y < height; ++y) {
    rows += '\0';
    for (int x = 0; x < width; ++x) rows += "\xC8\x3C\x28";
  }
  uLongf size = compressBound(uLong(rows.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
  packed.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

TEST(PageLayout, PicturesTakeTheirSizeUntilTheDecodedBound) {
  std::string html = "<body style='margin:0'>";
  for (int i = 0; i < 6; ++i) html += "<img id=i" + std::to_string(i) + " src='p" + std::to_string(i) + ".png'>";
  Laid page(html + "</body>");
  ASSERT_EQ(page.mResources.mAsked.size(), 6u);
  ZarvoTest::TraceLines trace;
  PageLayoutLimits limits;
  limits.mImageBytes = 3 * 128 * 128 * 4;
  FixedWidthContainer bounded(&page.mResources, limits);
  PageView view(bounded);
  view.Build(page.mDoc.get(), "http://site.test/dir/page.html");
  std::string picture = SolidPng(128, 128);
  ASSERT_EQ(page.mResources.mAsked.size(), 12u);  // asked again by this container
  for (size_t i = 6; i < 12; ++i) EXPECT_EQ(bounded.Deliver(page.mResources.mAsked[i], true, picture), PageChange::Reflow);
  // A picture's size needs no new build: the built page is laid out again.
  view.Layout(kWidth, kHeight);
  litehtml::position box;
  ASSERT_TRUE(view.BoxOf(ElementById(page.mDoc.get(), "i2"), box));
  EXPECT_EQ(box.width, 128);
  EXPECT_EQ(box.height, 128);
  // Past the bound: a broken picture's box, and one line for the page.
  ASSERT_TRUE(view.BoxOf(ElementById(page.mDoc.get(), "i3"), box));
  EXPECT_EQ(box.width, 16);
  EXPECT_EQ(trace.With("[MC] Page images larger than 196608 bytes decoded, the rest are not shown").size(), 1u);
}

}  // namespace

namespace {

TEST(PageLayout, LargePagesAreLaidOutAPartAtATime) {
  struct StepCase {
    const char* mName;
    size_t mWritten;
    bool mMore;
    int mMs;
    size_t mWhole;
    bool mTables;
    size_t mEarlierWritten;
    int mEarlierMs;
    size_t mNext;
    bool mAgain, mStopped;
  };
  const size_t bound = 50000;
  const StepCase kSteps[] = {
      {"a small page, fast", 2000, false, 3, 2000, false, 0, 0, 2000, false, false},
      {"more, and the whole page fits a step: the whole page", 2000, true, 14, 47566, false, 0, 0, 47566, true, false},
      {"more, the whole page would be too slow: twice as much", 2000, true, 40, bound, false, 0, 0, 4000, true, false},
      {"large tables: the time grows faster than the page", 2000, true, 20, 20000, true, 0, 0, 4000, true, false},
      {"near the bound: the bound", 32000, true, 40, bound, true, 0, 0, bound, true, false},
      {"more, slower: the larger part that fits", 4000, true, kLayoutStepMs / 2, bound, true, 0, 0, 6349, true, false},
      {"measured in proportion: the whole page", 8000, true, 53, 40000, true, 4000, 28, 40000, true, false},
      {"large tables: the whole page within a step's time", 8000, true, 53, 47566, true, 4000, 28, 16000, true, false},
      {"measured as the square: the part that fits", 4000, true, 80, 20000, false, 2000, 20, 7746, true, false},
      {"more, but no larger part fits", 8000, true, kLayoutStepMs - 20, bound, true, 0, 0, 8000, false, true},
      {"too slow: the part that fits", 16000, true, kLayoutStepMs * 2, bound, true, 0, 0, 10079, false, true},
      {"whole within its time", 40000, false, kLayoutWholeMs - 50, 40000, false, 2000, 20, 40000, false, false},
      {"whole but too slow: smaller next time", 20000, false, kLayoutStepMs * 8, 20000, true, 0, 0, 5000, false, true},
      {"never below the first part", 2000, false, kLayoutStepMs * 10, 2000, false, 0, 0, 2000, false, false},
      {"at the bound: nothing more", bound, true, 1, bound, false, 0, 0, bound, false, true},
  };
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.mName);
    LayoutPace pace;
    pace.mWritten = c.mWritten;
    pace.mMore = c.mMore;
    pace.mMs = c.mMs;
    pace.mWhole = c.mWhole;
    pace.mLargeTables = c.mTables;
    pace.mEarlierWritten = c.mEarlierWritten;
    pace.mEarlierMs = c.mEarlierMs;
    LayoutStep step = NextLayoutStep(pace);
    EXPECT_NEAR(double(step.mWritten), double(c.mNext), 1);
    EXPECT_EQ(step.mAgain, c.mAgain);
    EXPECT_EQ(step.mStopped, c.mStopped);
  }
}

// Divs of one word each: 24,000 elements and words by default.
XmlDocPtr ManyDivs(int count = 12000) {
  std::string html = "<html><body>";
  for (int i = 0; i < count; ++i) html += "<div id=d" + std::to_string(i) + ">w</div>";
  return ParseHtml(html + "</body></html>", "http://site.test/big.html");
}

// A table of rows of one word each: three elements and words a row.
XmlDocPtr ManyRows(int count) {
  std::string html = "<html><body><table>";
  for (int i = 0; i < count; ++i) html += "<tr id=r" + std::to_string(i) + "><td>w</td></tr>";
  return ParseHtml(html + "</table></body></html>", "http://site.test/rows.html");
}

void BuildAndLayOut(PageView& view, xmlDoc* doc) {
  view.Build(doc, "http://site.test/big.html");
  view.Layout(kWidth, kHeight);
}

// The elements of each part a page is built in when a build takes `cost`
// ms for the elements it has.
template <class Cost>
std::vector<size_t> BuiltParts(xmlDoc* doc, Cost cost) {
  Resources resources;
  FixedWidthContainer container(&resources);
  PageView view(container);
  std::vector<size_t> parts;
  while (parts.size() < 10) {
    BuildAndLayOut(view, doc);
    parts.push_back(view.Elements());
    if (!view.Paced(cost(double(parts.back())), "http://site.test/big.html")) break;
  }
  return parts;
}

TEST(PageLayout, EachStepBuildsMoreOfThePageUntilItIsWhole) {
  ZarvoTest::TraceLines trace;
  XmlDocPtr doc = ManyDivs();
  // A quick first part (2,000 elements and words: 1,000 divs): the whole
  // page next (a div each, and html, body).
  std::vector<size_t> parts = BuiltParts(doc.get(), [](double n) { return int(n / 50); });
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NEAR(double(parts[0]), 1000, 5);
  EXPECT_EQ(parts[1], 12000u + 2);
  // Slower at first (a share of the time does not grow with the page):
  // twice as much, then the whole page once two builds show the time
  // grows no faster than the page.
  parts = BuiltParts(doc.get(), [](double n) { return int(30 + n / 30); });
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_NEAR(double(parts[1]), 2000, 5);
  EXPECT_EQ(parts[2], 12000u + 2);
  // The whole page is laid out.
  Resources resources;
  FixedWidthContainer container(&resources);
  PageView view(container);
  BuildAndLayOut(view, doc.get());
  ASSERT_TRUE(view.Paced(1, "http://site.test/big.html"));
  BuildAndLayOut(view, doc.get());
  litehtml::position box;
  ASSERT_TRUE(view.BoxOf(ElementById(doc.get(), "d11999"), box));
  EXPECT_EQ(box.y, 8 + 11999 * 16 + 0);  // the body's margin, one line a div
  // A page of large tables is taken to grow faster than in proportion:
  // where a page of divs as large goes whole after the first part, the
  // table's grows to twice first.
  const auto cost = [](double n) { return int(n / 25); };
  parts = BuiltParts(ManyDivs(4500).get(), cost);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1], 4500u + 2);
  XmlDocPtr rows = ManyRows(3000);
  parts = BuiltParts(rows.get(), cost);
  ASSERT_GE(parts.size(), 3u);
  EXPECT_NEAR(double(parts[1]), 2.0 * double(parts[0]), 5);
  EXPECT_GT(parts.back(), 6000u);  // every row and cell at the end
  EXPECT_TRUE(trace.With("[MC] Page layout of").empty());
}

TEST(PageLayout, ASlowStepStopsThePageWhereItIs) {
  ZarvoTest::TraceLines trace;
  XmlDocPtr doc = ManyDivs();
  Resources resources;
  FixedWidthContainer container(&resources);
  PageView view(container);
  BuildAndLayOut(view, doc.get());
  ASSERT_TRUE(view.Paced(60, "http://site.test/big.html?k=1"));
  BuildAndLayOut(view, doc.get());
  size_t part = view.Elements();
  EXPECT_FALSE(view.Paced(kLayoutStepMs - 10, "http://site.test/big.html?k=1"));
  EXPECT_EQ(trace.With("[MC] Page layout of 4000 elements took 290 ms, the rest are not laid out: "
                       "http://site.test/big.html").size(), 1u);
  // The page's later builds (its scripts change it) keep to that part.
  BuildAndLayOut(view, doc.get());
  EXPECT_EQ(view.Elements(), part);
  EXPECT_FALSE(view.Paced(kLayoutStepMs - 10, "http://site.test/big.html"));
  litehtml::position box;
  EXPECT_FALSE(view.BoxOf(ElementById(doc.get(), "d11999"), box));
  EXPECT_EQ(trace.With("[MC] Page layout of").size(), 1u);
  // A new page starts with the first part again.
  view.Build(nullptr, "");
  view.Build(doc.get(), "http://site.test/big.html");
  EXPECT_NEAR(double(view.Elements()), 1000, 5);
}

TEST(PageLayout, TheElementBoundIsNamedWhileThePageIsBuiltInParts) {
  ZarvoTest::TraceLines trace;
  XmlDocPtr doc = ManyDivs();
  Resources resources;
  PageLayoutLimits limits;
  limits.mElements = 20000;
  FixedWidthContainer container(&resources, limits);
  PageView view(container);
  view.Build(doc.get(), "http://site.test/big.html");
  EXPECT_NEAR(double(view.Elements()), 1000, 5);
  EXPECT_EQ(trace.With("[MC] Page has more than 20000 elements, the rest are not laid out").size(), 1u);
  EXPECT_NE(view.Html().find("</body></html>"), std::string::npos);  // the part is whole HTML
}

}  // namespace
