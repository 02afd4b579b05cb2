#include "launcher_config.h"

namespace Zarvo {

LauncherConfig::LauncherConfig()
    : cleanCacheCaption(u"提示"),
      cleanCachePrompt(u"确定清理游戏缓存数据吗？"),
      exitPrompt(u"是否确定退出微端？"),
      imMenuText(u"VIP专线"),
      bossKeyPrompt(u"设置的老板键太简单，请至少使用Ctrl，Alt或Shift中的一个键"),
      sameServerPrompt(u"当前服与要切换的服一致，继续将导致游戏界面刷新，请确认是否继续？") {}

LauncherConfig::~LauncherConfig() {
  for (std::unique_ptr<FrameWindow>& frame : frameWindows) frame.reset();
  helperLibrary.reset();  // the helper's client object goes with its library
}

FrameWindow* FindFrame(LauncherConfig& config, _dword slot) {
  if (slot >= kFrameSlots) return _null;
  return config.frameWindows[slot].get();
}

void SetWindowFlag(LauncherConfig& config, _dword flag, bool on) {
  if (on)
    config.windowFlags |= flag;
  else
    config.windowFlags &= ~flag;
}

}  // namespace Zarvo
