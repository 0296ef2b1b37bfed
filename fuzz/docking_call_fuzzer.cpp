// libFuzzer target for the docking calls: the input's first byte picks
// how many calls follow; each call is read from the input like a remote
// call's arguments off the wire (the entrance traffic's six methods, the
// launch bay client's ticket and answer calls, pad reservations and their
// releases, frames of any length, NaN and infinities included). No ticket
// queue may grow past 1024 tickets, the ticket counter only grows, and a
// reservation is granted only a value it was offered.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "game/gameflow/pad_reservations.h"
#include "game/stations/docking/entrance_traffic.h"

namespace {

class Client final : public ILaunchBayClient {
 public:
  std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback*, const GameObjectHandle&) override {
    return nullptr;
  }
  void SetEntranceTicket(int32_t value) override { ticket = value; }
  int32_t GetEntranceTicket() const override { return ticket; }
  void SetCleared(bool value) override { cleared = value; }
  bool IsCleared() const override { return cleared; }
  void GrantRequest(uint32_t, const std::shared_ptr<IPadReservation>&) override {}
  void RefuseRequest(uint32_t) override {}
  int32_t ticket = -1;
  bool cleared = false;
};

bool Full(const TicketQueue& queue) { return queue.Count() > kMaxTickets; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  EntranceTraffic traffic;
  PadReservationBook book;
  book.SetAuthority(input.ConsumeBool());
  std::vector<std::shared_ptr<IPadReservation>> reservations;
  std::vector<std::vector<int32_t>> offered;
  Client client;
  const uint16_t calls = input.ConsumeIntegralInRange<uint16_t>(0, 2048);
  for (uint16_t i = 0; i < calls && input.remaining_bytes() > 0; ++i) {
    Client* ship = input.ConsumeBool() ? &client : nullptr;
    const uint32_t ticket = input.ConsumeIntegral<uint32_t>() % 16;
    const bool docking = input.ConsumeBool();
    const bool priority = input.ConsumeBool();
    const int32_t before = traffic.ticketCounter;
    switch (input.ConsumeIntegralInRange<uint8_t>(0, 9)) {
      case 0:
        traffic.RequestTicket(ship, docking, priority);
        break;
      case 1:
        traffic.RequestClearance(ship, ticket, docking, priority, input.ConsumeBool());
        break;
      case 2:
        traffic.EnterEntrance(ticket, docking);
        break;
      case 3:
        traffic.ReleaseTicket(ship, ticket, docking);
        break;
      case 4:
        traffic.SchedulePurge(ticket);
        break;
      case 5:
        traffic.CancelPurge(ticket);
        break;
      case 6: {
        float dt = input.ConsumeFloatingPoint<float>();
        if (input.ConsumeBool()) dt = std::numeric_limits<float>::quiet_NaN();
        traffic.Step(dt);
        break;
      }
      case 7: {
        std::vector<int32_t> pads;
        const uint8_t count = input.ConsumeIntegralInRange<uint8_t>(0, 8);
        for (uint8_t p = 0; p < count; ++p) pads.push_back(input.ConsumeIntegralInRange<int32_t>(-2, 300));
        reservations.push_back(book.Reserve(input.ConsumeIntegralInRange<uint64_t>(0, 3), "DockingBays", pads.data(),
                                            static_cast<uint32_t>(pads.size()), 1, 1, 1, false));
        offered.push_back(pads);
        break;
      }
      case 8:
        book.Release(input.ConsumeIntegralInRange<uint64_t>(0, 3), "DockingBays",
                     input.ConsumeIntegralInRange<int32_t>(-2, 300));
        break;
      default:
        book.Answer(input.ConsumeIntegralInRange<uint32_t>(0, 8), input.ConsumeBool(),
                    input.ConsumeIntegral<int32_t>());
        break;
    }
    if (traffic.ticketCounter < before) __builtin_trap();
    if (Full(traffic.dockingQueue) || Full(traffic.priorityList) || Full(traffic.launchQueue) ||
        Full(traffic.dockingPassage) || Full(traffic.launchPassage) || Full(traffic.purgeList)) {
      __builtin_trap();
    }
  }
  for (size_t r = 0; r < reservations.size(); ++r) {
    if (reservations[r]->GetStatus() != IPadReservation::kGranted) continue;
    const auto value = static_cast<int32_t>(reservations[r]->GetGrantedValue());
    bool wasOffered = false;
    for (int32_t pad : offered[r]) wasOffered |= pad == value;
    if (!wasOffered) __builtin_trap();
  }
  return 0;
}
