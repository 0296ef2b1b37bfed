// The UI kit stand-in's record of what it is asked and what it asks: calls
// into the kit, hooks it calls on the program (file opener, image creator,
// translator, external interface, texture manager), natives and listeners a
// movie calls (arguments in a stable text form), and the calls the kit
// renderer makes on the program's renderer backend. Rule violations a real
// kit would trip over are reported here: a test fails on each one it did not
// expect. Scripted faults make the next file opens, texture creations or
// allocations fail.
//
// One recorder is installed for the process (Install); without one the kit
// uses a quiet built-in recorder that counts but keeps no log.
// Threads: every member may be called from any thread (one internal lock;
// counters are atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace sui {

enum class Entry : uint8_t {
  Kit,       // a call into the kit
  Hook,      // the kit calls the program's hooks
  Native,    // a movie calls a program function
  Listener,  // a movie calls a listener or a script handler runs for an event
  Hal,       // the kit renderer calls the renderer backend
  kCount
};
const char* EntryName(Entry entry);

enum class Rule : uint8_t {
  MovieEnteredTwice,     // one movie used by two threads at once
  CollectDuringAdvance,  // a collection while the movie advances
  ForeignValue,          // a value of one movie stored into another movie
  ReferenceAtRelease,    // a reference to a movie's object alive when the movie is released
  UnbalancedHal,         // mask, blend or target stacks not balanced in a display
  CallAfterShutdown,     // a kit call after the memory system was shut down
  kCount
};
const char* RuleName(Rule rule);

enum class Fault : uint8_t { Open, Texture, Allocation, kCount };

struct LogEntry {
  uint64_t sequence;
  Entry kind;
  std::string text;
};

struct Violation {
  Rule rule;
  std::string text;
  bool expected;
};

class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Counting only: entries are counted, not kept.
  void SetCountersOnly(bool on) { countersOnly_.store(on); }
  bool CountersOnly() const { return countersOnly_.load(std::memory_order_relaxed); }
  // Entries of kinds switched off are neither kept nor counted (all on).
  void SetKindEnabled(Entry kind, bool on);
  bool Logging(Entry kind) const;

  void Log(Entry kind, std::string text);
  uint64_t Mark() const { return sequence_.load(); }
  std::vector<LogEntry> Entries(uint64_t sinceMark = 0) const;
  // The texts since the mark, only of the given kinds when any are given.
  std::vector<std::string> Texts(uint64_t sinceMark = 0, std::initializer_list<Entry> only = {}) const;
  uint64_t Count(Entry kind) const { return counts_[static_cast<size_t>(kind)].load(); }
  void ClearLog();

  void Report(Rule rule, const std::string& text);
  void ExpectViolation(Rule rule, uint32_t times = 1);
  std::vector<Violation> Violations() const;
  std::vector<Violation> UnexpectedViolations() const;
  void ClearViolations();

  // After `skip` calls of the kind that act normally, the next `times` fail.
  void FailNext(Fault fault, uint32_t times, uint32_t skip = 0);
  // Consumes one scripted fault of the kind when one is due.
  bool TakeFault(Fault fault);

 private:
  mutable std::mutex lock_;
  std::atomic<bool> countersOnly_{false};
  std::atomic<uint32_t> enabledKinds_{0xFFFFFFFFu};
  std::atomic<uint64_t> sequence_{0};
  std::atomic<uint64_t> counts_[static_cast<size_t>(Entry::kCount)] = {};
  std::vector<LogEntry> log_;
  std::vector<Violation> violations_;
  uint32_t expected_[static_cast<size_t>(Rule::kCount)] = {};
  struct Script {
    uint32_t skip, times;
  };
  Script faults_[static_cast<size_t>(Fault::kCount)] = {};
  std::atomic<bool> anyFault_{false};
};

// The installed recorder, or the quiet built-in one.
Recorder& CurrentRecorder();
void Install(Recorder* recorder);
Recorder* Installed();

// printf-style text.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A number as the log writes it: the shortest form that reads back the same
// double ("0.1", "0.100000001490116", "3", "-1e+20").
std::string NumberText(double value);

}  // namespace sui
