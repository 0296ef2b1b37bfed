/*
 * Keeps a source's schedules in a table indexed by Machine::m_index and ties them to the machines'
 * sets of due requests. OnDue puts a schedule in its machine's set, where ComputeSchedulingValue
 * looks for the most urgent one, and Reset takes it out. The request owns the schedules, while the
 * machine holds bare pointers.
 */
#include "engine/net/letter_request.h"

#include "engine/net/machine.h"
#include "engine/net/transport.h"

namespace oNet2 {

void PerMachineSchedule::Reset() {
  SendSchedule::Reset();
  machine_.RemoveDueRequest(this);
}

void PerMachineSchedule::OnDue() {
  machine_.AddDueRequest(this);
  machine_.m_wantsToSend.store(true, std::memory_order_relaxed);
}

float PerMachineSchedule::RateFactor() { return owner_.RateFactor(machine_); }

LetterRequest::LetterRequest(Transport& transport) : transport_(transport) {
  name_ = oStringA::FromFormat("(oNet2::LetterRequest *)0x%08zx", reinterpret_cast<size_t>(this));
  transport_.RegisterLetterRequest(this, name_);
}

LetterRequest::~LetterRequest() {
  transport_.UnregisterLetterRequest(this);
  // Reset comes before delete because it takes the schedule out of the machine's m_dueRequests,
  // which would otherwise keep a dangling pointer.
  for (PerMachineSchedule*& schedule : slots_) {
    if (schedule == nullptr) continue;
    schedule->Reset();
    delete schedule;
    schedule = nullptr;
  }
}

float LetterRequest::GetUrgency(const Machine& machine) {
  if (machine.m_index < slots_.size() && slots_[machine.m_index] != nullptr) return slots_[machine.m_index]->Urgency();
  return 0.0f;
}

float LetterRequest::GetRate(const Machine& machine) {
  if (machine.m_index < slots_.size() && slots_[machine.m_index] != nullptr) return slots_[machine.m_index]->Rate();
  return 0.0f;
}

float LetterRequest::RateFactor(const Machine&) { return 1.0f; }

PerMachineSchedule* LetterRequest::ScheduleFor(Machine& machine) {
  // The resize comes before slot is bound, since growing the vector can move its elements. Index 7
  // with 4 slots gives 8, the new ones null.
  if (machine.m_index >= slots_.size()) slots_.resize(machine.m_index + 1, nullptr);
  PerMachineSchedule*& slot = slots_[machine.m_index];
  if (slot == nullptr) {
    slot = new PerMachineSchedule(*this, machine);
    slot->Start(&transport_.Schedules(), 0.0f, 0.0f, 0);
  }
  return slot;
}

void LetterRequest::WriteLetters(Machine&, uint32_t, uint32_t, float, float) {}

void LetterRequest::ResetForMachine(Machine& machine) {
  if (machine.m_index < slots_.size() && slots_[machine.m_index] != nullptr) slots_[machine.m_index]->Reset();
}

void LetterRequest::GrowSlots(uint32_t capacity) {
  if (slots_.size() < capacity) slots_.resize(capacity, nullptr);
}

void LetterRequest::MachineGoing(uint32_t index) {
  if (index >= slots_.size() || slots_[index] == nullptr) return;
  slots_[index]->Reset();
  delete slots_[index];
  // Without the null, ScheduleFor would hand a later machine with this index a deleted schedule.
  slots_[index] = nullptr;
}

}  // namespace oNet2
