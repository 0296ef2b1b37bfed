// The report channel: an optional sink for severity-tagged diagnostic
// reports.
//
// A report has a kind (severity), an optional numeric id, a message and an
// optional source. The channel turns it into one report text, counts it per
// kind and either hands it to the capture registered for the reporting
// thread or echoes it to standard output and to the installed listener. Ids
// can be silenced through an id table.
//
// The process reaches the channel through one process-wide pointer, null
// until a channel is installed; every reporter goes through ReportToChannel,
// which reports nothing while the pointer is null. Nothing installs a channel
// on its own. Ordinary logging goes to the log file, not through here.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/containers/tree_map.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

// Severity codes.
enum ReportKind : int32_t {
  kReportPlain = 0,          // no severity text
  kReportMoan = 1,           // "Moan : "
  kReportWarning = 2,        // "Warning : "
  kReportError = 3,          // "Error : "
  kReportSeriousError = 4,   // "Serious error : "
  kReportCriticalError = 5,  // "Critical error : "
  kReportFatal = 6,          // never formatted nor delivered
};
// Kinds that are formatted, counted and delivered: 0..5.
constexpr int32_t kReportDeliveredKinds = 6;

// The severity text placed in a report of the kind ("" for kind 0 and for
// kinds that are not delivered).
const char* ReportSeverityText(int32_t kind);

// One group of 256 ids: id / 256 selects the group, id & 255 the entry.
struct ReportIdGroup {
  char name[4];  // NUL-terminated, at most 3 characters
  uint8_t silenced[256];
  uint32_t errorCounts[256];
};
static_assert(sizeof(ReportIdGroup) == 1284, "an id group is 1284 bytes");

struct ReportIdTable {
  uint32_t groupCount = 0;
  ReportIdGroup* groups = nullptr;
};

// The reports captured for one thread, in arrival order, with per-kind
// counts. Used only by the thread it is registered for.
class ReportCapture {
 public:
  struct Entry {
    int32_t kind;
    oStringA text;
  };

  ReportCapture() = default;
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // Appends {kind, text} and counts it under the kind.
  void Add(int32_t kind, const oStringA& text);

  uint32_t Count() const { return entries_.Count(); }
  const Entry& At(uint32_t index) const { return entries_[index]; }
  // Reports of the kind captured so far (0 for kinds outside 0..5).
  int32_t CountOf(int32_t kind) const;

 private:
  oArray<Entry> entries_;
  int32_t counts_[kReportDeliveredKinds] = {};
};

// Receiver of delivered reports (the installed listener).
class ReportListener {
 public:
  virtual ~ReportListener() = default;
  virtual void Receive(int32_t kind, const oStringA& text) = 0;
};

class ReportChannel {
 public:
  static constexpr uint32_t kNoId = 0xFFFFFFFFu;

  ReportChannel() = default;
  ~ReportChannel();
  ReportChannel(const ReportChannel&) = delete;
  ReportChannel& operator=(const ReportChannel&) = delete;

  // Silence check, formatting and delivery (to the calling thread's capture
  // when it has one, else counted, echoed and given to the listener). id is
  // kNoId for none; source may be null.
  void Report(int32_t kind, uint32_t id, const oStringA& message, const char* source);
  // The report text: source (or the thread's innermost named scope), the
  // severity, the id, the message with every line continued, the tag, "\n".
  oStringA Format(int32_t kind, uint32_t id, const oStringA& message, const char* source);
  // Writes the text to standard output and flushes it when the standard
  // output echo is on.
  static void WriteStdout(const oStringA& text);

  // Set-up. The tag is appended to every report as "<" tag ">" when it is
  // not empty; the id table is the caller's and must outlive its use here.
  void SetTag(const oStringA& tag) { tag_ = tag; }
  void SetIdTable(ReportIdTable* table) { idTable_ = table; }
  // Registers (or with null removes) the capture of the calling thread.
  // False when the registration could not be stored, or the thread is not
  // in the thread registry (such threads never capture).
  bool SetCapture(ReportCapture* capture);

  // Named scopes of the calling thread, innermost last. A thread that is
  // not in the thread registry has none (PushScope answers false).
  bool PushScope(const oStringA& name, int32_t index);
  void PopScope();

  // Reports delivered (not captured) of the kind so far.
  int32_t DeliveredCount(int32_t kind) const;

 private:
  // Appends the calling thread's innermost named scope; false when it has
  // none (or its name is empty).
  bool AppendInnermostScope(oStringA& text);
  ReportCapture* CaptureOfCallingThread();

  oStringA tag_;
  oSpinLock scopeLock_;
  std::atomic<int32_t> counters_[kReportDeliveredKinds] = {};
  ReportIdTable* idTable_ = nullptr;
  oTreeMap<uint32_t, ReportCapture*> captures_;
};

// The process-wide channel pointer (null: every report is dropped).
ReportChannel* GetReportChannel();
void InstallReportChannel(ReportChannel* channel);
// The listener that receives delivered reports (null for none).
void SetReportListener(ReportListener* listener);
// Echo-off flag (0 at start): when set, delivered reports are not written
// to standard output.
void SetReportEchoOff(bool off);
// Standard-output echo flag (1 at start), tested by WriteStdout.
void SetReportStdoutEcho(bool on);

// What every reporter calls: a no-op while no channel is installed.
void ReportToChannel(int32_t kind, uint32_t id, const oStringA& message, const char* source);
