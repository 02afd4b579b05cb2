// The script manager: libraries, chunks, errors, result modes, states, fields
// and calls into scripts.
#include <lua.hpp>

#include "core/file.h"
#include "script/application.h"
#include "script/script_class.h"
#include "script_test_support.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;

namespace {

// Native helpers scripts call: they run chunks in the middle of a call.
void EvaluateOnStack(const WString& code) { GetScriptManager()->RunString(code, u"inner", kResultOnStack); }
// Runs the code with its result dropped, so the native that called it has nothing to hand back;
// scripts then see zero return values, not a nil.
void EvaluateDiscard(const WString& code) { GetScriptManager()->RunString(code, u"inner", kResultDiscard); }
void RunInnerBuffer(const WString& code) {
  // The stream holds a bare pointer and a length, so this string has to stay alive until RunBuffer
  // returns.
  std::string bytes = ToUtf8(code);
  ScriptStream stream = {bytes.data(), _dword(bytes.size()), u"inner.lua"};
  GetScriptManager()->RunBuffer(stream, kResultDiscard);
}

// The error callback is a plain function pointer without a user argument, so the list it fills is
// reached through this static. It points to a local of one test and must be null again before that
// local goes away.
std::vector<std::string>* sCallbackTexts = nullptr;
// The null check matters because the callback stays installed after the test has reset the list.
// The 7 is an arbitrary value that lets the test recognise this function's result when it comes
// back through InvokeErrorCallback.
_dword RecordError(const _char* text) {
  if (sCallbackTexts) sCallbackTexts->push_back(ToUtf8(text));
  return 7;
}

}  // namespace

TEST_F(ScriptTest, OpensExactlyTheClientLibraries) {
  EXPECT_EQ(Text("type(coroutine), type(table), type(string), type(math), type(bit), type(debug), type(jit)"),
            "table, table, table, table, table, table, table");
  // The check works by absence: type() of an unset global gives "nil", so opening one more of
  // these libraries would change the text.
  EXPECT_EQ(Text("type(package), type(io), type(os), type(require), type(ffi), type(module)"),
            "nil, nil, nil, nil, nil, nil");
  // The extra parentheses cut the call down to its first result; without them print would also
  // write the other values jit.status() returns.
  EXPECT_EQ(Text("(jit.status())"), "false");  // interpreter only
  EXPECT_EQ(mManager->GetScriptType(), 2u);
  EXPECT_EQ(mManager->GetLuaState(), mManager->GetNativeState());
}

// The three entry points name their chunks differently: RunString uses the given name in [string
// "..."] form, RunBuffer shows its name bare like a file, and CompileString uses the source text
// itself. A compile error has no traceback, so each case expects exactly one line, the same in
// both logs.
TEST_F(ScriptTest, CompileErrorsNameTheChunkInBothLogs) {
  struct Case {
    const char* mWhat;
    std::string mExpected;
  } cases[] = {{"RunString", "[string \"mychunk\"]:1:"}, {"RunBuffer", "config.lua:2:"}, {"CompileString", "[string \"x = = 1\"]:1:"}};
  for (const Case& c : cases) {
    mLog.Clear();
    std::string what = c.mWhat;
    if (what == "RunString") mManager->RunString(u"x = = 1", u"mychunk", kResultDiscard);
    if (what == "RunBuffer") {
      // The faulty statement sits on the second line so that the expected "config.lua:2:" proves
      // the line number is counted and not fixed at 1.
      const char source[] = "local a = 1\nx = = 1";
      ScriptStream stream = {source, _dword(sizeof source - 1), u"config.lua"};
      mManager->RunBuffer(stream, kResultDiscard);
    }
    if (what == "CompileString") {
      EXPECT_EQ(mManager->CompileString(u"x = = 1"), 0);
    }
    SCOPED_TRACE(what);
    ASSERT_EQ(mLog.mTrace.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // compiler's message is left open. The same idiom is used for the other error texts here.
    EXPECT_EQ(mLog.mTrace[0].rfind(c.mExpected, 0), 0u) << mLog.mTrace[0];
    ASSERT_EQ(mLog.mError.size(), 1u);
    EXPECT_EQ(mLog.mError[0], mLog.mTrace[0]);
    EXPECT_EQ(ToUtf8(mManager->GetLastError()), mLog.mTrace[0]);
    EXPECT_FALSE(mManager->LastRunSucceeded());
  }
  // One shared destination gets the line once.
  LogState& log = Log();
  // Gives the error output the same write function and user pointer as the trace output. The
  // fixture's LogCapture restores both when it is destroyed, so the change does not reach the next
  // test.
  log.mError = log.mTrace;
  mLog.Clear();
  mManager->RunString(u"x = = 1", u"mychunk", kResultDiscard);
  EXPECT_EQ(mLog.mTrace.size(), 1u);
}

TEST_F(ScriptTest, RuntimeErrorsCarryATracebackAndReachTheCallback) {
  std::vector<std::string> texts;
  sCallbackTexts = &texts;
  mManager->SetErrorCallback(RecordError);
  EXPECT_FALSE(Run("local function f() error('boom') end\nf()"));
  // Reset before the checks below: the later InvokeErrorCallback still reaches RecordError, which
  // then returns 7 without adding to the list that was already counted.
  sCallbackTexts = nullptr;
  std::string last = ToUtf8(mManager->GetLastError());
  EXPECT_EQ(last.rfind("[string \"test\"]:1: boom", 0), 0u) << last;
  EXPECT_NE(last.find("\nstack traceback:\n"), std::string::npos) << last;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], last);
  EXPECT_EQ(mLog.mTrace, std::vector<std::string>{last});
  EXPECT_EQ(mLog.mError, std::vector<std::string>{last});
  EXPECT_EQ(mManager->InvokeErrorCallback(u"x"), 7u);
  // Success clears the last error text.
  EXPECT_TRUE(Run("local a = 1"));
  EXPECT_TRUE(mManager->GetLastError().Empty());
}

// An error value that is a table has no text to show. The run still counts as failed and one line
// is still written, but both it and the last error are empty, so callers have to look at
// LastRunSucceeded and not at the text.
TEST_F(ScriptTest, NonStringErrorsLogAnEmptyLine) {
  EXPECT_FALSE(Run("error({})"));
  EXPECT_TRUE(mManager->GetLastError().Empty());
  EXPECT_EQ(mLog.mTrace, std::vector<std::string>{""});
}

TEST_F(ScriptTest, ResultModes) {
  Variable array = Eval("return {1, 2, 3}");
  ASSERT_EQ(array.Kind(), _dword(Variable::kArray));
  ASSERT_EQ(array.ChildCount(), 3u);
  for (_dword i = 0; i < 3; ++i) {
    // Child names count from zero while Lua keys count from one: the value 1 stored under key 1
    // becomes Child(0) with the name "[0]".
    EXPECT_EQ(array.Child(i).Name(), Format(u"[%d]", i));
    EXPECT_EQ(array.Child(i).Kind(), _dword(Variable::kDouble));
    EXPECT_EQ(array.Child(i).AsNumber(), i + 1.0);
  }
  Variable map = Eval("return {a = 1, [5] = 2}");
  ASSERT_EQ(map.Kind(), _dword(Variable::kMap));
  const Variable* a = map.FindChild(u"a");
  // A numeric key is looked up by its text, "5", but the child remembers that the key was a number
  // and keeps it as 5.0.
  const Variable* five = map.FindChild(u"5");
  ASSERT_TRUE(a && five);
  EXPECT_FALSE(a->HasNumericKey());
  EXPECT_TRUE(five->HasNumericKey());
  EXPECT_EQ(five->NumericKey(), 5.0);
  EXPECT_EQ(five->AsNumber(), 2.0);
  // An empty table has no elements to tell an array from a map, and it comes back as a map without
  // children.
  EXPECT_EQ(Eval("return {}").Kind(), _dword(Variable::kMap));
  EXPECT_EQ(Eval("return {}").ChildCount(), 0u);
  // Mode 0 gives the empty value and leaves the stack as it was.
  int top = lua_gettop(mManager->GetLuaState());
  EXPECT_EQ(mManager->RunString(u"return 5", u"t", kResultDiscard).Kind(), _dword(Variable::kUndefined));
  EXPECT_EQ(lua_gettop(mManager->GetLuaState()), top);
}

// Both natives return void in C++, yet the first one gives its script caller a value: the nested
// run leaves its result on the stack and the native call passes it on.
TEST_F(ScriptTest, AResultLeftOnTheStackIsReturnedByTheCallingNative) {
  RegisterGlobalFunction(mManager, "evaluate", &EvaluateOnStack);
  RegisterGlobalFunction(mManager, "evaluate0", &EvaluateDiscard);
  EXPECT_EQ(Text("evaluate('return 42')"), "42");
  EXPECT_EQ(Text("evaluate('return \"forty\" .. \"-two\"')"), "forty-two");
  // A discarded result is not returned, and nothing is left pending for
  // later calls.
  EXPECT_EQ(Text("select('#', evaluate0('return 42'))"), "0");
  // This run happens outside any native call. If it left a result pending, the next native, here
  // print, would wrongly return it and the count below would be 1.
  mManager->RunString(u"return 1", u"outside", kResultDiscard);
  EXPECT_EQ(Text("select('#', print('a'))"), "0");
}

// The nested failure is first logged by RunBuffer and then raised again as an error of the native
// call, so the script's own pcall catches it. The globals ok and message carry the outcome into
// the later chunks.
TEST_F(ScriptTest, AFailedRunInsideANativeCallReachesItsCaller) {
  RegisterGlobalFunction(mManager, "runbuf", &RunInnerBuffer);
  EXPECT_TRUE(Run("ok, message = pcall(runbuf, \"error('inner failure')\")"));
  ASSERT_GE(mLog.mTrace.size(), 1u);
  // Copied now because Text clears the captured lines before it runs its expression.
  std::string inner = mLog.mTrace[0];
  EXPECT_EQ(inner.rfind("inner.lua:1: inner failure", 0), 0u) << inner;
  EXPECT_EQ(Text("ok"), "false");
  EXPECT_EQ(Text("message"), inner);
  // A run that fails outside any call leaves nothing behind for later calls.
  const char bad[] = "error('config failed')";
  ScriptStream stream = {bad, _dword(sizeof bad - 1), u"config.lua"};
  mManager->RunBuffer(stream, kResultDiscard);
  // Text goes through print, a native call, so an error left over from the failed buffer would
  // surface here.
  EXPECT_EQ(Text("'after'"), "after");
}

TEST_F(ScriptTest, ScriptStates) {
  EXPECT_EQ(mManager->StateCount(), 1u);
  mLog.Clear();
  // Valid indices run from 0 to StateCount() - 1, so with a single state index 1 is the first one
  // to be refused.
  EXPECT_FALSE(mManager->SwitchScriptState(1));
  EXPECT_EQ(mLog.mTrace, std::vector<std::string>{"[LS] Failed to switch script state to invalid index 1"});
  lua_State* first = mManager->GetLuaState();
  EXPECT_TRUE(Run("where = 'first'"));
  _dword second = mManager->CreateScriptState(nullptr);
  ASSERT_EQ(second, 1u);
  EXPECT_TRUE(mManager->SwitchScriptState(second));
  EXPECT_NE(mManager->GetLuaState(), first);
  // Native functions are registered per state. The fixture's SetUp did this for the first state
  // only, and Text needs print in the one that is current now.
  RegisterPrintFunctions(mManager);
  EXPECT_EQ(Text("where"), "nil");
  EXPECT_EQ(Text("type(io), type(string)"), "nil, table");
  EXPECT_TRUE(mManager->SwitchScriptState(0));
  EXPECT_EQ(Text("where"), "first");
  // An adopted state keeps running after the manager is gone.
  lua_State* adopted = luaL_newstate();
  _dword index = mManager->CreateScriptState(adopted);
  EXPECT_EQ(index, 2u);
  // The manager closes the states it made but must leave an adopted one open: the test still runs
  // code in it and then closes it itself, which would be a second close otherwise.
  delete mManager;
  mManager = nullptr;
  EXPECT_EQ(luaL_dostring(adopted, "return 1 + 1"), 0);
  EXPECT_EQ(lua_tointeger(adopted, -1), 2);
  lua_close(adopted);
  mManager = new LuaScriptManager;
}

TEST_F(ScriptTest, CallFunctionByReference) {
  // Compiling gives a reference to the chunk, with 0 meaning failure. The arguments arrive as the
  // chunk's varargs: 5 alone gives 5 * 2 + 0 = 10, and 5 with 1 gives 5 * 2 + 1 = 11.
  int doubler = mManager->CompileString(u"local a, b = ...; return a * 2 + (b or 0)");
  ASSERT_NE(doubler, 0);
  EXPECT_EQ(mManager->CallFunction(nullptr, doubler, Variable(5)).AsNumber(), 10.0);
  // An array of variables is spread into separate arguments and not passed as one table.
  Array<Variable> args;
  args.Append(Variable(5));
  args.Append(Variable(1));
  EXPECT_EQ(mManager->CallFunction(nullptr, doubler, args).AsNumber(), 11.0);
  EXPECT_EQ(mManager->CallFunction(nullptr, doubler).Kind(), _dword(Variable::kUndefined));  // a * 2 fails
  EXPECT_NE(ToUtf8(mManager->GetLastError()).find("arithmetic"), std::string::npos);
  // Nothing is called through a reference of 0 or of a non-function.
  mLog.Clear();
  EXPECT_EQ(mManager->CallFunction(nullptr, 0).Kind(), _dword(Variable::kUndefined));
  lua_State* L = mManager->GetLuaState();
  lua_pushnumber(L, 3);
  // A valid registry reference, but to the number 3, so the call has to check the type of the
  // value and not just that the reference is nonzero.
  int number = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_EQ(mManager->CallFunction(nullptr, number).Kind(), _dword(Variable::kUndefined));
  EXPECT_TRUE(mLog.mTrace.empty());
  // The compiled chunk's name is its text.
  int bad = mManager->CompileString(u"error('e')");
  mManager->CallFunction(nullptr, bad);
  EXPECT_EQ(ToUtf8(mManager->GetLastError()).rfind("[string \"error('e')\"]:1: e", 0), 0u);
}

TEST_F(ScriptTest, GlobalFields) {
  // A null first argument selects the globals table; field names are accepted as narrow or wide
  // text.
  mManager->SetField(nullptr, "g", Variable(7));
  mManager->SetField(nullptr, u"wide", Variable(u"text"));
  EXPECT_EQ(Text("g, wide"), "7, text");
  // The integer 7 comes back as a double, the number type scripts use.
  EXPECT_EQ(mManager->GetField(nullptr, "g").Kind(), _dword(Variable::kDouble));
  EXPECT_EQ(mManager->GetField(nullptr, u"wide").Text(), WString(u"text"));
  // Reads honour the globals' metatable, writes are raw.
  EXPECT_TRUE(Run("setmetatable(_G, {__index = function(t, k) return k .. '!' end, "
                  "__newindex = function() error('no') end})"));
  EXPECT_EQ(mManager->GetField(nullptr, "zz").Text(), WString(u"zz!"));
  // The __newindex handler above raises an error for every new key, so this write succeeds only
  // because it bypasses the metatable; rawget then proves that h was really stored.
  mManager->SetField(nullptr, "h", Variable(true));
  EXPECT_EQ(Text("rawget(_G, 'h')"), "true");
  // A failing read is reported, not fatal.
  EXPECT_TRUE(Run("setmetatable(_G, {__index = function() error('bad read') end})"));
  mLog.Clear();
  EXPECT_EQ(mManager->GetField(nullptr, "missing").Kind(), _dword(Variable::kUndefined));
  EXPECT_NE(mLog.FindTrace("bad read"), -1);
}

TEST_F(ScriptTest, PrintAndInfoWriteOneTraceLine) {
  EXPECT_EQ(Text("nil, true, 1.5, 'x'"), "nil, true, 1.5, x");
  mLog.Clear();
  EXPECT_TRUE(Run("_info(1, 'two', false)"));
  EXPECT_EQ(mLog.mTrace, std::vector<std::string>{"1, two, false"});
  // With no arguments print still writes one line, an empty one. Text would return "<nothing>" if
  // no line had been written at all.
  EXPECT_EQ(Text(""), "");
  EXPECT_EQ(Text("select('#', print())"), "0");
}

TEST_F(ScriptTest, FilesAndBuffers) {
  const _char* path = u"script_manager_test.lua";
  mLog.Clear();
  // Makes sure the file is absent, since the next checks expect a missing file to give 0 or the
  // undefined value without any log line.
  DeleteFileForced(path);
  EXPECT_EQ(mManager->CompileFile(path), 0);
  EXPECT_EQ(mManager->RunFile(path, kResultVariable).Kind(), _dword(Variable::kUndefined));
  EXPECT_TRUE(mLog.mTrace.empty());
  const char source[] = "return 6 * 7";
  ASSERT_TRUE(WriteWholeFile(source, path, sizeof source - 1));
  EXPECT_EQ(mManager->RunFile(path, kResultVariable).AsNumber(), 42.0);
  int compiled = mManager->CompileFile(path);
  EXPECT_EQ(mManager->CallFunction(nullptr, compiled).AsNumber(), 42.0);
  const char failing[] = "\n\nerror('in file')";
  ASSERT_TRUE(WriteWholeFile(failing, path, sizeof failing - 1));
  mManager->RunFile(path, kResultDiscard);
  EXPECT_EQ(ToUtf8(mManager->GetLastError()).rfind("script_manager_test.lua:3: in file", 0), 0u);
  DeleteFileForced(path);
  // A buffer compiles as text: it ends at its first zero byte.
  const char withZero[] = "return 1\0 garbage";
  // The length passed covers all 17 bytes, but only the 8 bytes of "return 1" before the zero are
  // compiled; the text after it would otherwise be a syntax error.
  int ref = mManager->CompileBuffer(withZero, sizeof withZero - 1);
  EXPECT_EQ(mManager->CallFunction(nullptr, ref).AsNumber(), 1.0);
}

// Creating a manager installs it as the global one and destroying it clears that pointer again.
// The native helpers above rely on this to find the manager they run in.
TEST_F(ScriptTest, TheManagerIsTheApplicationsScriptManager) {
  EXPECT_EQ(GetScriptManager(), mManager);
  delete mManager;
  EXPECT_EQ(GetScriptManager(), nullptr);
  mManager = new LuaScriptManager;
  EXPECT_EQ(GetScriptManager(), mManager);
}
