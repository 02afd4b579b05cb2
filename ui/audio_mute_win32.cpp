// This process's audio session (the default session of the default output
// device), muted and unmuted through its ISimpleAudioVolume.
#include <windows.h>

#include <audiopolicy.h>
#include <mmdeviceapi.h>

#include "win32_internal.h"

namespace Zarvo {

namespace {

template <class T>
struct Released {
  T* p = _null;
  ~Released() {
    if (p) p->Release();
  }
};

// COM for the length of one call; a thread that has it already keeps it.
struct ComScope {
  HRESULT result = CoInitializeEx(_null, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

// Runs use on the session's volume; the failing result otherwise.
template <class Use>
HRESULT WithSessionVolume(Use use) {
  ComScope com;
  Released<IMMDeviceEnumerator> devices;
  HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), _null, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&devices.p));
  if (FAILED(hr)) return hr;
  Released<IMMDevice> device;
  if (FAILED(hr = devices.p->GetDefaultAudioEndpoint(eRender, eConsole, &device.p))) return hr;
  Released<IAudioSessionManager> sessions;
  if (FAILED(hr = device.p->Activate(__uuidof(IAudioSessionManager), CLSCTX_ALL, _null,
                                     reinterpret_cast<void**>(&sessions.p))))
    return hr;
  Released<ISimpleAudioVolume> volume;
  if (FAILED(hr = sessions.p->GetSimpleAudioVolume(_null, FALSE, &volume.p))) return hr;
  return use(*volume.p);
}

}  // namespace

bool GetSessionMute(bool& muted, _dword& error) {
  BOOL state = FALSE;
  HRESULT hr = WithSessionVolume([&](ISimpleAudioVolume& volume) { return volume.GetMute(&state); });
  error = _dword(hr);
  muted = state != FALSE;
  return SUCCEEDED(hr);
}

bool SetSessionMute(bool muted) {
  return SUCCEEDED(
      WithSessionVolume([&](ISimpleAudioVolume& volume) { return volume.SetMute(muted ? TRUE : FALSE, _null); }));
}

}  // namespace Zarvo
