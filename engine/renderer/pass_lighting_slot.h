// PassLightingSlot: how a lighting frame reaches the draws of one pass kind.
// Slots are linked into their pass kind's list (the manager's begin-frame
// numbers them); attaching or detaching one makes the pass kind renumber at
// the next frame. A FramedLightingSlot owns its frame; a bare slot points at
// an environment's frame or at none.
//
// Threads: the RunLoop thread (plain counts). Bad input: releasing more often
// than referenced is a contract fault (asserted); the pass kind must outlive
// its slots.
#pragma once

#include <cstdint>

#include "engine/renderer/fragment.h"
#include "engine/renderer/lighting_frame.h"

class PassKind;

class PassLightingSlot {
 public:
  // Count 1, ordinal -1; appended at the tail of the pass kind's list.
  PassLightingSlot(PassKind* passKind, LightingFrame* frame);
  // Unlinks the slot; the pass kind renumbers at the next frame.
  virtual ~PassLightingSlot();
  PassLightingSlot(const PassLightingSlot&) = delete;
  PassLightingSlot& operator=(const PassLightingSlot&) = delete;

  void AddRef() { ++refCount; }
  // At zero the count is set back to 1 and the slot is deleted.
  void Release();
  int32_t Ordinal() const { return link.ordinal; }

  NumberedLink link;  // the list links and the ordinal
  LightingFrame* frame;
  int32_t refCount = 1;
  PassKind* passKind;
};

class FramedLightingSlot : public PassLightingSlot {
 public:
  explicit FramedLightingSlot(PassKind* passKind);
  ~FramedLightingSlot() override;

  LightingFrame ownFrame;
  uint8_t userBlock[16] = {};
  uint16_t userValue = 0;
  uint8_t userByte = 0;
};
