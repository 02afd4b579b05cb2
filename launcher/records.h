// The records that launcher scripts fill: frame windows with their buttons,
// labels and controls; the main window's title-bar items and settings; menu
// declarations. They are plain data. Drawing and input handling live in ui/,
// behind the desktop roles of roles.h.
//
// Rectangles are left, top, right, bottom in the window's client
// coordinates, made from a script's x, y, width, height as
// (x, y, x + width, y + height). Colours are 0xRRGGBB.
#pragma once

#include <cstdint>
#include <memory>

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

// A system window handle (HWND on Windows); null when there is none.
typedef void* WindowHandle;
typedef uintptr_t WParam;
typedef intptr_t LParam;

class ZarvoLauncherButton;  // script object of a user button (the _launcher binding)
class WebPage;              // an embedded browser page (web/)
struct ClientParts;         // the parts the client is made of (roles.h)

struct Rect {
  _long left = 0, top = 0, right = 0, bottom = 0;

  static Rect FromSize(_long x, _long y, _long width, _long height) {
    Rect r;
    r.left = x;
    r.top = y;
    r.right = x + width;
    r.bottom = y + height;
    return r;
  }
  _long Width() const { return right - left; }
  _long Height() const { return bottom - top; }
  // Edges excluded: left < x < right and top < y < bottom.
  bool Holds(_long x, _long y) const { return left < x && x < right && top < y && y < bottom; }
};
inline bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A decoded skin image. The window system makes them (GDI+ bitmaps on
// Windows); whoever holds the ImagePtr owns the image.
class SkinImage {
 public:
  virtual ~SkinImage() = default;
  virtual _dword Width() const = 0;
  virtual _dword Height() const = 0;
};
typedef std::unique_ptr<SkinImage> ImagePtr;

enum class ButtonKind : _long { Close = 0, Minimize = 1, User = 2 };
enum class ButtonState : _long { Normal = 0, Hover = 1, Pressed = 2 };

struct FrameButton {
  ButtonKind kind = ButtonKind::User;
  ZarvoLauncherButton* buttonObject = _null;  // User buttons only
  ButtonState state = ButtonState::Normal;
  Rect rect;
  ImagePtr normal, hover, pressed;
  _dword handCursor = 0;  // nonzero: hand cursor over the button
};

// alignment: 0 left, 1 centre, 2 right; anything else is drawn as 0.
struct FrameLabel {
  _dword id = 0;
  Rect rect;
  WString text;
  WString font;  // empty: "黑体"
  _dword colour = 0;
  _long fontHeight = 0;  // logical-font height; positive = cell height
  _dword alignment = 0;
};

struct FrameCheckBox {
  _dword id = 0;
  Rect rect;
  bool initialCheck = false;
  WindowHandle parent = _null;
  WindowHandle control = _null;
};

// Combo boxes and hotkey boxes share this layout. The two colours are kept
// and not drawn.
struct FrameFieldBox {
  _dword id = 0;
  Rect rect;
  WString font;
  _dword colour1 = 0;
  _long fontHeight = 0;
  _dword colour2 = 0;
  WindowHandle parent = _null;
  WindowHandle control = _null;
};
struct FrameComboBox : FrameFieldBox {};
struct FrameHotkeyBox : FrameFieldBox {};

// alignment: 0 near, 1 centre, 2 far; other values are drawn near.
struct FrameProgressBar {
  _dword id = 0;
  Rect rect;
  WString font;  // empty: "黑体"
  _dword textColour = 0;
  _long fontSize = 0;  // pixels
  _dword alignment = 0;
  ImagePtr filled, empty;
  float fraction = 0.0f;  // 1.0 is full
};

// One skinned frame window (slots 0-6 of LauncherConfig::frameWindows).
// Destroying the record destroys its system window (through the part that
// made it) and releases the script objects of its user buttons.
struct FrameWindow {
  FrameWindow() = default;
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;
  ~FrameWindow();

  WindowHandle window = _null;
  const ClientParts* parts = _null;  // made the window and its controls; destroys them
  _long paintMode = 1;  // 0 per-pixel-alpha layered rendering, else ordinary painting
  _dword frameType = 0;  // the type given at creation (paintMode may change later)
  _long width = 0, height = 0;
  _dword slot = 0;
  bool followFrame = true;
  ImagePtr background;
  // The page window that floats over the frame (its current page); the page
  // offset is from the frame's top-left corner on screen.
  WindowHandle attachedPage = _null;
  _long pageX = 0, pageY = 0, pageWidth = 0, pageHeight = 0;
  Array<FrameButton> buttons;
  Array<FrameComboBox> comboBoxes;
  Array<FrameLabel> labels;
  Array<FrameCheckBox> checkBoxes;
  Array<FrameHotkeyBox> hotkeyBoxes;
  Array<FrameProgressBar> progressBars;
};


// Title-bar and menu command ids. Scripts give them as numbers (a URL
// item's id is its own, any other number), so a command holds any value of
// its type; these are the ones with a meaning of their own.
enum class CommandId : _long {
  OpenUrl = 0,
  Game = 1000,
  Refresh = 1001,
  Shortcut = 1002,
  Clean = 1003,
  Close = 1007,
  Maximise = 1008,
  Restore = 1009,
  Minimise = 1010,
  Tray = 1011,
  Im = 1012,
  ServerName = 1013,
  DropDown = 1014,
  User = 1015,
  Boss = 1017,
};
// The number scripts and logs see.
inline _long Number(CommandId command) { return _long(command); }

// What a window state shows of a title-bar item (visibilityMask).
const _byte kShowAlways = 255;
const _byte kShowNotMaximised = 254;
const _byte kShowMaximised = 253;
const _byte kShowNever = 0;  // until the application updates the mask

struct TitleBarItem {
  CommandId command = CommandId::OpenUrl;
  _word index = 0;    // sort key within its list
  ButtonState state = ButtonState::Normal;
  ImagePtr normal, hover, pressed;  // pressed is kept and never drawn
  _byte visibilityMask = kShowAlways;
  WString url;
  WString text;
  _long textOffset = 0;
  ImagePtr textBackground;
  ImagePtr textHoverBackground;
  Rect rect = {-100, -100, -100, -100};  // set at each title-bar paint
};

// A plain menu-bar entry, waiting in LauncherConfig until the main window is
// made. bitmapId 0 = text item.
struct MenuDeclaration {
  CommandId command = CommandId::OpenUrl;
  WString text;
  WString url;
  _long bitmapId = 0;
  bool rightJustified = false;
};

struct MenuTableEntry {
  CommandId command = CommandId::OpenUrl;
  WString text;
  WString url;
};

// The main window's record: exists from process start, so scripts can set it
// up before the window is made. The window itself is ui's business.
struct MainWindow {
  MainWindow() = default;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  WindowHandle window = _null;
  WString itemFont = u"黑体";
  _dword itemTextColour = 0xC6AA66;
  _dword itemHoverTextColour = 0xE8B978;
  _long itemFontSize = 13;
  _long minWidth = 0, minHeight = 0;
  WString titleFont;
  _dword titleColour = 0;
  _long borderWidth = 0;
  _dword borderColour = 0xFFFFFF;
  _long topMargin = 0, leftMargin = 0, rightMargin = 0, itemSpacing = 0;
  _long titleHeightAdjustment = 0;
  ImagePtr logo;
  ImagePtr titleLeft, titleMiddle, titleRight;  // custom title bar when titleLeft exists
  bool logoVisible = false;
  bool thickFrame = true;
  _long flashItem = 0;
  _long flashCount = 0;
  _dword flashTick = 0;
  void* menuBar = _null;
  ImagePtr icon;
  Array<MenuTableEntry> menuTable;
  Array<TitleBarItem> leftItems, rightItems, captionButtons;

  bool HasCustomTitleBar() const { return titleLeft != _null; }
};

// First entry with the id, or null.
FrameLabel* FindLabel(FrameWindow& frame, _dword id);
FrameComboBox* FindComboBox(FrameWindow& frame, _dword id);
FrameCheckBox* FindCheckBox(FrameWindow& frame, _dword id);
FrameHotkeyBox* FindHotkeyBox(FrameWindow& frame, _dword id);
FrameProgressBar* FindProgressBar(FrameWindow& frame, _dword id);
// Replaces the text of the first label with the id; false when none. Not
// repainted.
bool SetLabelText(FrameWindow& frame, _dword id, const _char* text);

}  // namespace Zarvo
