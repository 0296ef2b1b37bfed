// ConditionParameterComponent (key 0x0B4655A8): runs the condition
// evaluators of a condition resource and sets three named parameters on
// its object's parameter table every frame:
//   - the change parameter (bool): not (steady and group A gives 0), where
//     steady means the main value has held for longer than the steady
//     limit;
//   - the fade parameter (f32): rises by dt while the main value changes
//     from frame to frame, falls by dt while it holds, within [0, 1];
//   - the idle parameter (bool): whether the time since group B or the
//     idle evaluator last gave a value is within the idle limit.
// The main evaluator's input is whether the ship control's state byte is 2.
// Groups A (the ticked list) and B are condition lists with a mode word:
// idle, the first condition above 0 becomes the active one and the list
// gives 1; active, the active ones are asked and summed, the others only
// advanced, and an active one giving 0 ends the spell (the sum so far is
// given). Every entry of the ticked list is ticked each frame.
//
// The resource is found by name in the data of an item named by the
// record; it is read once the item's data is loaded, and the parameters
// are looked up by name then. Record (byte offsets): 0 the item name, 4
// the resource name, each an offset of a text inside the record.
//
// Resource (byte offsets, all offsets from the resource's start and inside
// its byte count): 0 byte count, 4 main block, 8 idle block, 12 and 16 the
// two group B blocks, 20/24 the further group B list (8-byte entries, the
// first word a block) and its count, 28 the ticked list's block, 32/36/40
// the fade, change and idle parameter names (texts), 44 the steady limit
// and 48 the idle limit (seconds). A block offset of 0 is no evaluator. A
// record or resource that leaves its bytes, or a block the evaluator
// service cannot make, refuses to start with the reason. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"

class GenericParamTable;
class IConditionEvaluator;
class IConditionEvaluators;
class IItemDatabase;
class IShipControl;

struct ConditionResourceHead {
  uint32_t bytes;
  uint32_t mainBlock;
  uint32_t idleBlock;
  uint32_t groupBBlocks[2];
  uint32_t furtherOffset;
  uint32_t furtherCount;
  uint32_t tickedBlock;
  uint32_t fadeName;
  uint32_t changeName;
  uint32_t idleName;
  float steadyLimit;
  float idleLimit;
};
static_assert(sizeof(ConditionResourceHead) == 52);

class ConditionParameterComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ConditionParameterComponent";
  static constexpr uint32_t kClassKey = 0x0B4655A8u;
  static constexpr uint32_t kPoolElements = 16;
  static constexpr float kFirstMainValue = 0.5f;
  // The ship control state byte that sets the main evaluator's input.
  static constexpr uint8_t kInputState = 2;

  // A condition list with its mode word.
  struct ConditionList {
    struct Entry {
      std::unique_ptr<IConditionEvaluator> evaluator;
      bool active = false;
    };
    std::vector<Entry> entries;
    uint32_t mode = 0;
    float Run(float dt, bool input);
  };

  ConditionParameterComponent(GameObject* owner, const void* data);
  ~ConditionParameterComponent() override;

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The per-frame work; never leaves its list.
  bool Update(float dt);

  // Makes the evaluators of a resource and looks the parameters up in the
  // target; false (with the reason) for a resource that cannot be read.
  bool Build(const uint8_t* resource, IConditionEvaluators& evaluators, GenericParamTable* target);
  // One frame with the main evaluator's input.
  void Step(float dt, bool input);

  const char* RefusedReason() const { return refused_; }
  bool Built() const { return built_; }
  float Fade() const { return fade_; }
  bool Changed() const { return changed_; }
  float SteadyTime() const { return steadyTime_; }
  float IdleTime() const { return idleTime_; }
  const ConditionList& GroupA() const { return groupA_; }
  const ConditionList& GroupB() const { return groupB_; }

 private:
  bool Refuse(const char* why) {
    refused_ = why;
    return false;
  }

  const char* itemName_ = nullptr;
  const char* resourceName_ = nullptr;
  const char* refused_ = nullptr;
  const IShipControl* control_ = nullptr;
  IConditionEvaluators* evaluators_ = nullptr;
  GenericParamTable* target_ = nullptr;
  ItemHandle item_;
  ItemDataRef itemData_;

  ConditionList groupA_;
  ConditionList groupB_;
  std::unique_ptr<IConditionEvaluator> main_;
  std::unique_ptr<IConditionEvaluator> idle_;
  float previous_ = kFirstMainValue;
  bool changed_ = false;
  float fade_ = 0.0f;
  float idleTime_ = 0.0f;
  float steadyTime_ = 0.0f;
  float steadyLimit_ = 0.0f;
  float idleLimit_ = 0.0f;
  bool* changeParam_ = nullptr;
  bool* idleParam_ = nullptr;
  float* fadeParam_ = nullptr;
  bool built_ = false;

  SubscriberSlot slot_;
  bool subscribed_ = false;
  static const UpdatePass<ConditionParameterComponent, &ConditionParameterComponent::slot_, float,
                          &ConditionParameterComponent::Update>
      kPass;
};
