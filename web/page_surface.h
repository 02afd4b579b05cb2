// Where the scripted page engine shows a page: a surface in the page window
// that lays the document out with litehtml, draws it, scrolls it and turns
// the player's clicks into the engine's own actions. Windows has one (a
// child window of the page window); elsewhere there is none and the engine
// only loads and runs pages.
#pragma once

#include <memory>
#include <string>

#include "browser.h"
#include "page_container.h"

namespace Zarvo {

// The engine, as a surface reaches it.
class IPageSurfaceHost {
 public:
  virtual ~IPageSurfaceHost() = default;
  // Fetch a style sheet or image of the page; answered through Deliver.
  virtual void FetchResource(const std::string& url) = 0;
  // The player clicked this element (the innermost under the pointer, in
  // the page's document or a frame's): that document's scripts first, then
  // the default action (a link's navigation).
  virtual void Click(xmlNode* node) = 0;
  // Enter in a text field: its form is sent.
  virtual void Submit(xmlNode* field) = 0;
  // Whether the page may show scroll bars (the browser's 's' flag).
  virtual bool ScrollBarsAllowed() const = 0;
  // The document an <iframe> element of a shown document shows now, and
  // its address; null while it has none.
  virtual xmlDoc* FrameDocument(const xmlNode* element, std::string* url) = 0;
};

class PageSurface {
 public:
  virtual ~PageSurface() = default;
  // A new document to show (null when there is none), at its address.
  virtual void ShowDocument(xmlDoc* doc, const std::string& url) = 0;
  // The document or a frame's changed (a frame's document came or went);
  // it is laid out again at the next Update.
  virtual void MarkChanged() = 0;
  // An answer to FetchResource.
  virtual void Deliver(const std::string& url, bool ok, const std::string& bytes) = 0;
  // Lays out again when something changed since the last call (at most
  // once a pump) and asks for the changed part to be painted; true when it
  // wants the next pump soon (a large page is laid out a part at a time).
  virtual bool Update() = 0;
  virtual void Resize(int width, int height) = 0;
  virtual bool OfferKey(const BrowserKey& key) = 0;
  // Gives node's control the keyboard focus (now, or once it exists).
  virtual void Focus(xmlNode* node) = 0;
};

// Null where the platform shows nothing, or when window is null.
std::unique_ptr<PageSurface> CreatePageSurface(void* window, IPageSurfaceHost& host, const PageLayoutLimits& limits);

}  // namespace Zarvo
