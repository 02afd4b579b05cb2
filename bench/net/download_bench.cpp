// Prints one BENCH line: the throughput of a 256 MiB download over loopback
// through StartDownload into a buffer, against `curl -o /dev/null` on the
// same server, best of a few alternating rounds.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/download.h"
#include "core/strings.h"
#include "tests/server/test_server.h"

using namespace Zarvo;

namespace {

// The download is 256 blocks of 1 MiB, 268,435,456 bytes. Writer, checker and curl's size test
// share these constants, so they must change together.
const size_t kBlock = 1 << 20;
const size_t kBlocks = 256;
const size_t kSize = kBlock * kBlocks;
const int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A linear congruential generator with a fixed seed yields the same block on each run. Bits 16 to
// 23 of the state are taken because the low bits of such a generator repeat after short periods.
std::vector<unsigned char> PatternBlock() {
  std::vector<unsigned char> block(kBlock);
  unsigned seed = 12345;
  for (unsigned char& b : block) {
    seed = seed * 214013u + 2531011u;
    b = (unsigned char)(seed >> 16);
  }
  return block;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& block) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (size_t i = 0; i < kBlocks && ok; ++i) {
    // Vary each block a little so no two are equal.
    std::vector<unsigned char> copy = block;
    // The block's index replaces its first bytes. Matches reads it back, so a block that is
    // missing, repeated or out of order shows up.
    std::memcpy(copy.data(), &i, sizeof i);
    ok = std::fwrite(copy.data(), 1, kBlock, f) == kBlock;
  }
  // fclose comes first in the expression so that the file is closed after a failed write too, and
  // a failure to flush the last bytes counts as one.
  return std::fclose(f) == 0 && ok;
}

// The length is checked first, which keeps the block reads below inside the buffer.
bool Matches(const FileData& data, const std::vector<unsigned char>& block) {
  if (data.Length() != kSize) return false;
  for (size_t i = 0; i < kBlocks; ++i) {
    const unsigned char* at = data.Bytes() + i * kBlock;
    size_t index;
    std::memcpy(&index, at, sizeof index);
    if (index != i || std::memcmp(at + sizeof i, block.data() + sizeof i, kBlock - sizeof i) != 0) return false;
  }
  return true;
}

// Seconds for one download, or a negative value on failure.
double Ours(const std::string& url, const std::vector<unsigned char>& block) {
  FileData buffer;
  ProgressValue progress{0.0f};
  auto start = std::chrono::steady_clock::now();
  // The worker gets pointers to buffer and progress. Both are declared before it, so on an early
  // return it is destroyed while they still exist.
  WorkerThreadPtr worker = StartDownload(FromUtf8(url), &buffer, 0, 0, -1, nullptr, u"", &progress);
  if (!worker) return -1;
  // Waits for progress to be exactly 1.0. The short sleep bounds how late the end is noticed, and
  // a stalled download fails after 120 seconds.
  while (progress.load() != 1.0f) {
    if (Seconds(start) > 120) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  double seconds = Seconds(start);
  // The time is already taken, so neither releasing the worker nor comparing 256 MiB counts in it.
  worker.reset();
  return Matches(buffer, block) ? seconds : -1;
}

double Curl(const std::string& url) {
  // curl reports its own transfer time, so starting the shell and the process is left out.
  std::string command = "curl -s -o /dev/null -w '%{time_total} %{size_download}' '" + url + "'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  double seconds = -1, size = 0;
  if (std::fscanf(p, "%lf %lf", &seconds, &size) != 2) seconds = -1;
  // Without an option to fail on HTTP errors curl exits with 0 for an error page too; the size
  // tells the two apart.
  if (pclose(p) != 0 || size != double(kSize)) return -1;
  return seconds;
}

}  // namespace

int main() {
  char directory[] = "/tmp/zarvo-net-bench-XXXXXX";
  if (!mkdtemp(directory)) return 1;
  const std::string file = std::string(directory) + "/big.bin";
  const std::vector<unsigned char> block = PatternBlock();
  int status = 1;
  if (WriteFile(file, block)) {
    ZarvoTest::TestServer server;
    if (server.Start({"--root", directory})) {
      const std::string url = server.Url("/files/big.bin");
      double ours = 1e9, peer = 1e9;
      bool ok = true;
      for (int round = 0; round < kRounds && ok; ++round) {
        double a = Curl(url), b = Ours(url, block);
        ok = a > 0 && b > 0;
        if (a > 0 && a < peer) peer = a;
        if (b > 0 && b < ours) ours = b;
      }
      if (ok) {
        const double mib = double(kSize) / (1 << 20);
        // The ratio of throughputs is the inverse ratio of times: 0.20 s against 0.19 s gives 1280
        // and 1347 MiB/s, ratio 0.950.
        std::printf("BENCH net_download_256MiB ours=%.0fMiB/s peer=%.0fMiB/s ratio=%.3f goal=>=0.95\n",
                    mib / ours, mib / peer, peer / ours);
        status = 0;
      } else {
        std::fprintf(stderr, "bench_net: a download failed\n");
      }
      server.Stop();
    }
  }
  // rmdir removes only an empty directory, so the file goes first.
  unlink(file.c_str());
  rmdir(directory);
  return status;
}
