// Arbitrary bytes as a page that litehtml lays out and draws through the
// fixed-width test container: the tree written out with its node indexes,
// litehtml's parse, layout at a width the input picks, drawing, hit tests,
// the form controls' boxes, and a layout again after the tree changed.
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/web/fixed_width_container.h"
#include "web/page_view.h"

using namespace Zarvo;

namespace {

void Quiet(const _char*, void*, bool) {}

class NoResources : public IPageResources {
 public:
  void FetchResource(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log().mTrace.mWrite = Quiet;
  Log().mError.mWrite = Quiet;
  if (size < 1) return 0;
  int width = 50 + data[0] * 4;
  std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
  XmlDocPtr doc = ParseHtml(html, "http://fuzz.test/page.html");
  if (!doc) return 0;
  NoResources resources;
  PageLayoutLimits limits;
  limits.mElements = 5000;
  limits.mCssBytes = 64u << 10;
  ZarvoTest::FixedWidthContainer container(&resources, limits);
  PageView view(container);
  for (int round = 0; round < 2; ++round) {
    view.Build(doc.get(), "http://fuzz.test/page.html");
    view.Layout(width, 300);
    litehtml::position clip;
    clip.width = width;
    clip.height = 300;
    view.Draw(0, 0, 0, clip);
    for (int y = 0; y < view.ContentHeight() && y < 2000; y += 97)
      for (int x = 0; x < width; x += 61) PageView::LinkOf(view.NodeAt(x, y));
    for (const ControlBox& box : view.Controls()) (void)box;
    // What a script does: a style on the first element below the root.
    xmlNode* root = RootElement(doc.get());
    xmlNode* first = root ? root->children : nullptr;
    while (first && !IsElement(first)) first = first->next;
    if (first) SetAttribute(first, "style", "display:block;margin-left:13px;float:left");
  }
  return 0;
}
