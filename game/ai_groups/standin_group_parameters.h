// StandInGroupParameters: a stand-in for the named parameters a group
// prototype gives its object. Nothing in the object system carries a
// prototype's named values yet, so a group prototype lists them in this
// component's block and the component writes them as text parameters into
// the object's parameter table when it attaches. It must come after the
// object's GenericParamsComponent and before its GroupController, which
// reads "Formations" and "GroupMembers" when it attaches.
//
// Block: a count, then that many pairs of text slots {name, value}. A block
// shorter than its count says, a count above kMaxPairs, or a text that is
// not terminated inside the resource data is refused with a log line and
// nothing is written.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/memory/ptr32.h"

struct StandInGroupParameterPair {
  Ptr32<const char> name;
  Ptr32<const char> value;
};
static_assert(sizeof(StandInGroupParameterPair) == 8, "a parameter pair is two text slots");

class StandInGroupParameters final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInGroupParameters";
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kMaxPairs = 16;

  StandInGroupParameters(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void OnAttached() override;
  // The number of parameters written at attach.
  uint32_t Written() const { return written_; }

 private:
  uint32_t written_ = 0;
};
