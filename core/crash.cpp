/*
 * Keeps the newest trace lines in a ring for crash reports and files away reports that an earlier
 * run left behind. KeepTraceLine fills the ring and RecentTraceLines reads it back; they share
 * only sLines and sNextLine. NoticeCrashReports works on disk alone, using ReportsIn once to find
 * new reports and again to trim the old ones.
 */
#include "crash.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "file.h"
#include "format.h"
#include "log.h"
#include "strings.h"

namespace Zarvo {

namespace {

// Fixed storage: a crash may come when the heap is what broke.
_char sLines[kCrashTraceLines][kCrashTraceLineChars];
// Counts lines kept rather than naming a slot; the slot is this number modulo kCrashTraceLines.
std::atomic<_dword> sNextLine{0};

void CollectReport(const _char* name, const _char*, void* user) {
  WString file(name);
  // Dropping the four characters of ".dmp" leaves the base name that the dump and its .txt share.
  if (file.StartsWithNoCase(u"crash-") && file.EndsWithNoCase(u".dmp"))
    static_cast<std::vector<WString>*>(user)->push_back(file.Left(file.Length() - 4));
}

std::vector<WString> ReportsIn(const WString& folder) {
  std::vector<WString> names;
  ListFiles(&names, folder, folder, false, CollectReport);
  // The names hold the time, so text order is the order they were written.
  std::sort(names.begin(), names.end(), [](const WString& a, const WString& b) { return a.Compare(b) < 0; });
  return names;
}

}  // namespace

void KeepTraceLine(const _char* stamp, const _char* text) {
  _char* line = sLines[sNextLine.fetch_add(1) % kCrashTraceLines];
  _dword at = 0;
  for (const _char* part : {stamp, text})
    for (; part && *part && at + 1 < kCrashTraceLineChars; ++part) line[at++] = *part;
  // at is at most 255 here, so the terminator fits even after a cut.
  line[at] = 0;
}

WString RecentTraceLines() {
  WString text;
  _dword next = sNextLine.load();
  // With next at 70, count is 64 and the loop visits 6 to 69: slots 6 to 63, then 0 to 5.
  _dword count = next < kCrashTraceLines ? next : kCrashTraceLines;
  for (_dword i = next - count; i != next; ++i) {
    text += sLines[i % kCrashTraceLines];
    text += u"\r\n";
  }
  return text;
}

_dword NoticeCrashReports(const _char* folder) {
  const WString from(folder);
  const WString into = Format(u"%ls\\crashes", from);
  std::vector<WString> fresh = ReportsIn(from);
  for (const WString& name : fresh) {
    // Where the folder takes no changes the report stays, and is named again next time.
    const bool moved = MoveFileTo(Format(u"%ls\\%ls.dmp", from, name), Format(u"%ls\\%ls.dmp", into, name));
    if (moved && FileExists(Format(u"%ls\\%ls.txt", from, name)))
      MoveFileTo(Format(u"%ls\\%ls.txt", from, name), Format(u"%ls\\%ls.txt", into, name));
    Trace(u"[MC] Crash report of an earlier run: %ls%ls.dmp", moved ? u"crashes\\" : u"", name);
  }
  if (!fresh.empty()) {
    std::vector<WString> kept = ReportsIn(into);
    // The names are sorted oldest first: with 11 kept, i + 8 < 11 deletes the first three. Adding
    // to i rather than subtracting from size() avoids unsigned wrap-around when fewer than eight
    // exist.
    for (size_t i = 0; i + kKeptCrashReports < kept.size(); ++i) {
      DeleteFileForced(Format(u"%ls\\%ls.dmp", into, kept[i]));
      DeleteFileForced(Format(u"%ls\\%ls.txt", into, kept[i]));
    }
  }
  return _dword(fresh.size());
}

}  // namespace Zarvo
