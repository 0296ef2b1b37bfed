// ReplicatedScalarPair: two float values of an object, replicated from the
// machine with authority, that start from the component's data block
// (bytes 8 and 12; bytes 0-7 are not read). A write raises a dirty flag;
// the next gathering of changes on the authority machine marks both values
// changed. Gaining authority raises the flag too, so the new authority
// sends its values. A block shorter than 16 bytes is refused with a log
// line and the values start at 0.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/scalar_pair.h"

struct ScalarPairData {
  uint32_t unread[2];
  float first;
  float second;
};
static_assert(sizeof(ScalarPairData) == 16, "the scalar pair block is 16 bytes");

class ReplicatedScalarPair final : public ComponentBase, public IScalarPairRead, public IScalarPairWrite {
 public:
  static constexpr const char* kClassName = "ReplicatedScalarPair";
  static constexpr uint32_t kClassKey = 0x43B4469Bu;
  static constexpr uint32_t kPoolElements = 20;

  ReplicatedScalarPair(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  oVector4 GetFirst() const override { return oVector4(first_, 0.0f, 0.0f, 0.0f); }
  oVector4 GetSecond() const override { return oVector4(second_, 0.0f, 0.0f, 0.0f); }
  bool GetOwnerFlag() const override;
  void SetFirst(float value) override;
  void SetSecond(float value) override;

  bool IsDirty() const { return dirty_; }
  const float& GetFirstRef() const { return first_; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override { dirty_ = true; }

 private:
  float first_ = 0.0f;
  float second_ = 0.0f;
  bool dirty_ = false;
};
