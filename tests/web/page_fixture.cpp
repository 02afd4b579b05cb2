/*
 * Turns what a browser reports into plain strings that tests compare in order, and captures trace
 * output for as long as a test needs it. The callbacks of EventLog format their event, with
 * addresses shortened by Short, and hand it to Add, which records it and may start one follow-up
 * navigation. TraceLines redirects the log to itself from construction to destruction, and
 * PumpUntilIdle lets outstanding engine work finish before a comparison.
 */
#include "page_fixture.h"

#include "core/log.h"
#include "core/strings.h"

using namespace Zarvo;

namespace ZarvoTest {

// An address outside mBase stays whole, so tests can tell another origin apart.
std::string EventLog::Short(const WString& url) const {
  std::string text = ToUtf8(url);
  if (text.compare(0, mBase.size(), mBase) == 0) text.erase(0, mBase.size());
  return text;
}

bool EventLog::OnBeforeNavigate(IBrowser&, const WString& url, bool frame) {
  std::string at = Short(url);
  Add(std::string(frame ? "frame " : "") + "before " + at);
  for (const std::string& cancel : mCancel)
    if (cancel == at) return true;
  return false;
}
void EventLog::OnNavigateComplete(IBrowser&, const WString& url, bool frame) {
  Add(std::string(frame ? "frame " : "") + "navigated " + Short(url));
}
void EventLog::OnDocumentComplete(IBrowser&, const WString& url, bool frame) {
  Add(std::string(frame ? "frame " : "") + "complete " + Short(url));
}

// The event is recorded and mNextOn cleared before Navigate is called, because Navigate can report
// events at once and so re-enter Add.
void EventLog::Add(const std::string& event) {
  mEvents.push_back(event);
  if (mBrowser && event == mNextOn) {
    mNextOn.clear();  // once
    mBrowser->Navigate(FromUtf8(mBase + mNext));
  }
}
void EventLog::OnNavigateError(IBrowser&, const WString& url, int status, bool frame) {
  Add(std::string(frame ? "frame " : "") + "error " + std::to_string(status) + " " + Short(url));
}
void EventLog::OnBeforeScriptExecute(IBrowser&, bool frame) { Add(frame ? "frame scripts" : "scripts"); }
void EventLog::OnGetGsName(IBrowser&, const WString& text) { Add("gsname " + ToUtf8(text)); }
void EventLog::OnConsoleMsg(IBrowser&, const WString& text) { Add("console " + ToUtf8(text)); }
void EventLog::OnAlert(IBrowser&, const WString& text) { Add("alert " + ToUtf8(text)); }
void EventLog::OnNewWindow(IBrowser&, const WString& url) { Add("newwindow " + Short(url)); }

bool EventLog::Has(const std::string& event) const {
  for (const std::string& e : mEvents)
    if (e == event) return true;
  return false;
}

std::vector<std::string> EventLog::PageEvents() const {
  std::vector<std::string> list;
  for (const std::string& e : mEvents)
    if (e.compare(0, 6, "frame ") != 0) list.push_back(e);
  return list;
}

// Saves the log's target and timestamp setting for the destructor, so nested captures must end in
// reverse order.
TraceLines::TraceLines() {
  LogState& log = Log();
  mSaved = log.mTrace;
  mSavedTimestamp = log.mTimestamp;
  log.mTimestamp = false;
  log.mTrace.mWrite = Write;
  log.mTrace.mUser = this;
}

TraceLines::~TraceLines() {
  LogState& log = Log();
  log.mTrace = mSaved;
  log.mTimestamp = mSavedTimestamp;
}

// Shares its lock with With, so a line written by another thread cannot change the list during a
// search.
void TraceLines::Write(const char16_t* text, void* user, bool) {
  TraceLines* self = static_cast<TraceLines*>(user);
  std::lock_guard<std::mutex> hold(self->mMutex);
  self->mLines.push_back(ToUtf8(text));
}

std::vector<std::string> TraceLines::With(const std::string& part) const {
  std::lock_guard<std::mutex> hold(mMutex);
  std::vector<std::string> found;
  for (const std::string& line : mLines)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

// Returns without a sign of failure after 12000 rounds.
void PumpUntilIdle() {
  for (int i = 0; i < 12000; ++i) {
    int next = PumpPageEngine();
    if (next < 0 || next > 1000) return;
    PumpPageEvents();
  }
}

}  // namespace ZarvoTest
