// Conversions between Variable and Lua values, both ways, and the text form.
#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "core/format.h"
#include "script_test_support.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;

namespace {

// Reads the value of a Lua expression into a Variable of a preset kind.
Variable ReadAs(LuaScriptManager* m, const std::string& expression, _dword kind) {
  lua_State* L = m->GetLuaState();
  std::string chunk = "return " + expression;
  // A chunk that fails leaves its error message where the result would be, so the single pop below
  // balances the stack either way.
  EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << expression;
  // The preset kind picks the conversion; with kUndefined the Lua value decides. The name is set
  // to show that reading replaces the value but leaves the name alone.
  Variable value = Variable::OfKind(kind);
  value.SetName(u"kept");
  m->ReadVariable(L, -1, value);
  lua_pop(L, 1);
  EXPECT_EQ(value.Name(), WString(u"kept"));
  return value;
}

}  // namespace

TEST_F(ScriptTest, LuaNumbersIntoIntegerKinds) {
  // In these cases kinds up to 32 bits round to the nearest integer, ties to even (2.5 gives 2,
  // 3.5 gives 4), then keep only their low bits: 300 - 256 = 44 and -129 + 256 = 127 in kInt8,
  // 40000 - 65536 = -25536 in kInt16. The 64-bit kinds drop the fraction instead, so -2.7 gives -2
  // and 3.9 gives 3. A numeric string is converted; nil and a table give 0.
  struct Case {
    const char* mLua;
    _dword mKind;
    _large mExpected;
  } cases[] = {
      {"300", Variable::kInt8, 44},          {"-129", Variable::kInt8, 127},
      {"2.5", Variable::kInt8, 2},           {"3.5", Variable::kInt8, 4},
      {"-2.5", Variable::kInt8, -2},         {"300", Variable::kUInt8, 44},
      {"-1", Variable::kUInt8, 255},         {"40000", Variable::kInt16, -25536},
      {"-1", Variable::kUInt16, 65535},      {"65", Variable::kChar, 65},
      {"70000", Variable::kChar, 4464},      {"4294967295", Variable::kInt32, -1},
      {"2147483648", Variable::kInt32, INT32_MIN}, {"1.5", Variable::kInt32, 2},
      {"0.5", Variable::kInt32, 0},          {"-0.5", Variable::kInt32, 0},
      {"4294967295", Variable::kUInt32, 4294967295ll}, {"-1", Variable::kUInt32, 4294967295ll},
      {"2.5", Variable::kUInt32, 2},         {"1e10", Variable::kInt64, 10000000000ll},
      {"-2.7", Variable::kInt64, -2},        {"3.9", Variable::kUInt64, 3},
      {"'12'", Variable::kInt32, 12},        {"nil", Variable::kInt32, 0},
      {"{}", Variable::kInt16, 0},
  };
  for (const Case& c : cases) {
    Variable v = ReadAs(mManager, c.mLua, c.mKind);
    // The kind must stay as preset even where the Lua value has no number to give, as with nil.
    EXPECT_EQ(v.Kind(), c.mKind) << c.mLua;
    EXPECT_EQ(v.AsInteger(), c.mExpected) << c.mLua << " as kind " << c.mKind;
  }
}

TEST_F(ScriptTest, LuaValuesIntoOtherPresetKinds) {
  // booleans by truthiness
  struct Truth {
    const char* mLua;
    bool mExpected;
  } truths[] = {{"nil", false}, {"false", false}, {"0", true}, {"''", true}, {"{}", true}};
  for (const Truth& t : truths) EXPECT_EQ(ReadAs(mManager, t.mLua, Variable::kBoolean).AsBoolean(), t.mExpected) << t.mLua;
  // 0.1 has no exact binary form, so the float kind gives back the narrowed value, which is not
  // equal to the double 0.1.
  EXPECT_EQ(ReadAs(mManager, "0.1", Variable::kFloat).AsNumber(), double(0.1f));
  EXPECT_EQ(ReadAs(mManager, "0.1", Variable::kDouble).AsNumber(), 0.1);
  // byte strings: exact bytes; numbers as text; other values empty
  Variable bytes = ReadAs(mManager, "'a\\0b'", Variable::kBytes);
  // The Lua escape makes a real zero byte, so the length is 3. The check is fatal because memcmp
  // then reads three bytes.
  ASSERT_EQ(bytes.BytesLength(), 3u);
  EXPECT_EQ(std::memcmp(bytes.BytesData(), "a\0b", 3), 0);
  Variable number = ReadAs(mManager, "1.5", Variable::kBytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(number.BytesData()), number.BytesLength()), "1.5");
  EXPECT_EQ(ReadAs(mManager, "{}", Variable::kBytes).BytesLength(), 0u);
  // wide strings: the text form, up to the first zero
  struct TextCase {
    // The decimal escapes 228, 184, 173 are the bytes E4 B8 AD, the UTF-8 form of U+4E2D. The last
    // case takes its text from a __tostring metamethod.
    const char* mLua;
    const _char* mExpected;
  } texts[] = {{"'a\\0b'", u"a"},     {"12", u"12"},    {"true", u"true"},  {"nil", u"nil"},
               {"'\\228\\184\\173'", u"\u4e2d"}, {"setmetatable({}, {__tostring = function() return 'custom' end})", u"custom"}};
  for (const TextCase& t : texts) EXPECT_EQ(ReadAs(mManager, t.mLua, Variable::kString).Text(), WString(t.mExpected)) << t.mLua;
  EXPECT_TRUE(ReadAs(mManager, "print", Variable::kString).Text().StartsWith(u"function: 0x"));
  EXPECT_EQ(ReadAs(mManager, "{}", Variable::kObject).AsObject(), nullptr);
}

TEST_F(ScriptTest, KindsDecidedByTheLuaValue) {
  // A table is read as an array when its keys run from 1 to n. Adding x to {1, 2} makes a map of
  // three children, a lone key 2 makes a map too, and so does the empty table.
  struct Case {
    const char* mLua;
    _dword mKind;
    _dword mChildren;
  } cases[] = {
      {"nil", Variable::kUndefined, 0},     {"true", Variable::kBoolean, 0},
      {"1.5", Variable::kDouble, 0},        {"'x'", Variable::kString, 0},
      {"{1, 2}", Variable::kArray, 2},      {"{[1] = 'a', [2] = 'b'}", Variable::kArray, 2},
      {"{}", Variable::kMap, 0},            {"{1, 2, x = 3}", Variable::kMap, 3},
      {"{[2] = 1}", Variable::kMap, 1},     {"function() end", Variable::kFunction, 0},
      {"coroutine.create(print)", Variable::kUndefined, 0},
  };
  for (const Case& c : cases) {
    Variable v = ReadAs(mManager, c.mLua, Variable::kUndefined);
    EXPECT_EQ(v.Kind(), c.mKind) << c.mLua;
    EXPECT_EQ(v.ChildCount(), c.mChildren) << c.mLua;
  }
  // With no preset kind a string becomes wide text and ends at its first zero, so the x is lost;
  // presetting kBytes is what keeps it.
  EXPECT_EQ(ReadAs(mManager, "'\\228\\184\\173\\0x'", Variable::kUndefined).Text(), WString(u"\u4e2d"));
  // A function arrives as a registry reference the caller owns.
  Variable f = ReadAs(mManager, "function(a) return a + 1 end", Variable::kUndefined);
  EXPECT_EQ(mManager->CallFunction(nullptr, f.AsFunction(), Variable(1)).AsNumber(), 2.0);
  // Map keys keep their numbers; nested tables are read recursively.
  Variable nested = ReadAs(mManager, "{inner = {k = true}, [2.5] = 'x'}", Variable::kUndefined);
  const Variable* inner = nested.FindChild(u"inner");
  ASSERT_TRUE(inner && inner->FindChild(u"k"));
  EXPECT_TRUE(inner->FindChild(u"k")->AsBoolean());
  // A numeric key is found by its text form, while NumericKey still gives the number.
  const Variable* key = nested.FindChild(u"2.5");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->NumericKey(), 2.5);
  // A light userdata that is not a bound object gives no pointer.
  lua_State* L = mManager->GetLuaState();
  lua_pushlightuserdata(L, &cases);
  Variable light;
  mManager->ReadVariable(L, -1, light);
  lua_pop(L, 1);
  EXPECT_EQ(light.Kind(), _dword(Variable::kObject));
  EXPECT_EQ(light.AsObject(), nullptr);
  // A table that contains itself is read to a bounded depth.
  Variable cyclic = Eval("local t = {} t.t = t return t");
  // Getting here is the main result, since endless recursion would not return. Only the outer kind
  // is checked, so the test does not fix the depth limit.
  EXPECT_EQ(cyclic.Kind(), _dword(Variable::kMap));
}

TEST_F(ScriptTest, VariablesIntoLua) {
  struct Case {
    Variable mValue;
    const char* mExpected;  // as print shows it
  };
  // The 32-bit and 64-bit integers arrive in Lua as the signed value of their low 32 bits:
  // 4294967295 shows as -1, 0x100000005 as 5 and 0xFFFFFFFF80000000 as -2147483648. The narrower
  // unsigned kinds keep their value, so 65535 stays 65535.
  Variable i8, u8, i16, u16, ch, i32, u32, i64, u64, f;
  i8.SetInteger(Variable::kInt8, -5);
  u8.SetInteger(Variable::kUInt8, 200);
  i16.SetInteger(Variable::kInt16, -1);
  u16.SetInteger(Variable::kUInt16, 65535);
  ch.SetInteger(Variable::kChar, 0xFFFF);
  i32.SetInteger(Variable::kInt32, -7);
  u32.SetInteger(Variable::kUInt32, 4294967295ll);
  i64.SetInteger(Variable::kInt64, 0x100000005ll);
  u64.SetInteger(Variable::kUInt64, _large(0xFFFFFFFF80000000ull));
  f.SetNumber(Variable::kFloat, 0.5);
  Case cases[] = {
      {i8, "-5"},  {u8, "200"},         {i16, "-1"},         {u16, "65535"},
      {ch, "65535"}, {i32, "-7"},       {u32, "-1"},         {i64, "5"},
      {u64, "-2147483648"}, {f, "0.5"}, {Variable(true), "true"}, {Variable::OfKind(Variable::kNil), "nil"},
      {Variable(), "nil"}, {Variable(u"\u4e2d"), "\xe4\xb8\xad"}, {Variable(2.25), "2.25"},
  };
  for (const Case& c : cases) {
    // A null first argument sets a global, which Text can then name. Each pass reuses it, so the
    // first nil case must also clear the true stored before it.
    mManager->SetField(nullptr, "v", c.mValue);
    EXPECT_EQ(Text("v"), c.mExpected) << "kind " << c.mValue.Kind();
  }
  mManager->SetField(nullptr, "v", Variable::Bytes("a\0b", 3));
  // Bytes enter Lua with their length, so the zero is counted and can be read at position 2.
  EXPECT_EQ(Text("#v, v:byte(2)"), "3, 0");
  Variable array = Variable::NewArray();
  array.AddChild(Variable(1));
  array.AddChild(Variable(u"two"));
  Variable map = Variable::NewMap();
  map.AddChild(u"name", Variable(u"n"));
  Variable numbered(3);
  // This child has no name, so its numeric key decides its place, v[5].
  numbered.SetNumericKey(5);
  map.AddChild(std::move(numbered));
  map.AddChild(u"list", array);
  mManager->SetField(nullptr, "v", map);
  EXPECT_EQ(Text("v.name, v[5], #v.list, v.list[1], v.list[2]"), "n, 3, 2, 1, two");
}

TEST_F(ScriptTest, BytesSurviveTheRoundTrip) {
  // The zeros catch a conversion that stops at a terminator, and 0xFF, which never occurs in
  // UTF-8, catches a detour through text. The list adds no terminator of its own, so sizeof is
  // exactly 5.
  const char raw[] = {'x', 0, 'y', char(0xFF), 0};
  mManager->SetField(nullptr, "blob", Variable::Bytes(raw, sizeof raw));
  Variable back = Variable::OfKind(Variable::kBytes);
  lua_State* L = mManager->GetLuaState();
  lua_getglobal(L, "blob");
  mManager->ReadVariable(L, -1, back);
  lua_pop(L, 1);
  ASSERT_EQ(back.BytesLength(), sizeof raw);
  EXPECT_EQ(std::memcmp(back.BytesData(), raw, sizeof raw), 0);
}

TEST_F(ScriptTest, TextFormsOfLuaValues) {
  EXPECT_EQ(Text("3, 0.1, 1e100, -0.5"), "3, 0.1, 1e+100, -0.5");
  EXPECT_EQ(Text("setmetatable({}, {__tostring = function() return 5 end}) == nil"), "false");
  lua_State* L = mManager->GetLuaState();
  // The __tostring of weird returns a table instead of a string, so its text falls back to the
  // address form that plain has.
  EXPECT_EQ(luaL_dostring(L, "plain = {} weird = setmetatable({}, {__tostring = function() return {} end})"), 0);
  for (const char* name : {"plain", "weird"}) {
    lua_getglobal(L, name);
    std::string expected = ToUtf8(Format(u"table: 0x%p", lua_topointer(L, -1)));
    lua_pop(L, 1);
    EXPECT_EQ(Text(name), expected);
  }
  lua_getglobal(L, "print");
  std::string function = ToUtf8(Format(u"function: 0x%p", lua_topointer(L, -1)));
  lua_pop(L, 1);
  EXPECT_EQ(Text("print"), function);
  // A coroutine gives empty text, not an address as tables and functions do.
  EXPECT_EQ(Text("coroutine.create(print)"), "");
}

TEST(Variable, CopiesAreDeep) {
  Variable tree = Variable::NewMap();
  tree.AddChild(u"bytes", Variable::Bytes("ab", 2));
  Variable list = Variable::NewArray(Variable::kInt32);
  list.AddChild(Variable(1));
  tree.AddChild(u"list", list);
  Variable copy = tree;
  EXPECT_EQ(copy, tree);
  // Children are counted from 0 in the order added: Child(1) is the list, Child(0) the bytes. Both
  // change in the original only, so the copy must still hold one element and "ab".
  tree.Child(1).AddChild(Variable(2));
  tree.Child(0).SetBytes("zz", 2);
  EXPECT_NE(copy, tree);
  EXPECT_EQ(copy.Child(1).ChildCount(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Child(0).BytesData()), 2), "ab");
  EXPECT_EQ(list.ElementKind(), _dword(Variable::kInt32));
  // Array names count from 0, so the second element is [1], whereas Lua sees it at index 2.
  EXPECT_EQ(tree.Child(1).Child(1).Name(), WString(u"[1]"));
  EXPECT_EQ(Variable::Empty().Kind(), _dword(Variable::kUndefined));
}
