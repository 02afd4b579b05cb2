// What the soak watches in another process of the same (Windows or Wine)
// session: its private memory, kernel handles, GDI and USER objects.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace Zarvo {

// Where a figure came from. Wine answers GetGuiResources with "not
// implemented" and GetProcessHandleCount of another process with 0, so there
// the probe counts for itself.
enum class Counted { BySystem, GdiTable, Windows, HandleList };

struct ProcessFigures {
  std::uint64_t privateBytes = 0;
  DWORD handles = 0;
  DWORD gdiObjects = 0;
  DWORD userObjects = 0;
  Counted handlesFrom = Counted::BySystem;
  Counted gdiFrom = Counted::BySystem;
  Counted userFrom = Counted::BySystem;
};

// The id of the one running process whose executable is named name (without
// regard to case); 0 with why in error when there is none or more than one.
DWORD FindProcessByName(const wchar_t* name, std::string& error);

// False with why in error when the process cannot be read.
bool ReadProcessFigures(DWORD processId, ProcessFigures& figures, std::string& error);

const char* CountedName(Counted from);

}  // namespace Zarvo
