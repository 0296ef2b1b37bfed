// libFuzzer target for the ticket queues' wire form: the input is a bit
// stream read into a queue (directly and through a pending copy that is
// then applied), after a few queue operations its first bytes pick. A count
// the stream cannot hold, or above 1024 tickets, is refused before room is
// reserved; whatever is read writes back to the same queue.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/stations/docking/ticket_queue.h"
#include "src/core/serialisation/bit_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TicketQueue queue;
  // A few pushes and pops so the ring's head moves before the read.
  const uint8_t operations = input.ConsumeIntegralInRange<uint8_t>(0, 16);
  for (uint8_t i = 0; i < operations; ++i) {
    switch (input.ConsumeIntegralInRange<uint8_t>(0, 3)) {
      case 0:
        queue.PushBack(input.ConsumeIntegral<uint32_t>());
        break;
      case 1:
        queue.PushFront(input.ConsumeIntegral<uint32_t>());
        break;
      case 2:
        if (!queue.IsEmpty()) queue.PopFront();
        break;
      default:
        if (!queue.IsEmpty()) queue.RemoveAt(queue.Count() / 2);
        break;
    }
  }
  const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint32_t> words((rest.size() + 3) / 4 + 1, 0);
  if (!rest.empty()) std::memcpy(words.data(), rest.data(), rest.size());
  const uint32_t bits = static_cast<uint32_t>(rest.size() * 8);

  auto variable = MakeReplicatedVariable(&queue);
  {
    oBitStream in(words.data(), bits);
    variable->Read(in);
  }
  {
    oBitStream in(words.data(), bits);
    if (auto pending = variable->ReadPending(in); pending.Get() != nullptr) pending->Apply();
  }
  if (queue.Count() > kMaxTickets + 32) __builtin_trap();

  // What was read writes back and reads into an equal queue.
  std::vector<uint32_t> out(queue.Count() + 4, 0);
  {
    oBitStream stream(out.data(), static_cast<uint32_t>(out.size() * 32));
    variable->Write(stream);
  }
  TicketQueue copy;
  auto copyVariable = MakeReplicatedVariable(&copy);
  {
    oBitStream stream(out.data(), static_cast<uint32_t>(out.size() * 32));
    copyVariable->Read(stream);
  }
  if (queue.Count() <= kMaxTickets && !(copy == queue)) __builtin_trap();
  return 0;
}
