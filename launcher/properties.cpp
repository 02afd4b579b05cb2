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

WString GetTitleFont(const LauncherConfig& config) {
  return config.mainWindow.titleFont;
}
void SetTitleFont(LauncherConfig& config, const _char* font) {
  config.mainWindow.titleFont = font;
}
_long GetTitleColor(const LauncherConfig& config) {
  return _long(config.mainWindow.titleColour);
}
void SetTitleColor(LauncherConfig& config, _long colour) {
  config.mainWindow.titleColour = _dword(colour);
}
_long GetBorderWidth(const LauncherConfig& config) { return config.mainWindow.borderWidth; }
void SetBorderWidth(LauncherConfig& config, _long width) {
  config.mainWindow.borderWidth = width;
}
_long GetBorderColor(const LauncherConfig& config) {
  return _long(config.mainWindow.borderColour);
}
void SetBorderColor(LauncherConfig& config, _long colour) {
  config.mainWindow.borderColour = _dword(colour) & 0xFFFFFF;
}

}  // namespace Zarvo
