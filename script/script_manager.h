// IScriptManager: the only way the program talks to scripts. It owns the Lua
// states, runs chunks, reports script errors, converts values (Variable),
// binds native classes and profiles script calls. Everything runs on the
// user-interface thread; the manager takes no locks.
//
// Narrow text arguments are UTF-8; wide ones are UTF-16 (_char).
// Registering classes is easiest through script/script_class.h.
#pragma once

#include <cstring>
#include <type_traits>

#include "core/array.h"
#include "core/wstring.h"
#include "script/script_object.h"
#include "script/variable.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace Zarvo {

struct ConfigTree;

// Result modes of the run operations.
enum ScriptResultMode : _dword {
  kResultDiscard = 0,  // drop the chunk's result
  kResultVariable = 1, // convert the first result into the returned Variable
  kResultOnStack = 2,  // leave it on the Lua stack for the calling native function
};

// Bytes of a chunk with the name error messages show ("@name").
struct ScriptStream {
  const void* mBytes;
  _dword mLength;
  const _char* mName;
};

// A native function or member-function pointer as the bytes a closure carries.
// Empty (size 0) when the pointer is null: calling such a closure raises
// "Internal Error : function empty".
struct NativeFunction {
  _byte mBytes[16] = {};
  _dword mSize = 0;

  NativeFunction() = default;
  template <typename F>
  static NativeFunction From(F function) {
    static_assert(sizeof(F) <= sizeof(mBytes) && std::is_trivially_copyable<F>::value, "function pointer too large");
    NativeFunction n;
    if (function != nullptr) {
      std::memcpy(n.mBytes, &function, sizeof(F));
      n.mSize = sizeof(F);
    }
    return n;
  }
  template <typename F>
  static F To(const void* bytes) {
    F function;
    std::memcpy(&function, bytes, sizeof(F));
    return function;
  }
  bool Empty() const { return mSize == 0; }
};

// Called with the error text of every failing chunk; its result is handed
// back by InvokeErrorCallback.
typedef _dword (*ScriptErrorCallback)(const _char* text);

class IScriptManager {
 public:
  virtual ~IScriptManager() {}

  // ---- states, chunks and fields -----------------------------------------
  virtual void SetErrorCallback(ScriptErrorCallback callback) = 0;
  // null makes a new interpreter (owned); a given state is adopted, not
  // owned. Returns the new state's index, 0xFFFFFFFF when none could be made.
  virtual _dword CreateScriptState(lua_State* state) = 0;
  virtual bool SwitchScriptState(_dword index) = 0;
  virtual _dword GetScriptType() = 0;  // always 2 (Lua)
  virtual lua_State* GetNativeState() = 0;
  virtual void Initialize() = 0;
  virtual void Finalize() = 0;
  virtual lua_State* GetLuaState() = 0;
  // Compile without running: a registry reference to the function, 0 on failure.
  virtual int CompileString(const _char* source) = 0;
  virtual int CompileBuffer(const void* bytes, _dword length) = 0;
  virtual int CompileFile(const _char* path) = 0;
  virtual Variable RunString(const _char* source, const _char* chunkName, _dword mode) = 0;
  // Recognises boxed configuration files ("LUC1").
  virtual Variable RunBuffer(const ScriptStream& stream, _dword mode) = 0;
  virtual Variable RunFile(const _char* path, _dword mode) = 0;
  // object null: the global. Raw set: property setters are not called.
  virtual void SetField(ScriptObject* object, const char* name, const Variable& value) = 0;
  virtual void SetField(ScriptObject* object, const _char* name, const Variable& value) = 0;
  // Normal indexing: property getters run. The Lua value decides the kind.
  virtual Variable GetField(ScriptObject* object, const char* name) = 0;
  virtual Variable GetField(ScriptObject* object, const _char* name) = 0;

  // ---- class registration (a class is open between BeginClass and EndClass)
  // The constructor gets context as its first upvalue (a light userdata):
  // the class's objects made in this state act on it.
  virtual void BeginClass(const char* name, lua_CFunction constructor, void* context) = 0;
  virtual void EndClass() = 0;
  // With a class open: a method (isStatic false) or a member of the class
  // table (true); with none open: a global function.
  virtual void RegisterFunction(const char* name, const NativeFunction& function, lua_CFunction adapter,
                                bool isStatic) = 0;
  // An empty name registers the catch-all accessor (called with the key).
  virtual void RegisterProperty(const char* name, const NativeFunction& getter, lua_CFunction getterAdapter,
                                const NativeFunction& setter, lua_CFunction setterAdapter) = 0;
  virtual void RegisterReadOnlyProperty(const char* name, const NativeFunction& getter,
                                        lua_CFunction getterAdapter) = 0;
  virtual void RegisterConstant(const char* name, const Variable& value, bool isStatic) = 0;
  // Calls className.new() and stores the result as the global.
  virtual bool CreateGlobalObject(const char* globalName, const char* className) = 0;

  // ---- object lifetime ----------------------------------------------------
  virtual void BindObject(const char* className, ScriptObject* object, bool privateFields) = 0;
  virtual void UnbindObject(ScriptObject* object) = 0;
  virtual ScriptObject* AttachChild(ScriptObject* parent, ScriptObject* child) = 0;
  virtual ScriptObject* AddObjectRef(ScriptObject* object) = 0;
  virtual void DetachChild(ScriptObject* parent, ScriptObject* child) = 0;
  virtual void ReleaseObjectRef(ScriptObject* object) = 0;
  virtual void HoldObject(ScriptObject* object) = 0;
  virtual void UnholdObject(ScriptObject* object) = 0;

  // ---- the native call protocol -------------------------------------------
  // The object of the running call (argument 1 when it is a bound object of
  // the called method's class). Unless peek, it becomes the call's object and
  // the argument indexes shift by one.
  virtual ScriptObject* GetThis(_dword reserved, bool peek) = 0;
  // Starts a call from Lua thread L. function null: returns the bytes of the
  // native function carried by the running closure (null when empty).
  virtual const void* BeginCall(lua_State* L, const void* function) = 0;
  // BeginCall(L, null), GetThis(0, false) and, with an object,
  // ProfileEnter in one step, for method adapters.
  virtual const void* BeginMethodCall(lua_State* L, ScriptObject** object) = 0;
  virtual _dword ReservedQuery(_dword value) = 0;
  virtual int MakeCallable(const NativeFunction& function, lua_CFunction adapter) = 0;
  // Stores argument argIndex in the object's table under the slot key when it
  // is a function; returns key, else 0.
  virtual _dword StoreCallbackArg(ScriptObject* object, _dword key, _dword argIndex) = 0;
  virtual int RefFunctionArg(_dword argIndex) = 0;
  virtual void ClearCallback(ScriptObject* object, _dword& key) = 0;
  virtual void ReleaseRef(int& reference) = 0;
  virtual _dword MoveRefToObject(ScriptObject* object, _dword key, int& reference) = 0;
  virtual _dword GetArgCount() = 0;
  // Argument getters: 0-based index; 0 / false / "" / null past the end.
  virtual bool GetBooleanArg(_dword index) = 0;
  virtual _char GetCharArg(_dword index) = 0;
  virtual int8_t GetInt8Arg(_dword index) = 0;
  virtual int16_t GetInt16Arg(_dword index) = 0;
  virtual int32_t GetInt32Arg(_dword index) = 0;
  virtual int64_t GetInt64Arg(_dword index) = 0;
  virtual uint8_t GetUInt8Arg(_dword index) = 0;
  virtual uint16_t GetUInt16Arg(_dword index) = 0;
  virtual uint32_t GetUInt32Arg(_dword index) = 0;
  virtual uint64_t GetUInt64Arg(_dword index) = 0;
  virtual float GetFloatArg(_dword index) = 0;
  virtual double GetDoubleArg(_dword index) = 0;
  // Valid until the call ends.
  virtual const _char* GetStringArg(_dword index) = 0;
  virtual ScriptObject* GetObjectArg(_dword index) = 0;
  virtual void GetVariableArg(_dword index, Variable& value) = 0;
  // Result setters: push one value, then end the call (which raises a pending
  // script error), and return the count for the adapter to return. With
  // finish false they only push; FinishCall then ends the call, so an
  // adapter can destroy its C++ objects before an error unwinds it.
  // ReturnNone returns the call's object (methods return self).
  virtual int ReturnVariable(const Variable& value, bool finish = true) = 0;
  virtual int ReturnNone(bool finish = true) = 0;
  virtual int ReturnBoolean(bool value, bool finish = true) = 0;
  virtual int ReturnChar(_char value, bool finish = true) = 0;
  virtual int ReturnInt8(int8_t value, bool finish = true) = 0;
  virtual int ReturnInt16(int16_t value, bool finish = true) = 0;
  virtual int ReturnInt32(int32_t value, bool finish = true) = 0;
  virtual int ReturnInt64(int64_t value, bool finish = true) = 0;
  virtual int ReturnUInt8(uint8_t value, bool finish = true) = 0;
  virtual int ReturnUInt16(uint16_t value, bool finish = true) = 0;
  virtual int ReturnUInt32(uint32_t value, bool finish = true) = 0;
  virtual int ReturnUInt64(uint64_t value, bool finish = true) = 0;
  virtual int ReturnFloat(float value, bool finish = true) = 0;
  virtual int ReturnDouble(double value, bool finish = true) = 0;
  virtual int ReturnString(const _char* text, bool finish = true) = 0;
  virtual int ReturnObject(ScriptObject* object, bool finish = true) = 0;
  virtual int FinishCall(int results) = 0;
  // Raised as a script error when the current native call ends.
  virtual void SetPendingError(const _char* text) = 0;

  // ---- calling script functions (registry reference, or with an object the
  // slot key of a stored callback) ----------------------------------------
  virtual Variable CallFunction(ScriptObject* object, int reference, const Array<Variable>& arguments) = 0;
  virtual Variable CallFunction(ScriptObject* object, int reference, const Variable& argument) = 0;
  virtual Variable CallFunction(ScriptObject* object, int reference) = 0;

  // ---- profiling ----------------------------------------------------------
  virtual void EnableProfiling(bool on) = 0;
  virtual void DumpProfile() = 0;
  virtual void SetCostThreshold(_long ms) = 0;
  virtual _long GetCostThreshold() = 0;
  virtual bool IsProfiling() = 0;
  // Opens a frame for the running native call when the function has a
  // profile record (true); the frame closes when the call ends, or earlier
  // with ProfileLeave.
  virtual bool ProfileEnter(const void* function) = 0;
  virtual void ProfileLeave() = 0;
  // threshold > 0 starts tracking; 0 or less stops it and writes the report.
  virtual void EnableAllocTracking(_long threshold) = 0;

  // ---- errors, collection, boxed configuration -------------------------------
  virtual _dword InvokeErrorCallback(const _char* text) = 0;
  virtual const WString& GetLastError() = 0;
  virtual void CollectGarbage() = 0;
  virtual bool SaveConfig(const ConfigTree* tree, const _char* name, const _char* path) = 0;
};

}  // namespace Zarvo
