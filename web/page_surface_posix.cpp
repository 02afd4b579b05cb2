// No page window here: the engine loads and runs pages and draws nothing.
#include "page_surface.h"

namespace Zarvo {

std::unique_ptr<PageSurface> CreatePageSurface(void*, IPageSurfaceHost&, const PageLayoutLimits&) { return _null; }

}  // namespace Zarvo
