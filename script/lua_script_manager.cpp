// The script manager's states, chunks, errors, fields and calls into scripts.
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "script/application.h"
#include "script/lua_internal.h"

namespace Zarvo {

// PushKey is handed the address of kPrivateKey, so what identifies such a key is where it lives,
// not its value. Each key therefore has to remain a separate object even though the contents are
// equal.
const char kHiddenKey = 0;
const char kPrivateKey = 0;
const char kStorageKey = 0;
const char kSelfKey = 0;

namespace {

// Allocation tracking is process-wide; the allocator reports to the current
// script manager.
bool sAllocTracking = false;

// Follows Lua's allocator contract: a new size of 0 means free and must return null, and
// everything else is a realloc, with a null pointer asking for a fresh block.
void* ScriptAllocator(void*, void* pointer, size_t oldSize, size_t newSize) {
  if (newSize == 0) {
    Free(pointer);
    return _null;
  }
  if (sAllocTracking) {
    // Only growth is reported: a block going from 40 to 100 bytes counts 60, a new block counts in
    // full, and shrinking counts nothing.
    size_t before = pointer ? oldSize : 0;
    if (newSize > before) {
      if (LuaScriptManager* m = static_cast<LuaScriptManager*>(GetScriptManager())) m->OnAlloc(newSize - before);
    }
  }
  return Realloc(pointer, newSize);
}

// Lua calls this for an error raised outside any protected call and ends the process once it
// returns, so logging is all that is left to do. An error value that is neither string nor number
// has no text and is logged as empty.
int PanicHandler(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  TraceAndError(u"[LS] Unprotected script error: %ls", FromUtf8(message ? message : ""));
  return 0;
}

// Makes the __index functions of class metatables: one for plain objects
// (class metatable, then property getters), one for private-field objects
// (private table first).
const char kIndexFactory[] =
    "local rawget, key = ...\n"
    "local function plain(M, get)\n"
    "  return function(t, k)\n"
    "    local v = M[k]\n"
    "    if v ~= nil then return v end\n"
    "    return get(t, k)\n"
    "  end\n"
    "end\n"
    "local function private(M, get)\n"
    "  return function(t, k)\n"
    "    local p = rawget(t, key)\n"
    "    if p ~= nil then\n"
    "      local v = p[k]\n"
    "      if v ~= nil then return v end\n"
    "    end\n"
    "    local v = M[k]\n"
    "    if v ~= nil then return v end\n"
    "    return get(t, k)\n"
    "  end\n"
    "end\n"
    "return { plain, private }\n";

// Each opener is called with its library name as argument, the way Lua's own loader does it. The
// io, os, package and ffi libraries are not in the list, so states made here start without them.
void OpenLibraries(lua_State* L) {
  static const struct {
    const char* mName;
    lua_CFunction mOpen;
  } kLibraries[] = {
      {"", luaopen_base},  // with coroutine
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_MATHLIBNAME, luaopen_math},
      {LUA_BITLIBNAME, luaopen_bit},
      {LUA_DBLIBNAME, luaopen_debug},
      {LUA_JITLIBNAME, luaopen_jit},
  };
  for (const auto& library : kLibraries) {
    lua_pushcfunction(L, library.mOpen);
    lua_pushstring(L, library.mName);
    lua_call(L, 1, 0);
  }
  // Scripts always run in the interpreter.
  lua_getfield(L, LUA_GLOBALSINDEX, "jit");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "off");
    // A successful call leaves nothing above the jit table, while the other two outcomes leave one
    // value. Popping just in those cases keeps the table on top for the final pop.
    if (!lua_isfunction(L, -1) || lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);  // the non-function or the error
  }
  lua_pop(L, 1);
}

// Takes (table, key). The lookup sits in a C function so that GetField can run it through
// ProtectedCall: an __index handler may raise an error, which would otherwise reach the panic
// handler.
int GetFieldThunk(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  return 1;
}

int GlobalCallThunk(lua_State* L) {
  // (class name, global name): _G[global] = _G[class].new()
  lua_getfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
  lua_getfield(L, -1, "new");
  lua_call(L, 0, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 2));
  return 0;
}

std::string NarrowName(const _char* name) {
  char buffer[1024];
  ToUtf8(name, _dword(StrLen(name)), buffer, sizeof buffer);
  return buffer;
}

}  // namespace

// ---- construction -----------------------------------------------------------

LuaScriptManager::LuaScriptManager() : mBufferPool(16, 16) {
  Application::Get().mScriptManager = this;
  // If no state can be made, mLuaState stays null and ActiveState returns null, which the compile,
  // run, field and call methods check before touching Lua.
  _dword index = CreateScriptState(_null);
  if (index != 0xFFFFFFFFu) SwitchScriptState(index);
}

// The order matters: owned Lua states close first, while their records, classes and bindings still
// exist for the finalizers; then leftover bindings are cut, and the records go last because the
// binding loop still reads them through mClass->mState.
LuaScriptManager::~LuaScriptManager() {
  for (TempString& t : mTempStrings) {
    // Pooled buffers go back to the queue and are freed when it is drained below; heap strings are
    // freed at once.
    if (t.mKind == kPooled) mBufferPool.Enqueue(t.mText);
    else Free(t.mText);
  }
  mTempStrings.Clear();
  _char* buffer = _null;
  while (mBufferPool.Count() && mBufferPool.Dequeue(&buffer)) Free(buffer);
  Free(mReturnBuffer);
  mReturnBuffer = _null;
  if (mProfiling) WriteProfileReport();
  EnableProfiling(false);
  // The flag is process-wide, so it is cleared only by the manager that is current; another
  // manager's tracking is left running.
  if (sAllocTracking && GetScriptManager() == this) sAllocTracking = false;
  mClosing = true;
  mCalls.Clear();
  for (ScriptStateRecord* record : mStates)
    if (record->mOwnsState) CloseStateRecord(record);
  // Closing a state finalizes all of its objects. Objects of adopted states
  // stay with their tables but lose their binding.
  while (ScriptBinding* binding = mBindings.First()) {
    // CloseStateRecord sets the record's mState to null, so this is true just for states that are
    // still open. The hidden block is Lua memory and went away with a closed state; it may be
    // written only while its state lives.
    bool stateOpen = binding->mClass && binding->mClass->mState && binding->mClass->mState->mState;
    ScriptObject* object = binding->mObject;
    if (stateOpen && binding->mBlock) {
      // An adopted state can still collect this table later. With the tag and pointer cleared, the
      // block no longer refers to the native object.
      binding->mBlock->mTag = 0;
      binding->mBlock->mObject = _null;
    }
    mBindings.Remove(binding);
    if (object && object->mBinding == binding) object->mBinding = _null;
    delete binding;
  }
  for (ConfigTree* tree : mConfigTrees) delete tree;
  mConfigTrees.Clear();
  if (Application::Get().mScriptManager == this) Application::Get().mScriptManager = _null;
  for (ScriptStateRecord* record : mStates) {
    for (ScriptClassInfo* info : record->mClasses) delete info;
    delete record;
  }
  mStates.Clear();
  for (auto* n = mProfiles.First(); n; n = mProfiles.Next(n)) delete n->mValue;
  mProfiles.Clear();
}

// A null argument creates a state that this manager owns and closes. A given state is adopted: it
// gets no panic handler or libraries here, and the destructor leaves it open. Returns the index
// for SwitchScriptState, or 0xFFFFFFFF on failure, and does not switch to the new state itself.
_dword LuaScriptManager::CreateScriptState(lua_State* state) {
  bool owns = state == _null;
  bool custom = false;
  if (owns) {
    state = lua_newstate(ScriptAllocator, _null);
    custom = state != _null;
    if (!state) state = luaL_newstate();  // LuaJIT builds that refuse other allocators
    if (!state) {
      TraceAndError(u"[LS] Can't open new lua state");
      return 0xFFFFFFFFu;
    }
    // Set before the libraries are opened, because OpenLibraries uses unprotected calls and an
    // error there would go to this handler.
    lua_atpanic(state, PanicHandler);
    OpenLibraries(state);
  }
  ScriptStateRecord* record = MakeStateRecord(state, owns, custom);
  mStates.Append(record);
  return mStates.Length() - 1;
}

// Builds the per-state tables and parks them in the registry. Every luaL_ref pops the table it
// stores, so the stack of an adopted state ends as it began.
ScriptStateRecord* LuaScriptManager::MakeStateRecord(lua_State* L, bool owns, bool customAlloc) {
  ScriptStateRecord* record = new ScriptStateRecord;
  record->mState = L;
  record->mOwnsState = owns;
  record->mCustomAlloc = customAlloc;
  // objects: native pointer -> object table, weak values
  lua_newtable(L);
  lua_newtable(L);
  // Weak values let the collector take an object table although it is listed here; a strong map
  // would keep every listed object alive and its finalizer would not run until the state closes.
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  record->mObjectsRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // anchors: strong
  lua_newtable(L);
  record->mAnchorsRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // metatable of class tables
  lua_newtable(L);
  lua_pushcfunction(L, ClassIndexHandler);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, ClassNewIndexHandler);
  lua_setfield(L, -2, "__newindex");
  record->mClassMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // metatable of hidden blocks: the release hook
  lua_newtable(L);
  lua_pushcfunction(L, FinalizerHandler);
  lua_setfield(L, -2, "__gc");
  // With __metatable set to false, getmetatable in a script returns false and setmetatable raises
  // an error, so scripts can't reach or replace the release hook that way.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  record->mFinalizerMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // the __index factories
  if (luaL_loadbuffer(L, kIndexFactory, sizeof kIndexFactory - 1, "=index") == 0) {
    lua_getfield(L, LUA_GLOBALSINDEX, "rawget");
    if (!lua_isfunction(L, -1)) {
      lua_pop(L, 1);
      lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_rawget(S, 1);
        return 1;
      });
    }
    PushKey(L, &kPrivateKey);
    // The two arguments match "local rawget, key = ..." in the chunk. The stored result is a table
    // with the plain factory at 1 and the private one at 2.
    if (lua_pcall(L, 2, 1, 0) == 0) record->mIndexFactoryRef = luaL_ref(L, LUA_REGISTRYINDEX);
    else lua_pop(L, 1);
  } else {
    lua_pop(L, 1);
  }
  SCRIPT_ASSERT(record->mIndexFactoryRef != LUA_NOREF, u"mIndexFactoryRef != LUA_NOREF");
  return record;
}

void LuaScriptManager::CloseStateRecord(ScriptStateRecord* record) {
  if (!record->mState) return;
  lua_State* L = record->mState;
  lua_State* saved = mFinalizerState;
  // lua_close runs the __gc handlers, and native code they reach must work on the closing state.
  // ActiveState prefers mFinalizerState over running calls; the old value is put back afterwards
  // so that nested use works.
  mFinalizerState = L;
  lua_close(L);
  mFinalizerState = saved;
  // Marks the record as closed: a second call returns at the top, and the destructor's binding
  // loop sees that the state's memory is gone.
  record->mState = _null;
  if (mLuaState == L) mLuaState = _null;
}

// Changes the state used when no native call is running. Calls in progress keep their own thread,
// since ActiveState looks at mCalls before mLuaState. The failure value of CreateScriptState is
// also rejected by the range check.
bool LuaScriptManager::SwitchScriptState(_dword index) {
  if (index >= mStates.Length()) {
    TraceAndError(u"[LS] Failed to switch script state to invalid index %d", index);
    return false;
  }
  mCurrent = mStates[index];
  mLuaState = mCurrent->mState;
  return true;
}

// False for adopted states and for those made by the luaL_newstate fallback, since neither is
// known to use ScriptAllocator.
bool LuaScriptManager::AllocTrackingAvailable() const { return mCurrent && mCurrent->mCustomAlloc; }

// ---- errors and protected calls ------------------------------------------------

int TracebackHandler(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return 1;
  lua_getfield(L, LUA_GLOBALSINDEX, "debug");
  if (!lua_istable(L, -1)) {
    lua_settop(L, 1);
    return 1;
  }
  lua_getfield(L, -1, "traceback");
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, 1);
    return 1;
  }
  lua_pushvalue(L, 1);
  // Level 1 would be this handler, so the trace starts at 2, the function that raised the error.
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

// Expects the error value on top of the stack and pops it. A non-string value leaves mLastError
// empty and skips the callback, so mLastRunOk is the dependable sign of failure.
void LuaScriptManager::ReportError(lua_State* L) {
  mLastRunOk = false;
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    mLastError = FromUtf8(text, _dword(length));
    if (mErrorCallback) mErrorCallback(mLastError);
  } else {
    mLastError.Clear();
  }
  lua_pop(L, 1);
  TraceAndError(u"%ls", mLastError);
}

// Replaces the function and its arguments with exactly one value, the result or the error value.
// On failure that value stays on the stack, and the callers here pass it to ReportError or
// FinishRun.
int LuaScriptManager::ProtectedCall(lua_State* L, int nargs) {
  // The index of the function itself: with 5 values on the stack and 2 arguments it is 3. The
  // handler is inserted there, moving the function to 4, and removing it later brings the result
  // down to 3.
  int base = lua_gettop(L) - nargs;
  _dword depth = mCalls.Length();
  lua_State* finalizer = mFinalizerState;
  // Remembered in a local because the script may switch profiling on or off during the call, and
  // the marker must be popped exactly if it was pushed.
  bool marker = mProfiling;
  if (marker) mProfStack.Push(ProfileFrame());
  lua_pushcfunction(L, TracebackHandler);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, 1, base);
  lua_remove(L, base);
  if (marker) {
    // An error jumps past the code that closes profile frames, so those still open above the
    // marker are closed here before the marker itself is popped.
    for (;;) {
      if (!SCRIPT_ASSERT(mProfStack.Length() > 0, u"finish")) break;
      if (!mProfStack.Top().mRecord) {
        mProfStack.Pop();
        break;
      }
      CloseFrame(mProfStack.Top().mRecord->mCFunc);
    }
  }
  if (status != 0) {
    // Native functions cut short by the error never reached their FinishCall. Their contexts are
    // dropped, and mFinalizerState is restored in case the jump skipped a restore.
    UnwindCalls(depth);
    mFinalizerState = finalizer;
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
  return status;
}

// Goes from the innermost call outwards, releasing temporary strings before each pop. With 3 calls
// open and depth 1, strings of depth 3 and then 2 are released, and one call remains.
void LuaScriptManager::UnwindCalls(_dword depth) {
  while (mCalls.Length() > depth) {
    ReleaseTempStrings(mCalls.Length());
    mCalls.Pop();
  }
}

// ---- compiling and running ----------------------------------------------------

int LuaScriptManager::Compile(const char* bytes, size_t length, const char* chunkName) {
  lua_State* L = ActiveState();
  if (!L) return 0;
  if (luaL_loadbuffer(L, bytes, length, chunkName) != 0) {
    ReportError(L);
    return 0;
  }
  if (!SCRIPT_ASSERT(lua_type(L, -1) == LUA_TFUNCTION, u"lua_type( mLuaState, -1 ) == LUA_TFUNCTION")) {
    lua_pop(L, 1);
    return 0;
  }
  mLastError.Clear();
  mLastRunOk = true;
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

int LuaScriptManager::CompileString(const _char* source) {
  std::string text = ToUtf8(source ? source : u"");
  // The source doubles as the chunk name, so Lua quotes its beginning in error messages. The
  // length ends at the first zero byte.
  return Compile(text.c_str(), std::strlen(text.c_str()), text.c_str());
}

int LuaScriptManager::CompileBuffer(const void* bytes, _dword length) {
  // The copy supplies the terminating zero that strlen needs, as the caller's buffer may have
  // none. Null bytes give an empty chunk, which compiles to a function that does nothing.
  std::string text(static_cast<const char*>(bytes), bytes ? length : 0);
  return Compile(text.c_str(), std::strlen(text.c_str()), text.c_str());
}

int LuaScriptManager::CompileFile(const _char* path) {
  FileData data;
  if (!ReadFileData(data, path)) return 0;
  return CompileBuffer(data.Bytes(), data.Length());
}

Variable LuaScriptManager::RunString(const _char* source, const _char* chunkName, _dword mode) {
  std::string text = ToUtf8(source ? source : u"");
  std::string name = ToUtf8(chunkName ? chunkName : u"");
  return RunChunk(text.data(), text.size(), name.c_str(), mode, false);
}

Variable LuaScriptManager::RunBuffer(const ScriptStream& stream, _dword mode) {
  // Boxed configs are recognised by content and take their own path before the bytes could reach
  // the Lua loader.
  if (IsConfigBox(stream.mBytes, stream.mLength)) return RunBoxedConfig(stream);
  // The leading "@" tells Lua the name is a file name, so messages show it as such and not as
  // quoted source.
  std::string name = "@" + ToUtf8(stream.mName ? stream.mName : u"");
  return RunChunk(static_cast<const char*>(stream.mBytes), stream.mBytes ? stream.mLength : 0, name.c_str(), mode,
                  true);
}

Variable LuaScriptManager::RunFile(const _char* path, _dword mode) {
  FileData data;
  if (!ReadFileData(data, path)) return Variable::Empty();
  // The stream only borrows the bytes, so data has to outlive the RunBuffer call.
  ScriptStream stream = {data.Bytes(), data.Length(), path};
  return RunBuffer(stream, mode);
}

Variable LuaScriptManager::RunChunk(const char* bytes, size_t length, const char* chunkName, _dword mode,
                                    bool pendOnError) {
  lua_State* L = ActiveState();
  if (!L) return Variable::Empty();
  // A failed load and a failed call both leave one error value on top, so FinishRun handles either
  // in the same way.
  int status = luaL_loadbuffer(L, bytes ? bytes : "", length, chunkName);
  if (status == 0) status = ProtectedCall(L, 0);
  return FinishRun(L, status, mode, pendOnError);
}

// Takes over the single value on top of the stack. Discard and variable modes pop it; any other
// mode leaves it there and sets mPendingResult, returning an empty Variable to the caller.
Variable LuaScriptManager::FinishRun(lua_State* L, int status, _dword mode, bool pendOnError) {
  if (status != 0) {
    ReportError(L);
    // A script that caused this run through a native function receives the
    // error when that function returns; outside a call nobody would.
    if (pendOnError && mCalls.Length()) mPendingError = mLastError;
    return Variable::Empty();
  }
  mLastError.Clear();
  mLastRunOk = true;
  if (mode == kResultDiscard) {
    lua_pop(L, 1);
    return Variable::Empty();
  }
  if (mode == kResultVariable) {
    Variable result;
    ReadVariable(L, lua_gettop(L), result);
    lua_pop(L, 1);
    return result;
  }
  mPendingResult = true;
  return Variable::Empty();
}

// ---- fields ---------------------------------------------------------------------

void LuaScriptManager::SetField(ScriptObject* object, const char* name, const Variable& value) {
  lua_State* L = ActiveState();
  if (!L || !name) return;
  if (!object) {
    lua_pushstring(L, name);
    PushVariable(L, value, _null);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return;
  }
  if (!PushObjectTable(L, object)) return;
  lua_pushstring(L, name);
  PushVariable(L, value, _null);
  // Table, name and value lie at -3, -2 and -1 here. The globals case above needs no such offset
  // because LUA_GLOBALSINDEX is a pseudo-index.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void LuaScriptManager::SetField(ScriptObject* object, const _char* name, const Variable& value) {
  SetField(object, NarrowName(name).c_str(), value);
}

// Unlike SetField, this honours metatables, so methods, constants and property getters are found
// too, and a getter may run script code or fail. A successful read does not itself reset
// mLastError or mLastRunOk.
Variable LuaScriptManager::GetField(ScriptObject* object, const char* name) {
  lua_State* L = ActiveState();
  if (!L || !name) return Variable::Empty();
  lua_pushcfunction(L, GetFieldThunk);
  if (!object) lua_pushvalue(L, LUA_GLOBALSINDEX);
  else if (!PushObjectTable(L, object)) {
    // PushObjectTable left nothing behind, so only the thunk has to go.
    lua_pop(L, 1);
    return Variable::Empty();
  }
  lua_pushstring(L, name);
  if (ProtectedCall(L, 2) != 0) {
    ReportError(L);
    return Variable::Empty();
  }
  Variable result;
  ReadVariable(L, lua_gettop(L), result);
  lua_pop(L, 1);
  return result;
}

Variable LuaScriptManager::GetField(ScriptObject* object, const _char* name) {
  return GetField(object, NarrowName(name).c_str());
}

bool LuaScriptManager::CreateGlobalObject(const char* globalName, const char* className) {
  lua_State* L = ActiveState();
  if (!L || !globalName || !className) return false;
  lua_getfield(L, LUA_GLOBALSINDEX, className);
  bool isTable = SCRIPT_ASSERT(lua_type(L, -1) == LUA_TTABLE, u"lua_type( mLuaState, -1 ) == LUA_TTABLE");
  if (isTable) lua_getfield(L, -1, "new");
  else lua_pushnil(L);
  bool isFunction =
      isTable && SCRIPT_ASSERT(lua_type(L, -1) == LUA_TFUNCTION, u"lua_type( mLuaState, -1 ) == LUA_TFUNCTION");
  lua_pop(L, 2);
  if (!isFunction) return false;
  // Protected, so a failing constructor is reported instead of ending the process.
  lua_pushcfunction(L, GlobalCallThunk);
  lua_pushstring(L, className);
  lua_pushstring(L, globalName);
  if (ProtectedCall(L, 2) != 0) {
    ReportError(L);
    return false;
  }
  // The thunk returns nothing, but ProtectedCall asks for one result, so Lua supplied a nil that
  // must be popped.
  lua_pop(L, 1);
  return true;
}

// ---- calling script functions --------------------------------------------------------

bool LuaScriptManager::PushCallable(lua_State* L, ScriptObject* object, int reference) {
  if (reference == 0) return false;
  if (object) {
    if (!PushObjectSlot(L, object, _dword(reference))) return false;
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  }
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Errors are reported but not pended, so a script further out does not receive them when its
// native function returns, unlike with RunBuffer.
Variable LuaScriptManager::CallResolved(lua_State* L, int nargs) {
  return FinishRun(L, ProtectedCall(L, nargs), kResultVariable, false);
}

Variable LuaScriptManager::CallFunction(ScriptObject* object, int reference, const Array<Variable>& arguments) {
  lua_State* L = ActiveState();
  if (!L || !PushCallable(L, object, reference)) return Variable::Empty();
  // Lua guarantees a C function just 20 free slots, and the argument array may be longer: 30
  // arguments ask for 38. If the stack can't grow, the function already pushed is removed.
  if (!lua_checkstack(L, int(arguments.Length()) + 8)) {
    lua_pop(L, 1);
    return Variable::Empty();
  }
  for (const Variable& argument : arguments) PushVariable(L, argument, _null);
  return CallResolved(L, int(arguments.Length()));
}

Variable LuaScriptManager::CallFunction(ScriptObject* object, int reference, const Variable& argument) {
  lua_State* L = ActiveState();
  if (!L || !PushCallable(L, object, reference)) return Variable::Empty();
  PushVariable(L, argument, _null);
  return CallResolved(L, 1);
}

Variable LuaScriptManager::CallFunction(ScriptObject* object, int reference) {
  lua_State* L = ActiveState();
  if (!L || !PushCallable(L, object, reference)) return Variable::Empty();
  return CallResolved(L, 0);
}

// A full cycle, so finalizers of unreachable objects can run, and native objects be deleted,
// before this returns.
void LuaScriptManager::CollectGarbage() {
  if (lua_State* L = ActiveState()) lua_gc(L, LUA_GCCOLLECT, 0);
}

// The flag has internal linkage, so these two functions are how code elsewhere sets and reads it.
void SetAllocTracking(bool on) { sAllocTracking = on; }
bool AllocTrackingOn() { return sAllocTracking; }

}  // namespace Zarvo
