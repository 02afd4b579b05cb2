// Figures of another process, from the system's own counters where they
// answer. Wine leaves some unanswered for another process: there the
// handles are the process's entries in the system's handle list, the GDI
// objects the live entries of its GDI handle table (which Wine keeps in the
// process and names in its PEB, as Windows does) and the USER objects its
// windows.
#include "process_figures.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

namespace Zarvo {

namespace {

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : mHandle(handle) {}
  ~OwnedHandle() {
    if (mHandle && mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE Get() const { return mHandle; }
  bool Valid() const { return mHandle && mHandle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE mHandle;
};

std::string Failed(const char* what) { return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")"; }

// Wine's GDI handle table: 65536 entries of 24 bytes (object pointer, owner,
// unique word with the stock flag in bit 7 of its low byte, type, flags,
// user pointer). A free entry has type 0.
const DWORD kPebGdiTableOffset = 0x94;  // 32-bit PEB
const size_t kGdiEntries = 0x10000, kGdiEntrySize = 24;
const size_t kGdiUniqueOffset = 12, kGdiTypeOffset = 14;
const BYTE kGdiStockFlag = 0x80;

// SystemExtendedHandleInformation: a count, a reserved word, then one
// 28-byte entry per handle with the owner's process id at offset 4.
const ULONG kExtendedHandleList = 64;
const size_t kHandleEntrySize = 28, kHandleOwnerOffset = 4, kHandleListHeader = 8;
const NTSTATUS kLengthMismatch = NTSTATUS(0xC0000004L);

bool CountHandleList(DWORD processId, DWORD& count, std::string& error) {
  std::vector<BYTE> list(1 << 16);
  NTSTATUS status;
  ULONG needed = 0;
  while ((status = NtQuerySystemInformation(SYSTEM_INFORMATION_CLASS(kExtendedHandleList), list.data(),
                                            ULONG(list.size()), &needed)) == kLengthMismatch &&
         list.size() < (64u << 20))
    list.resize(std::max<size_t>(list.size() * 2, needed + 4096));
  if (status != 0 || needed < kHandleListHeader) {
    error = "reading the system's handle list failed";
    return false;
  }
  ULONG_PTR entries = *reinterpret_cast<const ULONG_PTR*>(list.data());
  if (kHandleListHeader + entries * kHandleEntrySize > list.size()) {
    error = "the system's handle list is cut short";
    return false;
  }
  count = 0;
  for (ULONG_PTR i = 0; i < entries; ++i) {
    const BYTE* entry = list.data() + kHandleListHeader + i * kHandleEntrySize;
    if (*reinterpret_cast<const ULONG_PTR*>(entry + kHandleOwnerOffset) == processId) ++count;
  }
  return true;
}

bool CountGdiTable(HANDLE process, DWORD& count, std::string& error) {
  PROCESS_BASIC_INFORMATION basic;
  ULONG length = 0;
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0) {
    error = "reading the process's basic information failed";
    return false;
  }
  DWORD table = 0;
  SIZE_T read = 0;
  const BYTE* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
  if (!ReadProcessMemory(process, peb + kPebGdiTableOffset, &table, sizeof table, &read) || read != sizeof table) {
    error = Failed("reading the PEB");
    return false;
  }
  if (!table) {
    error = "the process has no GDI handle table";
    return false;
  }
  // In pieces: the end of the table need not be committed.
  const size_t perChunk = 2048;
  std::vector<BYTE> chunk(perChunk * kGdiEntrySize);
  count = 0;
  for (size_t first = 0; first < kGdiEntries; first += perChunk) {
    const BYTE* from = reinterpret_cast<const BYTE*>(uintptr_t(table)) + first * kGdiEntrySize;
    if (!ReadProcessMemory(process, from, chunk.data(), chunk.size(), &read) || read != chunk.size()) {
      if (first == 0) {
        error = Failed("reading the GDI handle table");
        return false;
      }
      break;
    }
    for (size_t i = 0; i < perChunk; ++i) {
      const BYTE* entry = chunk.data() + i * kGdiEntrySize;
      if (entry[kGdiTypeOffset] != 0 && !(entry[kGdiUniqueOffset] & kGdiStockFlag)) ++count;
    }
  }
  return true;
}

struct WindowCount {
  DWORD processId;
  DWORD count;
};

BOOL CALLBACK CountChild(HWND window, LPARAM data) {
  ++reinterpret_cast<WindowCount*>(data)->count;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM data) {
  WindowCount* c = reinterpret_cast<WindowCount*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != c->processId) return TRUE;
  ++c->count;
  EnumChildWindows(window, CountChild, data);
  return TRUE;
}

DWORD CountWindows(DWORD processId) {
  WindowCount c = {processId, 0};
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&c));
  // Message-only windows are not top-level windows of the desktop.
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
       w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr))
    CountTopLevel(w, reinterpret_cast<LPARAM>(&c));
  return c.count;
}

bool NotImplemented(DWORD result) { return result == 0 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED; }

}  // namespace

const char* CountedName(Counted from) {
  switch (from) {
    case Counted::BySystem:
      return "system";
    case Counted::GdiTable:
      return "gdi-table";
    case Counted::Windows:
      return "windows";
    case Counted::HandleList:
      return "handle-list";
  }
  return "?";
}

DWORD FindProcessByName(const wchar_t* name, std::string& error) {
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) {
    error = Failed("listing the processes");
    return 0;
  }
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  int matches = 0;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    if (lstrcmpiW(entry.szExeFile, name) == 0) {
      found = entry.th32ProcessID;
      ++matches;
    }
  }
  if (matches == 1) return found;
  error = matches == 0 ? "no such process" : std::to_string(matches) + " processes of that name";
  return 0;
}

bool ReadProcessFigures(DWORD processId, ProcessFigures& figures, std::string& error) {
  OwnedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process.Valid()) {
    error = Failed("opening the process");
    return false;
  }
  PROCESS_MEMORY_COUNTERS_EX memory;
  ZeroMemory(&memory, sizeof memory);
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(process.Get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    error = Failed("GetProcessMemoryInfo");
    return false;
  }
  // The commit charge, which Windows also gives as PrivateUsage; Wine fills
  // only this one for another process (its anonymous resident and swapped
  // pages).
  figures.privateBytes = memory.PagefileUsage;
  // A running process always holds some handles: 0 means "not counted".
  figures.handles = 0;
  figures.handlesFrom = Counted::BySystem;
  if (!GetProcessHandleCount(process.Get(), &figures.handles) || figures.handles == 0) {
    if (!CountHandleList(processId, figures.handles, error)) return false;
    figures.handlesFrom = Counted::HandleList;
  }
  SetLastError(0);
  figures.gdiObjects = GetGuiResources(process.Get(), GR_GDIOBJECTS);
  figures.gdiFrom = Counted::BySystem;
  if (NotImplemented(figures.gdiObjects)) {
    if (!CountGdiTable(process.Get(), figures.gdiObjects, error)) return false;
    figures.gdiFrom = Counted::GdiTable;
  }
  SetLastError(0);
  figures.userObjects = GetGuiResources(process.Get(), GR_USEROBJECTS);
  figures.userFrom = Counted::BySystem;
  if (NotImplemented(figures.userObjects)) {
    figures.userObjects = CountWindows(processId);
    figures.userFrom = Counted::Windows;
  }
  return true;
}

}  // namespace Zarvo
