// Records shared by the script host's implementation files.
#pragma once

#include <string>

#include <lua.hpp>

#include "core/containers.h"
#include "script/lua_script_manager.h"

// Reports the assertion with the given text (the engine's wording) and
// evaluates to the condition.
#define SCRIPT_ASSERT(cond, text) ((cond) ? true : (::Zarvo::Assert(text, __FILE__, __LINE__), false))

namespace Zarvo {

// Private light-userdata keys: their addresses are unique in the process.
extern const char kHiddenKey;   // object table -> hidden block userdata
extern const char kPrivateKey;  // object table -> private field table
extern const char kStorageKey;  // class table -> class storage table

inline void PushKey(lua_State* L, const char* key) { lua_pushlightuserdata(L, const_cast<char*>(key)); }

// The tag word of a bound table's hidden block: the bytes "SPT\0".
const _dword kBoundTag = 0x00545053u;
// Property setters sit under the getter's key with this bit set (the string
// addresses it marks are never valid string addresses).
const uintptr_t kSetterBit = sizeof(void*) == 4 ? uintptr_t(0x80000000u) : uintptr_t(1);

// The userdata kept in every object table: tag and native pointer, and its
// finalizer (the release hook).
struct HiddenBlock {
  _dword mTag;
  ScriptObject* mObject;
};

// One per registered class (per state).
struct ScriptClassInfo {
  std::string mName;
  int mTableRef = LUA_NOREF;        // the class table (global)
  int mMetatableRef = LUA_NOREF;    // the class metatable
  int mPrivateMetaRef = LUA_NOREF;  // metatable of private-field objects, made on first use
  ScriptStateRecord* mState = _null;
};

// Per interpreter state.
struct ScriptStateRecord {
  lua_State* mState = _null;
  int mObjectsRef = LUA_NOREF;    // native pointer -> object table, weak values
  int mAnchorsRef = LUA_NOREF;    // native pointer -> object table, strong
  int mClassMetaRef = LUA_NOREF;  // metatable of class tables
  int mFinalizerMetaRef = LUA_NOREF;  // metatable of hidden blocks (__gc)
  int mIndexFactoryRef = LUA_NOREF;   // makes the __index functions of a class
  bool mOwnsState = false;
  bool mCustomAlloc = false;
  Array<ScriptClassInfo*> mClasses;
};

// The upvalue of every native closure: the class it was registered in and the
// bytes of the native function.
struct FunctionSlot {
  ScriptClassInfo* mClass;
  _byte mBytes[16];
};

// Binding record of a bound object (owned by the binding code through the
// object's mBinding pointer).
struct ScriptBinding : LinkNode<ScriptBinding> {
  _byte mAnchored = 1;
  _byte mPrivateFields = 0;
  _dword mHoldCount = 0;
  Queue<int> mReferences{2, 4};
  HiddenBlock* mBlock = _null;
  const void* mTable = _null;  // address of the object table
  ScriptClassInfo* mClass = _null;
  LuaScriptManager* mManager = _null;
  ScriptObject* mObject = _null;
};

struct ProfileRecord {
  WString mName;
  const void* mKey = _null;
  bool mCFunc = false;
  WString mSource;
  int mLine = -1;
  _dword mCalls = 0;
  _qword mStart = 0;
  _qword mTotal = 0;
};

// The Lua-facing C functions of the binding.
int ClassIndexHandler(lua_State* L);
int ClassNewIndexHandler(lua_State* L);
int FinalizerHandler(lua_State* L);
int TracebackHandler(lua_State* L);

// Number conversions shared by the getters and the Variable reader.
// Nearest integer (ties to even), then its low 32 bits.
_dword NumberToBits32(double n);
// Truncation toward zero, saturating; NaN gives 0.
_large NumberToInt64(double n);
_qword NumberToUInt64(double n);

}  // namespace Zarvo
