// The call profiler and the allocation tracker. Both report to the trace log
// and cost one flag test per native call while they are off.
#include <cstring>

#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "script/application.h"
#include "script/lua_internal.h"

namespace Zarvo {

void SetAllocTracking(bool on);
bool AllocTrackingOn();

namespace {

const _dword kReportLines = 100;

// A Lua hook carries no user data, so the manager is fetched globally, and the event is dropped if
// there is none.
void CallHook(lua_State* L, lua_Debug* ar) {
  if (LuaScriptManager* m = static_cast<LuaScriptManager*>(GetScriptManager())) m->OnCallHook(L, ar);
}

const _char* Kind(const ProfileRecord* r) { return r->mCFunc ? u"C" : u"Lua"; }

struct ProfileEntry {
  ProfileRecord* mRecord;
  double mTotal;
  double mAverage;
};
// Compares in ascending order; the report gets the largest first by creating its lists as
// kDescending.
struct ByTotal {
  bool operator()(const ProfileEntry& a, const ProfileEntry& b) const { return a.mTotal < b.mTotal; }
};
struct ByAverage {
  bool operator()(const ProfileEntry& a, const ProfileEntry& b) const { return a.mAverage < b.mAverage; }
};

// The key is a pointer into mAllocRecords, so entries are valid only until that map is cleared.
// The record is a copy.
struct AllocEntry {
  const WString* mKey;
  AllocRecord mRecord;
};
struct ByBytes {
  bool operator()(const AllocEntry& a, const AllocEntry& b) const { return a.mRecord.mTotal < b.mRecord.mTotal; }
};

}  // namespace

void LuaScriptManager::MakeNativeRecord(const void* key, const WString& name) {
  // An existing record is kept, so the first name given to a key stays and its counts are not
  // lost.
  if (!key || mProfiles.Find(key)) return;
  ProfileRecord* record = new ProfileRecord;
  record->mName = name;
  record->mKey = key;
  record->mCFunc = true;
  mProfiles.Set(key, record);
}

// Installs or removes the call and return hook on the known states. Records are kept when
// profiling is switched off.
void LuaScriptManager::EnableProfiling(bool on) {
  mProfiling = on;
  for (ScriptStateRecord* record : mStates)
    if (record->mState) lua_sethook(record->mState, on ? CallHook : _null, on ? LUA_MASKCALL | LUA_MASKRET : 0, 0);
}

// Starts timing a native function that already has a record; others are ignored and return false.
// Marking the call tells FinishCall that there is a frame to close.
bool LuaScriptManager::ProfileEnter(const void* function) {
  if (!mProfiling || !function) return false;
  ProfileRecord** record = mProfiles.Find(function);
  if (!record) return false;
  ProfileFrame frame;
  frame.mRecord = *record;
  frame.mStart = GetTicks();
  mProfStack.Push(frame);
  if (CallContext* call = CurrentCall()) call->mProfiled = true;
  return true;
}

// Ending the call closes its frame as well; this closes it earlier.
void LuaScriptManager::ProfileLeave() {
  CallContext* call = CurrentCall();
  if (call && !call->mProfiled) return;
  // Clearing the flag stops FinishCall from closing a second frame, which would belong to the
  // caller.
  if (call) call->mProfiled = false;
  if (mProfiling || call) CloseFrame(true);
}

void LuaScriptManager::OnCallHook(lua_State* L, lua_Debug* ar) {
  if (ar->event != LUA_HOOKCALL && ar->event != LUA_HOOKRET) return;  // tail returns are ignored
  // The "f" option pushes the function onto the stack, so it is popped again at once. Its address
  // serves only as the lookup key. The "n" option is asked for on calls only, since a name is
  // needed just when a record is made.
  if (!lua_getinfo(L, ar->event == LUA_HOOKCALL ? "nSf" : "Sf", ar)) return;
  const void* key = lua_topointer(L, -1);
  lua_pop(L, 1);
  if (ar->what && std::strcmp(ar->what, "C") == 0) return;  // native adapters report themselves
  if (ar->event == LUA_HOOKRET) {
    CloseFrame(false);
    return;
  }
  ProfileRecord** found = mProfiles.Find(key);
  ProfileRecord* record;
  if (found) {
    record = *found;
  } else {
    // The name comes from the first call seen. If Lua gives none, it stays empty and the report
    // leaves the function out.
    record = new ProfileRecord;
    record->mName = FromUtf8(ar->name ? ar->name : "");
    record->mKey = key;
    record->mSource = FromUtf8(ar->source ? ar->source : "");
    record->mLine = ar->linedefined;
    mProfiles.Set(key, record);
  }
  ProfileFrame frame;
  frame.mRecord = record;
  frame.mStart = GetTicks();
  mProfStack.Push(frame);
}

// Ends the top frame and adds its time to the record. The argument says whether a native or a Lua
// call is ending, and the assertion reports a mismatch but does not stop the accounting.
void LuaScriptManager::CloseFrame(bool cfunc) {
  if (!SCRIPT_ASSERT(mProfStack.Length() > 0, u"mProfStack.Length( ) > 0")) return;
  // A return from a call that began before profiling (or outside this
  // protected call) has no frame of its own.
  if (!mProfStack.Top().mRecord) return;
  ProfileFrame frame = mProfStack.Pop();
  ProfileRecord* p = frame.mRecord;
  SCRIPT_ASSERT(p != _null && p->mCFunc == cfunc, u"p !=_null && p->mCFunc == cfunc");
  _qword now = GetTicks();
  p->mCalls += 1;
  // The time includes nested calls. If a function runs 10 ms and 6 ms of that is a call to itself,
  // two calls and 16 ms are recorded.
  p->mTotal += now - frame.mStart;
  // Thresholds below 1 switch the warning off. With 5, a call of exactly 5 ms stays silent and one
  // of 5.2 ms is logged.
  if (mCostThreshold >= 1) {
    double ms = TicksToMs(frame.mStart, now);
    if (ms > double(mCostThreshold)) {
      Trace(u"[LS] Cost too much time, threshold is %ld ms", mCostThreshold);
      Trace(u"");
      if (!p->mSource.Empty())
        Trace(u"  [%ls], %ls, (%ls:%d), cost %3.2f ms", Kind(p), p->mName, p->mSource, p->mLine, ms);
      else
        Trace(u"  [%ls], %ls, (%ls), cost %3.2f ms", Kind(p), p->mName, p->mCFunc ? u"" : u"Unknown", ms);
      Trace(u"");
    }
  }
}

void LuaScriptManager::DumpProfile() {
  if (mProfiling) WriteProfileReport();
}

void LuaScriptManager::WriteProfileReport() {
  SortedArray<ProfileEntry, ByTotal> byTotal(SortedArray<ProfileEntry, ByTotal>::kDescending);
  SortedArray<ProfileEntry, ByAverage> byAverage(SortedArray<ProfileEntry, ByAverage>::kDescending);
  _qword zero = 0;
  for (auto* n = mProfiles.First(); n; n = mProfiles.Next(n)) {
    ProfileRecord* r = n->mValue;
    // Skipping records with no calls also keeps the average below from dividing by zero.
    if (r->mName.Empty() || r->mCalls == 0) continue;
    // mTotal is a tick count, so it is converted as an interval starting at zero. A total of 12 ms
    // over 4 calls gives an average of 3 ms.
    double total = TicksToMs(zero, r->mTotal);
    ProfileEntry entry = {r, total, total / r->mCalls};
    byTotal.Insert(entry);
    byAverage.Insert(entry);
  }
  Trace(u"[LS] Dump lua profile Begin");
  Trace(u"");
  Trace(u"[LS] Order by total call cost (ms)");
  for (_dword i = 0; i < byTotal.Length() && i < kReportLines; ++i) {
    const ProfileEntry& e = byTotal[i];
    const ProfileRecord* r = e.mRecord;
    if (!r->mSource.Empty())
      Trace(u"  [%ls], %ls, (%ls:%d), called %d time(s), total call cost %3.2f ms", Kind(r), r->mName, r->mSource,
            r->mLine, r->mCalls, e.mTotal);
    else
      Trace(u"  [%ls], %ls, (%ls), called %d time(s), total call cost %3.2f ms", Kind(r), r->mName,
            r->mCFunc ? u"" : u"Unknown", r->mCalls, e.mTotal);
  }
  // Only the first kReportLines entries are printed: with 130 of them, the log ends in "30 more
  // ...".
  if (byTotal.Length() > kReportLines) Trace(u"  %d more ...", byTotal.Length() - kReportLines);
  Trace(u"");
  Trace(u"[LS] Order by avg call cost (ms)");
  for (_dword i = 0; i < byAverage.Length() && i < kReportLines; ++i) {
    const ProfileEntry& e = byAverage[i];
    const ProfileRecord* r = e.mRecord;
    if (!r->mSource.Empty())
      Trace(u"  [%ls], %ls, (%ls:%d), called %d time(s), avg call cost %3.2f ms", Kind(r), r->mName, r->mSource,
            r->mLine, r->mCalls, e.mAverage);
    else
      Trace(u"  [%ls], %ls, (Unknown), called %d time(s), avg call cost %3.2f ms", Kind(r), r->mName, r->mCalls,
            e.mAverage);
  }
  if (byAverage.Length() > kReportLines) Trace(u"  %d more ...", byAverage.Length() - kReportLines);
  Trace(u"");
  Trace(u"[LS] Dump lua profile finished");
  // Resets all listed records, including those beyond the printed lines, so the next report covers
  // only what follows. The records themselves stay, because open frames may still point to them.
  for (_dword i = 0; i < byTotal.Length(); ++i) {
    byTotal[i].mRecord->mCalls = 0;
    byTotal[i].mRecord->mTotal = 0;
  }
}

// ---- allocation tracking ----------------------------------------------------------

void LuaScriptManager::EnableAllocTracking(_long threshold) {
  if (threshold > 0) {
    if (!AllocTrackingAvailable()) {
      Trace(u"[LS] Lua alloc tracking is unavailable: this LuaJIT build keeps its own allocator");
      return;
    }
    mAllocThreshold = threshold;
    SetAllocTracking(true);
    return;
  }
  if (!AllocTrackingOn()) return;
  // Tracking stops before the report walks and clears the records.
  SetAllocTracking(false);
  WriteAllocReport();
}

void LuaScriptManager::OnAlloc(size_t bytes) {
  // Looking up the source and building the key may allocate too; the flag makes such nested calls
  // return instead of recursing.
  if (mInAllocHook) return;
  lua_State* L = ActiveState();
  if (!L) return;
  mInAllocHook = true;
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sln", &ar)) break;
    // C functions are skipped, so the bytes are charged to the nearest Lua function on the stack.
    // If there is none, the allocation is not recorded.
    if (ar.what && std::strcmp(ar.what, "C") == 0) continue;
    const char* source = ar.source ? ar.source : "";
    // Lua marks chunks loaded from files with a leading '@'. Without it, a key reads like
    // "ui.lua:42:open": source, current line, function name.
    if (source[0] == '@') ++source;
    WString key = Format(u"%ls:%d:%ls", FromUtf8(source), ar.currentline, FromUtf8(ar.name ? ar.name : ""));
    AllocRecord* record = mAllocRecords.Find(key);
    if (!record) record = &mAllocRecords.Set(key, AllocRecord());
    record->mTotal += _dword(bytes);
    record->mCount += 1;
    break;
  }
  mInAllocHook = false;
}

void LuaScriptManager::WriteAllocReport() {
  SortedArray<AllocEntry, ByBytes> entries(SortedArray<AllocEntry, ByBytes>::kDescending);
  // The threshold applies to the total per key, not to single allocations: with 1000, a key with
  // ten allocations of 100 bytes is listed and one with 999 bytes in all is not.
  for (auto* n = mAllocRecords.First(); n; n = mAllocRecords.Next(n))
    if (mAllocThreshold < 0 || n->mValue.mTotal >= _dword(mAllocThreshold)) entries.Insert(AllocEntry{&n->mKey, n->mValue});
  Trace(u"[LS] Dump Lua Alloc Begin");
  Trace(u"[LS] Order by total alloc size (byte)");
  for (const AllocEntry& e : entries)
    Trace(u"%ls\t\t%d\t%d\t%d", *e.mKey, e.mRecord.mTotal, e.mRecord.mCount,
          e.mRecord.mCount ? e.mRecord.mTotal / e.mRecord.mCount : 0);
  Trace(u"[LS] Dump Lua Alloc End");
  // Cleared only after printing because the entries point at the map's keys. The threshold returns
  // to -1, which means no filter.
  mAllocRecords.Clear();
  mAllocThreshold = -1;
}

}  // namespace Zarvo
