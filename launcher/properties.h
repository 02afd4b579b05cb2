// The _launcher properties that are more than a plain field. The other
// properties read and write their LauncherConfig field directly: appName,
// title, width, height, useCurrentPath, appSize, appTimeout, appAutoStart,
// passArgs, pageDocumentMode, newWindowsInBrowser (read/write) and exeName,
// cmd (read only).
#pragma once

#include "launcher_config.h"

namespace Zarvo {

// "screenWidth" / "screenHeight": asked from the system at each read.
_long ScreenWidthProperty();
_long ScreenHeightProperty();
// "tick": the multimedia millisecond timer as a number 0..4294967295.
double TickProperty();

// "resizable": the inverse of windowFlags 0x80.
bool GetResizable(const LauncherConfig& config);
void SetResizable(LauncherConfig& config, bool resizable);
// "maximAtStart": windowFlags 0x100.
bool GetMaximAtStart(const LauncherConfig& config);
void SetMaximAtStart(LauncherConfig& config, bool maximise);

// "titleFont", "titleColor", "borderWidth", "borderColor" live in the main
// window record: "" or 0 when it is not attached, assignments then dropped.
// borderColor keeps only the low 24 bits.
WString GetTitleFont(const LauncherConfig& config);
void SetTitleFont(LauncherConfig& config, const _char* font);
_long GetTitleColor(const LauncherConfig& config);
void SetTitleColor(LauncherConfig& config, _long colour);
_long GetBorderWidth(const LauncherConfig& config);
void SetBorderWidth(LauncherConfig& config, _long width);
_long GetBorderColor(const LauncherConfig& config);
void SetBorderColor(LauncherConfig& config, _long colour);

// "cmd" keeps at most this many characters of the command line.
const _dword kCommandLineChars = 1023;

}  // namespace Zarvo
