// MiningDuty: mines asteroids. Each frame its update (activity update hub)
// finds the nearest free, still asteroid of 100 m or more within 8 km,
// claims it, holds the ship off its surface facing it and fires the mining
// weapons (fire group 0) while the ship is in place; a full hold, or no
// asteroid near, makes the pilot leave ("Miner Jump") and ends the update.
// The start counts down the chunks to collect ("MiningDuty:ChunksToCollect"
// on the ship's blackboard): at 0 the asteroid is let go for the next one.
// Its second list (frame-shift hub) re-bases the stored points and rows.
//
// The ship's services come through BindShip; a duty without them scores
// and starts as before and its update does nothing. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/ai_pilots/code_response.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class GameObject;
class IAIFireControl;
class ICargoContainer;
class ILooseOctree;
class IShipPhysics;
class OctreeSceneItem;

// What mining reads and writes beside the duty services (null where the
// ship has none).
struct MiningShip {
  const ICargoContainer* cargo = nullptr;
  IAIFireControl* fireControl = nullptr;
  const IShipPhysics* physics = nullptr;
  // The location's index of space objects.
  ILooseOctree* index = nullptr;
};
// The services of a ship's game object: its own interfaces, then its
// parents' (the index is the location's).
MiningShip MiningShipOf(GameObject* object);

class MiningDuty final : public Duty {
 public:
  static constexpr const char* kChunksToCollect = "MiningDuty:ChunksToCollect";
  static constexpr float kSearchRadius = 8000.0f;   // m
  static constexpr float kSearchCooldown = 5.0f;    // s
  static constexpr float kMinimumSize = 100.0f;     // m
  static constexpr float kStandOff = 200.0f;        // m beyond both sizes
  static constexpr float kInPlaceDistance = 50.0f;  // m
  static constexpr float kInPlaceAngle = 0.05f;     // rad
  static constexpr float kReleaseRadius = 1000.0f;  // m

  explicit MiningDuty(IUnitController* unit);
  ~MiningDuty() override;
  void BindShip(const DutyShip& ship, const MiningShip& mining);
  oStringA Name() const override { return oStringA("Mining duty"); }
  oVector4 Evaluate(float) override { return oVector4(weight_, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return 8; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  // Joins both lists and turns the avoidance to look-ahead; with no chunks
  // left the asteroid is handled and let go and the start delay is drawn
  // anew, as it is when the count changed.
  void Start() override;
  // Leaves both lists, ends look-ahead, stops fire group 0 and remembers
  // to place the hold again on the next start.
  void Stop() override;
  // True when the duty is done: the hold is full or no asteroid is near.
  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);

  const OctreeSceneItem* Asteroid() const { return asteroid_; }
  oVector4 HoldPoint() const { return holdPoint_; }
  const oMatrix33& HoldRows() const { return holdRows_; }
  float StandOff() const { return standOff_; }
  float SearchCooldown() const { return searchCooldown_; }
  float StartDelay() const { return startDelay_; }
  void SetStartDelay(float seconds) { startDelay_ = seconds; }
  uint32_t HandledCount() const { return handled_.Count(); }
  bool IsStopped() const { return stopped_; }

  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  // The pilot says the response and the update ends.
  bool Leave(const CodeResponse& response) const;
  // The hold point and rows off the asteroid as seen from the ship now.
  void PlaceHold();
  void SetNavigation() const;
  // Lets the claimed asteroid go (when the index still finds it near).
  void ReleaseAsteroid();
  oMatrix44 Own() const;

  DutyShip ship_;
  MiningShip mining_;
  OctreeSceneItem* asteroid_ = nullptr;
  float standOff_ = 0.0f;
  oVector4 asteroidPosition_ = oVector4::Zero();
  oMatrix33 holdRows_ = oMatrix33::Identity();
  oVector4 holdPoint_ = oVector4::Zero();
  oArray<const OctreeSceneItem*> handled_;
  bool stopped_ = false;
  float searchCooldown_ = -1.0f;
  float startDelay_ = -1.0f;
  int32_t lastChunks_ = 0;
  std::unique_ptr<CodeResponse> cargoFull_;
  std::unique_ptr<CodeResponse> noAsteroids_;
};
