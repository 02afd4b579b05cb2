#include "roles.h"

#include "core/image_format.h"

namespace Zarvo {

namespace {

_dword BigEndian32(const _byte* p) { return (_dword(p[0]) << 24) | (_dword(p[1]) << 16) | (_dword(p[2]) << 8) | p[3]; }

// The stand-ins: one of each, shared by every ClientParts that lacks a part.
SkinImages sImages;
FrameWindows sWindows;
FrameControls sControls;
Dialogs sDialogs;
MessageLoop sLoop;
MainWindowRole sMainWindow;
PagesRole sPages;
GameRole sGame;
UpdatesRole sUpdates;
PluginsRole sPlugins;

}  // namespace

ImagePtr DecodePngHeader(const _byte* bytes, _dword length) {
  if (length < 33 || !HasPngSignature(bytes, length)) return ImagePtr();
  if (BigEndian32(bytes + 8) != 13 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R')
    return ImagePtr();
  _dword width = BigEndian32(bytes + 16), height = BigEndian32(bytes + 20);
  if (width == 0 || height == 0) return ImagePtr();
  return ImagePtr(new PlainImage(width, height));
}

ImagePtr SkinImages::DecodeImage(const _byte* bytes, _dword length) { return DecodePngHeader(bytes, length); }

bool FrameWindows::CreateFrameWindow(FrameWindow&, const _char*, _long, _long, _long, _long, _dword) { return true; }

MessageLoop& NoMessageLoop() { return sLoop; }

ClientParts::ClientParts()
    : images(&sImages),
      windows(&sWindows),
      controls(&sControls),
      dialogs(&sDialogs),
      loop(&sLoop),
      mainWindow(&sMainWindow),
      pages(&sPages),
      game(&sGame),
      updates(&sUpdates),
      plugins(&sPlugins),
      events(&NoClientEvents::Get()) {}

void ClientParts::Connect(ClientEvents& sink) {
  events = &sink;
  windows->Connect(sink);
  loop->Connect(sink);
  mainWindow->Connect(sink);
  pages->Connect(sink);
  game->Connect(sink);
  updates->Connect(sink);
}

}  // namespace Zarvo
