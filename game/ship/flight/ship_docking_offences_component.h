// ShipDockingOffencesComponent: turns loitering around the nearest station
// into docking offences (IDockingOffences), on the ship's authority only.
// Once a frame (GamePhaseHubC) it sets per kind whether the ship offends:
// blocking the entrance (its box reaches into the entrance volume while it
// has a docking arrangement with the station), blocking a landing pad (over
// a pad that is neither its own nor the one it holds, while not landed),
// and trespass (inside the interior or in the entrance without an
// arrangement); while the approach controller flies the flags are kept.
// The time of an offending kind rises by the frame time, else it drains at
// one second per second; its level is 1 above 0, 2 above warningTime, 3
// above minorTime, 4 above majorTime (tested from the top). Rising to 2
// posts the warning text and to 4 the offence text from the station (at
// most one a frame); rising to 3 commits the minor crime and marks the
// ship as the station's offender, to 4 the major crime. When the last
// pending offence drains the station says "$DockingOffenceCleared;" and
// clears the ship.
//
// Settings record: three rules of 24 bytes, one per kind in kind order:
// warningTime, minorTime, majorTime (f32 seconds), extraValue (u32), and
// the warning and offence texts (32-bit text slots, 0 for none). With a
// shorter block the component watches nothing (reported once). Game
// thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/docking_offences.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

struct DockingOffenceRule {
  float warningTime = 0.0f;
  float minorTime = 0.0f;
  float majorTime = 0.0f;
  uint32_t extraValue = 0;
  Ptr32<const char> warningText;
  Ptr32<const char> offenceText;
};
static_assert(sizeof(DockingOffenceRule) == 24);

struct DockingOffenceSettings {
  DockingOffenceRule rules[DockingOffence_KindCount];
};
static_assert(sizeof(DockingOffenceSettings) == 72);

class ShipDockingOffencesComponent final : public ComponentBase, public IDockingOffences {
 public:
  static constexpr const char* kClassName = "ShipDockingOffencesComponent";
  static constexpr uint32_t kClassKey = 0xCE9B7094u;
  static constexpr uint32_t kPoolElements = 32;

  // The level of an accumulated time under a rule.
  static int32_t LevelOf(float time, const DockingOffenceRule& rule);

  ShipDockingOffencesComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  bool HasOffences() const override;
  int32_t GetLevel(int32_t kind) const override { return Valid(kind) ? entries_[kind].level : 0; }
  bool IsOffending(int32_t kind) const override { return Valid(kind) && entries_[kind].offending; }
  float GetTime(int32_t kind) const override { return Valid(kind) ? entries_[kind].time : 0.0f; }
  float GetMajorTime(int32_t kind) const override;
  float GetOffenceTime(int32_t kind) const override;
  float GetTimeToMajor(int32_t kind) const override;
  uint32_t GetExtraValue(int32_t kind) const override;

  static std::atomic<bool> gShortSettingsReported;

 private:
  struct Entry {
    int32_t level = 0;
    float time = 0.0f;
    bool offending = false;
  };
  static bool Valid(int32_t kind) { return kind >= 0 && kind < DockingOffence_KindCount; }
  void DetectOffences();
  void UpdateLevels(float dt);
  void Say(const GameObjectHandle& station, const char* token) const;

  DockingOffenceSettings settings_;
  UpdateSlot slot_;
  Entry entries_[DockingOffence_KindCount];
  bool haveSettings_ = false;

  static const UpdatePass<ShipDockingOffencesComponent, &ShipDockingOffencesComponent::slot_, float,
                          &ShipDockingOffencesComponent::Update>
      kPass;
};
