/*
 * Backs the script properties that need a system query, a flag bit or the main window's record
 * instead of a plain config field. The title and border setters only store their value and make no
 * call to redraw.
 */
#include "properties.h"

#include "core/shell.h"

namespace Zarvo {

_long ScreenWidthProperty() { return GetScreenWidth(); }
_long ScreenHeightProperty() { return GetScreenHeight(); }
double TickProperty() { return double(GetMilliseconds()); }  // unsigned: no sign loss

bool GetResizable(const LauncherConfig& config) { return (config.windowFlags & kFlagNotResizable) == 0; }
// The stored bit has the opposite sense, so true clears it and false sets it.
void SetResizable(LauncherConfig& config, bool resizable) { SetWindowFlag(config, kFlagNotResizable, !resizable); }

bool GetMaximAtStart(const LauncherConfig& config) { return (config.windowFlags & kFlagMaximAtStart) != 0; }
void SetMaximAtStart(LauncherConfig& config, bool maximise) { SetWindowFlag(config, kFlagMaximAtStart, maximise); }

// Like the other title and border accessors, tests mainWindow first, so scripts may use it with no
// record attached.
WString GetTitleFont(const LauncherConfig& config) {
  return config.mainWindow ? config.mainWindow->titleFont : WString();
}
void SetTitleFont(LauncherConfig& config, const _char* font) {
  if (config.mainWindow) config.mainWindow->titleFont = font;
}
_long GetTitleColor(const LauncherConfig& config) {
  return config.mainWindow ? _long(config.mainWindow->titleColour) : 0;
}
void SetTitleColor(LauncherConfig& config, _long colour) {
  if (config.mainWindow) config.mainWindow->titleColour = _dword(colour);
}
_long GetBorderWidth(const LauncherConfig& config) { return config.mainWindow ? config.mainWindow->borderWidth : 0; }
void SetBorderWidth(LauncherConfig& config, _long width) {
  if (config.mainWindow) config.mainWindow->borderWidth = width;
}
_long GetBorderColor(const LauncherConfig& config) {
  return config.mainWindow ? _long(config.mainWindow->borderColour) : 0;
}
// 0xFF123456 is stored as 0x123456, whereas SetTitleColor keeps all bits.
void SetBorderColor(LauncherConfig& config, _long colour) {
  if (config.mainWindow) config.mainWindow->borderColour = _dword(colour) & 0xFFFFFF;
}

}  // namespace Zarvo
