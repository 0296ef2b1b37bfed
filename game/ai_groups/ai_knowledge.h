// AIKnowledge: the component that keeps what an AI unit knows about other
// ships (IAIKnowledge): three object-keyed integer maps, a flagged set and
// the object last written into the first map, whose first value is read
// live from its crime and law interface (the local bounty) while it is
// going live or later and offers one. No update, no replicated state.
//
// Game thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/ai_knowledge.h"

class AIKnowledge final : public ComponentBase, public IAIKnowledge {
 public:
  static constexpr const char* kClassName = "AIKnowledge";
  static constexpr uint32_t kClassKey = 0xC27CECCCu;
  static constexpr uint32_t kPoolElements = 20;

  AIKnowledge(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void SetValueA(const GameObjectHandle& object, int32_t value) override;
  void SetValueB(const GameObjectHandle& object, int32_t value) override;
  void SetValueC(const GameObjectHandle& object, int32_t value) override;
  void AddFlagged(const GameObjectHandle& object, uint8_t flag) override;
  int32_t GetValueA(const GameObjectHandle& object) const override;
  int32_t GetValueB(const GameObjectHandle& object) const override;
  int32_t GetValueC(const GameObjectHandle& object) const override;
  bool IsKnown(const GameObjectHandle& object) const override;
  uint32_t FlaggedCount() const override { return static_cast<uint32_t>(flagged_.size()); }
  bool GetFlagged(uint32_t index, GameObjectHandle* object, uint8_t* flag) const override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  using Values = std::unordered_map<uint64_t, int32_t>;
  static int32_t Read(const Values& values, const GameObjectHandle& object);
  static void Write(Values& values, const GameObjectHandle& object, int32_t value);

  Values a_, b_, c_;
  struct Flagged {
    GameObjectHandle object;
    uint8_t flag;
  };
  std::vector<Flagged> flagged_;
  GameObjectHandle remembered_;
};
