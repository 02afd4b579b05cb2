// Writes 10,000 items of 1-64 KiB, then reads every one back: into a hash
// archive, and into a SQLite table of blobs with the same guarantee (each
// item written on its own survives the process being killed; neither side
// forces the disk). Prints the BENCH line for bench/run.py.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "storage/hash_archive.h"

using namespace Zarvo;

namespace {

const int kItems = 10000;

struct Workload {
  std::vector<std::string> names;
  // Lengths are at most 64 KiB, so the offsets stay below 10,000 * 65,536 = 655,360,000 and fit 32
  // bits.
  std::vector<_dword> offsets, lengths;
  std::string bytes;  // all contents, item i at offsets[i]
  std::string dir;
};

// Built on the first call and kept, so both benchmarks write the same items, and main gets the
// same directory to remove. The benchmarks call it before their timed loops.
Workload& Work() {
  static Workload w = [] {
    Workload w;
    _dword state = 12345;
    // A xorshift generator. Its seed must not be zero, since zero would only produce zeros; a
    // fixed one repeats the same sizes and contents on each run.
    auto next = [&] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return state;
    };
    for (int i = 0; i < kItems; ++i) {
      w.names.push_back("data/item" + std::to_string(i) + ".bin");
      // The remainder runs from 0 to 64,512, so lengths run from 1,024 to 65,536 bytes, both
      // included.
      w.lengths.push_back(1024 + next() % (63 * 1024 + 1));
      w.offsets.push_back(_dword(w.bytes.size()));
      w.bytes.resize(w.bytes.size() + w.lengths.back());
    }
    for (char& c : w.bytes) c = char(next() >> 24);
    const char* base = std::getenv("ZARVO_BENCH_TMP");
    std::filesystem::path dir = base && base[0] ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    // The process id keeps concurrent runs apart and lets main delete the whole directory without
    // touching the base.
    dir /= "zarvo-bench-storage-" + std::to_string(GetProcessId());
    std::filesystem::create_directories(dir);
    w.dir = dir.string();
    return w;
  }();
  return w;
}

void Archive(benchmark::State& state) {
  Workload& w = Work();
  const WString path = FromUtf8(w.dir + "/items.fod");
  // Names are converted ahead of the timed loop, so the conversion does not count against the
  // archive.
  std::vector<WString> names;
  for (const std::string& n : w.names) names.push_back(FromUtf8(n));
  const SystemTime time = GetLocalSystemTime();
  size_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts without the previous file. Deleting it is not timed, but creating the
    // new archive is, as is creating the table on the other side.
    DeleteFileForced(path);
    state.ResumeTiming();
    if (!CreateHashArchive(path, 16384, 1)) state.SkipWithError("create failed");
    Lock lock;
    {
      // The inner scope destroys the writing archive before the reading one opens the path. The
      // lock is declared outside because both archives hold its address.
      HashArchive a(&lock);
      if (!a.Open(path, true)) state.SkipWithError("open failed");
      for (int i = 0; i < kItems; ++i)
        if (!a.WriteItem(names[i], w.bytes.data() + w.offsets[i], w.lengths[i], time)) state.SkipWithError("write");
    }
    HashArchive a(&lock);
    if (!a.Open(path, false)) state.SkipWithError("open failed");
    for (int i = 0; i < kItems; ++i) {
      IDataStream* s = a.OpenItem(names[i]);
      FileData data;
      // A null stream stops the test before ReadAll, and the delete below accepts null. The stream
      // belongs to the caller, so each pass must delete it.
      if (!s || !s->ReadAll(data, false) || data.Length() != w.lengths[i]) state.SkipWithError("read");
      total += data.Length();
      delete s;
    }
  }
  // Using the total keeps the compiler from dropping the reads as unused work.
  benchmark::DoNotOptimize(total);
}

void Sqlite(benchmark::State& state) {
  Workload& w = Work();
  const std::string path = w.dir + "/items.db";
  const SystemTime time = GetLocalSystemTime();
  size_t total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The write-ahead log and its shared-memory file belong to the database and must go with it,
    // or leftovers could meet a new database of the same name.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // There is no BEGIN, so each insert below commits as its own transaction, matching one
    // WriteItem per item. With synchronous off SQLite does not wait for the disk.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                     "CREATE TABLE items(name TEXT PRIMARY KEY, time BLOB, data BLOB);", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO items VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kItems; ++i) {
      // SQLITE_STATIC makes SQLite use the caller's memory without copying it. That holds here
      // because the names, time and bytes all outlive the step.
      sqlite3_bind_text(insert, 1, w.names[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, &time, sizeof time, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 3, w.bytes.data() + w.offsets[i], int(w.lengths[i]), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert");
      // A statement must be reset before it is bound and stepped again; the old bindings stay
      // until the next pass replaces them.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // Reading goes through a new connection, so it does not start with the page cache the writer
    // filled.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM items WHERE name = ?", -1, &select, nullptr);
    for (int i = 0; i < kItems; ++i) {
      sqlite3_bind_text(select, 1, w.names[i].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(select) != SQLITE_ROW) state.SkipWithError("select");
      // The column's pointer is valid only until the statement is stepped, reset or finalized, so
      // the blob is copied out first.
      std::string data(static_cast<const char*>(sqlite3_column_blob(select, 0)), size_t(sqlite3_column_bytes(select, 0)));
      if (data.size() != w.lengths[i]) state.SkipWithError("length");
      total += data.size();
      sqlite3_reset(select);
    }
    // Finalizing comes before closing, as sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(select);
    sqlite3_close(db);
  }
  benchmark::DoNotOptimize(total);
}

// Keeps each benchmark's mean real time per iteration, in milliseconds.
class Collector : public benchmark::ConsoleReporter {
 public:
  // No colours: bench/run.py reads the lines.
  Collector() : ConsoleReporter(OO_None) {}
  // Keyed by the bare function name, without the suffixes that the iteration and real-time
  // settings add to the printed name. A run with an error leaves no entry.
  std::map<std::string, double> mMs;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        mMs[r.run_name.function_name] = r.GetAdjustedRealTime();  // in the unit set below: ms
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// The fixed count gives both sides three full write-and-read passes, whatever their speed.
BENCHMARK(Archive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  Log().mEnabled = false;
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::filesystem::remove_all(Work().dir);
  // The reporter writes through cout and the result through printf; flushing keeps the reporter's
  // text ahead of the BENCH line.
  std::cout.flush();
  double ours = collector.mMs["Archive"], peer = collector.mMs["Sqlite"];
  // Looking up a missing name yields 0, so a failed or filtered-out benchmark ends here with no
  // BENCH line.
  if (ours <= 0 || peer <= 0) return 1;
  // Lower is better: 400 ms against 600 ms prints 0.667, a third less time than SQLite.
  std::printf("BENCH storage_write_read_10000x1-64KiB ours=%.1fms peer=%.1fms ratio=%.3f goal=<=0.667\n", ours, peer,
              ours / peer);
  return 0;
}
