#include "records.h"

#include "window_system.h"

namespace Zarvo {

namespace {
ButtonObjectRelease sButtonObjectRelease = _null;

template <typename T>
T* FindById(Array<T>& entries, _dword id) {
  for (T& entry : entries)
    if (entry.id == id) return &entry;
  return _null;
}
}  // namespace

FrameMessageHook frameMessageHook = _null;
FrameButtonHandler frameButtonHandler = _null;

void SetButtonObjectRelease(ButtonObjectRelease release) { sButtonObjectRelease = release; }

FrameWindow::~FrameWindow() {
  if (sButtonObjectRelease) {
    for (FrameButton& button : buttons)
      if (button.buttonObject) sButtonObjectRelease(button.buttonObject);
  }
  // Images go with the arrays; the window last, after nothing refers to it.
  buttons.Clear();
  progressBars.Clear();
  background.reset();
  if (window) Windows().DestroyWindowHandle(window);
  window = _null;
}

FrameLabel* FindLabel(FrameWindow& frame, _dword id) { return FindById(frame.labels, id); }
FrameComboBox* FindComboBox(FrameWindow& frame, _dword id) { return FindById(frame.comboBoxes, id); }
FrameCheckBox* FindCheckBox(FrameWindow& frame, _dword id) { return FindById(frame.checkBoxes, id); }
FrameHotkeyBox* FindHotkeyBox(FrameWindow& frame, _dword id) { return FindById(frame.hotkeyBoxes, id); }
FrameProgressBar* FindProgressBar(FrameWindow& frame, _dword id) { return FindById(frame.progressBars, id); }

bool SetLabelText(FrameWindow& frame, _dword id, const _char* text) {
  FrameLabel* label = FindLabel(frame, id);
  if (!label) return false;
  label->text = text ? text : u"";
  return true;
}

}  // namespace Zarvo
