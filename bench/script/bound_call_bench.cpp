// A Lua loop calling a bound native method (two arguments, one result)
// against the same loop calling raw lua_CFunctions:
// - script_bound_call: the peer is the method bound by hand, the usual way:
//   a userdata holding the object pointer, its metatable's __index a table
//   of methods, the lua_CFunction takes the pointer from the userdata, reads
//   both numbers, calls the method and pushes the result;
// - script_bound_call_plain: the peer is a lua_CFunction in a plain table
//   that only adds its two numbers (no object, no metatable).
// Prints "BENCH <name> ours=<ns> peer=<ns> ratio=<ours/peer> goal=<=1.5".
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "script/lua_script_manager.h"
#include "script/script_class.h"

using namespace Zarvo;

namespace {

const int kCallsPerRun = 10000;

class Counter : public ScriptObject {
 public:
  Counter() { GetScriptManager()->BindObject("Counter", this, false); }
  double Add(double a, double b) { return a + b; }
  _long GetValue() { return mValue; }
  void SetValue(_long value) { mValue = value; }
  _long mValue = 0;
};

// The same method bound by hand.
int RawMethod(lua_State* L) {
  Counter* counter = *static_cast<Counter**>(lua_touserdata(L, 1));
  lua_pushnumber(L, counter->Add(lua_tonumber(L, 2), lua_tonumber(L, 3)));
  return 1;
}

// Only the call and the arithmetic.
int RawAdd(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 2) + lua_tonumber(L, 3));
  return 1;
}

const char kLoop[] =
    "local o = ...\n"
    "local s = 0\n"
    "for i = 1, 10000 do s = s + o:add(i, 2) end\n"
    "return s\n";

struct Fixture {
  LuaScriptManager mManager;
  Counter* mNative = nullptr;
  int mLoop = 0;
  Fixture() {
    ScriptClass<Counter>(&mManager, "Counter")
        .Property("value", &Counter::GetValue, &Counter::SetValue)
        .Method("add", &Counter::Add);
    mManager.RunString(u"bound = Counter.new()", u"setup", kResultDiscard);
    lua_State* L = mManager.GetLuaState();
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "add");
    lua_setglobal(L, "raw");
    // the hand-bound object
    mNative = new Counter;  // bound, and anchored: native code owns it
    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = mNative;
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, RawMethod);
    lua_setfield(L, -2, "add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "handbound");
    luaL_loadbuffer(L, kLoop, sizeof kLoop - 1, "loop");
    mLoop = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ~Fixture() {
    lua_State* L = mManager.GetLuaState();
    lua_pushnil(L);
    lua_setglobal(L, "handbound");
    delete mNative;
  }
  void RunLoop(const char* object) {
    lua_State* L = mManager.GetLuaState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, mLoop);
    lua_getglobal(L, object);
    if (lua_pcall(L, 1, 1, 0) != 0) std::fprintf(stderr, "loop failed: %s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
  }
};

Fixture* sFixture = nullptr;

void BM_BoundMethod(benchmark::State& state) {
  for (auto _ : state) sFixture->RunLoop("bound");
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_BoundMethod);

void BM_HandBoundMethod(benchmark::State& state) {
  for (auto _ : state) sFixture->RunLoop("handbound");
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_HandBoundMethod);

void BM_PlainCFunction(benchmark::State& state) {
  for (auto _ : state) sFixture->RunLoop("raw");
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_PlainCFunction);

// Keeps the median time per call of each benchmark.
class Capture : public benchmark::ConsoleReporter {
 public:
  Capture() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> mNanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        mNanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime() * 1e9 /
                                                   benchmark::GetTimeUnitMultiplier(run.time_unit) / kCallsPerRun;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char noColor[] = "--benchmark_color=false";
  char repetitions[] = "--benchmark_repetitions=7";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {noColor, repetitions, aggregates});
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  Fixture fixture;
  sFixture = &fixture;
  Capture capture;
  benchmark::RunSpecifiedBenchmarks(&capture);
  double ours = capture.mNanoseconds["BM_BoundMethod"];
  const struct {
    const char* mName;
    const char* mPeer;
  } lines[] = {{"script_bound_call", "BM_HandBoundMethod"}, {"script_bound_call_plain", "BM_PlainCFunction"}};
  for (const auto& line : lines) {
    double peer = capture.mNanoseconds[line.mPeer];
    if (ours > 0 && peer > 0)
      std::printf("BENCH %s ours=%.1fns peer=%.1fns ratio=%.2f goal=<=1.5\n", line.mName, ours, peer, ours / peer);
  }
  sFixture = nullptr;
  return 0;
}
