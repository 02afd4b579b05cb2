#include "records.h"

#include "launcher_script.h"
#include "roles.h"

namespace Zarvo {

namespace {

// The result points into the array itself, so do not keep it across changes to that array. With
// duplicate ids the earliest entry hides the rest.
template <typename T>
T* FindById(Array<T>& entries, _dword id) {
  for (T& entry : entries)
    if (entry.id == id) return &entry;
  return _null;
}
}  // namespace

FrameWindow::~FrameWindow() {
  for (FrameButton& button : buttons)
    if (button.buttonObject) ReleaseButtonObject(button.buttonObject);
  // Images go with the arrays; the window last, after nothing refers to it.
  buttons.Clear();
  progressBars.Clear();
  background.reset();
  if (window && windows) windows->DestroyWindowHandle(window);
  window = _null;
}

FrameLabel* FindLabel(FrameWindow& frame, _dword id) { return FindById(frame.labels, id); }
FrameComboBox* FindComboBox(FrameWindow& frame, _dword id) { return FindById(frame.comboBoxes, id); }
FrameCheckBox* FindCheckBox(FrameWindow& frame, _dword id) { return FindById(frame.checkBoxes, id); }
FrameHotkeyBox* FindHotkeyBox(FrameWindow& frame, _dword id) { return FindById(frame.hotkeyBoxes, id); }
FrameProgressBar* FindProgressBar(FrameWindow& frame, _dword id) { return FindById(frame.progressBars, id); }

// Changes only the record; the caller has to trigger any redraw.
bool SetLabelText(FrameWindow& frame, _dword id, const _char* text) {
  FrameLabel* label = FindLabel(frame, id);
  if (!label) return false;
  label->text = text;
  return true;
}

}  // namespace Zarvo
