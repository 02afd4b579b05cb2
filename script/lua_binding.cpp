// Native classes in scripts: class tables and metatables, object tables and
// their lifetime, and the handlers Lua calls for them.
#include <cstring>

#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "script/application.h"
#include "script/lua_internal.h"

namespace Zarvo {

// Whoever deletes the object, unbinding marks its hidden block dead, so a table that scripts still
// hold no longer leads to freed memory.
ScriptObject::~ScriptObject() {
  if (mBinding && mBinding->mManager) mBinding->mManager->UnbindObject(this);
}

namespace {

LuaScriptManager* Manager() { return static_cast<LuaScriptManager*>(GetScriptManager()); }

// Lua interns its strings, so equal names share one text address while the string lives. Used as
// light userdata, that address cannot collide with a method stored in the same metatable under the
// string itself.
void* GetterKey(const char* name) { return const_cast<char*>(name); }
void* SetterKey(const void* getterKey) { return reinterpret_cast<void*>(uintptr_t(getterKey) ^ kSetterBit); }
// The catch-all accessor sits under the address of the class metatable.
void* CatchAllKey(lua_State* L, int metatable) { return const_cast<void*>(lua_topointer(L, metatable)); }

// __index tail of instances: (object, key) -> the property getter's result,
// the catch-all getter's result, or nothing. Upvalue 1: class metatable.
int GetPropHandler(lua_State* L) {
  int meta = lua_upvalueindex(1);
  // The type test also protects the key: lua_tostring would turn a number on the stack into a
  // string in place.
  if (lua_type(L, 2) == LUA_TSTRING) {
    lua_pushlightuserdata(L, GetterKey(lua_tostring(L, 2)));
    lua_rawget(L, meta);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_call(L, 1, 1);
      return 1;
    }
    lua_pop(L, 1);
  }
  // Reached for non-string keys and for names without a getter. The catch-all gets the key as a
  // second argument, since it serves many names.
  lua_pushlightuserdata(L, CatchAllKey(L, meta));
  lua_rawget(L, meta);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
  }
  return 0;
}

// __index of an object's method table: (method table, key). The object is
// found in the method table; then as above.
int GetPropFromMethodsHandler(lua_State* L) {
  // After the replacement the stack is (object, key). GetPropHandler is called as a plain C
  // function, so it reads this closure's upvalue 1, which is the class metatable as well.
  PushKey(L, &kSelfKey);
  lua_rawget(L, 1);
  lua_replace(L, 1);
  return GetPropHandler(L);
}

// __newindex of instances: (object, key, value). Upvalues: class metatable,
// private-fields flag.
int SetPropHandler(lua_State* L) {
  int meta = lua_upvalueindex(1);
  bool readOnly = false;
  if (lua_type(L, 2) == LUA_TSTRING) {
    void* getter = GetterKey(lua_tostring(L, 2));
    lua_pushlightuserdata(L, SetterKey(getter));
    lua_rawget(L, meta);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 1);
      // A setter that returns nil passes the assignment on to the catch-all and then to the plain
      // store; any other result ends it here.
      if (!lua_isnil(L, -1)) return 0;
      lua_pop(L, 1);
    } else {
      lua_pop(L, 1);
      // A property with a getter and no setter is read-only.
      lua_pushlightuserdata(L, getter);
      lua_rawget(L, meta);
      readOnly = lua_isfunction(L, -1);
      lua_pop(L, 1);
    }
  }
  void* catchAll = CatchAllKey(L, meta);
  lua_pushlightuserdata(L, SetterKey(catchAll));
  lua_rawget(L, meta);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_call(L, 3, 1);
    if (!lua_isnil(L, -1)) return 0;
  }
  lua_pop(L, 1);
  // The catch-all has had its chance by now, so a write to a read-only property is dropped without
  // an error.
  if (readOnly) return 0;
  int target = 1;
  // With the private-fields flag the value goes to the table under kPrivateKey. The object table
  // then stays without the key, so later writes to it pass through this handler too; a field
  // stored in the object table itself bypasses it from then on.
  if (lua_toboolean(L, lua_upvalueindex(2))) {
    PushKey(L, &kPrivateKey);
    lua_rawget(L, 1);
    if (lua_istable(L, -1)) target = lua_gettop(L);
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, target);
  return 0;
}

// __tostring of instances. Upvalue: class metatable.
int TostringHandler(lua_State* L) {
  lua_getfield(L, lua_upvalueindex(1), "tostring");
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  lua_pop(L, 1);
  LuaScriptManager* m = Manager();
  ScriptObject* object = m ? m->ObjectAt(L, 1) : _null;
  _char wide[64];
  // Shows the address of the native object, not of the Lua table; the object is null when the
  // table is no longer bound.
  FormatInto(wide, 64, u"table: 0x%p", object);
  char text[64];
  _dword n = ToUtf8(wide, _dword(StrLen(wide)), text, sizeof text);
  lua_pushlstring(L, text, n);
  return 1;
}

// Pushes the handlers of an instance metatable into the table on top.
void SetInstanceHandlers(lua_State* L, ScriptStateRecord* record, int meta, bool privateFields) {
  int target = lua_gettop(L);
  // Entry 1 of the factory table serves ordinary instances, entry 2 those with private fields. The
  // chosen function receives the class metatable and a GetPropHandler closure, and what it returns
  // becomes __index.
  lua_rawgeti(L, LUA_REGISTRYINDEX, record->mIndexFactoryRef);
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, privateFields ? 2 : 1);
    lua_pushvalue(L, meta);
    lua_pushvalue(L, meta);
    lua_pushcclosure(L, GetPropHandler, 1);
    lua_call(L, 2, 1);
    lua_setfield(L, target, "__index");
  }
  lua_pop(L, 1);
  lua_pushvalue(L, meta);
  lua_pushboolean(L, privateFields);
  lua_pushcclosure(L, SetPropHandler, 2);
  lua_setfield(L, target, "__newindex");
  lua_pushvalue(L, meta);
  lua_pushcclosure(L, TostringHandler, 1);
  lua_setfield(L, target, "__tostring");
}

WString Wide(const char* text) { return FromUtf8(text ? text : ""); }

}  // namespace

// ---- class tables ------------------------------------------------------------------

int ClassIndexHandler(lua_State* L) {
  PushKey(L, &kStorageKey);
  lua_rawget(L, 1);
  if (!lua_istable(L, -1)) return 0;
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  return 1;
}

// Scripts extend a class by assigning to its class table: the value goes to
// the class storage (read back through the class table) and to the class
// metatable (seen by every instance).
int ClassNewIndexHandler(lua_State* L) {
  PushKey(L, &kStorageKey);
  lua_rawget(L, 1);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_rawset(L, 1);
    return 0;
  }
  int storage = lua_gettop(L);
  // The class table itself does not get the key, so assigning the same name again still comes
  // through here and reaches the instances.
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, storage);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t(2)));
  lua_rawget(L, storage);
  ScriptClassInfo* info = static_cast<ScriptClassInfo*>(lua_touserdata(L, -1));
  LuaScriptManager* m = Manager();
  if (info && m) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    m->SetClassMember(L, info);
  }
  return 0;
}

// Takes the key and value from the top of the stack and pops both. BindObject gives each ordinary
// object its own copy of the class metatable, so writing to the class alone would miss objects
// already bound; the loop updates the copies. Objects with private fields have no copy: they share
// a metatable whose handlers were given the class metatable itself.
void LuaScriptManager::SetClassMember(lua_State* L, ScriptClassInfo* info) {
  int value = lua_gettop(L), key = value - 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->mMetatableRef);
  lua_pushvalue(L, key);
  lua_pushvalue(L, value);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  for (ScriptBinding* b = mBindings.First(); b; b = b->mNext) {
    if (b->mClass != info || b->mPrivateFields || !PushObjectTable(L, b->mObject)) continue;
    if (lua_getmetatable(L, -1)) {
      lua_pushvalue(L, key);
      lua_pushvalue(L, value);
      lua_rawset(L, -3);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
}

ScriptClassInfo* LuaScriptManager::FindClass(ScriptStateRecord* record, const char* name) const {
  if (!record || !name) return _null;
  for (ScriptClassInfo* info : record->mClasses)
    if (info->mName == name) return info;
  return _null;
}

void LuaScriptManager::PushClosure(lua_State* L, const NativeFunction& function, lua_CFunction adapter,
                                   const void** key) {
  if (function.Empty()) {
    lua_pushlightuserdata(L, _null);  // calling it raises "Internal Error : function empty"
    *key = _null;
  } else {
    // The native function's bytes live in a userdata held as upvalue 1, so they last as long as
    // the closure and keep their address, which doubles as the profiling key.
    FunctionSlot* slot = static_cast<FunctionSlot*>(lua_newuserdata(L, sizeof(FunctionSlot)));
    slot->mClass = mOpenClass;
    std::memcpy(slot->mBytes, function.mBytes, sizeof slot->mBytes);
    *key = slot->mBytes;
  }
  lua_pushcclosure(L, adapter, 1);
}

void LuaScriptManager::BeginClass(const char* name, lua_CFunction constructor, void* context) {
  if (!SCRIPT_ASSERT(mClassName == _null, u"mClassName == _null")) EndClass();
  lua_State* L = ActiveState();
  if (!L || !mCurrent || !name) return;
  ScriptClassInfo* info = FindClass(mCurrent, name);
  if (!info) {
    info = new ScriptClassInfo;
    info->mName = name;
    info->mState = mCurrent;
    mCurrent->mClasses.Append(info);
  } else {
    // Registered again: the new tables replace the old ones.
    luaL_unref(L, LUA_REGISTRYINDEX, info->mTableRef);
    luaL_unref(L, LUA_REGISTRYINDEX, info->mMetatableRef);
    luaL_unref(L, LUA_REGISTRYINDEX, info->mPrivateMetaRef);
    luaL_unref(L, LUA_REGISTRYINDEX, info->mMethodMetaRef);
    info->mPrivateMetaRef = LUA_NOREF;
  }
  mClassName = info->mName.c_str();
  mOpenClass = info;
  int top = lua_gettop(L);
  // class table with "new"
  lua_newtable(L);
  int table = lua_gettop(L);
  if (constructor) {
    lua_pushlightuserdata(L, context);
    lua_pushcclosure(L, constructor, 1);
    lua_setfield(L, table, "new");
  }
  // class metatable, also in the registry under the class name
  lua_newtable(L);
  int meta = lua_gettop(L);
  lua_pushvalue(L, meta);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
  SetInstanceHandlers(L, mCurrent, meta, false);
  lua_pushvalue(L, table);
  lua_setfield(L, meta, "__metatable");
  // class storage: the class table's fallback, with the metatable at key 1
  lua_newtable(L);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t(1)));
  lua_pushvalue(L, meta);
  lua_rawset(L, -3);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t(2)));
  lua_pushlightuserdata(L, info);
  lua_rawset(L, -3);
  PushKey(L, &kStorageKey);
  lua_insert(L, -2);
  lua_rawset(L, table);
  lua_rawgeti(L, LUA_REGISTRYINDEX, mCurrent->mClassMetaRef);
  lua_setmetatable(L, table);
  lua_pushvalue(L, table);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
  lua_pushvalue(L, table);
  info->mTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, meta);
  info->mMetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_pushvalue(L, meta);
  lua_pushcclosure(L, GetPropFromMethodsHandler, 1);
  lua_setfield(L, -2, "__index");
  info->mMethodMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // The class metatable stays on top of the stack while the class is open.
  lua_remove(L, table);
  SCRIPT_ASSERT(lua_gettop(L) == top + 1, u"lua_gettop( mLuaState ) == top + 1");
  if (mProfiling && constructor)
    MakeNativeRecord(reinterpret_cast<const void*>(constructor), Format(u"%ls.%ls", Wide(name), u"new"));
}

// Removes the metatable that BeginClass left on top, so the registration calls in between must
// leave the stack as they found it. If BeginClass gave up early, mClassName is null and nothing is
// popped.
void LuaScriptManager::EndClass() {
  if (!SCRIPT_ASSERT(mClassName != _null, u"mClassName != _null")) return;
  mClassName = _null;
  mOpenClass = _null;
  if (lua_State* L = ActiveState()) lua_pop(L, 1);
}

void LuaScriptManager::RegisterFunction(const char* name, const NativeFunction& function, lua_CFunction adapter,
                                        bool isStatic) {
  lua_State* L = ActiveState();
  if (!L || !name || !adapter) return;
  const void* key = _null;
  PushClosure(L, function, adapter, &key);
  if (mOpenClass) {
    if (isStatic) {
      // A raw store in the class table skips ClassNewIndexHandler, so a static function is
      // reachable through the class but not copied to instances.
      lua_rawgeti(L, LUA_REGISTRYINDEX, mOpenClass->mTableRef);
      lua_pushstring(L, name);
      lua_pushvalue(L, -3);
      lua_rawset(L, -3);
      lua_pop(L, 2);
    } else {
      lua_pushstring(L, name);
      lua_insert(L, -2);
      SetClassMember(L, mOpenClass);
    }
    if (mProfiling && key) MakeNativeRecord(key, Format(u"%ls.%ls", Wide(mClassName), Wide(name)));
  } else {
    lua_setfield(L, LUA_GLOBALSINDEX, name);
    if (mProfiling && key) MakeNativeRecord(key, Wide(name));
  }
}

void LuaScriptManager::RegisterProperty(const char* name, const NativeFunction& getter, lua_CFunction getterAdapter,
                                        const NativeFunction& setter, lua_CFunction setterAdapter) {
  if (!SCRIPT_ASSERT(mClassName != _null, u"mClassName != _null")) return;
  lua_State* L = ActiveState();
  if (!L || !name) return;
  void* key;
  if (!name[0]) {
    // An empty name means the catch-all. The metatable is pushed just to learn its address and
    // stays alive through mMetatableRef.
    lua_rawgeti(L, LUA_REGISTRYINDEX, mOpenClass->mMetatableRef);
    key = CatchAllKey(L, lua_gettop(L));
    lua_pop(L, 1);
  } else {
    lua_pushstring(L, name);
    key = GetterKey(lua_tostring(L, -1));
    luaL_ref(L, LUA_REGISTRYINDEX);  // keeps the interned text, and so the key, alive
  }
  WString className = Wide(mClassName), property = Wide(name);
  if (getterAdapter) {
    const void* slot = _null;
    lua_pushlightuserdata(L, key);
    PushClosure(L, getter, getterAdapter, &slot);
    SetClassMember(L, mOpenClass);
    if (mProfiling && slot) MakeNativeRecord(slot, Format(u"%ls.%ls(%ls)", className, property, u"get"));
  }
  // With no setter adapter no setter key is stored; SetPropHandler then finds a getter alone and
  // treats the property as read-only, which RegisterReadOnlyProperty relies on.
  if (setterAdapter) {
    const void* slot = _null;
    lua_pushlightuserdata(L, SetterKey(key));
    PushClosure(L, setter, setterAdapter, &slot);
    SetClassMember(L, mOpenClass);
    if (mProfiling && slot) MakeNativeRecord(slot, Format(u"%ls.%ls(%ls)", className, property, u"set"));
  }
}

void LuaScriptManager::RegisterReadOnlyProperty(const char* name, const NativeFunction& getter,
                                                lua_CFunction getterAdapter) {
  RegisterProperty(name, getter, getterAdapter, NativeFunction(), _null);
}

void LuaScriptManager::RegisterConstant(const char* name, const Variable& value, bool isStatic) {
  if (!SCRIPT_ASSERT(mClassName != _null, u"mClassName != _null")) return;
  lua_State* L = ActiveState();
  if (!L || !name) return;
  if (isStatic) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, mOpenClass->mTableRef);
    lua_pushstring(L, name);
    PushVariable(L, value, _null);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return;
  }
  lua_pushstring(L, name);
  PushVariable(L, value, _null);
  SetClassMember(L, mOpenClass);
}

// ---- objects --------------------------------------------------------------------

lua_State* LuaScriptManager::StateOf(ScriptObject* object) const {
  if (!object || !object->mBinding || !object->mBinding->mClass) return _null;
  ScriptStateRecord* record = object->mBinding->mClass->mState;
  if (!record || !record->mState) return _null;
  return record == mCurrent ? ActiveState() : record->mState;
}

// Leaves one value on success and nothing on failure; callers adjust their pops to this.
bool LuaScriptManager::PushObjectTable(lua_State* L, ScriptObject* object) {
  if (!L || !object || !object->mBinding) return false;
  ScriptStateRecord* record = object->mBinding->mClass->mState;
  // Registry references are numbers that mean something only in the state that made them, so a
  // mismatched state is refused before the lookup.
  if (record != mCurrent && L != record->mState) return false;  // a table of another state
  lua_rawgeti(L, LUA_REGISTRYINDEX, record->mObjectsRef);
  lua_pushlightuserdata(L, object);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  return true;
}

ScriptObject* LuaScriptManager::ObjectAt(lua_State* L, int index) {
  // Only bound object tables are cached, and no other value has their address.
  const void* table = lua_topointer(L, index);
  ScriptObject* object;
  if (table && LookupCache(table, &object)) return object;
  if (lua_type(L, index) != LUA_TTABLE) return _null;
  object = _null;
  index = Absolute(L, index);
  PushKey(L, &kHiddenKey);
  lua_rawget(L, index);
  // A userdata counts as a block only with the right size, the finalizer metatable and, further
  // down, the live tag. Where lua_getmetatable fails it pushes nothing, so the single pop after
  // the branch fits both ways.
  if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(HiddenBlock) && lua_getmetatable(L, -1)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, mCurrent ? mCurrent->mFinalizerMetaRef : LUA_NOREF);
    bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    HiddenBlock* block = static_cast<HiddenBlock*>(lua_touserdata(L, -1));
    if (ours && block->mTag == kBoundTag && block->mObject && block->mObject->mBinding) object = block->mObject;
  }
  lua_pop(L, 1);
  if (object && object->mBinding->mTable == table) CacheObject(table, object);
  return object;
}

// Builds the Lua side of an object: a table, a hidden block whose finalizer starts the release,
// and a metatable. The table is then entered in the objects and anchors tables under the object's
// address. An object already bound is left alone, and an unknown class is reported.
void LuaScriptManager::BindObject(const char* className, ScriptObject* object, bool privateFields) {
  if (!object || object->mBinding) return;
  ScriptClassInfo* info = FindClass(mCurrent, className);
  lua_State* L = ActiveState();
  if (!info || !L) {
    TraceAndError(u"[LS] Can't bind an object to the unknown class %ls", Wide(className));
    return;
  }
  ScriptBinding* binding = new ScriptBinding;
  binding->mPrivateFields = privateFields ? 1 : 0;
  binding->mClass = info;
  binding->mManager = this;
  binding->mObject = object;
  lua_newtable(L);
  int table = lua_gettop(L);
  HiddenBlock* block = static_cast<HiddenBlock*>(lua_newuserdata(L, sizeof(HiddenBlock)));
  block->mTag = kBoundTag;
  block->mObject = object;
  lua_rawgeti(L, LUA_REGISTRYINDEX, mCurrent->mFinalizerMetaRef);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, table);
  lua_setfenv(L, -2);  // the block keeps the table while its finalizer runs
  // The block hangs on the table, so when the table becomes garbage the block does too and its
  // finalizer runs.
  PushKey(L, &kHiddenKey);
  lua_insert(L, -2);
  lua_rawset(L, table);
  if (privateFields) {
    PushKey(L, &kPrivateKey);
    lua_newtable(L);
    lua_rawset(L, table);
    // Made at the first such binding and shared by the class. Its handlers look properties up in
    // the class metatable rather than in a copy.
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->mPrivateMetaRef);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_rawgeti(L, LUA_REGISTRYINDEX, info->mMetatableRef);
      int meta = lua_gettop(L);
      lua_newtable(L);
      SetInstanceHandlers(L, mCurrent, meta, true);
      lua_getfield(L, meta, "__metatable");
      lua_setfield(L, -2, "__metatable");
      lua_remove(L, meta);
      lua_pushvalue(L, -1);
      info->mPrivateMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
  } else {
    // The object's method table: a copy of the class metatable.
    lua_newtable(L);
    int methods = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->mMetatableRef);
    lua_pushnil(L);
    // lua_next needs the key left on top: key, value becomes key, key, value, and lua_rawset takes
    // the upper two.
    while (lua_next(L, -2)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, methods);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, methods);
    // Replaces the __index copied from the class, so a lookup finds methods in this table directly
    // and goes on to its own metatable for the rest.
    lua_setfield(L, methods, "__index");
    PushKey(L, &kSelfKey);
    lua_pushvalue(L, table);
    lua_rawset(L, methods);
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->mMethodMetaRef);
    lua_setmetatable(L, methods);
  }
  lua_setmetatable(L, table);
  for (int ref : {mCurrent->mObjectsRef, mCurrent->mAnchorsRef}) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, table);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  binding->mTable = lua_topointer(L, table);
  binding->mBlock = block;
  lua_pop(L, 1);
  object->mBinding = binding;
  mBindings.InsertTail(binding);
}

void LuaScriptManager::UnbindObject(ScriptObject* object) {
  if (!object || !object->mBinding) return;
  ScriptBinding* binding = object->mBinding;
  ForgetCachedObject(object);
  // While the manager is closing, the Lua tables are left untouched and just the native side is
  // cleared.
  lua_State* L = mClosing ? _null : StateOf(object);
  if (L) {
    ScriptStateRecord* record = binding->mClass->mState;
    for (int ref : {record->mObjectsRef, record->mAnchorsRef}) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushlightuserdata(L, object);
      lua_pushnil(L);
      // Left in place, the entry could hand this table to a later object allocated at the same
      // address.
      lua_rawset(L, -3);
      lua_pop(L, 1);
    }
    int reference;
    while (binding->mReferences.Count() && binding->mReferences.Dequeue(&reference))
      luaL_unref(L, LUA_REGISTRYINDEX, reference);
  }
  if (binding->mBlock) {
    // Lua owns the block and may keep it longer than the object; cleared, it makes
    // FinalizerHandler do nothing and ObjectAt return null.
    binding->mBlock->mTag = 0;
    binding->mBlock->mObject = _null;
  }
  mBindings.Remove(binding);
  object->mBinding = _null;
  delete binding;
}

void LuaScriptManager::ReleaseAnchor(lua_State* L, ScriptObject* object) {
  ScriptBinding* binding = object->mBinding;
  if (!binding || !binding->mAnchored) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, binding->mClass->mState->mAnchorsRef);
  lua_pushlightuserdata(L, object);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  binding->mAnchored = 0;
}

void LuaScriptManager::PushObject(lua_State* L, ScriptObject* object) {
  ScriptStateRecord* record = object && object->mBinding ? object->mBinding->mClass->mState : _null;
  if (!record || (record != mCurrent && L != record->mState)) {
    lua_pushnil(L);  // none, or a table of another state
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, object->mBinding->mClass->mState->mObjectsRef);
  lua_pushlightuserdata(L, object);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (!SCRIPT_ASSERT(lua_type(L, -1) == LUA_TTABLE, u"lua_type( mLuaState, -1 ) == LUA_TTABLE")) return;
  // Once a script gets the table, its references take over from the anchor. The table is on the
  // stack already, so it stays reachable in between.
  ReleaseAnchor(L, object);
}

// The parent's table stores the child's table under the child's address, so the entry keeps the
// child's table reachable while the parent's is.
ScriptObject* LuaScriptManager::AttachChild(ScriptObject* parent, ScriptObject* child) {
  lua_State* L = StateOf(parent);
  if (!L || !child || !child->mBinding || !PushObjectTable(L, parent)) return _null;
  lua_pushlightuserdata(L, child);
  if (!PushObjectTable(L, child)) {
    lua_pop(L, 2);
    return _null;
  }
  lua_rawset(L, -3);
  lua_pop(L, 1);
  ReleaseAnchor(L, child);
  return child;
}

void LuaScriptManager::DetachChild(ScriptObject* parent, ScriptObject* child) {
  lua_State* L = StateOf(parent);
  if (!L || !child || !PushObjectTable(L, parent)) return;
  lua_pushlightuserdata(L, child);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  // Detaching also drops the anchor, so a child with no other reference or hold becomes
  // collectable.
  if (child->mBinding) ReleaseAnchor(L, child);
}

ScriptObject* LuaScriptManager::AddObjectRef(ScriptObject* object) {
  lua_State* L = StateOf(object);
  if (!L || !PushObjectTable(L, object)) return object;
  // Each call takes its own registry reference, so two calls need two releases. They name the same
  // table, hence it does not matter that ReleaseObjectRef returns the oldest first.
  object->mBinding->mReferences.Enqueue(luaL_ref(L, LUA_REGISTRYINDEX));
  return object;
}

void LuaScriptManager::ReleaseObjectRef(ScriptObject* object) {
  lua_State* L = StateOf(object);
  if (!L || !object->mBinding->mReferences.Count()) return;
  int reference = LUA_NOREF;
  object->mBinding->mReferences.Dequeue(&reference);
  luaL_unref(L, LUA_REGISTRYINDEX, reference);
}

void LuaScriptManager::HoldObject(ScriptObject* object) {
  // A hold is a bare count and keeps no Lua reference: the table may become garbage, and
  // FinalizeObject then revives it.
  if (object && object->mBinding) ++object->mBinding->mHoldCount;
}

void LuaScriptManager::UnholdObject(ScriptObject* object) {
  if (object && object->mBinding && object->mBinding->mHoldCount > 0) --object->mBinding->mHoldCount;
}

// ---- the release hook --------------------------------------------------------------

int FinalizerHandler(lua_State* L) {
  HiddenBlock* block = static_cast<HiddenBlock*>(lua_touserdata(L, 1));
  if (!block || block->mTag != kBoundTag || !block->mObject) return 0;
  ScriptBinding* binding = block->mObject->mBinding;
  // A block replaced by FinalizeObject or cleared by UnbindObject no longer matches and is
  // ignored, so an object is released once.
  if (!binding || binding->mBlock != block || !binding->mManager) return 0;
  binding->mManager->FinalizeObject(L, 1);
  return 0;
}

// Decides, when a block is collected, between deleting the object and keeping it. With mHoldCount
// 1 the table gets a fresh block and the object stays; after UnholdObject, with no anchor and the
// entry intact, the next collection of the block deletes it.
void LuaScriptManager::FinalizeObject(lua_State* L, int index) {
  HiddenBlock* block = static_cast<HiddenBlock*>(lua_touserdata(L, index));
  ScriptObject* object = block->mObject;
  ScriptBinding* binding = object->mBinding;
  lua_State* saved = mFinalizerState;
  mFinalizerState = L;
  if (mClosing) {
    // The state goes away: objects that native code still keeps are only unbound.
    if (binding->mAnchored || binding->mHoldCount || binding->mReferences.Count()) UnbindObject(object);
    else delete object;
    mFinalizerState = saved;
    return;
  }
  lua_getfenv(L, index);
  int table = lua_gettop(L);
  bool keep = binding->mAnchored || binding->mHoldCount > 0;
  if (!keep && lua_istable(L, table)) {
    // A table that lost its block (a script cleared the entry) may still be alive.
    PushKey(L, &kHiddenKey);
    lua_rawget(L, table);
    // Entry equal to this block: the table is garbage together with it. Entry missing or
    // different: the table may still be used, so the object is kept.
    keep = !lua_rawequal(L, -1, index);
    lua_pop(L, 1);
  }
  if (keep && lua_istable(L, table)) {
    // The object and its table survive this collection with a fresh block.
    HiddenBlock* fresh = static_cast<HiddenBlock*>(lua_newuserdata(L, sizeof(HiddenBlock)));
    *fresh = *block;
    lua_getmetatable(L, index);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, table);
    lua_setfenv(L, -2);
    PushKey(L, &kHiddenKey);
    lua_insert(L, -2);
    lua_rawset(L, table);
    // From here FinalizerHandler accepts the fresh block; the old one is marked dead so that it
    // cannot release the object.
    binding->mBlock = fresh;
    block->mTag = 0;
    block->mObject = _null;
    lua_pop(L, 1);
  } else {
    lua_pop(L, 1);
    delete object;  // its destructor unbinds it
  }
  mFinalizerState = saved;
}

}  // namespace Zarvo
