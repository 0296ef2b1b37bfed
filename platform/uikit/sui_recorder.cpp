/*
 * Keeps a log of calls, a list of rule violations and scripted faults behind one mutex, with
 * atomics for the checks made before locking. Callers reach a recorder through CurrentRecorder,
 * which falls back to a quiet one when none is installed. Log filters by kind, counts, numbers the
 * entry and then stores it; readers get copies, so they can go through them without the lock. The
 * end of the file holds text formatting, reference counting and thread identity for the rest of
 * the kit.
 */
#include "platform/uikit/sui_recorder.h"

#include <cstdarg>
#include <cstdio>

#include "platform/uikit/sui_base.h"
#include "platform/uikit/sui_system.h"

namespace sui {
namespace {

// Indexed by the enum's value, so the order must match Entry. The asserts below compare just the
// number of names and would not notice two swapped ones.
const char* const kEntryNames[] = {"kit", "hook", "native", "listener", "hal"};
const char* const kRuleNames[] = {"MovieEnteredTwice",  "CollectDuringAdvance", "ForeignValue",
                                  "ReferenceAtRelease", "UnbalancedHal",        "CallAfterShutdown"};
static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == static_cast<size_t>(Entry::kCount));
static_assert(sizeof(kRuleNames) / sizeof(kRuleNames[0]) == static_cast<size_t>(Rule::kCount));

std::atomic<Recorder*> gInstalled{nullptr};

// Made once on first use and never deleted, so it can still be called while static objects are
// being destroyed.
Recorder& Quiet() {
  static Recorder* quiet = [] {
    auto* r = new Recorder();
    r->SetCountersOnly(true);
    return r;
  }();
  return *quiet;
}

}  // namespace

const char* EntryName(Entry entry) {
  const auto i = static_cast<size_t>(entry);
  return i < static_cast<size_t>(Entry::kCount) ? kEntryNames[i] : "?";
}

const char* RuleName(Rule rule) {
  const auto i = static_cast<size_t>(rule);
  return i < static_cast<size_t>(Rule::kCount) ? kRuleNames[i] : "?";
}

void Recorder::SetKindEnabled(Entry kind, bool on) {
  const uint32_t bit = 1u << static_cast<uint32_t>(kind);
  if (on) {
    enabledKinds_.fetch_or(bit);
  } else {
    enabledKinds_.fetch_and(~bit);
  }
}

// The shift binds tighter than the &: with Listener (3) switched off the mask is 0xFFFFFFF7, and
// bit 3 reads 0.
bool Recorder::Logging(Entry kind) const {
  return (enabledKinds_.load(std::memory_order_relaxed) >> static_cast<uint32_t>(kind) & 1u) != 0;
}

void Recorder::Log(Entry kind, std::string text) {
  if (!Logging(kind)) return;
  counts_[static_cast<size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
  // Numbers start at 1, so a mark of 0 selects the whole log. They advance in counters-only mode
  // too. The number is taken before the lock, so entries from two threads may be stored out of
  // order.
  const uint64_t sequence = sequence_.fetch_add(1) + 1;
  if (CountersOnly()) return;
  std::lock_guard<std::mutex> guard(lock_);
  log_.push_back(LogEntry{sequence, kind, std::move(text)});
}

// Tests each entry instead of searching, as the log need not be sorted. A mark is the last number
// given out: after three entries it is 3, and the next entry, 4, is the first returned.
std::vector<LogEntry> Recorder::Entries(uint64_t sinceMark) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<LogEntry> out;
  for (const LogEntry& e : log_) {
    if (e.sequence > sinceMark) out.push_back(e);
  }
  return out;
}

// Takes no lock itself, because Entries does and the mutex is not recursive.
std::vector<std::string> Recorder::Texts(uint64_t sinceMark, std::initializer_list<Entry> only) const {
  std::vector<std::string> out;
  for (const LogEntry& e : Entries(sinceMark)) {
    bool wanted = only.size() == 0;
    for (Entry k : only) wanted = wanted || k == e.kind;
    if (wanted) out.push_back(e.text);
  }
  return out;
}

// The sequence and the counts carry on, so marks taken earlier keep working.
void Recorder::ClearLog() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.clear();
}

// Each report uses up one expectation of its rule: after ExpectViolation(rule, 2), two reports are
// marked expected and a third is not. All three are kept.
void Recorder::Report(Rule rule, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  uint32_t& expected = expected_[static_cast<size_t>(rule)];
  const bool wasExpected = expected > 0;
  if (wasExpected) --expected;
  violations_.push_back(Violation{rule, text, wasExpected});
  if (!wasExpected && this == &Quiet()) {
    std::fprintf(stderr, "sui: %s: %s\n", RuleName(rule), text.c_str());
  }
}

void Recorder::ExpectViolation(Rule rule, uint32_t times) {
  std::lock_guard<std::mutex> guard(lock_);
  expected_[static_cast<size_t>(rule)] += times;
}

std::vector<Violation> Recorder::Violations() const {
  std::lock_guard<std::mutex> guard(lock_);
  return violations_;
}

std::vector<Violation> Recorder::UnexpectedViolations() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<Violation> out;
  for (const Violation& v : violations_) {
    if (!v.expected) out.push_back(v);
  }
  return out;
}

// Drops unmet expectations as well, so they cannot excuse a later violation.
void Recorder::ClearViolations() {
  std::lock_guard<std::mutex> guard(lock_);
  violations_.clear();
  for (uint32_t& e : expected_) e = 0;
}

// Replaces a script still pending for the same fault; `times` of 0 cancels it.
void Recorder::FailNext(Fault fault, uint32_t times, uint32_t skip) {
  std::lock_guard<std::mutex> guard(lock_);
  faults_[static_cast<size_t>(fault)] = Script{skip, times};
  anyFault_.store(true);
}

// FailNext(Open, 2, 1) plays out as pass, fail, fail, pass: the first call uses up the skip, the
// next two the times. Until a first script is set, the atomic flag spares callers the lock.
bool Recorder::TakeFault(Fault fault) {
  if (!anyFault_.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  Script& s = faults_[static_cast<size_t>(fault)];
  if (s.times == 0) return false;
  if (s.skip > 0) {
    --s.skip;
    return false;
  }
  --s.times;
  return true;
}

Recorder& CurrentRecorder() {
  Recorder* r = gInstalled.load(std::memory_order_acquire);
  return r != nullptr ? *r : Quiet();
}

// The recorder is not owned and must outlive its use by other threads. The release store pairs
// with the acquire loads, so they see it fully set up. Null brings back the quiet one.
void Install(Recorder* recorder) { gInstalled.store(recorder, std::memory_order_release); }
Recorder* Installed() { return gInstalled.load(std::memory_order_acquire); }

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[256];
  va_list copy;
  va_copy(copy, args);
  // The first pass reads a copy because vsnprintf uses up its argument list, and a long text needs
  // a second pass.
  const int n = std::vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  std::string out;
  if (n < 0) {
    va_end(args);
    return out;
  }
  if (static_cast<size_t>(n) < sizeof(small)) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    // n leaves out the terminator: 256 characters miss the small buffer, get 257 bytes and are
    // trimmed back to 256.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string NumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Also catches negative zero, which would print as "-0".
  if (value == 0) return "0";
  return Format("%.15g", value);
}

RefCounted::RefCounted() { System::CountObject(1); }
RefCounted::~RefCounted() { System::CountObject(-1); }

// The acquire-release order makes other threads' writes to the object visible before the delete.
// The caller must not touch the object afterwards.
void RefCounted::Release() {
  const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  SUI_CHECK(left >= 0);
  if (left == 0) delete this;
}

// The address of a thread-local differs between threads alive at the same time, but may be reused
// once a thread has ended.
uintptr_t ThreadToken() {
  static thread_local char token;
  return reinterpret_cast<uintptr_t>(&token);
}

}  // namespace sui
