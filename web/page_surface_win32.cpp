#include "page_surface.h"
namespace Zarvo { std::unique_ptr<PageSurface> CreatePageSurface(void*, IPageSurfaceHost&, const PageLayoutLimits&) { return _null; } }
