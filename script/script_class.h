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
// Free functions bind as methods and properties too: a class that names a
// context (typedef Settings Context; Settings& BoundContext();) passes it to
// functions whose first parameter is Context& (or a reference to one of its
// bases), so the function that does the
// work is the binding, with no member in between:
//
//   void Rename(Settings& s, const _char* name) { s.name = name; }
//   ScriptClass<Panel>(manager, "Panel")
//       .Method("rename", &Rename)
//       .Field<&Settings::title>("title");        // read and written as it is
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
// Start-up order: make the manager (it registers itself as
// GetScriptManager()), register the classes, CreateGlobalObject("_launcher",
// "_Launcher"), RegisterPrintFunctions, Initialize, then RunBuffer the
// scripts. After the manager is destroyed GetScriptManager() is null.
//
// Lifetimes: an object made by "new" or handed to a script (a result, a
// Variable of kind kObject) belongs to the script from then on and is deleted
// once nothing holds its table; it must have been made with new. Native code
// keeps an object alive with HoldObject/UnholdObject, AddObjectRef/
// ReleaseObjectRef or AttachChild(parent, child); an object it made and never
// handed over stays anchored and is its own to delete. A native destructor
// must not touch other script objects (their order is the collector's).
//
// A function that reads its arguments itself (any count, any types) follows
// the protocol directly: it reads its arguments before it pushes anything,
// and has destroyed its C++ objects before the final Return*, which may raise
// the pending error:
//
//   int Join(lua_State* L) {
//     IScriptManager* m = GetScriptManager();
//     m->ProfileEnter(m->BeginCall(L, nullptr));  // no GetThis: a global function
//     Summarise(m);                                // reads GetArgCount/GetStringArg...
//     return m->ReturnNone();
//   }
//   manager->RegisterFunction("join", NativeFunction::From(&Summarise), Join, false);
//
// Every object bound under a script class name must be of the C++ class
// whose members are registered under that name (or derived from it); a
// method called on an object of another class does nothing and returns
// nothing. Native code never raises script errors itself: it sets
// SetPendingError and the adapter raises it after the C++ work is done. A
// std::exception thrown by a method becomes the script error
// "Internal Error : native exception".
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "script/application.h"
#include "script/script_manager.h"
#include "script/script_numbers.h"

namespace Zarvo {

// The position of an argument, for methods that look at it themselves.
struct ScriptArg {
  _dword mIndex;
};

namespace ScriptDetail {

// The call an adapter serves. Numbers and booleans are read and pushed here
// directly, by the same rules as the manager's getters and setters; the other
// types go through the manager.
// (Past the last argument the Lua API itself reads 0 and false.)
struct Call {
  IScriptManager* mManager;
  lua_State* mL;
  int mFirst;  // Lua index of argument 0
  double Number(_dword i) const { return lua_tonumber(mL, int(i) + mFirst); }
};

template <typename T, typename = void>
struct Arg;

template <>
struct Arg<bool> {
  static bool Get(const Call& c, _dword i) { return lua_toboolean(c.mL, int(i) + c.mFirst) != 0; }
};
template <typename T>
struct Arg<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  // 8- to 32-bit: the nearest integer's low bits; unsigned 32-bit and 64-bit: truncated.
  static T Get(const Call& c, _dword i) {
    double n = c.Number(i);
    if (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed<T>::value)) return T(NumberToBits32(n));
    if (std::is_signed<T>::value) return T(NumberToInt64(n));
    return T(NumberToUInt64(n));
  }
};
template <>
struct Arg<float> {
  static float Get(const Call& c, _dword i) { return float(c.Number(i)); }
};
template <>
struct Arg<double> {
  static double Get(const Call& c, _dword i) { return c.Number(i); }
};
template <>
struct Arg<const _char*> {
  static const _char* Get(const Call& c, _dword i) { return c.mManager->GetStringArg(i); }
};
template <>
struct Arg<WString> {
  static WString Get(const Call& c, _dword i) { return WString(c.mManager->GetStringArg(i)); }
};
template <>
struct Arg<Variable> {
  static Variable Get(const Call& c, _dword i) {
    Variable value;
    c.mManager->GetVariableArg(i, value);
    return value;
  }
};
template <>
struct Arg<ScriptArg> {
  static ScriptArg Get(const Call&, _dword i) { return ScriptArg{i}; }
};
template <typename O>
struct Arg<O*, std::enable_if_t<std::is_base_of<ScriptObject, O>::value>> {
  static O* Get(const Call& c, _dword i) { return dynamic_cast<O*>(c.mManager->GetObjectArg(i)); }
};

// Pushes a result without ending the call; returns the count.
template <typename T, typename = void>
struct Result;

template <>
struct Result<bool> {
  static int Push(const Call& c, bool v) {
    lua_pushboolean(c.mL, v);
    return 1;
  }
};
template <typename T>
struct Result<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  // Smaller values are sign- or zero-extended; 32-bit values and the low 32
  // bits of 64-bit ones arrive as signed 32-bit numbers.
  static int Push(const Call& c, T v) {
    lua_Integer n = sizeof(T) < 4 ? lua_Integer(v) : lua_Integer(PushedLow32(_qword(v)));
    lua_pushinteger(c.mL, n);
    return 1;
  }
};
template <>
struct Result<float> {
  static int Push(const Call& c, float v) {
    lua_pushnumber(c.mL, v);
    return 1;
  }
};
template <>
struct Result<double> {
  static int Push(const Call& c, double v) {
    lua_pushnumber(c.mL, v);
    return 1;
  }
};
template <>
struct Result<const _char*> {
  static int Push(const Call& c, const _char* v) { return c.mManager->ReturnString(v, false); }
};
template <>
struct Result<_char*> {
  static int Push(const Call& c, const _char* v) { return c.mManager->ReturnString(v, false); }
};
template <>
struct Result<WString> {
  static int Push(const Call& c, const WString& v) { return c.mManager->ReturnString(v.Str(), false); }
};
template <>
struct Result<Variable> {
  static int Push(const Call& c, const Variable& v) { return c.mManager->ReturnVariable(v, false); }
};
template <typename O>
struct Result<O*, std::enable_if_t<std::is_base_of<ScriptObject, O>::value>> {
  static int Push(const Call& c, O* v) { return c.mManager->ReturnObject(v, false); }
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
  template <typename F, size_t... I>
  static int Run(const Call& c, const F& function, std::index_sequence<I...>) {
    try {
      if constexpr (std::is_void<R>::value) {
        function(Arg<Plain<A>>::Get(c, _dword(I))...);
        return c.mManager->ReturnNone(false);
      } else {
        return Result<Plain<R>>::Push(c, function(Arg<Plain<A>>::Get(c, _dword(I))...));
      }
    } catch (const std::exception&) {  // Lua's own errors pass through
      c.mManager->SetPendingError(u"Internal Error : native exception");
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
  static int Invoke(const Call& c, ScriptObject* object, R (C::*f)(A...)) {
    C* self = static_cast<C*>(object);
    auto function = [self, f](A... a) -> R { return (self->*f)(std::forward<A>(a)...); };
    return Invoker<R, List<A...>>::Run(c, function, std::index_sequence_for<A...>());
  }
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
  static_assert(std::is_base_of<ScriptObject, C>::value, "methods belong to ScriptObject classes");
  static constexpr bool kMember = true;
  static int Invoke(const Call& c, ScriptObject* object, R (C::*f)(A...) const) {
    const C* self = static_cast<const C*>(object);
    auto function = [self, f](A... a) -> R { return (self->*f)(std::forward<A>(a)...); };
    return Invoker<R, List<A...>>::Run(c, function, std::index_sequence_for<A...>());
  }
};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
  static constexpr bool kMember = false;
  static int Invoke(const Call& c, ScriptObject*, R (*f)(A...)) {
    auto function = [f](A... a) -> R { return f(std::forward<A>(a)...); };
    return Invoker<R, List<A...>>::Run(c, function, std::index_sequence_for<A...>());
  }
};

// A free function bound as a method of class C: when its first parameter is
// C::Context& it gets the object's context (C::BoundContext()) there, and the
// script's arguments after it; otherwise it gets the script's arguments
// alone. With kDiscard the result stays native and the script gets self, as
// for a void method.
template <typename R, bool kDiscard>
struct ResultKind {
  typedef R Type;
};
template <typename R>
struct ResultKind<R, true> {
  typedef void Type;
};

template <typename C, typename F, bool kDiscard>
struct Bound;
template <typename C, typename R, bool kDiscard>
struct Bound<C, R (*)(), kDiscard> {
  static int Invoke(const Call& c, C*, R (*f)()) {
    typedef typename ResultKind<R, kDiscard>::Type Shown;
    auto function = [f]() -> Shown { return Shown(f()); };
    return Invoker<Shown, List<>>::Run(c, function, std::index_sequence<>());
  }
};
template <typename C, typename R, typename First, typename... A, bool kDiscard>
struct Bound<C, R (*)(First, A...), kDiscard> {
  static constexpr bool kContext =
      std::is_lvalue_reference<First>::value && std::is_base_of<Plain<First>, typename C::Context>::value;
  static int Invoke(const Call& c, C* self, R (*f)(First, A...)) {
    typedef typename ResultKind<R, kDiscard>::Type Shown;
    if constexpr (kContext) {
      typename C::Context* context = &self->BoundContext();
      auto function = [context, f](A... a) -> Shown { return Shown(f(*context, std::forward<A>(a)...)); };
      return Invoker<Shown, List<A...>>::Run(c, function, std::index_sequence_for<A...>());
    } else {
      auto function = [f](First first, A... a) -> Shown {
        return Shown(f(std::forward<First>(first), std::forward<A>(a)...));
      };
      return Invoker<Shown, List<First, A...>>::Run(c, function, std::index_sequence_for<First, A...>());
    }
  }
};

template <typename C, typename F, bool kDiscard>
int BoundAdapter(lua_State* L) {
  IScriptManager* m = GetScriptManager();
  if (!m) return 0;
  ScriptObject* object = nullptr;
  const void* bytes = m->BeginMethodCall(L, &object);
  if (!bytes) {
    m->SetPendingError(u"Internal Error : function empty");
    return m->ReturnNone();
  }
  if (!object) return m->ReturnNone();  // called with '.' or on a foreign value
  Call call = {m, L, 2};
  int results = Bound<C, F, kDiscard>::Invoke(call, static_cast<C*>(object), NativeFunction::To<F>(bytes));
  return m->FinishCall(results);  // also closes the profile frame
}

// A field of C::Context as a property: read as its type, written from a
// script value of the same type (texts as const _char*, null as "").
template <typename T>
struct FieldValue {
  typedef T In;
};
template <>
struct FieldValue<WString> {
  typedef const _char* In;
};
template <typename C, auto M>
struct Field;
template <typename C, typename X, typename T, T X::*M>
struct Field<C, M> {
  static_assert(std::is_base_of<X, typename C::Context>::value, "fields belong to the class's context");
  static T Get(X& context) { return context.*M; }
  static void Set(X& context, typename FieldValue<T>::In value) { context.*M = value; }
};

// The adapter of a method (called with ':'), a static class member or a
// global function.
template <typename F>
int FunctionAdapter(lua_State* L) {
  using S = Signature<F>;
  IScriptManager* m = GetScriptManager();
  if (!m) return 0;
  ScriptObject* object = nullptr;
  const void* bytes = S::kMember ? m->BeginMethodCall(L, &object) : m->BeginCall(L, nullptr);
  if (!bytes) {
    m->SetPendingError(u"Internal Error : function empty");
    return m->ReturnNone();
  }
  if (S::kMember && !object) return m->ReturnNone();  // called with '.' or on a foreign value
  if (!S::kMember) m->ProfileEnter(bytes);  // BeginMethodCall did it for methods
  Call call = {m, L, S::kMember ? 2 : 1};
  int results = S::Invoke(call, object, NativeFunction::To<F>(bytes));
  return m->FinishCall(results);  // also closes the profile frame
}

// A class with a context (see Bound) is made with the context its class was
// registered with; any other with no arguments.
template <typename C, typename = void>
struct Maker {
  static C* Make(void*) { return new C(); }
};
template <typename C>
struct Maker<C, std::void_t<typename C::Context>> {
  // Registered without one: nothing to act on, no object.
  static C* Make(void* context) { return context ? new C(*static_cast<typename C::Context*>(context)) : nullptr; }
};

template <typename C>
int Construct(IScriptManager* m, void* context) {
  C* object = nullptr;
  try {
    object = Maker<C>::Make(context);
  } catch (const std::exception&) {  // Lua's own errors pass through
    m->SetPendingError(u"Internal Error : native exception");
    return 0;
  }
  if (!object) return m->ReturnObject(nullptr, false);
  if (!object->IsBound()) {  // its class is not registered: nothing can own it
    delete object;
    return m->ReturnObject(nullptr, false);
  }
  return m->ReturnObject(object, false);
}

// "new" of a class: makes a native object that the script owns.
template <typename C>
int ConstructorAdapter(lua_State* L) {
  IScriptManager* m = GetScriptManager();
  if (!m) return 0;
  const void* key = reinterpret_cast<const void*>(&ConstructorAdapter<C>);
  m->BeginCall(L, key);
  m->ProfileEnter(key);
  int results = Construct<C>(m, lua_touserdata(L, lua_upvalueindex(1)));
  return m->FinishCall(results);
}

}  // namespace ScriptDetail

// Registers class C under a script name, between BeginClass and EndClass.
template <typename C>
class ScriptClass {
 public:
  // constructible false: scripts get no "new" (objects come from native code).
  ScriptClass(IScriptManager* manager, const char* name, bool constructible = true) : mManager(manager) {
    mManager->BeginClass(name, constructible ? &ScriptDetail::ConstructorAdapter<C> : nullptr, nullptr);
  }
  // A class with a context (typedef ... Context): the objects scripts make
  // act on context, which must outlive the script state.
  template <typename X = C>
  ScriptClass(IScriptManager* manager, const char* name, typename X::Context& context) : mManager(manager) {
    mManager->BeginClass(name, &ScriptDetail::ConstructorAdapter<C>, &context);
  }
  ScriptClass(const ScriptClass&) = delete;
  ScriptClass& operator=(const ScriptClass&) = delete;
  ~ScriptClass() { End(); }

  // An instance method, called as obj:name(...): a member function, or a
  // free function bound to the object's context (see ScriptDetail::Bound).
  template <typename F>
  ScriptClass& Method(const char* name, F method) {
    mManager->RegisterFunction(name, NativeFunction::From(method), Adapter<F, false>(), false);
    return *this;
  }
  // A method whose result stays native: scripts get self, as for void.
  template <typename F>
  ScriptClass& Action(const char* name, F function) {
    mManager->RegisterFunction(name, NativeFunction::From(function), Adapter<F, true>(), false);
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
    mManager->RegisterProperty(name, NativeFunction::From(getter), Adapter<G, false>(),
                               NativeFunction::From(setter), Adapter<S, false>());
    return *this;
  }
  // Assignments to a read-only property are ignored.
  template <typename G>
  ScriptClass& ReadOnlyProperty(const char* name, G getter) {
    mManager->RegisterReadOnlyProperty(name, NativeFunction::From(getter), Adapter<G, false>());
    return *this;
  }
  // A field of the class's context, read and written as it is:
  // .Field<&Settings::title>("title").
  template <auto M>
  ScriptClass& Field(const char* name) {
    return Property(name, &ScriptDetail::Field<C, M>::Get, &ScriptDetail::Field<C, M>::Set);
  }
  template <auto M>
  ScriptClass& ReadOnlyField(const char* name) {
    return ReadOnlyProperty(name, &ScriptDetail::Field<C, M>::Get);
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
  template <typename F, bool kDiscard>
  static lua_CFunction Adapter() {
    if constexpr (std::is_member_function_pointer<F>::value) {
      static_assert(!kDiscard, "an Action is a free function");
      return &ScriptDetail::FunctionAdapter<F>;
    } else {
      return &ScriptDetail::BoundAdapter<C, F, kDiscard>;
    }
  }

  IScriptManager* mManager;
  bool mOpen = true;
};

// A global function (no class open).
template <typename F>
void RegisterGlobalFunction(IScriptManager* manager, const char* name, F function) {
  manager->RegisterFunction(name, NativeFunction::From(function), &ScriptDetail::FunctionAdapter<F>, false);
}

}  // namespace Zarvo
