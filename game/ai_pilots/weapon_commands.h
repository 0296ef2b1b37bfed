// The AI commands that use the ship's launchers and limpets:
//   FireGuidedMissiles  launches guided missiles at the combat target from
//                       the first missile launcher while the radar shows
//                       the target, one launch per firing timer of the
//                       ship's fire control (min + (max - min) x skill);
//   UseMineLauncher     drops bursts of mines from the first mine launcher,
//                       the weapon's fire interval apart, with a pause of
//                       min + (max - min) x skill between bursts; it blocks
//                       and its int query answers 1 once a burst is done;
//   UseLimpets          holds its navigation target at the limpet
//                       controller's launch range and launches a limpet
//                       (a press of the controller's fire-group trigger)
//                       whenever the controller is free, waiting
//                       lerp(+4, +8, skill) seconds after each launch; it
//                       never finishes.
// A launcher is an entry of the ship's module list whose mount is of kind
// 4, whose module's item has a weapon record and whose munition (the
// module's ammunition, else the weapon's default ammunition) names a
// flight record (guided missiles) or a mine record (mines). The launcher
// commands collect their launchers when made with a record and finish when
// none is left: a launcher drops out once its module is gone or not ready,
// offers no trigger or is out of rounds. A trigger press is held for 0.25 s
// at most, and released early once the weapon has fired (its loaded rounds
// fell below the count at the press).
//
// Records (offsets after the word at +0):
//   FireGuidedMissiles  +4, +8 minimum and maximum launch interval (s)
//   UseMineLauncher     +4, +8 minimum and maximum pause between bursts (s);
//                       bytes +12, +13 minimum and maximum mines a burst
//   UseLimpets          +4, +8 minimum and maximum wait after a launch (s)
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/pursuit_commands.h"
#include "game/ai_pilots/updating_activity.h"

class IAIFireControl;
class IItemDatabase;
class IModuleActivation;
class IModuleProvider;
class ISensorContacts;
class IShipControl;
class IShipModuleList;
class IWeaponControl;
class IMagazine;

namespace launcher_commands {

// What a launcher is tested for.
enum class Munition { kGuidedMissile, kMine };

// The munition record an ammunition item's ammunition record names (its
// word 12) and the words of it that mark the munition's kind.
inline constexpr uint32_t kMunitionRecordField = 12;
inline constexpr uint32_t kMunitionRecordBytes = 152;
inline constexpr uint32_t kFlightRecordWord = 104;
inline constexpr uint32_t kMineRecordWord = 112;
// The mount kind of launchers.
inline constexpr uint32_t kLauncherKind = 4;
// How long a press is held at most (s).
inline constexpr float kPressHold = 0.25f;

// The indices of the list's launchers of that munition, in list order.
std::vector<int32_t> CollectLaunchers(const IShipModuleList& list, const IItemDatabase* items, Munition munition);

// A launcher as an update reaches it this frame.
struct Launcher {
  GameObjectHandle object;
  IModuleActivation* trigger = nullptr;
  IWeaponControl* weapon = nullptr;
  IMagazine* clip = nullptr;
};

// The launchers a command presses: its collection, the ones still in use
// and the press in progress.
class LauncherSet {
 public:
  void Collect(const IShipModuleList* list, const IItemDatabase* items, Munition munition);
  bool IsEmpty() const { return collected_.empty(); }
  const std::vector<int32_t>& InUse() const { return inUse_; }
  // Drops each launcher whose module is missing or not ready, that offers
  // no trigger or whose rounds are out (the hold timer goes back to 0 at
  // each drop); false when none is left.
  bool Prune(float* holdTimer);
  // The first launcher in use (null pointers where it offers nothing).
  Launcher First() const;
  // Presses the launcher's trigger and notes its rounds.
  void Press(const Launcher& launcher);
  void Release(const Launcher& launcher) const;
  // The weapon has fired since the press.
  bool HasFired(const Launcher& launcher) const;
  // Releases the trigger of every collected launcher that is live.
  void ReleaseAll() const;

 private:
  Launcher At(int32_t index) const;

  const IShipModuleList* list_ = nullptr;
  std::vector<int32_t> collected_;
  std::vector<int32_t> inUse_;
  int32_t roundsAtPress_ = 0;
};

// The weapon's fire cycle stands where it fires at once (ready, or a burst
// shot due).
bool IsWeaponReady(const IWeaponControl* weapon);

}  // namespace launcher_commands

class FireGuidedMissiles final : public UpdatingActivity<FireGuidedMissiles> {
 public:
  static constexpr const char* kClassName = "FireGuidedMissiles";
  static constexpr uint32_t kPoolElements = 20;
  // The firing timer after a frame the radar does not show the target (s).
  static constexpr float kNoContactRetry = 0.2f;

  FireGuidedMissiles(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // While the combat target is fully live.
  bool IsBlocking() const override;
  bool Update(float dt);

  const std::vector<int32_t>& Launchers() const { return launchers_.InUse(); }
  float HoldTimer() const { return holdTimer_; }

 private:
  IShipModuleList* list_ = nullptr;
  IShipControl* control_ = nullptr;
  const ISensorContacts* radar_ = nullptr;
  IUnitController* unit_ = nullptr;
  IAIFireControl* fireControl_ = nullptr;
  ITargetCalculation* targeting_ = nullptr;
  ITargetState* target_ = nullptr;
  launcher_commands::LauncherSet launchers_;
  float holdTimer_ = 0.0f;
  float skill_ = 0.0f;
};

class UseMineLauncher final : public UpdatingActivity<UseMineLauncher> {
 public:
  static constexpr const char* kClassName = "UseMineLauncher";
  static constexpr uint32_t kPoolElements = 20;
  // The interval timer at the start, and after a press when the weapon has
  // no data (s).
  static constexpr float kDefaultInterval = 1.0f;

  UseMineLauncher(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return true; }
  // 1 once a burst has been dropped.
  int32_t GetInt() const override { return burstDone_ ? 1 : 0; }
  bool Update(float dt);

  const std::vector<int32_t>& Launchers() const { return launchers_.InUse(); }
  uint32_t BurstSize() const { return burst_; }
  uint32_t Dropped() const { return dropped_; }
  float IntervalTimer() const { return intervalTimer_; }

 private:
  IShipModuleList* list_ = nullptr;
  IShipControl* control_ = nullptr;
  IUnitController* unit_ = nullptr;
  launcher_commands::LauncherSet launchers_;
  float holdTimer_ = 0.0f;
  float intervalTimer_ = kDefaultInterval;
  uint32_t burst_ = 0;
  uint32_t dropped_ = 0;
  bool burstDone_ = false;
  float skill_ = 0.0f;
};

class UseLimpets final : public PursuitCommand<UseLimpets> {
 public:
  static constexpr const char* kClassName = "UseLimpets";
  static constexpr uint32_t kPoolElements = 20;

  UseLimpets(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  // Never finishes by itself.
  bool Update(float dt);

  const GameObjectHandle& Controller() const { return controller_; }
  int32_t LaunchState() const { return launchState_; }
  float WaitTime() const { return waitTime_; }
  float ElapsedWait() const { return elapsed_; }

 private:
  IModuleProvider* modules_ = nullptr;
  GameObjectHandle controller_;
  int32_t launchState_ = 0;
  float waitTime_ = 0.0f;
  float elapsed_ = 0.0f;
};
