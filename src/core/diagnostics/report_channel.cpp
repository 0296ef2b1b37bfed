/*
 * Builds the text of diagnostic reports and routes each one to a capture or to the outside.
 * ReportToChannel loads the process-wide channel and calls Report, which tests the id's silence
 * flag, has Format build the text, and then either stores it in the calling thread's capture or
 * counts it, echoes it and calls the listener. Format takes its prefix from the caller's source or
 * else from the scope that PushScope last recorded for the thread. The channel pointer, listener
 * pointer and echo flags are atomics shared by the whole process, while captures and scopes are
 * reached under the channel's scope lock.
 */
#include "src/core/diagnostics/report_channel.h"

#include <cstdio>
#include <cstring>

#include "src/core/platform/thread.h"
#include "src/core/platform/thread_context.h"

namespace {

std::atomic<ReportChannel*> gReportChannelPointer{nullptr};
std::atomic<ReportListener*> gReportListenerPointer{nullptr};
// Tested by Report alone, so a direct call of WriteStdout still prints while it is set; a
// delivered report needs this flag clear and the standard output flag set.
std::atomic<uint8_t> gReportEchoOffFlag{0};
std::atomic<uint8_t> gReportStdoutEchoFlag{1};

// Guards the silence flags and error counts of every id table.
oLockable& ReportIdTableLock() {
  // Built on the first call, so it does not depend on the order in which static objects are
  // initialised. One lock serves all tables because several channels may be given the same table.
  static oLockable lock;
  return lock;
}

struct ReportScopeRecord {
  oStringA name;
  int32_t index;
};

// Named scopes per thread registry slot, innermost last. Read and changed
// under the channel's scope lock.
oArray<ReportScopeRecord> gReportScopesBySlot[ThreadRegistry::kEntryCount];

const char* const kReportSeverityTexts[kReportDeliveredKinds] = {
    "", "Moan : ", "Warning : ", "Error : ", "Serious error : ", "Critical error : ",
};

// The kind is signed and comes from callers, so both ends are tested before it is used as an array
// index.
bool ReportKindIsDelivered(int32_t kind) { return kind >= 0 && kind < kReportDeliveredKinds; }

}  // namespace

const char* ReportSeverityText(int32_t kind) { return ReportKindIsDelivered(kind) ? kReportSeverityTexts[kind] : ""; }

// --- ReportCapture -------------------------------------------------------------

void ReportCapture::Add(int32_t kind, const oStringA& text) {
  entries_.Append(Entry{kind, text});
  // A kind outside the range is still stored as an entry but counted nowhere, so Count() can be
  // larger than the sum of all CountOf results.
  if (ReportKindIsDelivered(kind)) ++counts_[kind];
}

int32_t ReportCapture::CountOf(int32_t kind) const { return ReportKindIsDelivered(kind) ? counts_[kind] : 0; }

// --- ReportChannel -------------------------------------------------------------

ReportChannel::~ReportChannel() {
  // A channel that goes away must not stay reachable.
  ReportChannel* self = this;
  // The pointer is cleared only if it still names this channel; a channel installed later stays
  // installed. A failed exchange overwrites its first argument, which is why a local copy of this
  // is passed.
  gReportChannelPointer.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

int32_t ReportChannel::DeliveredCount(int32_t kind) const {
  return ReportKindIsDelivered(kind) ? counters_[kind].load(std::memory_order_relaxed) : 0;
}

bool ReportChannel::SetCapture(ReportCapture* capture) {
  // Captures are per engine thread: a thread outside the registry (id 0)
  // would share one capture with every other such thread.
  const uint32_t thread = ThreadRegistry::CurrentThreadId();
  // Nothing is ever stored for id 0, so removal succeeds trivially and registration is refused.
  if (thread == 0) return capture == nullptr;
  bool stored = true;
  scopeLock_.Lock();
  if (capture == nullptr) {
    captures_.EraseKey(thread);
  } else {
    auto result = captures_.Insert(thread, capture);
    if (result.node == nullptr) {
      stored = false;
    } else {
      // Writing through the node lets the newest capture win when the thread registers a second
      // time.
      result.node->value = capture;
    }
  }
  scopeLock_.Unlock();
  return stored;
}

ReportCapture* ReportChannel::CaptureOfCallingThread() {
  const uint32_t thread = ThreadRegistry::CurrentThreadId();
  if (thread == 0) return nullptr;
  scopeLock_.Lock();
  auto* node = captures_.Find(thread);
  ReportCapture* capture = node != nullptr ? node->value : nullptr;
  scopeLock_.Unlock();
  // The pointer is used after the lock is released. That works because SetCapture changes only the
  // calling thread's own entry, so no other thread can replace it in between.
  return capture;
}

bool ReportChannel::PushScope(const oStringA& name, int32_t index) {
  const int32_t slot = ThreadContext::CurrentIndex();
  if (slot < 0 || slot >= ThreadRegistry::kEntryCount) return false;
  scopeLock_.Lock();
  // After a failed append the caller must not call PopScope, because that would remove the
  // enclosing scope instead.
  const bool pushed = gReportScopesBySlot[slot].Append(ReportScopeRecord{name, index}) != nullptr;
  scopeLock_.Unlock();
  return pushed;
}

void ReportChannel::PopScope() {
  const int32_t slot = ThreadContext::CurrentIndex();
  if (slot < 0 || slot >= ThreadRegistry::kEntryCount) return;
  scopeLock_.Lock();
  oArray<ReportScopeRecord>& scopes = gReportScopesBySlot[slot];
  if (!scopes.IsEmpty()) scopes.EraseAt(scopes.Count() - 1);
  scopeLock_.Unlock();
}

bool ReportChannel::AppendInnermostScope(oStringA& text) {
  const int32_t slot = ThreadContext::CurrentIndex();
  if (slot < 0 || slot >= ThreadRegistry::kEntryCount) return false;
  bool appended = false;
  scopeLock_.Lock();
  const oArray<ReportScopeRecord>& scopes = gReportScopesBySlot[slot];
  // Only the innermost scope is looked at: an unnamed one hides named scopes around it. The name
  // "Load" with index 3 gives "Load(3): ", and with index -1 it gives "Load: ".
  if (!scopes.IsEmpty() && !scopes.Back().name.IsEmpty()) {
    text.Append(scopes.Back().name);
    if (scopes.Back().index != -1) {
      text.AppendChar('(');
      text.AppendInt(scopes.Back().index);
      text.AppendChar(')');
    }
    text.AppendCString(": ");
    appended = true;
  }
  scopeLock_.Unlock();
  return appended;
}

oStringA ReportChannel::Format(int32_t kind, uint32_t id, const oStringA& message, const char* source) {
  oStringA text;
  if (source != nullptr) {
    text.AppendCString(source);
    text.AppendCString(": ");
  } else {
    AppendInnermostScope(text);
  }
  text.AppendCString(ReportSeverityText(kind));

  // Every further line of the message repeats what was built so far.
  oStringA continuation("\n");
  // Taken before the id is added, so further lines repeat the source and severity but not the id.
  // With source "Net", kind 2, no id and no tag, the two-line message "a", "b" becomes "Net:
  // Warning : a" and "Net: Warning : +b".
  continuation.Append(text);
  continuation.AppendChar('+');

  if (id != kNoId) {
    const uint32_t group = id / 256;
    // Id 517 lies in group 2 (517 / 256) at entry 5 (517 & 255). If that group is named "abc" the
    // text gets "abc5 : "; if the table does not reach group 2 it gets "U517 : ".
    if (idTable_ != nullptr && idTable_->groups != nullptr && group < idTable_->groupCount) {
      const ReportIdGroup& entry = idTable_->groups[group];
      text.AppendChars(entry.name, static_cast<uint32_t>(strnlen(entry.name, sizeof(entry.name))));
      text.AppendUInt(id & 255u);
    } else {
      text.AppendChar('U');
      text.AppendUInt(id);
    }
    text.AppendCString(" : ");
  }

  const char* line = message.Text();
  const char* const end = line + message.Length();
  for (const char* p = line; p != end; ++p) {
    if (*p == '\n') {
      text.AppendChars(line, static_cast<uint32_t>(p - line));
      text.Append(continuation);
      line = p + 1;
    }
  }
  // Adds what follows the last newline, or the whole message if it has none. A message that ends
  // in a newline therefore still gets a last line that ends in "+".
  text.AppendChars(line, static_cast<uint32_t>(end - line));

  if (!tag_.IsEmpty()) {
    text.AppendChar('<');
    text.Append(tag_);
    text.AppendChar('>');
  }
  text.AppendChar('\n');
  return text;
}

void ReportChannel::WriteStdout(const oStringA& text) {
  if (gReportStdoutEchoFlag.load(std::memory_order_relaxed) == 0) return;
  std::fwrite(text.Text(), 1, static_cast<size_t>(text.Length()), stdout);
  std::fflush(stdout);
}

void ReportChannel::Report(int32_t kind, uint32_t id, const oStringA& message, const char* source) {
  // Fatal reports, and kinds that have no severity, are never delivered.
  if (!ReportKindIsDelivered(kind)) return;

  // Done before formatting, so a silenced report costs no text building and reaches neither
  // capture, counter nor listener.
  if (id != kNoId && idTable_ != nullptr) {
    const uint32_t group = id / 256;
    bool silenced = false;
    oLockable& lock = ReportIdTableLock();
    lock.Lock();
    if (idTable_->groups != nullptr && group < idTable_->groupCount) {
      ReportIdGroup& entry = idTable_->groups[group];
      const uint32_t index = id & 255u;
      // The count rises only for kReportError and only while the id is silenced. The first such
      // error makes it 1 and passes, the second makes it 2 and is dropped; all other kinds, the
      // more severe ones included, are dropped without counting.
      if (entry.silenced[index] != 0) {
        // The first error of a silenced id still gets through, once.
        silenced = kind != kReportError || ++entry.errorCounts[index] != 1;
      }
    }
    lock.Unlock();
    if (silenced) return;
  }

  const oStringA text = Format(kind, id, message, source);

  if (ReportCapture* capture = CaptureOfCallingThread()) {
    capture->Add(kind, text);
    return;
  }
  counters_[kind].fetch_add(1, std::memory_order_relaxed);
  if (gReportEchoOffFlag.load(std::memory_order_relaxed) == 0) WriteStdout(text);
  // Neither the table lock nor the scope lock is held here, so Receive may itself report without
  // deadlocking on them; a listener that does so must bound the recursion itself.
  if (ReportListener* listener = gReportListenerPointer.load(std::memory_order_acquire)) {
    listener->Receive(kind, text);
  }
}

// --- Process-wide values -------------------------------------------------------

ReportChannel* GetReportChannel() { return gReportChannelPointer.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in GetReportChannel: a thread that sees the
// channel also sees the tag and id table set before this call. Set those first, as their setters
// take no lock.
void InstallReportChannel(ReportChannel* channel) { gReportChannelPointer.store(channel, std::memory_order_release); }

void SetReportListener(ReportListener* listener) { gReportListenerPointer.store(listener, std::memory_order_release); }

void SetReportEchoOff(bool off) { gReportEchoOffFlag.store(off ? 1 : 0, std::memory_order_relaxed); }

void SetReportStdoutEcho(bool on) { gReportStdoutEchoFlag.store(on ? 1 : 0, std::memory_order_relaxed); }

void ReportToChannel(int32_t kind, uint32_t id, const oStringA& message, const char* source) {
  // The pointer is loaded once, so the null test and the call use the same channel. That channel
  // must stay alive until calls already in progress have returned.
  if (ReportChannel* channel = GetReportChannel()) channel->Report(kind, id, message, source);
}
