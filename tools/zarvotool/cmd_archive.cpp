// archive: make, inspect and change hash archives (".fod" packs).
#include <string>
#include <vector>

#include "command.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "files.h"
#include "storage/hash_archive.h"
#include "storage/item_name.h"
#include "storage/pack_merge.h"
#include "storage/resource_manager.h"

using namespace Zarvo;

namespace ZarvoTool {
namespace {

// The archive code logs what went wrong; a failing command repeats that
// line in brackets after its reason in plain words.
std::vector<std::string>& LogLines() {
  // Built on first use and shared by the collector and OpenLogNote, so lines keep their order
  // while a command runs.
  static std::vector<std::string> lines;
  return lines;
}
// The last argument is ignored, so each call becomes one entry whether or not a line break was
// asked for.
void CollectLog(const _char* text, void*, bool) { LogLines().push_back(Text(text)); }
void CollectLogs() {
  // Trace and error lines share one list, so a cause and the summary after it stay neighbours for
  // OpenLogNote.
  Log().mTrace.mWrite = CollectLog;
  Log().mError.mWrite = CollectLog;
  Log().mTimestamp = false;
}
// The line that said why the last failed open failed: the one before the
// manager's "[RM] Open hash archive failed" line.
std::string OpenLogNote() {
  const std::vector<std::string>& lines = LogLines();
  const std::string summary = "[RM] Open hash archive failed";
  // Searches backwards for the latest failure and stops at index 1, so lines[i - 1] exists. With
  // three lines, i takes 2 and then 1; with none or one, the body does not run.
  for (size_t i = lines.size(); i-- > 1;)
    if (lines[i].compare(0, summary.size(), summary) == 0) return " (" + lines[i - 1] + ")";
  return std::string();
}

ResourceManager* Manager() { return static_cast<ResourceManager*>(CreateResourceManager()); }

std::string OpenProblem(const std::string& file, const WString& problem) {
  std::string reason = Text(problem);
  // The hint depends on this exact text, so rewording the problem where it is produced would
  // silently drop the hint.
  if (reason == "archive is in use") reason += ": another program is writing it (--wait SECONDS waits longer)";
  return "cannot open archive " + file + ": " + reason + OpenLogNote();
}

// Seconds with up to three decimals ("2", "0.25", "1.5"): milliseconds, or
// false for anything else.
bool ParseSeconds(const std::string& text, _qword& ms) {
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot), part = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && part.empty()) return false;
  if (dot != std::string::npos && part.empty()) return false;
  if (part.size() > 3 || whole.size() > 9) return false;
  for (char c : whole + part)
    if (c < '0' || c > '9') return false;
  while (part.size() < 3) part += '0';
  ms = _qword(whole.empty() ? 0 : std::stoul(whole)) * 1000 + std::stoul(part);
  return true;
}

// The wait for another writer, from --wait (seconds, fractions allowed).
bool LockWait(const Args& a, int& status) {
  _qword ms = HashArchive::kDefaultLockWaitMs;
  if (a.Has("--wait")) {
    const std::string& text = a.mValues.at("--wait");
    if (!ParseSeconds(text, ms)) {
      status = Fail("--wait takes a number of seconds (such as 5 or 0.5), not '" + text + "'");
      return false;
    }
  }
  if (ms > 86400000) {
    status = Fail("--wait takes at most 86400 seconds");
    return false;
  }
  Manager()->SetLockWait(_dword(ms));
  return true;
}

// Opens FILE through the resource manager; null with the failure printed.
HashArchive* OpenArchive(const std::string& file, bool writable, int& status) {
  IDataArchive* archive = Manager()->OpenHashArchive(u"", Path(file), writable);
  if (!archive) status = Fail(OpenProblem(file, Manager()->LastOpenProblem()));
  return static_cast<HashArchive*>(archive);
}

std::string Plural(_dword n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The records an open refused, in one line; empty when there were none.
std::string DamageText(const HashArchive::Damage& d) {
  // Two records outside the file and one overlapping give "3 damaged records left out (2 outside
  // the file, 1 overlapping another)". Kinds with a zero count are not named.
  if (!d.Total()) return std::string();
  std::string kinds;
  auto add = [&](_dword n, const char* what) {
    if (!n) return;
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(d.mOutsideFile, "outside the file");
  add(d.mOutsideChunk, "with name or data outside their space");
  add(d.mOverlaps, "overlapping another");
  add(d.mUnknownState, "of unknown kind");
  return Plural(d.Total(), "damaged record", "damaged records") + " left out (" + kinds + ")";
}

// After showing what is intact: 1 and one line when records were refused.
int ReportDamage(const std::string& file, const HashArchive& archive, int status) {
  std::string damage = DamageText(archive.DamageFound());
  if (damage.empty()) return status;
  Fail(file + ": " + damage + "; the rest is intact");
  return 1;
}

// The UTF-16 name of UTF-8 text: false when it is not well-formed (stray or
// missing continuation bytes, overlong forms, nothing above U+10FFFF).
// Characters beyond U+FFFF become surrogate pairs; a surrogate half encoded
// on its own (how a Windows command line's pair arrives here) stays one.
bool Utf8ToName(const std::string& text, WString& name) {
  name.Clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (more == 9 || (more && i + more >= n)) return false;
    unsigned code = more == 0 ? c : more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k <= more; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d >> 6) != 2) return false;
      code = (code << 6) | (d & 0x3F);
    }
    static const unsigned kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[more] || code > 0x10FFFF) return false;
    if (code > 0xFFFF) {
      name += _char(0xD800 + ((code - 0x10000) >> 10));
      name += _char(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      name += _char(code);
    }
    i += more + 1;
  }
  return true;
}

bool CheckName(const std::string& name, WString& item, int& status) {
  if (name.empty()) {
    status = Fail("invalid item name: an item needs a name");
    return false;
  }
  // An item name, not a path: "/" stays. Bytes that are not UTF-8 would be
  // stored as some other name.
  if (!Utf8ToName(name, item)) {
    status = Fail("invalid item name: it is not UTF-8 text");
    item.Clear();
    return false;
  }
  NameKey key;
  if (ResolveItemName(item, key, _null)) return true;
  status = Fail("invalid item name " + name + ": a name starting with < must be < and 32 hex digits");
  return false;
}

std::string TimeText(const SystemTime& t) {
  return Text(Format(u"%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", t.mYear, t.mMonth, t.mDay, t.mHour, t.mMinute, t.mSecond,
                     t.mMilliseconds));
}

// A stored name on one line: control characters and "\" as \xNN.
std::string Printable(const WString& name) {
  std::string in = Text(name), out;
  for (char c : in) {
    // Where char is signed, bytes from 0x80 up would compare as below 0x20 and be escaped. The
    // cast lets them through, while a tab becomes \x09 and a backslash \x5c.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') out += Text(Format(u"\\x%.2x", _dword(u)));
    else out += c;
  }
  return out;
}

int Create(const Args& a) {
  int status = 0;
  _dword maxItems = 0, version = 0;
  if (!a.Number("--max-items", 4096, maxItems, status) || !a.Number("--version", 0, version, status)) return status;
  // The limits are typed out in the message and in the command's help, so both must follow a
  // change of these constants.
  if (maxItems < ArchiveFormat::kMinItems || maxItems > ArchiveFormat::kMaxItems)
    return Fail("--max-items must be 64...65536");
  const std::string& file = a.mNames[0];
  WString final;
  // Goes on only when nothing exists at the path; there is no force option for this command.
  if (ResolveOutput(Path(file), final) != kOutputMissing) return Fail(file + " already exists");
  if (!CreateHashArchive(Path(file), maxItems, version))
    return Fail("cannot create " + file + ": " + Text(LastSystemErrorText()));
  return 0;
}

bool CollectName(const _char* name, void* user, void*) {
  static_cast<std::vector<WString>*>(user)->push_back(name);
  return true;
}

int List(const Args& a) {
  int status = 0;
  HashArchive* archive = OpenArchive(a.mNames[0], false, status);
  if (!archive) return status;
  std::vector<WString> names;
  archive->Enumerate(CollectName, &names, _null);
  for (const WString& name : names) {
    ArchiveFormat::ItemRecord r;
    if (!archive->GetItemRecord(name, r)) continue;
    WString stored;
    std::string line = Text(name) + " " + std::to_string(r.mDataLength) + " " + (r.mCompressed ? "1" : "0") + " " +
                       TimeText(r.mTime);
    if (!archive->ReadStoredName(name, stored)) status = Fail("cannot read the name of " + Text(name));
    else if (!stored.Empty()) line += " " + Printable(stored);
    Out(line);
  }
  return ReportDamage(a.mNames[0], *archive, status);
}

int Info(const Args& a) {
  int status = 0;
  HashArchive* archive = OpenArchive(a.mNames[0], false, status);
  if (!archive) return status;
  Out("version " + std::to_string(archive->Version()));
  Out("max items " + std::to_string(archive->MaxItems()));
  Out("items " + std::to_string(archive->ItemCount()));
  Out("file size " + std::to_string(archive->FileSize()));
  return ReportDamage(a.mNames[0], *archive, 0);
}

int Add(const Args& a) {
  const std::string &file = a.mNames[0], &nameText = a.mNames[1];
  int status = 0;
  WString name;
  FileData data;
  if (!LockWait(a, status) || !CheckName(nameText, name, status) || !ReadInput(a.mNames[2], data, status))
    return status;
  HashArchive* archive = OpenArchive(file, true, status);
  if (!archive) return status;
  if (!archive->WriteItem(name, data.Bytes(), data.Length(), GetLocalSystemTime()))
    return Fail("cannot write " + nameText + " into " + file + ": " + Text(archive->Problem()));
  return 0;
}

int Extract(const Args& a) {
  const std::string &file = a.mNames[0], &nameText = a.mNames[1];
  const bool decompress = a.Has("--decompress");
  int status = 0;
  WString name;
  if (!CheckName(nameText, name, status)) return status;
  HashArchive* archive = OpenArchive(file, false, status);
  if (!archive) return status;
  IResourceManager* manager = GetResourceManager();
  IDataStream* stream = archive->OpenItem(name);
  if (!stream) {
    std::string damage = DamageText(archive->DamageFound());
    return Fail("no item " + nameText + " in " + file + (damage.empty() ? "" : "; it has " + damage));
  }
  FileData data;
  bool read = stream->ReadAll(data, decompress);
  manager->ReleaseStream(stream);
  if (!read)
    return Fail("cannot read item " + nameText +
                (decompress ? ": not a valid compressed block" : ": " + Text(LastSystemErrorText())));
  Output out;
  if (!out.Open(a.mNames[2], a.Has("--force"), status) || !out.Write(data.Bytes(), data.Length(), status) ||
      !out.Commit(status))
    return status;
  return ReportDamage(file, *archive, 0);
}

int Delete(const Args& a) {
  const std::string &file = a.mNames[0], &nameText = a.mNames[1];
  int status = 0;
  WString name;
  if (!LockWait(a, status) || !CheckName(nameText, name, status)) return status;
  HashArchive* archive = OpenArchive(file, true, status);
  if (!archive) return status;
  if (!archive->HasItem(name)) return Fail("no item " + nameText + " in " + file);
  if (!archive->DeleteItem(name))
    return Fail("cannot delete " + nameText + " from " + file + ": " + Text(archive->Problem()));
  return 0;
}

int Merge(const Args& a) {
  const std::string &from = a.mNames[0], &into = a.mNames[1];
  int status = 0;
  if (!LockWait(a, status)) return status;
  MergeCounts counts;
  // Either archive may have failed to open; mUnopened picks which file name goes into the message.
  if (!MergeHashArchive(Path(from), Path(into), &counts))
    return Fail("cannot merge: " + OpenProblem(counts.mUnopened == MergeCounts::kPack ? from : into, counts.mProblem));
  std::string problems;
  // With 10 items, 2 skipped and 1 failed, the text starts "3 of 10 items could not be merged (2
  // unreadable, 1 not written".
  if (counts.mSkipped || counts.mFailed)
    problems = std::to_string(counts.mSkipped + counts.mFailed) + " of " + std::to_string(counts.mItems) +
               " items could not be merged (" + std::to_string(counts.mSkipped) + " unreadable, " +
               std::to_string(counts.mFailed) + " not written" +
               (counts.mProblem.Empty() ? "" : ": " + Text(counts.mProblem)) + ")";
  if (counts.mDamaged)
    problems += (problems.empty() ? "" : "; ") + from + " has " +
                Plural(counts.mDamaged, "damaged record", "damaged records") + ", left out";
  // Printed even when some items failed, so the output tells how much was merged before the
  // failure is reported.
  Out("merged " + std::to_string(counts.mWritten) + " items");
  return problems.empty() ? 0 : Fail(problems);
}

// Every archive command logs into LogLines and leaves no manager behind.
template <int (*Run)(const Args&)>
int Logged(const Args& a) {
  CollectLogs();
  int status = Run(a);
  DestroyResourceManager();
  return status;
}

// Shared by add and delete; LockWait reads the value and applies the default when it is absent.
const Option kWait = {"--wait", 0, "SECONDS", "wait this long for another writer of FILE (default 5)"};
const Option kForce = {"--force", 'f', nullptr, "replace DEST when it exists"};

}  // namespace

ZARVOTOOL_COMMAND(kCreate, "archive create", "[--max-items M] [--version V] FILE",
                  "writes a new, empty archive (M 64...65536, default 4096)", "FILE",
                  {{"--max-items", 0, "M", "the most items it can hold, a decimal number"},
                   {"--version", 0, "V", "the archive version, a decimal number (default 0)"}},
                  Logged<Create>);
// Takes no --wait, because Info opens the archive without write access and does not call LockWait;
// list and extract work the same way.
ZARVOTOOL_COMMAND(kInfo, "archive info", "FILE", "prints the version, maximum and live item count and file size",
                  "FILE", {}, Logged<Info>);
ZARVOTOOL_COMMAND(kList, "archive list", "FILE",
                  "one line per item: key-form name, length, compressed flag, time, stored name", "FILE", {},
                  Logged<List>);
ZARVOTOOL_COMMAND(kAdd, "archive add", "[--wait SECONDS] FILE NAME SRC",
                  "writes the bytes of SRC as item NAME (kept as given)", "FILE NAME SRC", {kWait}, Logged<Add>);
ZARVOTOOL_COMMAND(kExtract, "archive extract", "[--decompress] [-f] FILE NAME DEST",
                  "writes the data of item NAME to DEST", "FILE NAME DEST",
                  {{"--decompress", 0, nullptr, "write the payload of a compressed item"}, kForce},
                  Logged<Extract>);
ZARVOTOOL_COMMAND(kDelete, "archive delete", "[--wait SECONDS] FILE NAME", "deletes item NAME", "FILE NAME",
                  {kWait}, Logged<Delete>);
// Has its own --wait entry because the shared one speaks of FILE, while the archive written here
// is INTO.
ZARVOTOOL_COMMAND(kMerge, "archive merge", "[--wait SECONDS] FROM INTO",
                  "writes every item of FROM into INTO, unpacked, as the client's preload merge does", "FROM INTO",
                  {{"--wait", 0, "SECONDS", "wait this long for another writer of INTO (default 5)"}},
                  Logged<Merge>);

}  // namespace ZarvoTool
