// The native call protocol: call contexts, argument getters, result setters,
// temporary strings, stored callbacks and references.
#include <cstring>

#include "core/format.h"
#include "core/strings.h"
#include "script/lua_internal.h"

namespace Zarvo {

// ---- temporary strings ------------------------------------------------------

_char* LuaScriptManager::TakePooledBuffer() {
  _char* buffer = _null;
  // Buffers returned by ReleaseTempStrings are reused first, and a new block of kPoolChars
  // characters is allocated only when the pool is empty. The result can be null, so a caller
  // checks it before use.
  if (mBufferPool.Count()) mBufferPool.Dequeue(&buffer);
  else buffer = static_cast<_char*>(Alloc(kPoolChars * sizeof(_char)));
  return buffer;
}

// Frees temporary strings from the end of the list back to the first one made below the given
// depth. Entries are appended as calls nest, so the deepest ones come last: with depths 1, 2, 2
// and an argument of 2, the last two go and the first stays. Depth 0 empties the list, since an
// unsigned depth is never below it.
void LuaScriptManager::ReleaseTempStrings(_dword depth) {
  while (mTempStrings.Length()) {
    TempString& last = mTempStrings[mTempStrings.Length() - 1];
    if (last.mDepth < depth) break;
    // The kind decides who gets the memory back: pooled buffers return to the queue, other texts
    // go to Free. Mixing them up would put blocks of another size into the pool. The entry is
    // removed last because `last` refers into the array.
    if (last.mKind == kPooled) mBufferPool.Enqueue(last.mText);
    else Free(last.mText);
    mTempStrings.RemoveAt(mTempStrings.Length() - 1);
  }
}

// ---- calls ---------------------------------------------------------------------

const void* LuaScriptManager::BeginCall(lua_State* L, const void* function) {
  // The context is pushed even when no function is found below, so a null result still has to be
  // balanced by FinishCall.
  CallContext& context = mCalls.Push();
  context.mObject = _null;
  context.mL = L;
  context.mSlot = _null;
  context.mTop = -1;  // counted when first asked for
  context.mProfiled = false;
  // A caller that brings its own function leaves mSlot null, and ThisOf then skips its class
  // check. Otherwise the function comes from the closure's first upvalue, the FunctionSlot, and
  // the returned pointer leads into that userdata's bytes.
  if (function) return function;
  void* slot = lua_touserdata(L, lua_upvalueindex(1));
  if (!slot) return _null;
  context.mSlot = static_cast<FunctionSlot*>(slot);
  return context.mSlot->mBytes;
}

// The bound object at Lua index 1, when it belongs to the class the running
// closure was registered in.
inline ScriptObject* LuaScriptManager::ThisOf(const CallContext& call) {
  const void* table = lua_topointer(call.mL, 1);  // null when there is no argument
  // Repeated calls on one object skip the ObjectAt lookup when the table address matches the
  // cached one.
  ScriptObject* object = (table && table == mCachedTable) ? mCachedObject : ObjectAt(call.mL, 1);
  // A method only acts on objects of the class it was registered in.
  if (object && call.mSlot && call.mSlot->mClass && object->mBinding->mClass != call.mSlot->mClass) return _null;
  return object;
}

// Without peek, the object is stored in the context, which shifts argument numbering: argument 0
// is Lua index 1 before this call and index 2 after it. Peeking leaves the numbering alone. With
// no object found, nothing is stored and index 1 still counts as an argument.
ScriptObject* LuaScriptManager::GetThis(_dword, bool peek) {
  CallContext* call = CurrentCall();
  if (!call) return _null;
  ScriptObject* object = ThisOf(*call);
  if (object && !peek) call->mObject = object;
  return object;
}

// Opens the context and resolves the object in one step, so arguments are numbered after self from
// the start. Profiling begins only when an object was found; the frame is then closed by
// FinishCall or earlier by ProfileLeave.
const void* LuaScriptManager::BeginMethodCall(lua_State* L, ScriptObject** object) {
  const void* function = BeginCall(L, _null);
  CallContext& call = mCalls[mCalls.Length() - 1];
  *object = call.mObject = function ? ThisOf(call) : _null;
  if (mProfiling && *object) ProfileEnter(function);
  return function;
}

// The count is taken once and kept, because results pushed later raise the Lua top and would
// otherwise look like extra arguments.
int LuaScriptManager::ArgTop(CallContext& call) {
  if (call.mTop < 0) call.mTop = lua_gettop(call.mL);
  return call.mTop;
}

// Maps a zero-based argument number to a Lua stack index. With an object in the context, argument
// 1 becomes 1 + 1 + 1 = 3; without one it is 2. Zero means no call or no such argument, and *L is
// then left unset, so callers test the index before touching the state.
int LuaScriptManager::ArgIndex(_dword i, lua_State** L) {
  CallContext* call = CurrentCall();
  if (!call) return 0;
  _dword index = i + 1 + (call->mObject ? 1 : 0);
  if (index > _dword(ArgTop(*call))) return 0;
  *L = call->mL;
  return int(index);
}

// Self is not counted: three Lua values with an object set give 2.
_dword LuaScriptManager::GetArgCount() {
  CallContext* call = CurrentCall();
  if (!call) return 0;
  int count = ArgTop(*call) - (call->mObject ? 1 : 0);
  return count > 0 ? _dword(count) : 0;
}

bool LuaScriptManager::GetBooleanArg(_dword i) {
  lua_State* L;
  int index = ArgIndex(i, &L);
  return index && lua_toboolean(L, index);
}

// Every numeric getter: 0 past the end, else the Lua number converted.
#define ZARVO_NUMBER_GETTER(Name, Type, Convert)              \
  Type LuaScriptManager::Name(_dword i) {                     \
    lua_State* L;                                             \
    int index = ArgIndex(i, &L);                              \
    return index ? Type(Convert(lua_tonumber(L, index))) : Type(0); \
  }
// Narrow types get 32 bits first and are then cast, so if NumberToBits32 yields 300, GetUInt8Arg
// returns 300 - 256 = 44. The float and double getters pass no conversion and only cast the Lua
// number.
ZARVO_NUMBER_GETTER(GetCharArg, _char, NumberToBits32)
ZARVO_NUMBER_GETTER(GetInt8Arg, int8_t, NumberToBits32)
ZARVO_NUMBER_GETTER(GetInt16Arg, int16_t, NumberToBits32)
ZARVO_NUMBER_GETTER(GetInt32Arg, int32_t, NumberToBits32)
ZARVO_NUMBER_GETTER(GetInt64Arg, int64_t, NumberToInt64)
ZARVO_NUMBER_GETTER(GetUInt8Arg, uint8_t, NumberToBits32)
ZARVO_NUMBER_GETTER(GetUInt16Arg, uint16_t, NumberToBits32)
ZARVO_NUMBER_GETTER(GetUInt32Arg, uint32_t, NumberToUInt64)
ZARVO_NUMBER_GETTER(GetUInt64Arg, uint64_t, NumberToUInt64)
ZARVO_NUMBER_GETTER(GetFloatArg, float, )
ZARVO_NUMBER_GETTER(GetDoubleArg, double, )
#undef ZARVO_NUMBER_GETTER

const _char* LuaScriptManager::GetStringArg(_dword i) {
  lua_State* L;
  int index = ArgIndex(i, &L);
  if (!index) return u"";
  // The buffer is taken before the conversion because TextForm may write into it or return a
  // different block. Comparing the pointers afterwards tells which happened.
  _char* pooled = TakePooledBuffer();
  if (!pooled) return u"";
  _char* text = TextForm(L, index, pooled);
  if (text == pooled) {
    // The string is tagged with the current call depth, so it lives until FinishCall ends this
    // call. Code that needs the text longer has to copy it.
    mTempStrings.Append(TempString{pooled, mCalls.Length(), kPooled});
  } else {
    // The unused buffer goes straight back to the pool, and the separate text is recorded with
    // kind 0 so that it is released through Free.
    mBufferPool.Enqueue(pooled);
    mTempStrings.Append(TempString{text, mCalls.Length(), 0});
  }
  return text;
}

ScriptObject* LuaScriptManager::GetObjectArg(_dword i) {
  lua_State* L;
  int index = ArgIndex(i, &L);
  return index ? ObjectAt(L, index) : _null;
}

void LuaScriptManager::GetVariableArg(_dword i, Variable& value) {
  // ArgIndex sets L only on success, so it starts as the active state. A missing argument reaches
  // ReadVariable as index 0.
  lua_State* L = ActiveState();
  int index = ArgIndex(i, &L);
  ReadVariable(L, index, value);
}

// ---- results ---------------------------------------------------------------------

int LuaScriptManager::FinishCall(int results) {
  // With no call open, any leftover temporary strings are dropped and no results are reported.
  if (!mCalls.Length()) {
    ReleaseTempStrings(0);
    return 0;
  }
  CallContext& call = mCalls[mCalls.Length() - 1];
  // The state is copied out because the context is gone after Pop but L is still needed to raise
  // the error.
  lua_State* L = call.mL;
  // The profile frame and temporary strings are closed while the context is still on the stack:
  // strings carry the depth counted with this call included, so popping first would compare
  // against the wrong depth.
  if (call.mProfiled) CloseFrame(true);
  if (mTempStrings.Length() && mTempStrings[mTempStrings.Length() - 1].mDepth >= mCalls.Length())
    ReleaseTempStrings(mCalls.Length());
  mCalls.Pop();
  if (mPendingError.Empty()) return results;
  {
    // A pending error replaces the results. The inner block destroys the std::string before
    // lua_error, which does not return and may jump past destructors. The error is cleared first
    // so the next call does not raise it again.
    std::string text = ToUtf8(mPendingError, mPendingError.Length());
    mPendingError.Clear();
    lua_pushlstring(L, text.data(), text.size());
  }
  return lua_error(L);  // nothing of C++ is alive here
}

#define ZARVO_RESULT(Name, Type, Push)                              \
  int LuaScriptManager::Name(Type value, bool finish) {             \
    int n = 0;                                                      \
    if (CallContext* call = CurrentCall()) {                        \
      lua_State* L = call->mL;                                      \
      Push;                                                         \
      n = 1;                                                        \
    }                                                               \
    return finish ? FinishCall(n) : n;                              \
  }
// Each setter pushes one value and returns 1, or pushes nothing and returns 0 when no call is
// open. With finish set, it also ends the call, and a pending error is then raised instead of
// returning. Without it, the context stays open and FinishCall must still follow.
ZARVO_RESULT(ReturnBoolean, bool, lua_pushboolean(L, value))
ZARVO_RESULT(ReturnChar, _char, lua_pushinteger(L, lua_Integer(_word(value))))
ZARVO_RESULT(ReturnInt8, int8_t, lua_pushinteger(L, lua_Integer(value)))
ZARVO_RESULT(ReturnInt16, int16_t, lua_pushinteger(L, lua_Integer(value)))
ZARVO_RESULT(ReturnInt32, int32_t, lua_pushinteger(L, lua_Integer(value)))
ZARVO_RESULT(ReturnInt64, int64_t, lua_pushinteger(L, lua_Integer(PushedLow32(_qword(value)))))
ZARVO_RESULT(ReturnUInt8, uint8_t, lua_pushinteger(L, lua_Integer(value)))
ZARVO_RESULT(ReturnUInt16, uint16_t, lua_pushinteger(L, lua_Integer(value)))
ZARVO_RESULT(ReturnUInt32, uint32_t, lua_pushinteger(L, lua_Integer(PushedLow32(value))))
ZARVO_RESULT(ReturnUInt64, uint64_t, lua_pushinteger(L, lua_Integer(PushedLow32(value))))
ZARVO_RESULT(ReturnFloat, float, lua_pushnumber(L, value))
ZARVO_RESULT(ReturnDouble, double, lua_pushnumber(L, value))
ZARVO_RESULT(ReturnString, const _char*, PushResultString(L, value))
ZARVO_RESULT(ReturnObject, ScriptObject*, PushObject(L, value))
#undef ZARVO_RESULT

int LuaScriptManager::ReturnVariable(const Variable& value, bool finish) {
  int n = 0;
  if (CallContext* call = CurrentCall()) {
    // The call's object is passed along with the value, so this has to run before FinishCall pops
    // the context.
    PushVariable(call->mL, value, call->mObject);
    n = 1;
  }
  return finish ? FinishCall(n) : n;
}

// Self takes precedence over a pending run result. When there is neither, Lua receives no value at
// all.
int LuaScriptManager::ReturnNone(bool finish) {
  int n = 0;
  if (CallContext* call = CurrentCall()) {
    if (call->mObject) {
      lua_pushvalue(call->mL, 1);  // methods without a result return self
      n = 1;
    } else if (mPendingResult) {
      mPendingResult = false;  // the value a run left on the stack
      n = 1;
    }
  }
  return finish ? FinishCall(n) : n;
}

int LuaScriptManager::PushResultString(lua_State* L, const _char* text) {
  if (!text) text = u"";
  _dword length = _dword(StrLen(text));
  // Short texts are converted once, into the return buffer.
  if (!mReturnBuffer) mReturnBuffer = static_cast<char*>(Alloc(1024));
  if (mReturnBuffer) {
    bool truncated = false;
    // The buffer is kept for later calls. A text that does not fit is measured by a pass with no
    // destination, then converted into a heap block of exactly that size plus one byte for the
    // terminator.
    _dword n = ToUtf8(text, length, mReturnBuffer, 1024, &truncated);
    if (!truncated) {
      lua_pushlstring(L, mReturnBuffer, n);
      return 1;
    }
  }
  _dword bytes = ToUtf8(text, length, _null, 0);
  char* heap = static_cast<char*>(Alloc(bytes + 1));
  // An empty string is pushed on failure because the setters report one result regardless.
  if (!heap) {
    lua_pushliteral(L, "");
    return 1;
  }
  ToUtf8(text, length, heap, bytes + 1);
  lua_pushlstring(L, heap, bytes);
  Free(heap);
  return 1;
}

// ---- callbacks and references ------------------------------------------------

bool LuaScriptManager::PushObjectSlot(lua_State* L, ScriptObject* object, _dword key) {
  if (!PushObjectTable(L, object)) return false;
  lua_pushlightuserdata(L, SlotKey(key));
  // The raw read bypasses metatables, so a missing slot gives nil instead of running a property
  // getter. Removing the table leaves just the slot's value on top.
  lua_rawget(L, -2);
  lua_remove(L, -2);
  return true;
}

// Keeps a Lua function alive by storing it in the object's own table under a light userdata key.
// The return value is the key on success and 0 otherwise, which is why 0 is refused as a key.
_dword LuaScriptManager::StoreCallbackArg(ScriptObject* object, _dword key, _dword argIndex) {
  lua_State* L;
  int index = ArgIndex(argIndex, &L);
  if (!index || !key || lua_type(L, index) != LUA_TFUNCTION) return 0;
  if (!PushObjectTable(L, object)) return 0;
  lua_pushlightuserdata(L, SlotKey(key));
  // ArgIndex yields a positive index, so it still names the argument after the table and key were
  // pushed.
  lua_pushvalue(L, index);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return key;
}

int LuaScriptManager::RefFunctionArg(_dword argIndex) {
  lua_State* L;
  int index = ArgIndex(argIndex, &L);
  if (!index || lua_type(L, index) != LUA_TFUNCTION) return 0;
  // luaL_ref pops what it stores, so a copy is pushed and the argument stays in place.
  lua_pushvalue(L, index);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Setting the slot to nil lets Lua collect the function. The caller's key is zeroed even when the
// manager is closing or the table cannot be reached, so a second call does nothing.
void LuaScriptManager::ClearCallback(ScriptObject* object, _dword& key) {
  if (key && !mClosing) {
    lua_State* L = StateOf(object);
    if (L && PushObjectTable(L, object)) {
      lua_pushlightuserdata(L, SlotKey(key));
      lua_pushnil(L);
      lua_rawset(L, -3);
      lua_pop(L, 1);
    }
  }
  key = 0;
}

void LuaScriptManager::ReleaseRef(int& reference) {
  // Zero and negative values count as no reference. During closing the registry is left alone and
  // only the variable is reset.
  if (reference > 0 && !mClosing) {
    if (lua_State* L = ActiveState()) luaL_unref(L, LUA_REGISTRYINDEX, reference);
  }
  reference = 0;
}

// Moves a function from the registry into the object's table. The reference is consumed whether or
// not the move works, so the caller must not use or release it afterwards.
_dword LuaScriptManager::MoveRefToObject(ScriptObject* object, _dword key, int& reference) {
  lua_State* L = StateOf(object);
  if (!key || reference <= 0 || !L || !PushObjectTable(L, object)) {
    ReleaseRef(reference);
    return 0;
  }
  lua_pushlightuserdata(L, SlotKey(key));
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  // Released only after the table holds the function, so it stays reachable throughout.
  ReleaseRef(reference);
  return key;
}

int LuaScriptManager::MakeCallable(const NativeFunction& function, lua_CFunction adapter) {
  lua_State* L = ActiveState();
  if (!L || !adapter) return 0;
  const void* key = _null;
  PushClosure(L, function, adapter, &key);
  // The closure is popped into the registry, and the caller owns the returned reference.
  // ReleaseRef or MoveRefToObject gives it up.
  int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  // The record is made up front because ProfileEnter ignores functions without one.
  if (mProfiling && key) {
    if (mOpenClass) MakeNativeRecord(key, Format(u"%ls.%ls", FromUtf8(mClassName), u"__call"));
    else MakeNativeRecord(key, WString(u"__call"));
  }
  return reference;
}

}  // namespace Zarvo
