// The per-object letter requests of oNetObject (sources of letters written
// while the transport packs a datagram for a machine).
#pragma once

#include "engine/net/letter_request.h"
#include "engine/net/machine.h"
#include "engine/replication/net_object.h"

// The per-object letter requests: "REP" to the machines that get the state,
// "REPACK" to the authority (or owner) it came from.
class oNetObject::RepRequest final : public oNet2::LetterRequest {
 public:
  RepRequest(oNet2::Transport& transport, oNetObject& owner) : LetterRequest(transport), owner_(owner) {}
  void WriteLetters(oNet2::Machine& machine, uint32_t space, uint32_t largest, float, float) override {
    owner_.WriteRepLetter(oNet2::MachineHandle(&machine), space, largest);
  }

 private:
  oNetObject& owner_;
};

class oNetObject::RepAckRequest final : public oNet2::LetterRequest {
 public:
  RepAckRequest(oNet2::Transport& transport, oNetObject& owner) : LetterRequest(transport), owner_(owner) {}
  void WriteLetters(oNet2::Machine& machine, uint32_t space, uint32_t largest, float, float) override {
    owner_.WriteRepAckLetter(oNet2::MachineHandle(&machine), space, largest);
  }

 private:
  oNetObject& owner_;
};

