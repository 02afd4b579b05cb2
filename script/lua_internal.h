// Records shared by the script host's implementation files.
#pragma once

#include <string>

#include <lua.hpp>

#include "core/containers.h"
#include "script/lua_script_manager.h"
#include "script/script_numbers.h"

// Reports the assertion with the given text (the engine's wording) and
// evaluates to the condition.
#define SCRIPT_ASSERT(cond, text) ((cond) ? true : (::Zarvo::Assert(text, __FILE__, __LINE__), false))

namespace Zarvo {

// Private light-userdata keys: their addresses are unique in the process.
extern const char kHiddenKey;   // object table -> hidden block userdata
extern const char kPrivateKey;  // object table -> private field table
extern const char kStorageKey;  // class table -> class storage table
extern const char kSelfKey;     // method table of an object -> the object table

inline void PushKey(lua_State* L, const char* key) { lua_pushlightuserdata(L, const_cast<char*>(key)); }
// A stack index that stays valid while values are pushed (pseudo-indexes as they are).
inline int Absolute(lua_State* L, int index) {
  return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}
// The key a stored callback sits under in its object's table.
inline void* SlotKey(_dword key) { return reinterpret_cast<void*>(uintptr_t(key)); }

// The tag word of a bound table's hidden block: the bytes "SPT\0".
const _dword kBoundTag = 0x00545053u;
// Property setters sit under the getter's key with this bit set: string data
// and tables are aligned, so no getter key has it, whatever the address range.
const uintptr_t kSetterBit = 1;

// The userdata kept in every object table: tag and native pointer, and its
// finalizer (the release hook).
struct HiddenBlock {
  _dword mTag;
  ScriptObject* mObject;
};

// One per registered class (per state). Each plain object gets a method
// table of its own as metatable: a copy of the class metatable whose
// __index is itself, so methods and constants are found by the interpreter
// without a call; its own metatable runs the property getters for the object
// the method table belongs to.
struct ScriptClassInfo {
  std::string mName;
  int mTableRef = LUA_NOREF;        // the class table (global)
  int mMetatableRef = LUA_NOREF;    // the class metatable
  int mPrivateMetaRef = LUA_NOREF;  // metatable of private-field objects, made on first use
  int mMethodMetaRef = LUA_NOREF;   // metatable of the objects' method tables: the property getters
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
  _qword mTotal = 0;  // the start of a call in progress is in its ProfileFrame
};

// The Lua-facing C functions of the binding.
int ClassIndexHandler(lua_State* L);
int ClassNewIndexHandler(lua_State* L);
int FinalizerHandler(lua_State* L);
int TracebackHandler(lua_State* L);

}  // namespace Zarvo
