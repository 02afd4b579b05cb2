// Registering native classes for scripts. The typed adapters below are
// generated from the member-function signatures; nothing is written by hand
// per method.
//
// A class with a constructor, constants, properties, methods and a stored
// callback:
//
//   class Button : public ScriptObject {
//    public:
//     Button() { GetScriptManager()->BindObject("Button", this, false); }
//
//     WString GetText() { return mText; }            // property "text"
//     void SetText(const WString& text) { mText = text; }
//     _long Move(_long dx, _long dy) { return mX += dx, mY += dy, mX; }
//     void Close() {}                                 // returns self to Lua
//
//     // "onClick": assigning a function stores it in the object's table
//     // under slot key 16; the argument is read by position.
//     _long GetOnClick() { return 0; }
//     void SetOnClick(ScriptArg value) {
//       IScriptManager* m = GetScriptManager();
//       m->ClearCallback(this, mOnClick);
//       mOnClick = m->StoreCallbackArg(this, 16, value.mIndex);
//     }
//     void Click() {                                  // called later by native code
//       if (mOnClick) GetScriptManager()->CallFunction(this, int(mOnClick));
//     }
//
//     WString mText;
//     _long mX = 0, mY = 0;
//     _dword mOnClick = 0;
//   };
//
//   ScriptClass<Button>(manager, "Button")
//       .Constant("typeid", Variable(30))              // on the class table and on instances
//       .Property("text", &Button::GetText, &Button::SetText)
//       .Property("onClick", &Button::GetOnClick, &Button::SetOnClick)
//       .Method("move", &Button::Move)
//       .Method("close", &Button::Close);               // EndClass when the temporary dies
//
// In Lua: local b = Button.new(); b.text = "OK"; b:move(1, 2);
//         b.onClick = function() print("clicked") end
//
// Argument types: bool, _char, the 8- to 64-bit integers (of any spelling),
// float, double, const _char* (valid during the call), WString (by value or
// const reference), Variable (kind decided by the Lua value), ScriptArg (the
// argument's index, for StoreCallbackArg, RefFunctionArg, GetVariableArg) and
// pointers to ScriptObject classes (null unless the argument is a bound object
// of that class). A missing argument reads as 0, false, "" or null.
// Result types: void (methods return self), the same scalar types,
// const _char*/WString (text), Variable, and ScriptObject class pointers
// (handed to the script: it owns the object from then on unless native code
// holds it).
//
// Every object bound under a script class name must be of the C++ class
// whose members are registered under that name (or derived from it); a
// method called on an object of another class does nothing and returns
// nothing. Native code never raises script errors itself: it sets
// SetPendingError and the adapter raises it after the C++ work is done.
#pragma once

#include <type_traits>
#include <utility>

#include "script/application.h"
#include "script/script_manager.h"

namespace Zarvo {

// The position of an argument, for methods that look at it themselves.
struct ScriptArg {
  _dword mIndex;
};

namespace ScriptDetail {

template <typename T, typename = void>
struct Arg;

template <>
struct Arg<bool> {
  static bool Get(IScriptManager* m, _dword i) { return m->GetBooleanArg(i); }
};
template <>
struct Arg<_char> {
  static _char Get(IScriptManager* m, _dword i) { return m->GetCharArg(i); }
};
template <typename T>
struct Arg<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                               !std::is_same<T, _char>::value>> {
  static T Get(IScriptManager* m, _dword i) {
    if (std::is_signed<T>::value) {
      if (sizeof(T) == 1) return T(m->GetInt8Arg(i));
      if (sizeof(T) == 2) return T(m->GetInt16Arg(i));
      if (sizeof(T) == 4) return T(m->GetInt32Arg(i));
      return T(m->GetInt64Arg(i));
    }
    if (sizeof(T) == 1) return T(m->GetUInt8Arg(i));
    if (sizeof(T) == 2) return T(m->GetUInt16Arg(i));
    if (sizeof(T) == 4) return T(m->GetUInt32Arg(i));
    return T(m->GetUInt64Arg(i));
  }
};
template <>
struct Arg<float> {
  static float Get(IScriptManager* m, _dword i) { return m->GetFloatArg(i); }
};
template <>
struct Arg<double> {
  static double Get(IScriptManager* m, _dword i) { return m->GetDoubleArg(i); }
};
template <>
struct Arg<const _char*> {
  static const _char* Get(IScriptManager* m, _dword i) { return m->GetStringArg(i); }
};
template <>
struct Arg<WString> {
  static WString Get(IScriptManager* m, _dword i) { return WString(m->GetStringArg(i)); }
};
template <>
struct Arg<Variable> {
  static Variable Get(IScriptManager* m, _dword i) {
    Variable value;
    m->GetVariableArg(i, value);
    return value;
  }
};
template <>
struct Arg<ScriptArg> {
  static ScriptArg Get(IScriptManager*, _dword i) { return ScriptArg{i}; }
};
template <typename O>
struct Arg<O*, std::enable_if_t<std::is_base_of<ScriptObject, O>::value>> {
  static O* Get(IScriptManager* m, _dword i) { return dynamic_cast<O*>(m->GetObjectArg(i)); }
};

// Pushes a result without ending the call.
template <typename T, typename = void>
struct Result;

template <>
struct Result<bool> {
  static int Push(IScriptManager* m, bool v) { return m->ReturnBoolean(v, false); }
};
template <>
struct Result<_char> {
  static int Push(IScriptManager* m, _char v) { return m->ReturnChar(v, false); }
};
template <typename T>
struct Result<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                  !std::is_same<T, _char>::value>> {
  static int Push(IScriptManager* m, T v) {
    if (std::is_signed<T>::value) {
      if (sizeof(T) == 1) return m->ReturnInt8(int8_t(v), false);
      if (sizeof(T) == 2) return m->ReturnInt16(int16_t(v), false);
      if (sizeof(T) == 4) return m->ReturnInt32(int32_t(v), false);
      return m->ReturnInt64(int64_t(v), false);
    }
    if (sizeof(T) == 1) return m->ReturnUInt8(uint8_t(v), false);
    if (sizeof(T) == 2) return m->ReturnUInt16(uint16_t(v), false);
    if (sizeof(T) == 4) return m->ReturnUInt32(uint32_t(v), false);
    return m->ReturnUInt64(uint64_t(v), false);
  }
};
template <>
struct Result<float> {
  static int Push(IScriptManager* m, float v) { return m->ReturnFloat(v, false); }
};
template <>
struct Result<double> {
  static int Push(IScriptManager* m, double v) { return m->ReturnDouble(v, false); }
};
template <>
struct Result<const _char*> {
  static int Push(IScriptManager* m, const _char* v) { return m->ReturnString(v, false); }
};
template <>
struct Result<_char*> {
  static int Push(IScriptManager* m, const _char* v) { return m->ReturnString(v, false); }
};
template <>
struct Result<WString> {
  static int Push(IScriptManager* m, const WString& v) { return m->ReturnString(v.Str(), false); }
};
template <>
struct Result<Variable> {
  static int Push(IScriptManager* m, const Variable& v) { return m->ReturnVariable(v, false); }
};
template <typename O>
struct Result<O*, std::enable_if_t<std::is_base_of<ScriptObject, O>::value>> {
  static int Push(IScriptManager* m, O* v) { return m->ReturnObject(v, false); }
};

template <typename T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

template <typename... A>
struct List {};

// Calls the function with the arguments read by position and pushes its
// result. Its C++ objects (arguments, result) are all destroyed when it
// returns, before the call ends and may raise a script error.
template <typename R, typename Args>
struct Invoker;
template <typename R, typename... A>
struct Invoker<R, List<A...>> {
  template <typename Call, size_t... I>
  static int Run(IScriptManager* m, const Call& call, std::index_sequence<I...>) {
    try {
      if constexpr (std::is_void<R>::value) {
        call(Arg<Plain<A>>::Get(m, _dword(I))...);
        return m->ReturnNone(false);
      } else {
        return Result<Plain<R>>::Push(m, call(Arg<Plain<A>>::Get(m, _dword(I))...));
      }
    } catch (...) {
      m->SetPendingError(u"Internal Error : native exception");
      return 0;
    }
  }
};

template <typename F>
struct Signature;
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> {
  static_assert(std::is_base_of<ScriptObject, C>::value, "methods belong to ScriptObject classes");
  static constexpr bool kMember = true;
  static int Call(IScriptManager* m, ScriptObject* object, R (C::*f)(A...)) {
    C* self = static_cast<C*>(object);
    auto call = [self, f](A... a) -> R { return (self->*f)(std::forward<A>(a)...); };
    return Invoker<R, List<A...>>::Run(m, call, std::index_sequence_for<A...>());
  }
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
  static_assert(std::is_base_of<ScriptObject, C>::value, "methods belong to ScriptObject classes");
  static constexpr bool kMember = true;
  static int Call(IScriptManager* m, ScriptObject* object, R (C::*f)(A...) const) {
    const C* self = static_cast<const C*>(object);
    auto call = [self, f](A... a) -> R { return (self->*f)(std::forward<A>(a)...); };
    return Invoker<R, List<A...>>::Run(m, call, std::index_sequence_for<A...>());
  }
};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
  static constexpr bool kMember = false;
  static int Call(IScriptManager* m, R (*f)(A...)) {
    auto call = [f](A... a) -> R { return f(std::forward<A>(a)...); };
    return Invoker<R, List<A...>>::Run(m, call, std::index_sequence_for<A...>());
  }
};

// The adapter of a method (called with ':'), a static class member or a
// global function.
template <typename F>
int FunctionAdapter(lua_State* L) {
  using S = Signature<F>;
  IScriptManager* m = GetScriptManager();
  if (!m) return 0;
  const void* bytes = m->BeginCall(L, nullptr);
  if (!bytes) {
    m->SetPendingError(u"Internal Error : function empty");
    return m->ReturnNone();
  }
  int results;
  bool profiled;
  if constexpr (S::kMember) {
    ScriptObject* object = m->GetThis(0, false);
    if (!object) return m->ReturnNone();  // called with '.' or on a foreign value
    profiled = m->ProfileEnter(bytes);
    results = S::Call(m, object, NativeFunction::To<F>(bytes));
  } else {
    profiled = m->ProfileEnter(bytes);
    results = S::Call(m, NativeFunction::To<F>(bytes));
  }
  if (profiled) m->ProfileLeave();
  return m->FinishCall(results);
}

template <typename C>
int Construct(IScriptManager* m) {
  C* object = nullptr;
  try {
    object = new C();
  } catch (...) {
    m->SetPendingError(u"Internal Error : native exception");
    return 0;
  }
  if (!object->IsBound()) {  // its class is not registered: nothing can own it
    delete object;
    return m->ReturnObject(nullptr, false);
  }
  return m->ReturnVariable(Variable::Object(object), false);
}

// "new" of a class: makes a native object that the script owns.
template <typename C>
int ConstructorAdapter(lua_State* L) {
  IScriptManager* m = GetScriptManager();
  if (!m) return 0;
  const void* key = reinterpret_cast<const void*>(&ConstructorAdapter<C>);
  m->BeginCall(L, key);
  bool profiled = m->ProfileEnter(key);
  int results = Construct<C>(m);
  if (profiled) m->ProfileLeave();
  return m->FinishCall(results);
}

}  // namespace ScriptDetail

// Registers class C under a script name, between BeginClass and EndClass.
template <typename C>
class ScriptClass {
 public:
  // constructible false: scripts get no "new" (objects come from native code).
  ScriptClass(IScriptManager* manager, const char* name, bool constructible = true) : mManager(manager) {
    mManager->BeginClass(name, constructible ? &ScriptDetail::ConstructorAdapter<C> : nullptr);
  }
  ScriptClass(const ScriptClass&) = delete;
  ScriptClass& operator=(const ScriptClass&) = delete;
  ~ScriptClass() { End(); }

  // An instance method, called as obj:name(...).
  template <typename F>
  ScriptClass& Method(const char* name, F method) {
    mManager->RegisterFunction(name, NativeFunction::From(method), &ScriptDetail::FunctionAdapter<F>, false);
    return *this;
  }
  // A member of the class table, called as Class.name(...).
  template <typename F>
  ScriptClass& Static(const char* name, F function) {
    mManager->RegisterFunction(name, NativeFunction::From(function), &ScriptDetail::FunctionAdapter<F>, true);
    return *this;
  }
  // An empty name makes the catch-all accessor: getter(key), setter(key, value).
  template <typename G, typename S>
  ScriptClass& Property(const char* name, G getter, S setter) {
    mManager->RegisterProperty(name, NativeFunction::From(getter), &ScriptDetail::FunctionAdapter<G>,
                               NativeFunction::From(setter), &ScriptDetail::FunctionAdapter<S>);
    return *this;
  }
  // Assignments to a read-only property are ignored.
  template <typename G>
  ScriptClass& ReadOnlyProperty(const char* name, G getter) {
    mManager->RegisterReadOnlyProperty(name, NativeFunction::From(getter), &ScriptDetail::FunctionAdapter<G>);
    return *this;
  }
  // On the class table and on the instances.
  ScriptClass& Constant(const char* name, const Variable& value) {
    mManager->RegisterConstant(name, value, true);
    mManager->RegisterConstant(name, value, false);
    return *this;
  }
  ScriptClass& Constant(const char* name, const Variable& value, bool isStatic) {
    mManager->RegisterConstant(name, value, isStatic);
    return *this;
  }
  void End() {
    if (mOpen) mManager->EndClass();
    mOpen = false;
  }

 private:
  IScriptManager* mManager;
  bool mOpen = true;
};

// A global function (no class open).
template <typename F>
void RegisterGlobalFunction(IScriptManager* manager, const char* name, F function) {
  manager->RegisterFunction(name, NativeFunction::From(function), &ScriptDetail::FunctionAdapter<F>, false);
}

}  // namespace Zarvo
