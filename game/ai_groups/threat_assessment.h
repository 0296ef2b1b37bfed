// ThreatAssessment: the component that puts a number on the threat an AI
// ship poses (IThreatAssessment), over ThreatAssessmentLogic. It reaches:
//
//   the unit's pilot, and the group controller of the pilot's object: the
//       members whose scores join the ship's;
//   the sensor contacts' group object: a ship linked to a group answers
//       with the assessment of the ship that group's pilot flies;
//   the location administration's ship list: the ships on the same side;
//   the pilot of the control block: its standing (IReputation) towards a
//       faction given as two words, low word first, moves the second
//       rating;
//   IShipThreatFacts for what the ship's item data tell: the base value,
//       the second rating and the rack's modules as the score sees them.
//       Without it the ship scores 0.
//
// A "live and alive" ship is fully live and, when it is a space ship, not
// destroyed.
//
// Parameter block (24 bytes): two leading words, then the four comparison
// limits (f32). A block that is short or holds a limit that is not finite
// is refused with a log line, and every limit is then 0.
//
// The update list lives in the activity update hub and runs on every
// machine: it forgets the frame's score and runs the side countdown.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/ai_groups/threat_assessment_logic.h"
#include "game/interfaces/threat_assessment.h"
#include "src/core/app/subscriber_hub.h"

class ISensorContacts;
class IShipControl;
class ISpaceLocationAdmin;
class IUnitController;

class IShipThreatFacts {
 public:
  static constexpr const char* kInterfaceName = "IShipThreatFacts";

  // The ship data's base threat value and the rating after it (0 without
  // ship data).
  virtual uint32_t BaseValue() const = 0;
  virtual uint32_t SecondRating() const = 0;
  // The rack's modules in index order.
  virtual std::vector<ThreatModuleFacts> Modules() const = 0;

 protected:
  ~IShipThreatFacts() = default;
};

class ThreatAssessment final : public ComponentBase, public IThreatAssessment, private ThreatView {
 public:
  static constexpr const char* kClassName = "ThreatAssessment";
  static constexpr uint32_t kClassKey = 0x16A94DE1u;
  static constexpr uint32_t kPoolElements = 20;

  ThreatAssessment(GameObject* owner, const void* data);
  ~ThreatAssessment() override;

  float Assess(bool individual) override { return logic_.Assess(*this, individual); }
  float ThreatScore() override { return logic_.ThreatScore(*this); }
  int32_t CompareWith(const GameObjectHandle& object) override;
  uint32_t BaseRating() const override { return BaseValue(); }
  void SetSide(int32_t side) override { logic_.SetSide(side); }
  int32_t GetSide() const override { return logic_.GetSide(); }
  uint32_t StandingRating(int32_t a, int32_t b, int32_t c, int32_t d) override;

  // The score worked out afresh, with the developer view's lines.
  float ComputeThreatScore(oArray<oStringA>* lines) const;
  const ThreatAssessmentLogic& Logic() const { return logic_; }

  // Forgets the frame's score; never ends.
  bool Update(float dt);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  UpdateSlot slot_;
  static const UpdatePass<ThreatAssessment, &ThreatAssessment::slot_, float, &ThreatAssessment::Update> kPass;

 private:
  // ThreatView.
  uint32_t BaseValue() const override;
  std::vector<ThreatModuleFacts> Modules() const override;
  IThreatAssessment* LinkedAssessment() const override;
  std::vector<IThreatAssessment*> MemberAssessments() const override;
  std::vector<GameObjectHandle> LocationShips() const override;
  IThreatAssessment* AssessmentOf(const GameObjectHandle& object) const override;

  ThreatAssessmentLogic logic_;
  IShipThreatFacts* facts_ = nullptr;
  IUnitController* unit_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IShipControl* control_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
};
