// Native classes in scripts, bound with the real typed adapters: lookup
// orders, lifetimes, callbacks, the call protocol and its error texts.
#include <lua.hpp>

#include <stdexcept>

#include "core/format.h"
#include "script/application.h"
#include "script/script_class.h"
#include "script_test_support.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;

namespace {

// Raised by the constructor and lowered by the destructor, so a test can tell whether a collection
// really destroyed the native object and not only its table.
int sLive = 0;          // Widgets alive
int sGetterCalls = 0;   // calls of Widget's "width" getter

class Widget : public ScriptObject {
 public:
  Widget() {
    ++sLive;
    // Binding looks the class up by name, so "Widget" must be registered before the first one is
    // made. With false as the last argument, fields that scripts assign stay visible in the
    // object's own table.
    GetScriptManager()->BindObject("Widget", this, false);
  }
  ~Widget() override { --sLive; }

  // Each call is counted, so a test can prove that a read was answered from a table without
  // reaching the getter.
  _long GetWidth() { return ++sGetterCalls, mWidth; }
  void SetWidth(_long width) { mWidth = width; }
  WString GetName() const { return mName; }
  void SetName(const WString& name) { mName = name; }
  WString GetCmd() { return WString(u"the command"); }
  // The same number as in Biggest, but returned as a double: scripts see 4294967295 here and -1
  // there.
  double GetTick() { return 4294967295.0; }
  // A script that reads onClick gets 0 and not the function it assigned.
  _long GetOnClick() { return 0; }
  // The old function is released before the new one is stored under key 16. Storing anything but a
  // function gives 0, so mOnClick is nonzero exactly when there is something to call.
  void SetOnClick(ScriptArg value) {
    IScriptManager* m = GetScriptManager();
    m->ClearCallback(this, mOnClick);
    mOnClick = m->StoreCallbackArg(this, 16, value.mIndex);
  }

  double Add(double a, double b) { return a + b; }
  const _char* Echo(const _char* text) { return text; }
  Variable EchoVariable(Variable value) { return value; }
  // The number is a key into the stored functions, not a function itself; a key with nothing
  // stored under it reaches the script as nil.
  Variable Stored(_long key) { return Variable::Function(int(key)); }
  uint32_t Biggest() { return 4294967295u; }
  void Touch() { ++mTouched; }
  // The child starts as a native object and passes to the script by being returned. It does not
  // depend on its maker: it stays alive as long as the script refers to it.
  Widget* MakeChild() { return new Widget; }
  Widget* Nobody() { return nullptr; }
  // The error is only noted here and raised in the script once the method has returned, with
  // exactly this text and no position in front.
  void Fail(const WString& text) { GetScriptManager()->SetPendingError(text); }
  _long Throw() { throw std::runtime_error("native"); }
  // The result tells whether a callback was set, not whether it succeeded: an error inside it is
  // logged and true is still returned.
  bool Click() {
    if (!mOnClick) return false;
    GetScriptManager()->CallFunction(this, int(mOnClick));
    return true;
  }
  // Reads its argument, lets the callback make nested native calls, and
  // hands the argument back: temporary strings live per call.
  WString Relay(const _char* text) {
    Click();
    return WString(text);
  }
  bool IsWidget(Widget* other) { return other != nullptr; }
  // One parameter for each native type, printed in order, so a single result line shows how every
  // argument was converted.
  WString Types(bool b, _char c, int8_t i8, int16_t i16, int32_t i32, int64_t i64, uint8_t u8, uint16_t u16,
                uint32_t u32, uint64_t u64, float f, double d, const _char* s) {
    return Format(u"%d %u %d %d %d %lld %u %u %u %llu %f %f [%ls]", b, c, i8, i16, i32, (long long)i64, u8, u16, u32,
                  (unsigned long long)u64, double(f), d, s);
  }
  void Nothing() {}

  _long mWidth = 10;
  WString mName;
  _dword mOnClick = 0;
  int mTouched = 0;
};

// A class with a catch-all accessor and a "tostring" method.
class Bag : public ScriptObject {
 public:
  Bag() { GetScriptManager()->BindObject("Bag", this, false); }
  // Registered under the empty property name, these two are given the key as well, and so answer
  // for any field the object does not have.
  Variable Get(const WString& key) { return Variable(Format(u"got %ls", key)); }
  bool Set(const WString& key, Variable value) {
    // Numbers are written with six decimals, so size = 2 is remembered as "size=2.000000"; other
    // values use their text.
    mLastSet = Format(u"%ls=%ls", key, value.Kind() == Variable::kDouble ? Format(u"%f", value.AsNumber()) : value.Text());
    return true;
  }
  WString Describe() { return WString(u"a bag"); }
  WString mLastSet;
};

// Keeps script-assigned fields in a private table.
class Secret : public ScriptObject {
 public:
  // With true, fields that scripts assign go to a private table: s.note reads back, but rawget on
  // the object finds nothing.
  Secret() { GetScriptManager()->BindObject("Secret", this, true); }
  _long GetLevel() { return 3; }
  // The value is dropped on purpose of the test: after s.level = 9 the getter still answers 3,
  // which shows that the assignment went to the setter and left no field.
  void SetLevel(_long) {}
};

int sNativeCalls = 0;
_long NativeCount() { return ++sNativeCalls; }

// Widget::Types as a function with an adapter of its own: every argument is
// read through the manager's getters.
void RawTypesMarker() {}
// Shows the call protocol without the typed adapter: BeginCall comes first, arguments are read by
// index from 0, and the value that FinishCall returns is what Lua gets.
int RawTypes(lua_State* L) {
  IScriptManager* m = GetScriptManager();
  m->BeginCall(L, nullptr);
  // Declared outside the block so that it outlives the text. The string is destroyed before
  // FinishCall runs; an error raised from there by longjmp would skip its destructor.
  int results;
  {
    WString text = Format(u"%d %u %d %d %d %lld %u %u %u %llu %f %f [%ls]", m->GetBooleanArg(0), m->GetCharArg(1),
                          m->GetInt8Arg(2), m->GetInt16Arg(3), m->GetInt32Arg(4), (long long)m->GetInt64Arg(5),
                          m->GetUInt8Arg(6), m->GetUInt16Arg(7), m->GetUInt32Arg(8),
                          (unsigned long long)m->GetUInt64Arg(9), double(m->GetFloatArg(10)), m->GetDoubleArg(11),
                          m->GetStringArg(12));
    results = m->ReturnString(text.Str(), false);
  }
  return m->FinishCall(results);
}

class BindingTest : public ScriptTest {
 protected:
  // The base class comes first because it provides mManager, which the registrations below use.
  void SetUp() override {
    ScriptTest::SetUp();
    sLive = 0;
    sGetterCalls = 0;
    // The optional last argument of Constant picks the side: true for the class only, false for
    // instances only, left out for both. "shadow" is deliberately a constant and a property, to
    // show which one wins, and "nothing" has a null method pointer to provoke the empty function
    // error.
    ScriptClass<Widget>(mManager, "Widget")
        .Constant("typeid", Variable(30))
        .Constant("classonly", Variable(u"c"), true)
        .Constant("instanceonly", Variable(u"i"), false)
        .Constant("shadow", Variable(u"constant"), false)
        .ReadOnlyProperty("cmd", &Widget::GetCmd)
        .ReadOnlyProperty("tick", &Widget::GetTick)
        .ReadOnlyProperty("shadow", &Widget::GetCmd)
        .Property("width", &Widget::GetWidth, &Widget::SetWidth)
        .Property("name", &Widget::GetName, &Widget::SetName)
        .Property("onClick", &Widget::GetOnClick, &Widget::SetOnClick)
        .Method("add", &Widget::Add)
        .Method("echo", &Widget::Echo)
        .Method("echoVariable", &Widget::EchoVariable)
        .Method("stored", &Widget::Stored)
        .Method("biggest", &Widget::Biggest)
        .Method("touch", &Widget::Touch)
        .Method("makeChild", &Widget::MakeChild)
        .Method("nobody", &Widget::Nobody)
        .Method("fail", &Widget::Fail)
        .Method("throw", &Widget::Throw)
        .Method("click", &Widget::Click)
        .Method("relay", &Widget::Relay)
        .Method("isWidget", &Widget::IsWidget)
        .Method("types", &Widget::Types)
        .Method("nothing", static_cast<void (Widget::*)()>(nullptr))
        .Static("count", &NativeCount);
    // The empty name makes this property the catch-all. The "tostring" method is what Lua's
    // tostring uses for the object.
    ScriptClass<Bag>(mManager, "Bag")
        .Property("", &Bag::Get, &Bag::Set)
        .Method("tostring", &Bag::Describe);
    ScriptClass<Secret>(mManager, "Secret").Property("level", &Secret::GetLevel, &Secret::SetLevel);
  }
  void TearDown() override {
    ScriptTest::TearDown();
    // Checked after the base class has finished, so assertions logged while it shuts down count
    // too. A test that provokes one must clear the log before it ends.
    EXPECT_FALSE(mLog.HasAssertion());
  }
  void Collect() { mManager->CollectGarbage(); }
};

}  // namespace

TEST_F(BindingTest, ObjectsArePlainTablesWithAProtectedMetatable) {
  EXPECT_TRUE(Run("w = Widget.new()"));
  EXPECT_EQ(Text("type(w), getmetatable(w) == Widget"), "table, true");
  EXPECT_FALSE(Run("setmetatable(w, {})"));
  EXPECT_NE(ToUtf8(mManager->GetLastError()).find("cannot change a protected metatable"), std::string::npos);
  // Follows the third argument of Constant: "typeid" shows on both sides, "classonly" is nil on
  // the object and "instanceonly" is nil on the class.
  EXPECT_EQ(Text("Widget.typeid, w.typeid, Widget.classonly, w.classonly, Widget.instanceonly, w.instanceonly"),
            "30, 30, c, nil, nil, i");
  EXPECT_EQ(Text("Widget.missing, w.missing"), "nil, nil");
}

TEST_F(BindingTest, ReadOrder) {
  EXPECT_TRUE(Run("w = Widget.new()"));
  // own fields first, without any handler
  EXPECT_TRUE(Run("rawset(w, 'width', 5)"));
  sGetterCalls = 0;
  EXPECT_EQ(Text("w.width"), "5");
  EXPECT_EQ(sGetterCalls, 0);
  // then the class metatable (instance constants and methods), then getters
  EXPECT_EQ(Text("w.shadow, w.cmd"), "constant, the command");
  EXPECT_TRUE(Run("v = Widget.new()"));
  EXPECT_EQ(Text("v.width"), "10");
  // Only the read of v.width reached the getter. The earlier read of w.width was answered by the
  // raw field 5.
  EXPECT_EQ(sGetterCalls, 1);
  EXPECT_EQ(Text("v.tick"), "4294967295");
}

TEST_F(BindingTest, WriteOrder) {
  EXPECT_TRUE(Run("w = Widget.new()"));
  // a property goes through its setter and leaves no field behind
  EXPECT_TRUE(Run("w.width = 9 w.name = 'n'"));
  EXPECT_EQ(Text("rawget(w, 'width'), w.width, w.name"), "nil, 9, n");
  // no property: stored in the object table
  sGetterCalls = 0;
  EXPECT_TRUE(Run("w.x = 1"));
  EXPECT_EQ(Text("rawget(w, 'x'), w.x"), "1, 1");
  EXPECT_EQ(sGetterCalls, 0);
  // a field already there is assigned directly
  EXPECT_TRUE(Run("rawset(w, 'width', 1) w.width = 2"));
  // Lua consults the metatable on assignment only when the key is absent. The raw field exists
  // here, so the setter is passed over and the field itself becomes 2.
  EXPECT_EQ(Text("rawget(w, 'width')"), "2");
  // read-only properties ignore assignment
  EXPECT_TRUE(Run("w.cmd = 'changed'"));
  EXPECT_EQ(Text("w.cmd, rawget(w, 'cmd')"), "the command, nil");
}

TEST_F(BindingTest, ScriptsExtendClassTables) {
  EXPECT_TRUE(Run("old = Widget.new()\n"
                  "function Widget:doubled() return self.width * 2 end\n"
                  "Widget.label = 'L'"));
  // An object made before the class was extended sees the additions too: its width of 10 gives 20,
  // just like the new one's.
  EXPECT_EQ(Text("old:doubled(), Widget.new():doubled(), type(Widget.doubled), old.label, Widget.label"),
            "20, 20, function, L, L");
  // The function can be read through Widget but is not stored in the Widget table itself.
  EXPECT_EQ(Text("rawget(Widget, 'doubled')"), "nil");
}

TEST_F(BindingTest, MethodCalls) {
  EXPECT_TRUE(Run("w = Widget.new()"));
  EXPECT_EQ(Text("w:add(1, 2.5)"), "3.5");
  // The largest unsigned 32-bit value arrives as a signed one: 4294967295 - 4294967296 = -1.
  EXPECT_EQ(Text("w:biggest()"), "-1");
  EXPECT_EQ(Text("w:touch() == w"), "true");  // no result: self
  // With '.' the number 1 stands where the object should be. The call then returns no values at
  // all instead of raising an error.
  EXPECT_EQ(Text("select('#', w.add(1, 2))"), "0");  // called with '.'
  EXPECT_EQ(Text("select('#', w.add({}, 1, 2))"), "0");
  EXPECT_EQ(Text("select('#', w.add(Bag.new(), 1, 2))"), "0");  // another class
  EXPECT_EQ(Text("Widget.count(), Widget.count()"), "1, 2");
  // An object of another class and a missing argument both arrive as a null pointer, so a method
  // taking an object has to expect null.
  EXPECT_EQ(Text("w:isWidget(Widget.new()), w:isWidget(Bag.new()), w:isWidget()"), "true, false, false");
  EXPECT_EQ(Text("w:nobody() == nil"), "true");
  EXPECT_EQ(Text("w:echoVariable({1, 2})[2], w:echoVariable('s'), w:echoVariable(nil) == nil"), "2, s, true");
  // A coroutine has a Lua state of its own, so arguments and results must go through the state
  // that made the call, not the main one.
  EXPECT_EQ(Text("coroutine.wrap(function() return w:add(2, 3) end)()"), "5");
}

TEST_F(BindingTest, ArgumentConversions) {
  EXPECT_TRUE(Run("w = Widget.new()"));
  // The typed adapter and the manager's getters read arguments alike.
  mManager->RegisterFunction("rawtypes", NativeFunction::From(&RawTypesMarker), RawTypes, false);
  for (std::string f : {"w:types", "rawtypes"}) {
    SCOPED_TRACE(f);
    // Small types wrap: 300 - 256 = 44, 40000 - 65536 = -25536, and -1 becomes 255 or 65535.
    // Halves go to the even neighbour for the character and the 32-bit integer (65.5 to 66, 2.5 to
    // 2), while the 64-bit integers and the unsigned 32-bit one drop the fraction (3.9 to 3).
    EXPECT_EQ(Text(f + "(true, 65.5, 300, 40000, 2.5, -1e10 - 0.5, -1, -1, 4294967295.7, 3.9, 0.5, 0.25, 's')"),
              "1 66 44 -25536 2 -10000000000 255 65535 4294967295 3 0.500000 0.250000 [s]");
    // Missing arguments are no error: they read as false, zero or empty text.
    EXPECT_EQ(Text(f + "()"), "0 0 0 0 0 0 0 0 0 0 0.000000 0.000000 []");
    // Nil counts as false and the text '7' as the number 7. Only the first six characters are
    // compared, "0 7 1 ", so the later conversions are not checked here.
    EXPECT_EQ(Text(f + "(nil, '7', 1, 1, 3.5, 1, 1, 1, -1.5, 1, 1, 1, {})").substr(0, 6), "0 7 1 ");
  }
  std::string big(5000, 'x');
  EXPECT_EQ(Text("#w:echo(string.rep('x', 5000)), w:echo('\\228\\184\\173')"), "5000, \xe4\xb8\xad");
  // Texts about the size of the call's buffers come through whole.
  for (const char* n : {"1023", "1024", "1025"}) {
    std::string same = std::string("string.rep('x', ") + n + ") == w:echo(string.rep('x', " + n + "))";
    std::string wide = std::string("string.rep('\\228\\184\\173', ") + n + ") == " +
                       "w:echo(string.rep('\\228\\184\\173', " + n + "))";
    EXPECT_EQ(Text(same + ", " + wide), "true, true") << n;
  }
  // The callback runs while relay still holds its own argument. A nested echo of 3000 characters
  // must not overwrite 'abc'; with the 'z' added, nested is 3001 long.
  EXPECT_TRUE(Run("function w.onClick() nested = w:echo(string.rep('y', 3000)) .. w:echo('z') end"));
  EXPECT_EQ(Text("w:relay('abc'), #nested"), "abc, 3001");
}

TEST_F(BindingTest, TextOfObjects) {
  Widget* native = new Widget;
  mManager->SetField(nullptr, "w", Variable::Object(native));
  // The printed address is that of the ScriptObject part, hence the cast before formatting.
  EXPECT_EQ(Text("tostring(w)"), ToUtf8(Format(u"table: 0x%p", static_cast<ScriptObject*>(native))));
  EXPECT_EQ(Text("w"), ToUtf8(Format(u"table: 0x%p", static_cast<ScriptObject*>(native))));
  EXPECT_EQ(Text("tostring(Bag.new())"), "a bag");
  delete native;  // unbinds: the table stays, the object is gone
  EXPECT_EQ(Text("tostring(w)"), ToUtf8(Format(u"table: 0x%p", static_cast<void*>(nullptr))));
  // After the native object is gone its methods can still be looked up, but a call returns
  // nothing, as with a wrong object.
  EXPECT_EQ(Text("select('#', w:add(1, 2))"), "0");
}

TEST_F(BindingTest, PendingErrorsAndEmptyFunctions) {
  EXPECT_TRUE(Run("w = Widget.new()"));
  EXPECT_EQ(Text("select(2, pcall(w.fail, w, 'exactly this'))"), "exactly this");
  EXPECT_EQ(Text("select(2, pcall(w.throw, w))"), "Internal Error : native exception");
  mLog.Clear();
  EXPECT_FALSE(Run("w:nothing()"));
  // The failure must be reported exactly once; rfind with position 0 then checks only how the
  // message starts, as the stack trace varies.
  ASSERT_EQ(mLog.mTrace.size(), 1u);
  EXPECT_EQ(mLog.mTrace[0].rfind("Internal Error : function empty\nstack traceback:", 0), 0u) << mLog.mTrace[0];
  EXPECT_EQ(mLog.mError, mLog.mTrace);
  // the failed call left no call in progress behind
  EXPECT_EQ(Text("w:add(1, 1)"), "2");
}

TEST_F(BindingTest, StoredCallbacks) {
  EXPECT_TRUE(Run("w = Widget.new() w.onClick = 'not a function'"));
  // The script table is turned back into the native object, so the test can look at the stored key
  // and fire the callback from the native side.
  Widget* w = static_cast<Widget*>(mManager->GetField(nullptr, "w").AsObject());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mOnClick, 0u);
  EXPECT_FALSE(w->Click());
  EXPECT_TRUE(Run("w.onClick = function() clicks = (clicks or 0) + 1 end"));
  EXPECT_EQ(w->mOnClick, 16u);
  EXPECT_EQ(Text("w.onClick"), "0");
  EXPECT_TRUE(w->Click());
  EXPECT_TRUE(w->Click());
  EXPECT_EQ(Text("clicks"), "2");
  // an error in the callback is reported, the native side carries on
  EXPECT_TRUE(Run("w.onClick = function() error('in callback') end"));
  mLog.Clear();
  EXPECT_TRUE(w->Click());
  EXPECT_NE(mLog.FindTrace("in callback"), -1);
  // the function lives in the object's table and goes with it
  EXPECT_TRUE(Run("probe = setmetatable({}, {__mode = 'v'})\n"
                  "do local f = function() end probe[1] = f w.onClick = f end\n"
                  "w = nil"));
  // The table 'probe' holds its values weakly and the local f has gone out of scope, so only the
  // widget's stored callback still keeps the function alive.
  Collect();
  EXPECT_EQ(sLive, 0);
  // The table outlives its finalized object by one collection.
  Collect();
  EXPECT_EQ(Text("probe[1]"), "nil");
}

TEST_F(BindingTest, ScriptOwnedObjectsAreFreedWhenNothingHoldsThem) {
  EXPECT_TRUE(Run("a = Widget.new() b = a:makeChild() do local c = Widget.new() end"));
  EXPECT_EQ(sLive, 3);
  Collect();
  // The widget in the local c is unreachable after its block, while a and its child b remain.
  EXPECT_EQ(sLive, 2);
  EXPECT_TRUE(Run("a = nil"));
  Collect();
  // The child outlives the widget that made it, because the script still holds b.
  EXPECT_EQ(sLive, 1);
  EXPECT_TRUE(Run("t = {b} b = nil"));
  Collect();
  EXPECT_EQ(sLive, 1);
  EXPECT_TRUE(Run("t = nil"));
  Collect();
  EXPECT_EQ(sLive, 0);
}

TEST_F(BindingTest, NativeObjectsLiveUntilTheScriptHasThem) {
  Widget* w = new Widget;
  Collect();
  EXPECT_EQ(sLive, 1);  // anchored
  // Handing the object to the script ends the anchoring: from here on only script references keep
  // it, and clearing the global frees it.
  mManager->SetField(nullptr, "w", Variable::Object(w));
  Collect();
  EXPECT_EQ(sLive, 1);
  EXPECT_TRUE(Run("w = nil"));
  Collect();
  EXPECT_EQ(sLive, 0);
}

TEST_F(BindingTest, HoldsReferencesAndParents) {
  Widget* held = new Widget;
  mManager->SetField(nullptr, "w", Variable::Object(held));
  // Holds are counted, so two of them need two releases. After the first release the object must
  // survive another collection although no script variable names it.
  mManager->HoldObject(held);
  mManager->HoldObject(held);
  EXPECT_TRUE(Run("w.name = 'kept' w = nil"));
  Collect();
  Collect();
  EXPECT_EQ(sLive, 1);
  mManager->UnholdObject(held);
  Collect();
  EXPECT_EQ(sLive, 1);
  mManager->UnholdObject(held);
  mManager->UnholdObject(held);  // not below 0
  Collect();
  EXPECT_EQ(sLive, 0);

  Widget* r = new Widget;
  EXPECT_EQ(mManager->AddObjectRef(r), r);
  mManager->SetField(nullptr, "r", Variable::Object(r));
  EXPECT_TRUE(Run("r = nil"));
  Collect();
  EXPECT_EQ(sLive, 1);
  // The reference taken above had kept the object alive without any script variable; giving it
  // back lets the next collection free it.
  mManager->ReleaseObjectRef(r);
  Collect();
  EXPECT_EQ(sLive, 0);

  Widget* parent = new Widget;
  Widget* child = new Widget;
  EXPECT_EQ(mManager->AttachChild(parent, child), child);
  EXPECT_EQ(mManager->AttachChild(parent, nullptr), nullptr);
  mManager->SetField(nullptr, "p", Variable::Object(parent));
  // The child is never given to the script, yet survives through its parent, and when the parent
  // becomes unreachable both are freed together.
  Collect();
  EXPECT_EQ(sLive, 2);
  EXPECT_TRUE(Run("p = nil"));
  Collect();
  EXPECT_EQ(sLive, 0);
}

TEST_F(BindingTest, AClearedHiddenEntryDoesNotFreeALiveObject) {
  // The object's table carries an entry whose key is userdata. Lua allows existing fields to be
  // cleared during a pairs loop, so the script can remove it.
  EXPECT_TRUE(Run("w = Widget.new()\n"
                  "for k, v in pairs(w) do if type(k) == 'userdata' then rawset(w, k, nil) end end"));
  // Collected twice, so that an entry finalized in the first round would also be gone after the
  // second. The widget must outlive both while w refers to it.
  Collect();
  Collect();
  EXPECT_EQ(sLive, 1);
  EXPECT_EQ(Text("w:add(1, 1)"), "2");
  EXPECT_TRUE(Run("w = nil"));
  Collect();
  Collect();
  EXPECT_EQ(sLive, 0);
}

TEST_F(BindingTest, PrivateFieldsAndTheCatchAll) {
  EXPECT_TRUE(Run("s = Secret.new() s.note = 'n' s.level = 9"));
  EXPECT_EQ(Text("rawget(s, 'note'), s.note, s.level"), "nil, n, 3");
  // A raw field in the object's own table is found before the private one, so 'own' hides the
  // earlier 'n'.
  EXPECT_TRUE(Run("rawset(s, 'note', 'own')"));
  EXPECT_EQ(Text("s.note"), "own");
  EXPECT_EQ(Text("getmetatable(s) == Secret"), "true");
  EXPECT_TRUE(Run("b = Bag.new() b.color = 'red' b.size = 2"));
  Bag* bag = static_cast<Bag*>(mManager->GetField(nullptr, "b").AsObject());
  ASSERT_NE(bag, nullptr);
  // Only the last assignment is remembered, so the one for color has been overwritten.
  EXPECT_EQ(bag->mLastSet, WString(u"size=2.000000"));
  EXPECT_EQ(Text("b.anything, rawget(b, 'color')"), "got anything, nil");
}

TEST_F(BindingTest, FieldsOfObjectsFromNativeCode) {
  EXPECT_TRUE(Run("w = Widget.new() w.width = 4"));
  ScriptObject* w = mManager->GetField(nullptr, "w").AsObject();
  sGetterCalls = 0;
  EXPECT_EQ(mManager->GetField(w, "width").AsNumber(), 4.0);
  // Reading from native code runs the getter like a script read does, whereas SetField below
  // writes straight into the table.
  EXPECT_EQ(sGetterCalls, 1);
  mManager->SetField(w, u"width", Variable(99));  // raw: no setter
  EXPECT_EQ(Text("rawget(w, 'width'), w:add(0, 0)"), "99, 0");
}

TEST_F(BindingTest, GlobalObjectsCallablesAndReferences) {
  EXPECT_TRUE(mManager->CreateGlobalObject("widget", "Widget"));
  EXPECT_EQ(Text("widget.typeid, widget:add(2, 2)"), "30, 4");
  // The adapter's template argument must match the signature of the function it is paired with,
  // since the adapter is what unpacks the call.
  int callable = mManager->MakeCallable(NativeFunction::From(&NativeCount), &ScriptDetail::FunctionAdapter<_long (*)()>);
  sNativeCalls = 0;
  EXPECT_EQ(mManager->CallFunction(nullptr, callable).AsNumber(), 1.0);
  mManager->ReleaseRef(callable);
  // ReleaseRef takes the variable by reference and sets it to 0, so a released number is not left
  // behind.
  EXPECT_EQ(callable, 0);
  // a reference moved into an object's table becomes a stored callback
  Widget* w = static_cast<Widget*>(mManager->GetField(nullptr, "widget").AsObject());
  Variable f = Eval("return function() moved = true end");
  int reference = f.AsFunction();
  w->mOnClick = mManager->MoveRefToObject(w, 16, reference);
  // The move takes the function over from the caller, whose reference becomes 0; from now on the
  // key in mOnClick is the way to reach it.
  EXPECT_EQ(reference, 0);
  EXPECT_TRUE(w->Click());
  EXPECT_EQ(Text("moved"), "true");
  mManager->ClearCallback(w, w->mOnClick);
  EXPECT_EQ(w->mOnClick, 0u);
  // A method hands back a stored callback by its key (one no registry entry has).
  f = Eval("return function() return 'stored one' end");
  reference = f.AsFunction();
  EXPECT_EQ(mManager->MoveRefToObject(w, 100000, reference), 100000u);
  EXPECT_EQ(Text("widget:stored(100000)(), widget:stored(100001) == nil"), "stored one, true");
}

TEST_F(BindingTest, RegistrationMistakesAreReported) {
  mLog.Clear();
  EXPECT_FALSE(mManager->CreateGlobalObject("x", "NoSuchClass"));
  EXPECT_TRUE(mLog.ErrorContains("Assertion Failed : lua_type( mLuaState, -1 ) == LUA_TTABLE"));
  mLog.Clear();
  mManager->RegisterConstant("c", Variable(1), true);
  EXPECT_TRUE(mLog.ErrorContains("Assertion Failed : mClassName != _null"));
  mLog.Clear();
  mManager->BeginClass("One", nullptr, nullptr);
  mManager->BeginClass("Two", nullptr, nullptr);
  EXPECT_TRUE(mLog.ErrorContains("Assertion Failed : mClassName == _null"));
  mManager->EndClass();
  mLog.Clear();
  EXPECT_FALSE(mManager->CreateGlobalObject("x", "Two"));
  EXPECT_TRUE(mLog.ErrorContains("Assertion Failed : lua_type( mLuaState, -1 ) == LUA_TFUNCTION"));
  mLog.Clear();
  ScriptObject loose;
  mManager->BindObject("NoSuchClass", &loose, false);
  EXPECT_FALSE(loose.IsBound());
  EXPECT_NE(mLog.FindTrace("[LS] Can't bind an object to the unknown class NoSuchClass"), -1);
  mLog.Clear();
}

TEST_F(BindingTest, ClosingTheStateFreesWhatScriptsOwnedOnly) {
  EXPECT_TRUE(Run("owned = Widget.new()"));
  Widget* kept = new Widget;  // never handed over: native code owns it
  Widget* held = new Widget;
  mManager->SetField(nullptr, "held", Variable::Object(held));
  mManager->HoldObject(held);
  EXPECT_EQ(sLive, 3);
  delete mManager;
  mManager = nullptr;
  // Closing the state destroys only the widget that belonged to the script. The anchored one and
  // the held one survive unbound, and the test has to delete them itself.
  EXPECT_EQ(sLive, 2);
  EXPECT_FALSE(kept->IsBound());
  EXPECT_FALSE(held->IsBound());
  delete kept;
  delete held;
  EXPECT_EQ(sLive, 0);
  // The test has destroyed the fixture's manager, so a fresh one takes its place for the TearDown
  // that follows.
  mManager = new LuaScriptManager;
}

// The registration example of script/script_class.h, as written there.
namespace {

class Button : public ScriptObject {
 public:
  // As with the other classes, the name must be registered before the first Button is made.
  Button() { GetScriptManager()->BindObject("Button", this, false); }

  WString GetText() { return mText; }
  void SetText(const WString& text) { mText = text; }
  // Adds both distances but returns only the new horizontal position: from 0, move(1, 2) gives 1.
  _long Move(_long dx, _long dy) { return mX += dx, mY += dy, mX; }
  void Close() {}

  _long GetOnClick() { return 0; }
  void SetOnClick(ScriptArg value) {
    IScriptManager* m = GetScriptManager();
    // Releases the function stored earlier, so that assigning onClick again does not leave the old
    // one behind.
    m->ClearCallback(this, mOnClick);
    mOnClick = m->StoreCallbackArg(this, 16, value.mIndex);
  }
  void Click() {
    if (mOnClick) GetScriptManager()->CallFunction(this, int(mOnClick));
  }

  WString mText;
  _long mX = 0, mY = 0;
  _dword mOnClick = 0;
};

}  // namespace

// Uses the plain ScriptTest fixture, so Button is registered by the test itself and none of the
// classes above are present.
TEST_F(ScriptTest, TheHeaderExampleWorks) {
  ScriptClass<Button>(mManager, "Button")
      .Constant("typeid", Variable(30))
      .Property("text", &Button::GetText, &Button::SetText)
      .Property("onClick", &Button::GetOnClick, &Button::SetOnClick)
      .Method("move", &Button::Move)
      .Method("close", &Button::Close);
  ASSERT_TRUE(Run("b = Button.new(); b.text = 'OK'; moved = b:move(1, 2)\n"
                  "b.onClick = function() print('clicked') end"));
  // Close has no result, so the call hands back the button itself, which allows calls to be
  // chained.
  EXPECT_EQ(Text("b.text, moved, b:close() == b, Button.typeid, b.typeid"), "OK, 1, true, 30, 30");
  Button* b = static_cast<Button*>(mManager->GetField(nullptr, "b").AsObject());
  ASSERT_NE(b, nullptr);
  mLog.Clear();
  b->Click();
  // Output of the script's print goes to the log trace, one entry a line, which shows that the
  // callback ran exactly once.
  EXPECT_EQ(mLog.mTrace, std::vector<std::string>{"clicked"});
}
