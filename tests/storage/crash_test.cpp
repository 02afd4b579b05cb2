// A process that dies in the middle of a write, a delete or a merge must
// leave an archive that opens and holds every item that was live before the
// operation, in its old or its new content.
//
// Two ways in: the archive's write hook stops the program's writes at every
// single point of an operation (and tears chunk writes in half) inside this
// process; and a child process running the same operations is killed, either
// parked before a chosen write or at a random moment.
#include <gtest/gtest.h>

#include <set>

#include "child_process.h"
#include "core/strings.h"
#include "core/system.h"
#include "crash_plan.h"
#include "storage/hash_archive.h"
#include "test_support.h"

using namespace Zarvo;
using namespace StorageTest;

namespace {

const char* const kAbsent = "\x01<absent>";
const _qword kTargetTableEnd = 40 + 72 * 128;

std::string StateOf(const Items& items, const std::string& key) {
  auto it = items.find(key);
  return it == items.end() ? kAbsent : it->second;
}

// The archive at path opens cleanly, each item holds what it held before or
// after the operation, and the archive takes a further write.
void CheckRecovered(const WString& path, const Items& before, const Items& after, const std::string& label) {
  SCOPED_TRACE(label);
  LogCapture log;
  Items now;
  ASSERT_TRUE(ReadItems(path, now));
  std::set<std::string> keys;
  for (const Items* m : {&before, &after, static_cast<const Items*>(&now)})
    for (const auto& i : *m) keys.insert(i.first);
  int wrong = 0;
  for (const std::string& key : keys) {
    std::string state = StateOf(now, key);
    if (state != StateOf(before, key) && state != StateOf(after, key)) {
      if (++wrong <= 3) ADD_FAILURE() << "item " << key << " holds neither its old nor its new content";
    }
  }
  EXPECT_EQ(wrong, 0);
  {
    Lock lock;
    HashArchive a(&lock);
    ASSERT_TRUE(a.Open(path, true));
    std::string data = Content(4242, 700);
    ASSERT_TRUE(a.WriteItem(u"after/crash", data.data(), 700, MakeTime(2030, 1, 1, 0)));
  }
  Items later;
  ASSERT_TRUE(ReadItems(path, later));
  now[KeyOf("after/crash")] = Content(4242, 700);
  EXPECT_TRUE(later == now) << "the write after recovery changed other items";
  for (const std::string& line : log.mTrace) EXPECT_EQ(line.find("[RM] "), std::string::npos) << line;
}

// ---- in this process: every write point --------------------------------------

// Counts the target's writes and stops at one of them, as a process dying
// there would (torn: with half of a chunk's bytes written).
struct FaultPlan : ArchiveWriteGate {
  unsigned long mCount = 0;
  unsigned long mStopAt = 0;  // 0: count only
  bool mTear = false;
  bool mTornOne = false;

  bool BeforeWrite(_qword offset, _dword& count) override {
    ++mCount;
    if (!mStopAt || mCount < mStopAt) return true;
    // Chunk bytes may be cut short by a kill; the 72-byte records and the
    // header are written whole in one call.
    if (mCount == mStopAt && mTear && offset >= kTargetTableEnd && count > 1) {
      count /= 2;
      mTornOne = true;
    } else {
      count = 0;
    }
    return false;
  }
};

}  // namespace

TEST(ArchiveCrash, StoppingAtEveryWriteOfEveryOperationLosesNothing) {
  TempDir dir;
  const _dword seed = 3;
  ASSERT_TRUE(CrashPlan::Prepare(dir.Root(), seed));
  const WString target = CrashPlan::TargetPath(dir.Root());
  const std::vector<CrashPlan::Op> ops = CrashPlan::MakeOps(seed);
  Items before;
  ASSERT_TRUE(ReadItems(target, before));
  int checked = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    const std::string start = FileBytes(target);
    FaultPlan counter;
    CrashPlan::RunOp(dir.Root(), ops[i], &counter);
    const std::string finish = FileBytes(target);
    Items after;
    ASSERT_TRUE(ReadItems(target, after));
    for (unsigned long k = 1; k <= counter.mCount; ++k) {
      for (bool tear : {false, true}) {
        SetFileBytes(target, start);
        FaultPlan fault;
        fault.mStopAt = k;
        fault.mTear = tear;
        CrashPlan::RunOp(dir.Root(), ops[i], &fault);
        if (tear && !fault.mTornOne) continue;
        CheckRecovered(target, before, after,
                       "op " + std::to_string(i) + " stopped at write " + std::to_string(k) + (tear ? " torn" : ""));
        ++checked;
        if (HasFatalFailure()) return;
      }
    }
    SetFileBytes(target, finish);
    before = after;
  }
  EXPECT_GT(checked, 200);
}

// ---- in a child process that is killed ----------------------------------------

namespace {

struct Simulation {
  std::vector<Items> mStates;          // before op 0, after op 0, ...
  std::vector<unsigned long> mWrites;  // writes done before op i; last: all
};

void Simulate(const WString& dir, _dword seed, Simulation& sim) {
  ASSERT_TRUE(CrashPlan::Prepare(dir, seed));
  const WString target = CrashPlan::TargetPath(dir);
  std::vector<CrashPlan::Op> ops = CrashPlan::MakeOps(seed);
  FaultPlan counter;
  Items items;
  ASSERT_TRUE(ReadItems(target, items));
  sim.mStates.push_back(items);
  for (const CrashPlan::Op& op : ops) {
    sim.mWrites.push_back(counter.mCount);
    CrashPlan::RunOp(dir, op, &counter);
    ASSERT_TRUE(ReadItems(target, items));
    sim.mStates.push_back(items);
  }
  sim.mWrites.push_back(counter.mCount);
}

}  // namespace

TEST(ArchiveCrash, KilledChildLeavesEveryLiveItem) {
  const WString helper = ProgramPath("storage_crash_helper");
  ASSERT_TRUE(FileExists(helper)) << ToUtf8(helper);
  _dword random = 0x2545F491;
  const int kRounds = 14, kParked = 10;  // then rounds killed at a random moment
  for (int round = 0; round < kRounds; ++round) {
    const _dword seed = 100 + _dword(round);
    SCOPED_TRACE("round " + std::to_string(round) + " seed " + std::to_string(seed));
    TempDir simDir, runDir;
    Simulation sim;
    Simulate(simDir.Root(), seed, sim);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CrashPlan::Prepare(runDir.Root(), seed));
    const unsigned long total = sim.mWrites.back();
    const bool parked = round < kParked;
    const unsigned long stopAt = parked ? 1 + NextRandom(random) % total : 0;

    ChildProcess child;
    ASSERT_TRUE(child.Start(helper, {ToUtf8(runDir.Root()), std::to_string(seed), std::to_string(stopAt)}));
    std::string line;
    int lastOp = -1;
    bool done = false, stopped = false;
    while (child.ReadLine(line)) {
      if (line == "READY" && !parked) {
        SleepMs(NextRandom(random) % 60);
        child.Kill();
      } else if (line.compare(0, 2, "B ") == 0) {
        lastOp = std::stoi(line.substr(2));
      } else if (line == "STOP") {
        stopped = true;
        child.Kill();
      } else if (line == "DONE") {
        done = true;
      }
    }
    int status = child.Wait();
    EXPECT_TRUE(child.Errors().empty()) << child.Errors();
    RecordProperty("round" + std::to_string(round), done ? "done" : "op " + std::to_string(lastOp));
    if (parked) {
      ASSERT_TRUE(stopped);
      EXPECT_EQ(status, -1);
      // The child stopped inside the operation the simulation expects.
      ASSERT_GE(lastOp, 0);
      EXPECT_LT(sim.mWrites[size_t(lastOp)], stopAt);
      EXPECT_GE(sim.mWrites[size_t(lastOp) + 1], stopAt);
    }
    const WString target = CrashPlan::TargetPath(runDir.Root());
    if (done) {
      // Killed after its last line, or ended by itself.
      EXPECT_TRUE(status == 0 || (!parked && status == -1)) << status;
      CheckRecovered(target, sim.mStates.back(), sim.mStates.back(), "finished");
    } else if (lastOp < 0) {
      CheckRecovered(target, sim.mStates[0], sim.mStates[0], "killed before the first operation");
    } else {
      CheckRecovered(target, sim.mStates[size_t(lastOp)], sim.mStates[size_t(lastOp) + 1],
                     "killed in op " + std::to_string(lastOp));
    }
  }
}
