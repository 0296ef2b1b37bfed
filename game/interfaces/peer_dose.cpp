/*
 * Judges whether a peer's dose of damage may be taken, and keeps the tally of those refused. The
 * verdict itself changes no state; the caller hands a refusal on to Report, which raises a counter
 * and logs the first case of each sender and reason. Counters are atomic and read without a lock,
 * while the set of logged pairs is guarded by g_lock.
 */
#include "game/interfaces/peer_dose.h"

#include <atomic>
#include <mutex>
#include <set>

#include "src/core/diagnostics/report_channel.h"

namespace {

std::atomic<uint32_t> g_counts[kPeerDoseRefusalCount];
std::mutex g_lock;
// Callers hold g_lock for as long as they use the returned set.
std::set<std::pair<const void*, uint32_t>>& Logged() {
  static std::set<std::pair<const void*, uint32_t>> logged;
  return logged;
}

bool HeldBy(const oArray<GameObjectHandle>& list, const oNet2::MachineHandle& machine) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    // Empty handles are skipped before their authority is asked for.
    if (list[i].IsSet() && list[i].GetAuthorityMachine() == machine) return true;
  }
  return false;
}

}  // namespace

const char* PeerDoseRefusalText(PeerDoseRefusal reason) {
  switch (reason) {
    case PeerDoseRefusal::kNone:
      return "taken";
    case PeerDoseRefusal::kListTooLong:
      return "a list longer than the call";
    case PeerDoseRefusal::kNotFinite:
      return "a value that is not finite";
    case PeerDoseRefusal::kNegativeAmount:
      return "a negative amount";
    case PeerDoseRefusal::kUnrelatedSender:
      return "a sender without authority over its sources or involved";
  }
  return "unknown";
}

PeerDoseRefusal JudgePeerDose(const DamageInfo& dose, DoseFault fault, const oNet2::MachineHandle& sender,
                              const oNet2::MachineHandle& formerAuthority) {
  switch (fault) {
    case DoseFault::kListTooLong:
      return PeerDoseRefusal::kListTooLong;
    case DoseFault::kNotFinite:
      return PeerDoseRefusal::kNotFinite;
    case DoseFault::kNegativeAmount:
      return PeerDoseRefusal::kNegativeAmount;
    case DoseFault::kNone:
      break;
  }
  // Refused before any comparison, so an empty sender can't match an empty authority.
  if (!sender) return PeerDoseRefusal::kUnrelatedSender;
  if (HeldBy(dose.sources, sender) || HeldBy(dose.involved, sender)) return PeerDoseRefusal::kNone;
  if (formerAuthority && formerAuthority == sender) return PeerDoseRefusal::kNone;
  return PeerDoseRefusal::kUnrelatedSender;
}

void PeerDoseRefusals::Report(PeerDoseRefusal reason, const oNet2::MachineHandle& sender, const char* receiver) {
  const uint32_t index = static_cast<uint32_t>(reason);
  // Index 0 is kNone, which is no refusal; the upper bound keeps the array access in range.
  if (index == 0 || index >= kPeerDoseRefusalCount) return;
  // Counted ahead of the duplicate check: three equal refusals from one machine give a count of 3
  // and one log line.
  g_counts[index].fetch_add(1, std::memory_order_relaxed);
  {
    // The scope ends before ReportToChannel, so the lock isn't held while logging.
    std::lock_guard<std::mutex> guard(g_lock);
    if (!Logged().insert({sender.Get(), index}).second) return;
  }
  ReportToChannel(
      kReportWarning, 0,
      oStringA::FromFormat("Refused a dose of damage for %s from %s: %s", receiver != nullptr ? receiver : "",
                           sender ? sender.GetName().Text() : "an unknown machine", PeerDoseRefusalText(reason)),
      "PeerDose");
}

uint32_t PeerDoseRefusals::Count(PeerDoseRefusal reason) {
  const uint32_t index = static_cast<uint32_t>(reason);
  return index < kPeerDoseRefusalCount ? g_counts[index].load(std::memory_order_relaxed) : 0;
}

void PeerDoseRefusals::Reset() {
  for (auto& count : g_counts) count.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(g_lock);
  Logged().clear();
}
