// A page-engine browser under test with its fixture server, the events it
// reported and the trace lines it wrote.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/server/test_server.h"
#include "web/page_engine.h"

namespace ZarvoTest {

// Runs the engine's deliveries for a moment: the pump natively, the thread's
// message loop (whose wake timer pumps) on Windows.
void PumpPageEvents();

class EventLog : public Zarvo::IBrowserEvents {
 public:
  explicit EventLog(const std::string& base) : mBase(base) {}
  bool OnBeforeNavigate(Zarvo::IBrowser&, const Zarvo::WString& url, bool frame) override;
  void OnNavigateComplete(Zarvo::IBrowser&, const Zarvo::WString& url, bool frame) override;
  void OnDocumentComplete(Zarvo::IBrowser&, const Zarvo::WString& url, bool frame) override;
  void OnNavigateError(Zarvo::IBrowser&, const Zarvo::WString& url, int status, bool frame) override;
  void OnBeforeScriptExecute(Zarvo::IBrowser&, bool frame) override;
  void OnGetNewMsg(Zarvo::IBrowser&) override { Add("newmsg"); }
  void OnGetGsName(Zarvo::IBrowser&, const Zarvo::WString& text) override;
  void OnConsoleMsg(Zarvo::IBrowser&, const Zarvo::WString& text) override;
  void OnAlert(Zarvo::IBrowser&, const Zarvo::WString& text) override;
  void OnNewWindow(Zarvo::IBrowser&, const Zarvo::WString& url) override;

  void Add(const std::string& event);
  const std::vector<std::string>& Events() const { return mEvents; }
  bool Has(const std::string& event) const;
  // Events that are not about frames, in order.
  std::vector<std::string> PageEvents() const;
  std::vector<std::string> mCancel;  // addresses (after the base) to cancel
  // When the event mNextOn is first reported, its handler navigates to mNext.
  Zarvo::IBrowser* mBrowser = nullptr;
  std::string mNextOn, mNext;

 private:
  std::string Short(const Zarvo::WString& url) const;
  std::string mBase;
  std::vector<std::string> mEvents;
};

class TraceLines {
 public:
  TraceLines();
  ~TraceLines();
  std::vector<std::string> With(const std::string& part) const;

 private:
  static void Write(const char16_t* text, void* user, bool newline);
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
  Zarvo::LogTarget mSaved;
  bool mSavedTimestamp = true;
};

// Pumps until the condition holds; false after 60 s.
template <typename Condition>
bool PumpUntil(Condition condition) {
  for (int i = 0; i < 12000; ++i) {
    if (condition()) return true;
    PumpPageEvents();
  }
  return condition();
}

// Pumps until the engine has nothing left in flight or due soon.
void PumpUntilIdle();

}  // namespace ZarvoTest
