// oNet2::LetterRequest: a source that writes its letters only when a
// datagram for a machine is being packed. It keeps one PerMachineSchedule per
// machine index (created on demand) in the transport's slot registry, under
// the name "(oNet2::LetterRequest *)0x<address>".
//
// Construct, destroy and use on the transport's thread; the schedules'
// pending increments may be raised from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/machine_slot_registry.h"
#include "engine/net/send_schedule.h"

namespace oNet2 {

class LetterRequest;
class Machine;
class Transport;

// A letter request's schedule for one machine. Due: joins the machine's set
// of due requests and flags the machine; Reset leaves that set.
class PerMachineSchedule : public SendSchedule {
 public:
  PerMachineSchedule(LetterRequest& owner, Machine& machine) : owner_(owner), machine_(machine) {}
  void Reset() override;
  void OnDue() override;
  float RateFactor() override;
  LetterRequest& Owner() const { return owner_; }
  Machine& GetMachine() const { return machine_; }

 private:
  LetterRequest& owner_;
  Machine& machine_;
};

class LetterRequest : public MachineSlotProvider {
 public:
  explicit LetterRequest(Transport& transport);
  ~LetterRequest() override;
  LetterRequest(const LetterRequest&) = delete;
  LetterRequest& operator=(const LetterRequest&) = delete;

  // The urgency and rate of this source's schedule for a machine (0 when it
  // has none).
  virtual float GetUrgency(const Machine& machine);
  virtual float GetRate(const Machine& machine);
  virtual float RateFactor(const Machine& machine);

  // The machine's schedule, created (rate, urgency and level 0) on first use;
  // null when memory ran out.
  PerMachineSchedule* ScheduleFor(Machine& machine);
  // Urgency and pending increment to 0 and out of the machine's due set.
  void ResetForMachine(Machine& machine);
  // Called by the packer while a datagram for the machine is being filled:
  // queue this source's letters for the machine (Transport::
  // QueueInternalLetter) within `space` bits in all and `maxLetterBits` per
  // letter, and reset or lower the machine's schedule once it has nothing
  // more to say. `priority` is the schedule's key, `queued` that of the
  // machine's best queued letter. The base writes nothing.
  virtual void WriteLetters(Machine& machine, uint32_t space, uint32_t maxLetterBits, float priority, float queued);

  const oStringA& RegistryName() const { return name_; }
  Transport& GetTransport() const { return transport_; }

  void GrowSlots(uint32_t capacity) override;
  void MachineGoing(uint32_t index) override;

 private:
  Transport& transport_;
  oStringA name_;
  std::vector<PerMachineSchedule*> slots_;
};

}  // namespace oNet2
