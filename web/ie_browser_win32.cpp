// The Internet Explorer WebBrowser control behind the browser interface.
#include "ie_browser_win32.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <oleidl.h>

#include "core/log.h"
#include "core/win32_text.h"
#include "ie_host_rules.h"

namespace Zarvo {

// CGID_DocHostCommandHandler (the headers declare it, no library defines it).
const GUID kDocHostCommandGroup = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

namespace {

// window.external's names and ids.
const DISPID kIdGetNewMsg = 8000;
// These ids are the host's own choice: GetIDsOfNames hands them out and Invoke switches on them,
// so a new method needs an id, a row in the table below and a case there.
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
// The value above with the bit 0x200 added, which forbids running ActiveX controls.
const LONG kDownloadControlNoActiveX = 0x630;

const DWORD kHostInfoSize = 20;  // the first five fields: size, flags, double click, two texts
const wchar_t kBrowserEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// Set only after OleInitialize succeeded, so a failed start is tried again with the next browser.
bool sOleStarted = false;

class IeBrowser;
// The Internet Explorer browsers alive, so a browser can be told to be one.
Array<IeBrowser*> sLive;

// COM may write an empty BSTR as a null pointer, so null has to read as the empty text.
WString Text(const wchar_t* text) { return WString(U(text ? text : L"")); }

// Reads a variant as text without changing it. One level of reference is followed, a string is
// taken directly, and other types are converted in a local copy: the number 42 gives "42". A null
// pointer or a value that has no text form gives the empty text.
WString VariantText(const VARIANT* value) {
  if (!value) return WString();
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  if (value->vt == VT_BSTR) return Text(value->bstrVal);
  VARIANT copy;
  VariantInit(&copy);
  WString text;
  if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(value), 0, VT_BSTR))) text = Text(copy.bstrVal);
  // The converted string belongs to the local copy and is freed here; Text has made its own string
  // from it by then. After a failed conversion the copy is still empty and clearing it does
  // nothing.
  VariantClear(&copy);
  return text;
}

// Takes the pointer by reference to null it, so a second release of the same member does nothing.
template <typename T>
void ReleaseRef(T*& object) {
  if (object) object->Release();
  object = _null;
}


class IeHost;

// The host's in-place frame: its own lookup answers nothing.
class InPlaceFrame : public IOleInPlaceFrame {
 public:
  // This object is a member of the host it refers to, so the reference holds for its whole life.
  InPlaceFrame(IeHost& host, HWND window) : mHost(host), mWindow(window) {}
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = _null;
    return E_NOTIMPL;
  }
  // Counting goes to the host, because a member cannot be deleted on its own: a control that holds
  // this face keeps the whole host alive.
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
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
  IeHost& mHost;
  HWND mWindow;
};

// window.external, also the ambient properties of the client site. One
// object with the site: every other interface and its identity (IUnknown)
// are the site's.
class External : public IDispatch {
 public:
  explicit External(IeHost& host) : mHost(host) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = _null;
    return E_NOTIMPL;
  }
  // Fills every id even when a name is unknown: asked for "ismc" and "foo" it writes 8003 and
  // DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME. Names are compared with their letter case, so
  // "IsMc" is unknown.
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
  IeHost& mHost;
};

// DWebBrowserEvents2: the events of the message table go to the page window.
// One object with the site, as the external object is.
class EventSink : public IDispatch {
 public:
  explicit EventSink(IeHost& host) : mHost(host) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = _null;
    return E_NOTIMPL;
  }
  // The control calls its event sink by the fixed ids of DWebBrowserEvents2, so names are not
  // looked up here.
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

 private:
  IeHost& mHost;
};

// True when a window of the game lies inside window.
BOOL CALLBACK FindGameView(HWND window, LPARAM found) {
  // The buffer starts zeroed, so a failed call compares as an empty class name.
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (WString(U(name)).Equals(kGameWindowClass)) {
    *reinterpret_cast<bool*>(found) = true;
    // FALSE ends the enumeration, as one match settles the question.
    return FALSE;
  }
  return TRUE;
}
// EnumChildWindows also visits the children of children, so a game window nested deep in the
// control's own windows is found.
bool HoldsGame(HWND window) {
  bool found = false;
  EnumChildWindows(window, FindGameView, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The high bit of the state means down; the low bit is the toggle and is masked away.
bool KeyIsDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The site with its faces towards the control. Counted: the control may
// hold a face after the page let its browser go; the record lives until the
// last is released, and answers nothing of the page's once detached.
class IeHost final : public IOleClientSite,
                     public IOleInPlaceSite,
                     public IDocHostUIHandler,
                     public IOleCommandTarget {
 public:
  // browser: the one the events name; outlived by the host, which reports
  // nothing once closed.
  IeHost(IBrowserEvents& events, IBrowser& browser, HWND window)
      : mEvents(&events), mBrowser(browser), mWindow(window), mFrame(*this, window), mExternal(*this),
        mSink(*this) {}

  bool Open();
  // Lets the control go (events unadvised, deactivated, closed, released);
  // no event reaches the page afterwards.
  void Close();
  bool IsOurs(IDispatch* browser) const;
  bool IsTopWindow(IDispatch* window) const;
  // Null once Close has run, so each use has to test it.
  IBrowserEvents* Events() const { return mEvents; }
  // What the events name as their source.
  IBrowser& Browser() const { return mBrowser; }
  // Borrowed, without a count of its own. Null until Open has got it and again after Close.
  IWebBrowser2* Web() const { return mWeb; }
  // May be null even after Open succeeded, since that interface is asked for without being
  // required.
  IOleInPlaceActiveObject* Active() const { return mActive; }
  // Like SinkFace, returns the member without adding a count; a caller that keeps the pointer must
  // call AddRef.
  IDispatch* ExternalFace() { return &mExternal; }
  IDispatch* SinkFace() { return &mSink; }
  BrowserFlags& Flags() { return mFlags; }

  // ---- the shared lookup ----
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    *out = _null;
    // COM tells objects apart by their IUnknown pointer, so every face has to give the same one:
    // the External and EventSink lookups send IID_IUnknown here. The casts choose one base, as the
    // host inherits IUnknown several times.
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
    if (!*out) return E_NOINTERFACE;
    // Whichever face was given out, it is this one count that keeps it alive.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++mRefs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local, because after the delete the member must not be read.
    ULONG refs = --mRefs;
    if (refs == 0) delete this;
    return refs;
  }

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
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *frame = &mFrame;
    // A returned interface carries a count that the caller releases, also when the object is a
    // member.
    mFrame.AddRef();
    *document = _null;
    // The control fills the page window.
    RECT client = {};
    GetClientRect(mWindow, &client);
    if (position) *position = client;
    if (clip) *clip = client;
    // Tells the control that the page window is its frame, that it is no MDI application and that
    // there are no accelerators to try.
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
  STDMETHODIMP OnPosRectChange(LPCRECT) override {
    // Whatever the page asks (window.resizeTo), the control keeps to the
    // page window: the client sizes its windows, pages do not.
    IOleInPlaceObject* place = _null;
    // Position and clip get the same rectangle, so nothing of the control is cut off inside the
    // page window. After Close there is no object and the request is simply accepted.
    if (mObject && SUCCEEDED(mObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&place)))) {
      RECT client = {};
      GetClientRect(mWindow, &client);
      place->SetObjectRects(&client, &client);
      place->Release();
    }
    return S_OK;
  }

  // ---- IDocHostUIHandler ----
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    // S_OK claims that the host has dealt with the menu, so none appears; S_FALSE lets the control
    // show its own.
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
    if (!message) return S_FALSE;
    // Bit 29 of lParam says that Alt was held. It is tested because a system key-down can come
    // without Alt, as F10 does. The second test finds Alt for the messages that do not carry the
    // bit.
    bool alt = (message->message == WM_SYSKEYDOWN && (message->lParam & (1 << 29))) || KeyIsDown(VK_MENU);
    // S_OK takes the key away from the control and S_FALSE leaves it to the control, so of the
    // answers only Page lets the key through.
    switch (HostAnswerForKey(message->message, unsigned(message->wParam), KeyIsDown(VK_CONTROL),
                             KeyIsDown(VK_SHIFT), alt)) {
      case HostKey::Kept:
      case HostKey::Blocked:
        return S_OK;
      case HostKey::Reload:
        // Reloading the page under a running game would end the game.
        if (mWeb && !HoldsGame(mWindow)) mWeb->Refresh();
        // Also returned when the reload was withheld, since with S_FALSE the control would act on
        // the key itself.
        return S_OK;
      case HostKey::Page:
        break;
    }
    return S_FALSE;
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    *key = _null;
    // No key path of our own: the control goes on with its default settings.
    return S_FALSE;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
    *target = _null;
    // S_FALSE with no target leaves the control its own handling of drops.
    return S_FALSE;
  }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    *external = &mExternal;
    mExternal.AddRef();
    return S_OK;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    *out = _null;
    // The address is used unchanged.
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    *out = _null;
    return S_FALSE;
  }

  // ---- IOleCommandTarget ----
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return E_NOTIMPL; }
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT* out) override {
    // The group is null for the standard commands, so it is tested before it is compared.
    bool docHost = group && IsEqualGUID(*group, kDocHostCommandGroup);
    switch (AnswerExec(docHost, command, mFlags.mMessageBoxes)) {
      case ExecAnswer::ContinueScripts:
        // Keep running the page's scripts, and show no box.
        if (out) {
          // The variant is the caller's and may hold a value already, which has to be freed before
          // the type is overwritten.
          VariantClear(out);
          out->vt = VT_BOOL;
          out->boolVal = VARIANT_TRUE;
        }
        return S_OK;
      case ExecAnswer::Handled:
        return S_OK;
      case ExecAnswer::NotSupported:
        break;
    }
    // Leaves the command to the control, which then does what it does without a host.
    return OLECMDERR_E_NOTSUPPORTED;
  }

 private:
  // Private, so the host can be neither deleted from outside nor put on the stack; the last
  // Release is the one way it goes.
  virtual ~IeHost() = default;

  ULONG mRefs = 1;  // the browser's own
  // Also the mark of a closed host: Close nulls it, and events and script calls that still come in
  // are then dropped.
  IBrowserEvents* mEvents;
  // The control may keep the host after the browser is gone, so this may be used only after
  // mEvents was found not null.
  IBrowser& mBrowser;
  HWND mWindow;
  // This and the next two are faces of the host without a count of their own. They must stay
  // members, as they refer back to the host.
  InPlaceFrame mFrame;
  External mExternal;
  EventSink mSink;
  BrowserFlags mFlags;
  IOleObject* mObject = _null;
  IWebBrowser2* mWeb = _null;
  IOleInPlaceActiveObject* mActive = _null;
  IConnectionPoint* mPoint = _null;
  // Names the subscription made by Advise; 0 means that there is none to end.
  DWORD mCookie = 0;
};

// These six pass on to the host's single count. A Release through one of them may delete the host
// and the face with it, so nothing may touch the members afterwards.
STDMETHODIMP_(ULONG) InPlaceFrame::AddRef() { return mHost.AddRef(); }
STDMETHODIMP_(ULONG) InPlaceFrame::Release() { return mHost.Release(); }
STDMETHODIMP_(ULONG) External::AddRef() { return mHost.AddRef(); }
STDMETHODIMP_(ULONG) External::Release() { return mHost.Release(); }
STDMETHODIMP_(ULONG) EventSink::AddRef() { return mHost.AddRef(); }
STDMETHODIMP_(ULONG) EventSink::Release() { return mHost.Release(); }

STDMETHODIMP External::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IDispatch) {
    *out = this;
    AddRef();
    return S_OK;
  }
  return mHost.QueryInterface(iid, out);
}

// Serves two callers: page scripts using window.external, and the control asking the site for its
// ambient properties. Ids that neither table nor switch knows get E_INVALIDARG, which for an
// ambient property means that the host has no wish.
STDMETHODIMP External::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                              UINT*) {
  UINT count = params ? params->cArgs : 0;
  UINT positional = params ? PositionalArguments(params->cArgs, params->cNamedArgs) : 0;
  IBrowserEvents* events = mHost.Events();
  switch (id) {
    case kIdIsMc:
      // result is null when the caller has no use for the value.
      if (result) {
        VariantInit(result);
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
      }
      return S_OK;
    case kIdGetNewMsg:
      if (events) events->OnGetNewMsg(mHost.Browser());
      return S_OK;
    case kIdGetGsName:
    case kIdConsoleMsg: {
      // Example: with three arguments, one of them named, rgvarg[0] is the named one, rgvarg[1]
      // the second positional and rgvarg[2], at count - 1, the first. With named arguments alone
      // that place would hold a named one, hence the test.
      if (positional < 1) return E_UNEXPECTED;
      // Named arguments come first, positional ones last first: the first
      // positional argument is the last in the array.
      WString text = VariantText(&params->rgvarg[count - 1]);
      // A script still running after Close gets a success without effect rather than an error.
      if (!events) return S_OK;
      if (id == kIdGetGsName)
        events->OnGetGsName(mHost.Browser(), text);
      else
        events->OnConsoleMsg(mHost.Browser(), text);
      return S_OK;
    }
    case DISPID_AMBIENT_DLCONTROL:
      if (result) {
        VariantInit(result);
        result->vt = VT_I4;
        // Computed when the control asks, so the answer follows the flag as it stands at that
        // moment.
        result->lVal = mHost.Flags().mActiveX ? kDownloadControl : kDownloadControlNoActiveX;
      }
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

STDMETHODIMP EventSink::QueryInterface(REFIID iid, void** out) {
  // IDispatch has to be answered here: the host's lookup would give the window.external object for
  // it, and the events would go to the wrong Invoke.
  if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
    *out = this;
    AddRef();
    return S_OK;
  }
  return mHost.QueryInterface(iid, out);
}

// Null when the argument is no reference to a boolean; callers then leave it alone.
VARIANT_BOOL* CancelFlag(VARIANT& argument) {
  return argument.vt == (VT_BYREF | VT_BOOL) ? argument.pboolVal : _null;
}

// Arguments arrive in reverse order, so the last parameter of an event is args[0]. Each case first
// checks the count against the highest index it reads. The return is S_OK for every id, the
// ignored ones too.
STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  UINT count = params ? params->cArgs : 0;
  VARIANT* args = params ? params->rgvarg : _null;
  IBrowserEvents* events = mHost.Events();
  // The event's first argument (the browser, or for script starts the
  // window, it is about) is the last here.
  IDispatch* source = count && args[count - 1].vt == VT_DISPATCH ? args[count - 1].pdispVal : _null;
  // A source that is missing or is no object counts as the page itself.
  bool frame = source && !mHost.IsOurs(source);
  switch (id) {
    case DISPID_BEFORENAVIGATE2:
      // Seven parameters: the browser is args[6], the address args[5] and the cancel flag args[0].
      if (count >= 7 && events) {
        bool cancel = events->OnBeforeNavigate(mHost.Browser(), VariantText(&args[5]), frame);
        // Written only to cancel; otherwise the flag keeps the value it came with.
        if (cancel && CancelFlag(args[0])) *CancelFlag(args[0]) = VARIANT_TRUE;
      }
      break;
    case DISPID_NAVIGATECOMPLETE2:
      // Here args[1] is the browser and args[0] the address; the next case has the same layout.
      if (count >= 2 && events) events->OnNavigateComplete(mHost.Browser(), VariantText(&args[0]), frame);
      break;
    case DISPID_DOCUMENTCOMPLETE:
      if (count >= 2 && events) events->OnDocumentComplete(mHost.Browser(), VariantText(&args[0]), frame);
      break;
    case DISPID_NAVIGATEERROR:
      if (count >= 5 && events) {
        // Five parameters: args[4] is the browser, args[3] the address, args[1] the status and
        // args[0] the cancel flag, which is left alone. The status comes as a reference to a
        // variant; anything but a 32-bit integer inside is reported as 0.
        VARIANT* status = &args[1];
        if (status->vt == (VT_BYREF | VT_VARIANT) && status->pvarVal) status = status->pvarVal;
        int code = status->vt == VT_I4 ? int(status->lVal) : 0;
        events->OnNavigateError(mHost.Browser(), VariantText(&args[3]), code, frame);
      }
      break;
    case DISPID_BEFORESCRIPTEXECUTE:
      // The source is a window here and not a browser, so the frame value computed above does not
      // apply and the window itself is compared.
      if (events) events->OnBeforeScriptExecute(mHost.Browser(), !mHost.IsTopWindow(source));
      break;
    case DISPID_NEWWINDOW3:
      // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl): no window of the
      // control's own, which would run without the client's session.
      if (count >= 5) {
        // Cancelled before the report and also when nobody listens any more, so the control opens
        // no window in either case.
        if (CancelFlag(args[3])) *CancelFlag(args[3]) = VARIANT_TRUE;
        if (events) events->OnNewWindow(mHost.Browser(), VariantText(&args[0]));
      }
      break;
    case DISPID_WINDOWCLOSING:
      // (IsChildWindow, Cancel): the control would ask "trying to close".
      if (count >= 2) {
        // Set before the report, so the control's question is suppressed whatever the delegate
        // does.
        if (CancelFlag(args[0])) *CancelFlag(args[0]) = VARIANT_TRUE;
        if (events) events->OnWindowClosing(mHost.Browser());
      }
      break;
    default:
      break;
  }
  return S_OK;
}

// Two interface pointers to one object may differ, so both sides are asked for IUnknown, the one
// pointer COM promises to be the same each time. The counts this adds are given back after the
// comparison.
bool IeHost::IsOurs(IDispatch* browser) const {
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

// Script starts name the window whose scripts run: the page's own unless it
// is another than the document's window (without a document, the page's).
bool IeHost::IsTopWindow(IDispatch* window) const {
  // Each step that fails answers true, so a script start that cannot be placed is reported for the
  // page and not for a frame.
  if (!mWeb || !window) return true;
  IDispatch* documentDispatch = _null;
  if (FAILED(mWeb->get_Document(&documentDispatch)) || !documentDispatch) return true;
  IHTMLDocument2* document = _null;
  documentDispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
  documentDispatch->Release();
  if (!document) return true;
  IHTMLWindow2* top = _null;
  document->get_parentWindow(&top);
  document->Release();
  if (!top) return true;
  IUnknown* a = _null;
  IUnknown* b = _null;
  top->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  window->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  // As with the steps above, a side that gives no identity counts as the page's own window.
  bool same = !a || !b || a == b;
  if (a) a->Release();
  if (b) b->Release();
  top->Release();
  return same;
}

// Creates the control, gives it this site, shows it in the window and then subscribes to its
// events. A failure returns at once and leaves what was made in the members, so Close must still
// run; the browser's destructor sees to that.
bool IeHost::Open() {
  IClassFactory* factory = _null;
  if (FAILED(CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, _null,
                              IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      !factory)
    return false;
  HRESULT made = factory->CreateInstance(_null, IID_IOleObject, reinterpret_cast<void**>(&mObject));
  factory->Release();
  if (FAILED(made) || !mObject) {
    // Makes sure that Close finds no object to work on after a failed creation.
    mObject = _null;
    return false;
  }
  RECT client;
  GetClientRect(mWindow, &client);
  // Must come before DoVerb: while it is being shown the control asks the site for its window and
  // its rectangle.
  if (FAILED(mObject->SetClientSite(static_cast<IOleClientSite*>(this)))) return false;
  mObject->SetHostNames(L"My Host Name", _null);
  OleSetContainedObject(mObject, TRUE);
  // Activates the control in place as a child of the page window, covering the client area
  // measured above.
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
  // The result is not tested: without this interface the page still shows, and OfferKey answers
  // that no key was consumed.
  mObject->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&mActive));
  IConnectionPointContainer* container = _null;
  if (SUCCEEDED(mWeb->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
      container) {
    // Advise makes the control count the sink, and so the host. It stays that way until Unadvise
    // is called with this cookie.
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &mPoint)) && mPoint)
      mPoint->Advise(static_cast<IUnknown*>(&mSink), &mCookie);
    container->Release();
  }
  return true;
}

// The order matters. The delegate goes first, since deactivating and closing can still call back
// into the host. The subscription ends next, then the helper interfaces go and the object last.
// With every pointer null afterwards a second call does nothing.
void IeHost::Close() {
  mEvents = _null;
  if (mPoint) {
    if (mCookie) mPoint->Unadvise(mCookie);
    mCookie = 0;
    ReleaseRef(mPoint);
  }
  ReleaseRef(mActive);
  ReleaseRef(mWeb);
  if (mObject) {
    IOleInPlaceObject* place = _null;
    if (SUCCEEDED(mObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&place))) && place) {
      // Takes the control's window out of the page window before the object is closed.
      place->InPlaceDeactivate();
      place->Release();
    }
    mObject->Close(OLECLOSE_NOSAVE);
    // The control and the site count each other; dropping the site here breaks that circle,
    // without which neither would be freed.
    mObject->SetClientSite(_null);
  }
  ReleaseRef(mObject);
}

// The browser operations over the host.
class IeBrowser : public IBrowser {
 public:
  // The new host starts with a count of one, and that count is the browser's. The host only stores
  // the reference to this object, which is still being built.
  IeBrowser(IBrowserEvents& events, HWND window) : mHost(new IeHost(events, *this, window)) {
    sLive.Append(this);
  }
  // Close has to come before Release: the control may hold faces that keep the host alive, and a
  // closed host no longer touches this browser.
  ~IeBrowser() override {
    mHost->Close();
    mHost->Release();
    // After a removal the next entry moves into the freed place, so the index steps back to look
    // at it too. At index 0 it wraps round to the largest value and the loop's increment brings it
    // back to 0.
    for (_dword i = 0; i < sLive.Length(); ++i)
      if (sLive[i] == this) sLive.RemoveAt(i--);
  }
  bool Open() { return mHost->Open(); }
  IeHost& Host() { return *mHost; }

  // A 0 says only that the request was handed to the control; how the navigation goes is told by
  // the events. OnBeforeNavigate may already be called from inside this call.
  int Navigate(const WString& url) override {
    IWebBrowser2* web = mHost->Web();
    if (!web) return -5;
    VARIANT address, empty;
    VariantInit(&address);
    VariantInit(&empty);
    address.vt = VT_BSTR;
    // A variant of type VT_BSTR needs a real BSTR, not a plain string pointer. VariantClear frees
    // it below; the empty variant stands for the optional arguments and owns nothing.
    address.bstrVal = SysAllocString(W(url));
    if (!address.bstrVal) return -6;
    web->Navigate2(&address, &empty, &empty, &empty, &empty);
    VariantClear(&address);
    return 0;
  }
  WString CurrentAddress() const override {
    // The control allocates the string and leaves it to us to free, so it is copied first. An
    // address of 2000 characters comes back as its first 1023.
    BSTR location = _null;
    IWebBrowser2* web = mHost->Web();
    if (!web || FAILED(web->get_LocationURL(&location)) || !location) return WString();
    WString address = Text(location);
    SysFreeString(location);
    if (address.Length() > 1023) address = WString(address.Str(), 1023);
    return address;
  }
  ReadyState GetReadyState() const override {
    READYSTATE state = READYSTATE_UNINITIALIZED;
    IWebBrowser2* web = mHost->Web();
    if (!web || FAILED(web->get_ReadyState(&state))) return ReadyState::Uninitialized;
    // The control's values run from 0 to 4 in the same order as ReadyState, so the number is
    // carried over directly.
    return ReadyState(int(state));
  }
  WString DocumentTitle() const override {
    BSTR title = _null;
    IWebBrowser2* web = mHost->Web();
    if (!web || FAILED(web->get_LocationName(&title)) || !title) return WString();
    WString text = Text(title);
    SysFreeString(title);
    return text;
  }
  void Resize(int width, int height) override {
    IWebBrowser2* web = mHost->Web();
    if (!web) return;
    web->put_Width(width);
    web->put_Height(height);
  }
  void RefreshThenStop() override {
    IWebBrowser2* web = mHost->Web();
    if (!web) return;
    web->Refresh();
    web->Stop();
  }
  void ClearFlag(_char letter) override {
    // The flags live in the host, where the control's questions are answered. Clearing one affects
    // the answers from then on.
    mHost->Flags().Clear(letter);
    // A page that may show no boxes shows none of the control's own either
    // (security prompts and the like).
    if (letter == u'm' && mHost->Web()) mHost->Web()->put_Silent(VARIANT_TRUE);
  }
  const BrowserFlags& Flags() const override { return mHost->Flags(); }
  Array<NamePair> CollectPairs(const _char* tag) override;
  // What the control's TranslateAccelerator answered: true when it took
  // the key.
  bool OfferKey(const BrowserKey& key) override {
    IOleInPlaceActiveObject* active = mHost->Active();
    if (!active) return false;
    // Time and mouse position stay zero, as BrowserKey does not carry them.
    MSG message = {};
    message.hwnd = static_cast<HWND>(key.mWindow);
    message.message = key.mMessage;
    message.wParam = key.mWParam;
    message.lParam = key.mLParam;
    // Compared with S_OK itself, because S_FALSE is also a success code and means that the key was
    // not taken.
    return active->TranslateAccelerator(&message) == S_OK;
  }

 private:
  // foreign: the document is a frame of another origin than the top document
  // (the control denied it to us); its loader-source pairs are left out and
  // *dropped is set.
  void CollectFrom(IHTMLDocument2* document, const _char* tag, PairCollector& pairs, int depth, bool foreign,
                   bool* dropped);

  // A counted reference, given back in the destructor; the host can outlive this object.
  IeHost* mHost;
  // Keeps the log to one line per browser, however often pairs are collected.
  bool mForeignLogged = false;
};

// Takes the document's own elements first and then goes into its frames, so a page's pairs come
// before those of its frames. The frames share one collector and with it one size limit.
void IeBrowser::CollectFrom(IHTMLDocument2* document, const _char* tag, PairCollector& pairs, int depth,
                            bool foreign, bool* dropped) {
  // The top document has depth 0, so documents down to depth 8 are read and deeper ones left out.
  // This bounds the recursion when frames are nested without end.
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
            // The result is not tested: an element with a name but no value is still collected,
            // with the empty text as its value.
            element->getAttribute(valueKey, 1, &value);
            WString pairName = Text(name.bstrVal);
            if (foreign && NamesLoaderSource(pairName)) *dropped = true;
            else pairs.Add(pairName, VariantText(&value));
          }
          SysFreeString(nameKey);
          SysFreeString(valueKey);
          // Both variants were initialised, so clearing them is right also when an attribute was
          // not read.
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
  // Frames beyond the fifth are skipped, in nested documents as well.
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
      // Starts from the parent's state, so everything below a foreign frame stays foreign, even a
      // document that can be opened directly.
      bool other = foreign;
      // A frame that gives no document, though it reports no denial, is handled as foreign too.
      if (access == E_ACCESSDENIED || !inner) {
        // Set before the document is fetched the other way, so that succeeding there does not make
        // the frame count as the page's own.
        other = true;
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
        // Passes on other, not foreign, so that the mark of this frame reaches its own frames but
        // not its siblings.
        CollectFrom(inner, tag, pairs, depth + 1, other, dropped);
        inner->Release();
      }
      frameWindow->Release();
    }
    VariantClear(&frameValue);
  }
  frames->Release();
}

// Returns no pairs when there is no control or no HTML document. Once the collector is full the
// walk still goes on, but adds nothing more.
Array<NamePair> IeBrowser::CollectPairs(const _char* tag) {
  PairCollector pairs;
  IDispatch* documentDispatch = _null;
  IWebBrowser2* web = mHost->Web();
  if (!web || FAILED(web->get_Document(&documentDispatch)) || !documentDispatch) return Array<NamePair>();
  IHTMLDocument2* document = _null;
  documentDispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
  documentDispatch->Release();
  if (document) {
    bool dropped = false;
    CollectFrom(document, tag ? tag : u"", pairs, 0, false, &dropped);
    document->Release();
    if (dropped && !mForeignLogged) {
      mForeignLogged = true;
      Trace(u"[MC] Loader parameters from a frame of another origin ignored: %ls", CurrentAddress());
    }
  }
  // Pairs() gives a reference to a member, which a plain return would copy; the move takes the
  // array out of the collector.
  return std::move(pairs.Pairs());
}

// Finds the browser by its address among the live ones, so a browser of another engine gives null
// instead of a wrong cast.
IeBrowser* AsIe(IBrowser& browser) {
  for (IeBrowser* live : sLive)
    if (static_cast<IBrowser*>(live) == &browser) return live;
  return _null;
}

}  // namespace

// The setting is a value named after the program's file, under the current user's key. False means
// that the control will start with the document mode it would have had anyway.
bool WriteBrowserEmulation(_dword mode) {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(_null, path, MAX_PATH);
  // A length equal to the buffer size means that the path was cut, and its end would not be the
  // real file name.
  if (!length || length >= MAX_PATH) return false;
  const wchar_t* name = path;
  // Leaves name behind the last separator: C:\Game\client.exe gives client.exe. A path without one
  // is used whole.
  for (const wchar_t* c = path; *c; ++c)
    if (*c == L'\\' || *c == L'/') name = c + 1;
  HKEY key = _null;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kBrowserEmulationKey, 0, _null, 0, KEY_SET_VALUE, _null, &key, _null) !=
      ERROR_SUCCESS) {
    Trace(u"[MC] Document mode %u not set for %ls", unsigned(mode), U(name));
    return false;
  }
  // The registry call reads the raw bytes of the value, so it is put into a variable of exactly
  // the registry's type.
  DWORD value = mode;
  bool written = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
                 ERROR_SUCCESS;
  RegCloseKey(key);
  if (!written) Trace(u"[MC] Document mode %u not set for %ls", unsigned(mode), U(name));
  return written;
}

BrowserPtr CreateIeBrowser(IBrowserEvents& events, HWND window, _dword documentMode) {
  // The control reads its document mode once, when the first one is made.
  static bool sModeWritten = false;
  // The mark is set even if writing failed, so the mode of the first call stands for the whole run
  // and the documentMode of later calls is ignored.
  if (!sModeWritten) {
    WriteBrowserEmulation(documentMode);
    sModeWritten = true;
  }
  if (!sOleStarted) {
    // A thread on which OLE already runs answers S_FALSE, which is not a failure.
    if (FAILED(OleInitialize(_null))) return _null;
    sOleStarted = true;
  }
  // Owned from the start, so a failed Open destroys the browser, which closes the half-made
  // control.
  std::unique_ptr<IeBrowser> browser(new IeBrowser(events, window));
  if (!browser->Open()) return _null;
  return BrowserPtr(browser.release());
}

// This and the similar functions below give null for a browser of another engine. The pointers are
// borrowed: no count is added, so they are good only while the browser lives.
IDocHostUIHandler* IeUiHandler(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? static_cast<IDocHostUIHandler*>(&ie->Host()) : _null;
}
IOleCommandTarget* IeCommandTarget(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? static_cast<IOleCommandTarget*>(&ie->Host()) : _null;
}
IDispatch* IeExternal(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? ie->Host().ExternalFace() : _null;
}
IOleClientSite* IeClientSite(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? static_cast<IOleClientSite*>(&ie->Host()) : _null;
}
// False also when the browser is not of this engine, has no control, or the control does not
// answer. ClearFlag with 'm' is what turns the setting on.
bool IeSilent(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  VARIANT_BOOL silent = VARIANT_FALSE;
  return ie && ie->Host().Web() && SUCCEEDED(ie->Host().Web()->get_Silent(&silent)) && silent == VARIANT_TRUE;
}
IDispatch* IeEventSink(IBrowser& browser) {
  IeBrowser* ie = AsIe(browser);
  return ie ? ie->Host().SinkFace() : _null;
}

}  // namespace Zarvo
