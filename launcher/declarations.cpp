// Frame-window and main-window declarations.
#include "declarations.h"

#include "core/file.h"
#include "core/log.h"

namespace Zarvo {

namespace {


// False, with nothing stored, when the slot is invalid or empty.
bool AppendButton(LauncherHost& host, ButtonKind kind, _long x, _long y, _long width, _long height,
                  const _char* normal, const _char* hover, const _char* pressed, _dword cursor,
                  ZarvoLauncherButton* object, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return false;
  FrameButton button;
  button.kind = kind;
  button.buttonObject = object;
  button.rect = Rect::FromSize(x, y, width, height);
  button.normal = LoadSkinImage(host, normal);
  button.hover = LoadSkinImage(host, hover);
  button.pressed = LoadSkinImage(host, pressed);
  button.handCursor = cursor;
  frame->buttons.Append(std::move(button));
  return true;
}

// Fills the fields that combo boxes and hotkey boxes share, and appends nothing itself. Callers
// run it first because they create the control from box.rect, box.font and box.fontHeight, then
// append the finished box to their own list.
void AppendFieldBox(FrameFieldBox& box, _dword id, _long x, _long y, _long width, _long height,
                    const _char* font, _dword colour1, _dword fontHeight, _dword colour2, WindowHandle parent) {
  box.id = id;
  box.rect = Rect::FromSize(x, y, width, height);
  box.font = font;
  box.colour1 = colour1;
  box.fontHeight = _long(fontHeight);
  box.colour2 = colour2;
  box.parent = parent;
}

}  // namespace

ImagePtr LoadSkinImage(SkinImages& images, const _char* name) {
  if (!name || !*name) return ImagePtr();
  FileData data;
  if (!LoadResourceData(_null, name, data) || data.Length() == 0) return ImagePtr();
  // The decoder copies what it keeps; the bytes go when data does.
  return images.DecodeImage(data.Bytes(), data.Length());
}

ImagePtr LoadSkinImage(const LauncherHost& host, const _char* name) { return LoadSkinImage(*host.parts.images, name); }

bool NewFrameWin(LauncherHost& host, _dword slot, const _char* title, _long x, _long y, _long width,
                 _long height, _dword type) {
  LauncherConfig& config = host.config;
  if (slot >= kFrameSlots || config.frameWindows[slot]) return false;
  std::unique_ptr<FrameWindow> frame(new FrameWindow());
  frame->slot = slot;
  frame->paintMode = _long(type);
  frame->frameType = type;
  frame->width = width;
  frame->height = height;
  frame->windows = host.parts.windows;
  frame->controls = host.parts.controls;
  frame->events = host.parts.events;
  if (!host.parts.windows->CreateFrameWindow(*frame, title ? title : u"", x, y, width, height, type)) return false;
  config.frameWindows[slot] = std::move(frame);
  return true;
}

void Resize(LauncherHost& host, _long x, _long y, _long width, _long height, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (frame && frame->window) host.parts.windows->MoveAndSize(frame->window, x, y, width, height);
}

void SetBackground(LauncherHost& host, const _char* image, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  ImagePtr loaded = LoadSkinImage(host, image);
  if (!loaded) return;
  frame->background = std::move(loaded);
  host.parts.windows->RenderFrame(*frame);
}

void SetupRegion(LauncherHost& host, const _char* resource, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  FileData data;
  if (!resource || !*resource || !LoadResourceData(_null, resource, data) || data.Length() == 0) return;
  if (frame->window) host.parts.windows->SetWindowRegion(frame->window, data.Bytes(), data.Length());
  frame->paintMode = 1;
}

void AddCloseButton(LauncherHost& host, _long x, _long y, _long width, _long height, const _char* normal,
                    const _char* hover, const _char* pressed, _dword slot) {
  AppendButton(host, ButtonKind::Close, x, y, width, height, normal, hover, pressed, 0, _null, slot);
}

void AddMinimizeButton(LauncherHost& host, _long x, _long y, _long width, _long height, const _char* normal,
                       const _char* hover, const _char* pressed, _dword slot) {
  AppendButton(host, ButtonKind::Minimize, x, y, width, height, normal, hover, pressed, 0, _null, slot);
}

bool AddUserButton(LauncherHost& host, _long x, _long y, _long width, _long height, const _char* normal,
                   const _char* hover, const _char* pressed, _dword cursor, ZarvoLauncherButton* object,
                   _dword slot) {
  return AppendButton(host, ButtonKind::User, x, y, width, height, normal, hover, pressed, cursor, object, slot);
}

// Stores a record only: no control is created and no repaint is requested here.
void AddLabel(LauncherConfig& config, _dword id, _long x, _long y, _long width, _long height, const _char* text,
              const _char* font, _dword colour, _dword fontHeight, _dword alignment, _dword slot) {
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  FrameLabel label;
  label.id = id;
  label.rect = Rect::FromSize(x, y, width, height);
  label.text = text;
  label.font = font;
  label.colour = colour;
  label.fontHeight = _long(fontHeight);
  label.alignment = alignment;
  frame->labels.Append(std::move(label));
}

void AddCheckBox(LauncherHost& host, _dword id, _long x, _long y, _long width, _long height, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  FrameCheckBox box;
  box.id = id;
  box.rect = Rect::FromSize(x, y, width, height);
  box.initialCheck = config.bossKeyEnabled;
  box.parent = frame->window;
  box.control = frame->window ? host.parts.controls->CreateCheckBox(frame->window, box.rect, box.initialCheck) : _null;
  frame->checkBoxes.Append(std::move(box));
}

void AddComboBox(LauncherHost& host, _dword id, _long x, _long y, _long width, _long height,
                 const _char* font, _dword colour1, _dword fontHeight, _dword colour2, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  FrameComboBox box;
  AppendFieldBox(box, id, x, y, width, height, font, colour1, fontHeight, colour2, frame->window);
  if (frame->window) box.control = host.parts.controls->CreateComboBox(frame->window, box.rect, box.font, box.fontHeight);
  frame->comboBoxes.Append(std::move(box));
}

void AddHotkeyBox(LauncherHost& host, _dword id, _long x, _long y, _long width, _long height,
                  const _char* font, _dword colour1, _dword fontHeight, _dword colour2, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  FrameHotkeyBox box;
  AppendFieldBox(box, id, x, y, width, height, font, colour1, fontHeight, colour2, frame->window);
  if (frame->window)
    box.control = host.parts.controls->CreateHotkeyBox(frame->window, box.rect, box.font, box.fontHeight, config.bossKey);
  frame->hotkeyBoxes.Append(std::move(box));
}

void AddProgressBar(LauncherHost& host, _dword id, _long x, _long y, _long width, _long height,
                    const _char* font, _dword textColour, _dword fontSize, _dword alignment,
                    const _char* filledImage, const _char* emptyImage, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  FrameProgressBar bar;
  bar.id = id;
  bar.rect = Rect::FromSize(x, y, width, height);
  bar.font = font;
  bar.textColour = textColour;
  bar.fontSize = _long(fontSize);
  bar.alignment = alignment;
  bar.filled = LoadSkinImage(host, filledImage);
  bar.empty = LoadSkinImage(host, emptyImage);
  bar.fraction = 0.0f;
  frame->progressBars.Append(std::move(bar));
}

void SetMinSize(LauncherConfig& config, _long width, _long height) {
  config.mainWindow.minWidth = width;
  config.mainWindow.minHeight = height;
}

void SetBackgroundLogo(LauncherHost& host, const _char* image) {
  LauncherConfig& config = host.config;
  ImagePtr loaded = LoadSkinImage(host, image);
  if (!loaded) return;
  config.mainWindow.logo = std::move(loaded);
  if (config.mainWindow.window) host.parts.windows->RepaintWindow(config.mainWindow.window);
}

// The three switches share windowFlags but own separate bits. From 0, turning on the system and
// maximise buttons gives 0x30, and turning the system button off again leaves 0x20.
void EnableSystemButton(LauncherConfig& config, bool on) { SetWindowFlag(config, kFlagSystemButton, on); }
void EnableMaxButton(LauncherConfig& config, bool on) { SetWindowFlag(config, kFlagMaxButton, on); }
void EnableMinButton(LauncherConfig& config, bool on) { SetWindowFlag(config, kFlagMinButton, on); }

// The IM settings live in config itself, so these setters need neither a frame slot nor the main
// window and may run before either exists.
void SetIMParams(LauncherConfig& config, _dword x, _dword y, _dword width, _dword height, _dword borderColour,
                 _dword titleColour, const _char* titleFont, const _char* titleSuffix) {
  ImSettings& im = config.im;
  im.x = _long(x);
  im.y = _long(y);
  im.width = _long(width);
  im.height = _long(height);
  im.borderColour = _long(borderColour);
  im.titleColour = _long(titleColour);
  im.titleFont = titleFont;
  im.titleSuffix = titleSuffix;
}

// Only the resource name is stored; nothing is loaded here, so a wrong name goes unnoticed at this
// point.
void SetIMTitleBg(LauncherConfig& config, const _char* image) { config.im.titleImage = image; }

void SetIMCloseButton(LauncherConfig& config, const _char* image, const _char* hoverImage, _dword top,
                      _dword right) {
  config.im.closeImage = image;
  config.im.closeHoverImage = hoverImage;
  config.im.closeTop = _long(top);
  config.im.closeRight = _long(right);
}

void AddWebWindow(LauncherHost& host, _long x, _long y, _long width, _long height, const _char* url,
                  _dword type, bool showOnScriptStart, _dword slot) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  if (!url) url = u"";
  config.mcType = McType::Frame;
  WindowHandle page =
      host.parts.pages->CreateStartPage(*frame, x, y, width, height, url, type, showOnScriptStart);
  frame->attachedPage = type == 2 ? page : _null;
  if (x != 0 || y != 0) {
    frame->pageX = x;
    frame->pageY = y;
  }
  if (width != 0 || height != 0) {
    frame->pageWidth = width;
    frame->pageHeight = height;
  }
  Trace(u"[MC] Add page at: %ls", url);
  frame->followFrame = false;
  config.startPageUrl = url;
}

}  // namespace Zarvo
