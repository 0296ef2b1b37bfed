// The object letter kinds the context registers ("+OBJ", the session
// letters, the calls, "-OBJ", "AUTH->", "FORK", "OBJLive" and the two
// server-administration kinds) and DeathReporter, the "Object deaths"
// letter request that writes "-OBJ" letters from each machine's queue of
// deaths to report.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/letter_request.h"
#include "engine/net/machine_handle.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/replication_stream.h"

class oNetObjectContext;
namespace oNet2 {
class Transport;
}

// Enters every object letter kind (ids 11 to 15 and 18 to 29) into the
// table.
void CreateObjectLetterKinds(oNetObjectContext& context, oNet2::Transport& transport,
                             std::vector<std::unique_ptr<ReplicationLetterType>>& kinds);
// Each group's kinds (called by CreateObjectLetterKinds).
void CreateNewObjectKind(oNetObjectContext& context, oNet2::Transport& transport,
                         std::vector<std::unique_ptr<ReplicationLetterType>>& kinds);
void CreateSessionLetterKinds(oNetObjectContext& context, oNet2::Transport& transport,
                              std::vector<std::unique_ptr<ReplicationLetterType>>& kinds);
void CreateCallKinds(oNetObjectContext& context, oNet2::Transport& transport,
                     std::vector<std::unique_ptr<ReplicationLetterType>>& kinds);

class DeathReporter final : public oNet2::LetterRequest {
 public:
  // At most this many deaths go in one "-OBJ".
  static constexpr uint32_t kMaxPerLetter = 1024;

  DeathReporter(oNetObjectContext& context, oNet2::Transport& transport);
  ~DeathReporter() override;

  // Queues a death for the machine and wakes the request for it.
  void Report(const oNet2::MachineHandle& machine, const GameObjectHandle& object, uint8_t reason);
  void WriteLetters(oNet2::Machine& machine, uint32_t space, uint32_t maxLetterBits, float priority,
                    float queued) override;
  // Writes one "-OBJ" for the machine into `space` bits; answers the bits
  // needed when there is too little room (0 when it wrote).
  uint32_t WriteDeaths(const oNet2::MachineHandle& machine, uint32_t space);
  uint32_t QueuedFor(uint32_t machineIndex) const;
  void ResetMachine(uint32_t machineIndex);

 private:
  struct Death {
    GameObjectHandle object;
    uint8_t reason;
  };
  oNetObjectContext& context_;
  std::vector<std::vector<Death>> queues_;  // by machine index
};
