// Zarvo::LuaScriptManager: IScriptManager on the installed LuaJIT (Lua 5.1
// C API). Internal to script/: the rest of the program sees IScriptManager.
//
// How objects are realised on a stock interpreter:
// - an object table carries, under a private light-userdata key, a small
//   full userdata: the hidden block (tag "SPT" and the native pointer) and at
//   the same time the finalizer whose __gc deletes the native object once the
//   table is unreachable (or keeps both alive while the hold count is above 0);
// - the class metatable's __index is a small Lua function that looks into the
//   class metatable (methods, constants) and then asks the property getters;
//   private-field objects use a second metatable that looks into their
//   private table first;
// - a class table reaches its class storage table through a private key.
#pragma once

#include "core/containers.h"
#include "script/config_box.h"
#include "script/script_manager.h"

struct lua_Debug;

namespace Zarvo {

struct ScriptClassInfo;
struct ScriptStateRecord;
struct ProfileRecord;
struct ScriptBinding;
struct FunctionSlot;

// A call in progress as the profiler sees it; a null record marks the start
// of a protected call.
struct ProfileFrame {
  ProfileRecord* mRecord = _null;
  _qword mStart = 0;
};

struct AllocRecord {
  _dword mTotal = 0;  // bytes
  _dword mCount = 0;
};

class LuaScriptManager : public IScriptManager {
 public:
  LuaScriptManager();
  ~LuaScriptManager() override;

  void SetErrorCallback(ScriptErrorCallback callback) override { mErrorCallback = callback; }
  _dword CreateScriptState(lua_State* state) override;
  bool SwitchScriptState(_dword index) override;
  _dword GetScriptType() override { return 2; }
  lua_State* GetNativeState() override { return mLuaState; }
  void Initialize() override {}
  void Finalize() override {}
  lua_State* GetLuaState() override { return mLuaState; }
  int CompileString(const _char* source) override;
  int CompileBuffer(const void* bytes, _dword length) override;
  int CompileFile(const _char* path) override;
  Variable RunString(const _char* source, const _char* chunkName, _dword mode) override;
  Variable RunBuffer(const ScriptStream& stream, _dword mode) override;
  Variable RunFile(const _char* path, _dword mode) override;
  void SetField(ScriptObject* object, const char* name, const Variable& value) override;
  void SetField(ScriptObject* object, const _char* name, const Variable& value) override;
  Variable GetField(ScriptObject* object, const char* name) override;
  Variable GetField(ScriptObject* object, const _char* name) override;

  void BeginClass(const char* name, lua_CFunction constructor, void* context) override;
  void EndClass() override;
  void RegisterFunction(const char* name, const NativeFunction& function, lua_CFunction adapter,
                        bool isStatic) override;
  void RegisterProperty(const char* name, const NativeFunction& getter, lua_CFunction getterAdapter,
                        const NativeFunction& setter, lua_CFunction setterAdapter) override;
  void RegisterReadOnlyProperty(const char* name, const NativeFunction& getter, lua_CFunction getterAdapter) override;
  void RegisterConstant(const char* name, const Variable& value, bool isStatic) override;
  bool CreateGlobalObject(const char* globalName, const char* className) override;

  void BindObject(const char* className, ScriptObject* object, bool privateFields) override;
  void UnbindObject(ScriptObject* object) override;
  ScriptObject* AttachChild(ScriptObject* parent, ScriptObject* child) override;
  ScriptObject* AddObjectRef(ScriptObject* object) override;
  void DetachChild(ScriptObject* parent, ScriptObject* child) override;
  void ReleaseObjectRef(ScriptObject* object) override;
  void HoldObject(ScriptObject* object) override;
  void UnholdObject(ScriptObject* object) override;

  ScriptObject* GetThis(_dword reserved, bool peek) override;
  const void* BeginCall(lua_State* L, const void* function) override;
  const void* BeginMethodCall(lua_State* L, ScriptObject** object) override;
  _dword ReservedQuery(_dword) override { return 0; }
  int MakeCallable(const NativeFunction& function, lua_CFunction adapter) override;
  _dword StoreCallbackArg(ScriptObject* object, _dword key, _dword argIndex) override;
  int RefFunctionArg(_dword argIndex) override;
  void ClearCallback(ScriptObject* object, _dword& key) override;
  void ReleaseRef(int& reference) override;
  _dword MoveRefToObject(ScriptObject* object, _dword key, int& reference) override;
  _dword GetArgCount() override;
  bool GetBooleanArg(_dword index) override;
  _char GetCharArg(_dword index) override;
  int8_t GetInt8Arg(_dword index) override;
  int16_t GetInt16Arg(_dword index) override;
  int32_t GetInt32Arg(_dword index) override;
  int64_t GetInt64Arg(_dword index) override;
  uint8_t GetUInt8Arg(_dword index) override;
  uint16_t GetUInt16Arg(_dword index) override;
  uint32_t GetUInt32Arg(_dword index) override;
  uint64_t GetUInt64Arg(_dword index) override;
  float GetFloatArg(_dword index) override;
  double GetDoubleArg(_dword index) override;
  const _char* GetStringArg(_dword index) override;
  ScriptObject* GetObjectArg(_dword index) override;
  void GetVariableArg(_dword index, Variable& value) override;
  int ReturnVariable(const Variable& value, bool finish = true) override;
  int ReturnNone(bool finish = true) override;
  int ReturnBoolean(bool value, bool finish = true) override;
  int ReturnChar(_char value, bool finish = true) override;
  int ReturnInt8(int8_t value, bool finish = true) override;
  int ReturnInt16(int16_t value, bool finish = true) override;
  int ReturnInt32(int32_t value, bool finish = true) override;
  int ReturnInt64(int64_t value, bool finish = true) override;
  int ReturnUInt8(uint8_t value, bool finish = true) override;
  int ReturnUInt16(uint16_t value, bool finish = true) override;
  int ReturnUInt32(uint32_t value, bool finish = true) override;
  int ReturnUInt64(uint64_t value, bool finish = true) override;
  int ReturnFloat(float value, bool finish = true) override;
  int ReturnDouble(double value, bool finish = true) override;
  int ReturnString(const _char* text, bool finish = true) override;
  int ReturnObject(ScriptObject* object, bool finish = true) override;
  int FinishCall(int results) override;
  void SetPendingError(const _char* text) override { mPendingError = text; }

  Variable CallFunction(ScriptObject* object, int reference, const Array<Variable>& arguments) override;
  Variable CallFunction(ScriptObject* object, int reference, const Variable& argument) override;
  Variable CallFunction(ScriptObject* object, int reference) override;

  void EnableProfiling(bool on) override;
  void DumpProfile() override;
  void SetCostThreshold(_long ms) override { mCostThreshold = ms; }
  _long GetCostThreshold() override { return mCostThreshold; }
  bool IsProfiling() override { return mProfiling; }
  bool ProfileEnter(const void* function) override;
  void ProfileLeave() override;
  void EnableAllocTracking(_long threshold) override;

  _dword InvokeErrorCallback(const _char* text) override { return mErrorCallback ? mErrorCallback(text) : 0; }
  const WString& GetLastError() override { return mLastError; }
  void CollectGarbage() override;
  bool SaveConfig(const ConfigTree* tree, const _char* name, const _char* path) override;

  // Beyond the interface (tools and tests).
  // False when the last compile, run or call failed (whatever the error value).
  bool LastRunSucceeded() const { return mLastRunOk; }
  // Allocation tracking needs a state made with this program's allocator,
  // which some 64-bit LuaJIT builds refuse.
  bool AllocTrackingAvailable() const;
  _dword StateCount() const { return mStates.Length(); }

  // ---- used by the Lua-facing C functions of script/ ----------------------
  struct CallContext {
    ScriptObject* mObject;
    lua_State* mL;
    const FunctionSlot* mSlot;  // the running closure's slot, null for constructors
    int mTop;                   // argument count, -1 until asked for (arguments are read before results are pushed)
    bool mProfiled;             // a profile frame is open for it: closed when the call ends
  };
  // The stack of calls in progress (grows, never shrinks).
  class CallStack {
   public:
    CallStack() = default;
    CallStack(const CallStack&) = delete;
    CallStack& operator=(const CallStack&) = delete;
    ~CallStack() { ::operator delete(mData); }
    _dword Length() const { return mCount; }
    CallContext& operator[](_dword index) { return mData[index]; }
    const CallContext& operator[](_dword index) const { return mData[index]; }
    CallContext& Push() {
      if (mCount == mCapacity) Grow();
      return mData[mCount++];
    }
    void Pop() { --mCount; }
    void Clear() { mCount = 0; }

   private:
    void Grow() {
      _dword capacity = mCapacity ? mCapacity * 2 : 16;
      CallContext* data = static_cast<CallContext*>(::operator new(sizeof(CallContext) * capacity));
      for (_dword i = 0; i < mCount; ++i) data[i] = mData[i];
      ::operator delete(mData);
      mData = data;
      mCapacity = capacity;
    }
    CallContext* mData = _null;
    _dword mCount = 0;
    _dword mCapacity = 0;
  };
  struct TempString {
    _char* mText;
    _dword mDepth;
    _dword mKind;  // kPooled or 0 (heap)
  };
  static const _dword kPooled = 1024;
  static const _dword kPoolChars = 1024;

  // The Lua thread native code works on: the caller of the running native
  // call, else the current state.
  lua_State* ActiveState() const {
    if (mFinalizerState) return mFinalizerState;
    return mCalls.Length() ? mCalls[mCalls.Length() - 1].mL : mLuaState;
  }
  // Protected call of the function below nargs arguments on the top of L's
  // stack, one result. Returns the Lua status; reports a failure.
  int ProtectedCall(lua_State* L, int nargs);
  void ReportError(lua_State* L);
  // Values.
  void PushVariable(lua_State* L, const Variable& value, ScriptObject* returningFrom, int depth = 0);
  void ReadVariable(lua_State* L, int index, Variable& value, int depth = 0);
  // Text form of the Lua value at index into buffer (kPoolChars units) or a
  // new heap buffer (returned; the caller frees it with Free when != buffer).
  _char* TextForm(lua_State* L, int index, _char* buffer);
  void PushObject(lua_State* L, ScriptObject* object);
  ScriptObject* ObjectAt(lua_State* L, int index);
  void ReleaseAnchor(lua_State* L, ScriptObject* object);
  void FinalizeObject(lua_State* L, int index);
  // Stores value (top) under key (below it) in the class metatable and in the
  // method tables of the class's objects; pops both.
  void SetClassMember(lua_State* L, ScriptClassInfo* info);
  // Profiler hooks.
  void OnCallHook(lua_State* L, lua_Debug* ar);
  void OnAlloc(size_t bytes);

 private:
  ScriptStateRecord* MakeStateRecord(lua_State* L, bool owns, bool customAlloc);
  void CloseStateRecord(ScriptStateRecord* record);
  ScriptClassInfo* FindClass(ScriptStateRecord* record, const char* name) const;
  void PushClosure(lua_State* L, const NativeFunction& function, lua_CFunction adapter, const void** key);
  void MakeNativeRecord(const void* key, const WString& name);
  bool PushObjectTable(lua_State* L, ScriptObject* object);
  // Pushes what the object's table holds under a callback's slot key; false
  // (nothing pushed) when the object has no table on L.
  bool PushObjectSlot(lua_State* L, ScriptObject* object, _dword key);
  lua_State* StateOf(ScriptObject* object) const;
  Variable RunChunk(const char* bytes, size_t length, const char* chunkName, _dword mode, bool pendOnError);
  Variable RunBoxedConfig(const ScriptStream& stream);
  Variable FinishRun(lua_State* L, int status, _dword mode, bool pendOnError);
  Variable CallResolved(lua_State* L, int nargs);
  bool PushCallable(lua_State* L, ScriptObject* object, int reference);
  int Compile(const char* bytes, size_t length, const char* chunkName);
  void ReleaseTempStrings(_dword depth);
  _char* TakePooledBuffer();
  int PushResultString(lua_State* L, const _char* text);
  void UnwindCalls(_dword depth);
  CallContext* CurrentCall() { return mCalls.Length() ? &mCalls[mCalls.Length() - 1] : _null; }
  ScriptObject* ThisOf(const CallContext& call);
  int ArgTop(CallContext& call);
  // Lua index of argument i of the running call, 0 when it is past the end.
  int ArgIndex(_dword i, lua_State** L);
  void CloseFrame(bool cfunc);
  void WriteProfileReport();
  void WriteAllocReport();

  // The manager's state.
  ScriptErrorCallback mErrorCallback = _null;
  Array<ConfigTree*> mConfigTrees;
  Array<ScriptStateRecord*> mStates;
  lua_State* mLuaState = _null;
  bool mProfiling = false;
  _long mCostThreshold = -1;
  Hash<const void*, ProfileRecord*> mProfiles;
  Stack<ProfileFrame> mProfStack;  // a null record marks a protected call
  _long mAllocThreshold = -1;
  Hash<WString, AllocRecord> mAllocRecords;
  CallStack mCalls;
  Array<TempString> mTempStrings;
  Queue<_char*> mBufferPool;
  char* mReturnBuffer = _null;
  const char* mClassName = _null;  // the open class's name (mOpenClass->mName)
  ScriptStateRecord* mCurrent = _null;
  bool mPendingResult = false;
  WString mLastError;
  WString mPendingError;

  // Implementation state.
  ScriptClassInfo* mOpenClass = _null;
  bool mLastRunOk = true;
  bool mClosing = false;
  lua_State* mFinalizerState = _null;
  bool mInAllocHook = false;
  // Last table GetThis resolved, and its object.
  const void* mCachedTable = _null;
  ScriptObject* mCachedObject = _null;
  Link<ScriptBinding> mBindings;

 public:
  // The cache of the last object table resolved.
  void ForgetCachedObject(ScriptObject* object) {
    if (mCachedObject == object) mCachedObject = _null, mCachedTable = _null;
  }
  void CacheObject(const void* table, ScriptObject* object) { mCachedTable = table, mCachedObject = object; }
  bool LookupCache(const void* table, ScriptObject** object) const {
    if (table != mCachedTable || !mCachedObject) return false;
    *object = mCachedObject;
    return true;
  }
};

}  // namespace Zarvo
