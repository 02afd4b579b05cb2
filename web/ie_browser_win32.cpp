// The Internet Explorer WebBrowser control behind the browser interface.
#include "ie_browser_win32.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <oleidl.h>

#include "core/log.h"
#include "core/win32_text.h"

namespace Zarvo {

namespace {

// window.external's names and ids.
const DISPID kIdGetNewMsg = 8000;
const DISPID kIdGetGsName = 8001;
const DISPID kIdConsoleMsg = 8002;
const DISPID kIdIsMc = 8003;
const struct {
  const wchar_t* name;
  DISPID id;
} kExternalNames[] = {
    {L"ismc", kIdIsMc}, {L"getNewMsg", kIdGetNewMsg}, {L"getGsName", kIdGetGsName}, {L"consoleMsg", kIdConsoleMsg}};

// Download control: images and videos, never ActiveX controls; without
// ActiveX also none run.
const LONG kDownloadControl = 0x430;
const LONG kDownloadControlNoActiveX = 0x630;

const DWORD kHostInfoSize = 20;  // the first five fields: size, flags, double click, two texts
const DWORD kCommandShowScriptError = 40;
const DWORD kCommandShowMessage = 41;

bool sOleStarted = false;

class IeBrowser;
// The Internet Explorer browsers alive, so a browser can be told to be one.
Array<IeBrowser*> sLive;

WString Text(const wchar_t* text) { return WString(U(text ? text : L"")); }

WString VariantText(const VARIANT* value) {
  if (!value) return WString();
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  if (value->vt == VT_BSTR) return Text(value->bstrVal);
  VARIANT copy;
  VariantInit(&copy);
  WString text;
  if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(value), 0, VT_BSTR))) text = Text(copy.bstrVal);
  VariantClear(&copy);
  return text;
}

template <typename T>
void ReleaseRef(T*& object) {
  if (object) object->Release();
  object = _null;
}


// The host's in-place frame: its own lookup answers nothing.
class InPlaceFrame : public IOleInPlaceFrame {
 public:
  explicit InPlaceFrame(HWND window) : mWindow(window) {}
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = _null;
    return E_NOTIMPL;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = mWindow;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return E_NOTIMPL; }

 private:
  HWND mWindow;
};

// window.external, also the ambient properties of the client site.
class External : public IDispatch {
 public:
  External(IeBrowser& browser, IBrowserEvents& events) : mBrowser(browser), mEvents(events) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = _null;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const auto& entry : kExternalNames)
        if (names[i] && wcscmp(names[i], entry.name) == 0) ids[i] = entry.id;
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override;

 private:
  IeBrowser& mBrowser;
  IBrowserEvents& mEvents;
};

// DWebBrowserEvents2: the events of the message table go to the page window.
class EventSink : public IDispatch {
 public:
  EventSink(IeBrowser& browser, IBrowserEvents& events) : mBrowser(browser), mEvents(events) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = _null;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

 private:
  IeBrowser& mBrowser;
  IBrowserEvents& mEvents;
};

// The site with its faces towards the control, and the browser operations.
class IeBrowser : public IBrowser,
                  public IOleClientSite,
                  public IOleInPlaceSite,
                  public IDocHostUIHandler,
                  public IOleCommandTarget {
 public:
  IeBrowser(IBrowserEvents& events, HWND window)
      : mWindow(window), mFrame(window), mExternal(*this, events), mSink(*this, events) {
    sLive.Append(this);
  }
  ~IeBrowser() override {
    Close();
    for (_dword i = 0; i < sLive.Length(); ++i)
      if (sLive[i] == this) sLive.RemoveAt(i--);
  }

  bool Open();
  void Close();
  bool IsOurs(IDispatch* browser) const;
  IWebBrowser2* Web() const { return mWeb; }
  IDispatch* ExternalFace() { return &mExternal; }

  // ---- IBrowser ----
  int Navigate(const WString& url) override {
    if (!mObject) return -1;
    if (!mWeb) return -5;
    VARIANT address, empty;
    VariantInit(&address);
    VariantInit(&empty);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(W(url));
    if (!address.bstrVal) return -6;
    mWeb->Navigate2(&address, &empty, &empty, &empty, &empty);
    VariantClear(&address);
    return 0;
  }
  WString CurrentAddress() const override {
    BSTR location = _null;
    if (!mWeb || FAILED(mWeb->get_LocationURL(&location)) || !location) return WString();
    WString address = Text(location);
    SysFreeString(location);
    if (address.Length() > 1023) address = WString(address.Str(), 1023);
    return address;
  }
  ReadyState GetReadyState() const override {
    READYSTATE state = READYSTATE_UNINITIALIZED;
    if (!mWeb || FAILED(mWeb->get_ReadyState(&state))) return ReadyState::Uninitialized;
    return ReadyState(int(state));
  }
  WString DocumentTitle() const override {
    BSTR title = _null;
    if (!mWeb || FAILED(mWeb->get_LocationName(&title)) || !title) return WString();
    WString text = Text(title);
    SysFreeString(title);
    return text;
  }
  void Resize(int width, int height) override {
    if (!mWeb) return;
    mWeb->put_Width(width);
    mWeb->put_Height(height);
  }
  void RefreshThenStop() override {
    if (!mWeb) return;
    mWeb->Refresh();
    mWeb->Stop();
  }
  void ClearFlag(_char letter) override { mFlags.Clear(letter); }
  const BrowserFlags& Flags() const override { return mFlags; }
  Array<NamePair> CollectPairs(const _char* tag) override;
  bool OfferKey(const BrowserKey& key) override {
    if (!mActive) return false;
    MSG message = {};
    message.hwnd = static_cast<HWND>(key.mWindow);
    message.message = key.mMessage;
    message.wParam = key.mWParam;
    message.lParam = key.mLParam;
    mActive->TranslateAccelerator(&message);
    return true;
  }

  // ---- the shared lookup ----
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = _null;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IDocHostUIHandler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else if (iid == IID_IDispatch)
      *out = &mExternal;
    else if (iid == DIID_DWebBrowserEvents2)
      *out = &mSink;
    else if (iid == IID_IOleCommandTarget)
      *out = static_cast<IOleCommandTarget*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // ---- IOleClientSite ----
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    *moniker = _null;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    *container = _null;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // ---- IOleInPlaceSite ----
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = mWindow;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT, LPRECT,
                                LPOLEINPLACEFRAMEINFO info) override {
    *frame = &mFrame;
    *document = _null;
    info->fMDIApp = FALSE;
    info->hwndFrame = mWindow;
    info->haccel = _null;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
    IOleInPlaceObject* place = _null;
    if (mObject && SUCCEEDED(mObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&place)))) {
      place->SetObjectRects(rect, rect);
      place->Release();
    }
    return S_OK;
  }

  // ---- IDocHostUIHandler ----
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return mFlags.mContextMenu ? S_FALSE : S_OK;
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    info->cbSize = kHostInfoSize;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | (mFlags.mScrollBars ? 0 : DOCHOSTUIFLAG_SCROLL_NO);
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID*, DWORD) override {
    // Backspace would go back a page, the arrows would scroll a frame away.
    if (message && message->message == WM_KEYDOWN &&
        (message->wParam == VK_BACK || message->wParam == VK_LEFT || message->wParam == VK_RIGHT))
      return S_OK;
    return S_FALSE;
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    *key = _null;
    return S_FALSE;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
    *target = _null;
    return S_FALSE;
  }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    *external = &mExternal;
    return S_OK;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    *out = _null;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    *out = _null;
    return S_FALSE;
  }

  // ---- IOleCommandTarget ----
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return E_NOTIMPL; }
  STDMETHODIMP Exec(const GUID*, DWORD command, DWORD, VARIANT*, VARIANT* out) override {
    if (command == kCommandShowScriptError) {
      // Keep running the page's scripts, and show no box.
      if (out) {
        VariantClear(out);
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
      }
      return S_OK;
    }
    if (command == kCommandShowMessage && !mFlags.mMessageBoxes) return S_OK;
    return OLECMDERR_E_UNKNOWNGROUP;
  }

 private:
  void CollectFrom(IHTMLDocument2* document, const _char* tag, PairCollector& pairs, int depth);

  HWND mWindow;
  InPlaceFrame mFrame;
  External mExternal;
  EventSink mSink;
  BrowserFlags mFlags;
  IOleObject* mObject = _null;
  IWebBrowser2* mWeb = _null;
  IOleInPlaceActiveObject* mActive = _null;
  IConnectionPoint* mPoint = _null;
  DWORD mCookie = 0;
};

STDMETHODIMP External::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IDispatch || iid == IID_IUnknown) {
    *out = this;
    return S_OK;
  }
  return mBrowser.QueryInterface(iid, out);
}

STDMETHODIMP External::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                              UINT*) {
  UINT count = params ? params->cArgs : 0;
  switch (id) {
    case kIdIsMc:
      if (result) {
        VariantInit(result);
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
      }
      return S_OK;
    case kIdGetNewMsg:
      mEvents.OnGetNewMsg();
      return S_OK;
    case kIdGetGsName:
    case kIdConsoleMsg: {
      if (count < 1) return E_UNEXPECTED;
      // Arguments come last first: the first is the last in the array.
      WString text = VariantText(&params->rgvarg[count - 1]);
      if (id == kIdGetGsName)
        mEvents.OnGetGsName(text);
      else
        mEvents.OnConsoleMsg(text);
      return S_OK;
    }
    case DISPID_AMBIENT_DLCONTROL:
      if (result) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = mBrowser.Flags().mActiveX ? kDownloadControl : kDownloadControlNoActiveX;
      }
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IDispatch || iid == IID_IUnknown || iid == DIID_DWebBrowserEvents2) {
    *out = this;
    return S_OK;
  }
  *out = _null;
  return E_NOINTERFACE;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  UINT count = params ? params->cArgs : 0;
  VARIANT* args = params ? params->rgvarg : _null;
  // The event's first argument (the browser it is about) is the last here.
  IDispatch* source = count && args[count - 1].vt == VT_DISPATCH ? args[count - 1].pdispVal : _null;
  bool frame = source && !mBrowser.IsOurs(source);
  switch (id) {
    case DISPID_BEFORENAVIGATE2:
      if (count >= 7) {
        bool cancel = mEvents.OnBeforeNavigate(VariantText(&args[5]), frame);
        if (cancel && args[0].vt == (VT_BYREF | VT_BOOL) && args[0].pboolVal) *args[0].pboolVal = VARIANT_TRUE;
      }
      break;
    case DISPID_NAVIGATECOMPLETE2:
      if (count >= 2) mEvents.OnNavigateComplete(VariantText(&args[0]), frame);
      break;
    case DISPID_DOCUMENTCOMPLETE:
      if (count >= 2) mEvents.OnDocumentComplete(VariantText(&args[0]), frame);
      break;
    case DISPID_NAVIGATEERROR:
      if (count >= 5) {
        VARIANT* status = &args[1];
        if (status->vt == (VT_BYREF | VT_VARIANT) && status->pvarVal) status = status->pvarVal;
        mEvents.OnNavigateError(VariantText(&args[3]), status->vt == VT_I4 ? int(status->lVal) : 0, frame);
      }
      break;
    case DISPID_BEFORESCRIPTEXECUTE:
      mEvents.OnBeforeScriptExecute(frame);
      break;
    default:
      break;
  }
  return S_OK;
}

bool IeBrowser::IsOurs(IDispatch* browser) const {
  if (!mWeb || !browser) return false;
  IUnknown* a = _null;
  IUnknown* b = _null;
  mWeb->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  bool same = a && a == b;
  if (a) a->Release();
  if (b) b->Release();
  return same;
}

bool IeBrowser::Open() {
  IClassFactory* factory = _null;
  if (FAILED(CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, _null,
                              IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      !factory)
    return false;
  HRESULT made = factory->CreateInstance(_null, IID_IOleObject, reinterpret_cast<void**>(&mObject));
  factory->Release();
  if (FAILED(made) || !mObject) {
    mObject = _null;
    return false;
  }
  RECT client;
  GetClientRect(mWindow, &client);
  if (FAILED(mObject->SetClientSite(static_cast<IOleClientSite*>(this)))) return false;
  mObject->SetHostNames(L"My Host Name", _null);
  OleSetContainedObject(mObject, TRUE);
  if (FAILED(mObject->DoVerb(OLEIVERB_SHOW, _null, static_cast<IOleClientSite*>(this), -1, mWindow, &client)))
    return false;
  if (FAILED(mObject->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&mWeb))) || !mWeb) {
    mWeb = _null;
    return false;
  }
  mWeb->put_Left(0);
  mWeb->put_Top(0);
  mWeb->put_Width(client.right - client.left);
  mWeb->put_Height(client.bottom - client.top);
  mObject->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&mActive));
  IConnectionPointContainer* container = _null;
  if (SUCCEEDED(mWeb->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
      container) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &mPoint)) && mPoint)
      mPoint->Advise(static_cast<IUnknown*>(&mSink), &mCookie);
    container->Release();
  }
  return true;
}

void IeBrowser::Close() {
  if (mPoint) {
    if (mCookie) mPoint->Unadvise(mCookie);
    ReleaseRef(mPoint);
  }
  ReleaseRef(mActive);
  ReleaseRef(mWeb);
  if (mObject) {
    mObject->Close(OLECLOSE_NOSAVE);
    mObject->SetClientSite(_null);
  }
  ReleaseRef(mObject);
}

void IeBrowser::CollectFrom(IHTMLDocument2* document, const _char* tag, PairCollector& pairs, int depth) {
  if (!document || depth > 8) return;
  IHTMLDocument3* document3 = _null;
  if (SUCCEEDED(document->QueryInterface(IID_IHTMLDocument3, reinterpret_cast<void**>(&document3))) && document3) {
    IHTMLElementCollection* elements = _null;
    BSTR tagName = SysAllocString(W(WString(tag)));
    if (SUCCEEDED(document3->getElementsByTagName(tagName, &elements)) && elements) {
      long length = 0;
      elements->get_length(&length);
      for (long i = 0; i < length; ++i) {
        VARIANT index, none;
        VariantInit(&index);
        VariantInit(&none);
        index.vt = VT_I4;
        index.lVal = i;
        IDispatch* item = _null;
        if (FAILED(elements->item(index, none, &item)) || !item) continue;
        IHTMLElement* element = _null;
        if (SUCCEEDED(item->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element))) && element) {
          VARIANT name, value;
          VariantInit(&name);
          VariantInit(&value);
          BSTR nameKey = SysAllocString(L"name"), valueKey = SysAllocString(L"value");
          // 1: the attribute names are matched with their letter case.
          if (SUCCEEDED(element->getAttribute(nameKey, 1, &name)) && name.vt == VT_BSTR) {
            element->getAttribute(valueKey, 1, &value);
            pairs.Add(Text(name.bstrVal), VariantText(&value));
          }
          SysFreeString(nameKey);
          SysFreeString(valueKey);
          VariantClear(&name);
          VariantClear(&value);
          element->Release();
        }
        item->Release();
      }
      elements->Release();
    }
    SysFreeString(tagName);
    document3->Release();
  }
  IHTMLFramesCollection2* frames = _null;
  if (FAILED(document->get_frames(&frames)) || !frames) return;
  long count = 0;
  frames->get_length(&count);
  for (long i = 0; i < count && i < 5; ++i) {
    VARIANT index, frameValue;
    VariantInit(&index);
    VariantInit(&frameValue);
    index.vt = VT_I4;
    index.lVal = i;
    if (FAILED(frames->item(&index, &frameValue)) || frameValue.vt != VT_DISPATCH || !frameValue.pdispVal) {
      VariantClear(&frameValue);
      continue;
    }
    IHTMLWindow2* frameWindow = _null;
    frameValue.pdispVal->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&frameWindow));
    if (frameWindow) {
      IHTMLDocument2* inner = _null;
      HRESULT access = frameWindow->get_document(&inner);
      if (access == E_ACCESSDENIED || !inner) {
        // Another domain: its own browser hands out its document.
        IServiceProvider* provider = _null;
        if (SUCCEEDED(frameWindow->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider))) &&
            provider) {
          IWebBrowser2* frameBrowser = _null;
          if (SUCCEEDED(provider->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2,
                                               reinterpret_cast<void**>(&frameBrowser))) &&
              frameBrowser) {
            IDispatch* documentDispatch = _null;
            if (SUCCEEDED(frameBrowser->get_Document(&documentDispatch)) && documentDispatch) {
              documentDispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&inner));
              documentDispatch->Release();
            }
            frameBrowser->Release();
          }
          provider->Release();
        }
      }
      if (inner) {
        CollectFrom(inner, tag, pairs, depth + 1);
        inner->Release();
      }
      frameWindow->Release();
    }
    VariantClear(&frameValue);
  }
  frames->Release();
}

Array<NamePair> IeBrowser::CollectPairs(const _char* tag) {
  PairCollector pairs;
  IDispatch* documentDispatch = _null;
  if (!mWeb || FAILED(mWeb->get_Document(&documentDispatch)) || !documentDispatch) return Array<NamePair>();
  IHTMLDocument2* document = _null;
  documentDispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
  documentDispatch->Release();
  if (document) {
    CollectFrom(document, tag ? tag : u"", pairs, 0);
    document->Release();
  }
  return std::move(pairs.Pairs());
}

IeBrowser* AsIe(IBrowser& browser) {
  for (IeBrowser* live : sLive)
    if (static_cast<IBrowser*>(live) == &browser) return live;
  return _null;
}

}  // namespace

BrowserPtr CreateIeBrowser(IBrowserEvents& events, HWND window) {
  if (!sOleStarted) {
    if (FAILED(OleInitialize(_null))) return _null;
    sOleStarted = true;
  }
  std::unique_ptr<IeBrowser> browser(new IeBrowser(events, window));
  if (!browser->Open()) return _null;
  return BrowserPtr(browser.release());
}

IDocHostUIHandler* IeUiHandler(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? static_cast<IDocHostUIHandler*>(ie) : _null;
}
IOleCommandTarget* IeCommandTarget(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? static_cast<IOleCommandTarget*>(ie) : _null;
}
IDispatch* IeExternal(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? ie->ExternalFace() : _null;
}
IOleClientSite* IeClientSite(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? static_cast<IOleClientSite*>(ie) : _null;
}

}  // namespace Zarvo
