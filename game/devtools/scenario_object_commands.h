// The scenario steps that act on the scenario's named objects.
//
// dbgKillScenarioObject (activity key 0xC50FC3E9): its words 1 and 2 are a
// table of scenario names and its count. It kills nothing while it runs;
// when it stops it asks the director (IScenarioDirector, found through its
// owner) to kill every name, in order. A table or name outside the
// activity's data is skipped (logged once).
//
// dbgCreateScenarioShip (0xA6DD5A0E): words 1 and 2 a table of
// {prototype name, scenario name, bone name} and its count, word 3 the ship
// flag. Ready to start once each bone is found or has waited 1 s of frame
// time (such an entry is skipped). Started, each entry spawns its
// prototype (local to this machine unless the game runs online) under the
// location system's slot 0 object, places it on its bone there, makes it
// go live and
// registers it with the director under its scenario name; a prototype that
// cannot be made registers nothing. It blocks while none of its scenario
// names has a live object.
//
// dbgTrackShipToAnimBone (0x3EC9F0A7): word 1 the update list, words 2
// and 3 a table of {scenario name, bone name} and its count. Started, it
// finds the bones; each frame, unless the scenario was killed, every live
// named object is driven along its bone (ILocationControl: driven from
// outside, then the motion at once): the bone's clean frame, the velocity
// since the last frame (at most 500 a second) and the angular velocity;
// on the first frame the stored, zero velocities. Objects not live keep
// their previous frame.
//
// dbgScenarioShipVisTrackExplode (0x7A017C92): word 1 the update list,
// words 2 and 3 a table of {scenario name, track name}. Ready to start once
// each track is found or has waited 1 s of frame time (such an entry is
// skipped). Each frame every live named object's track is watched and,
// while it reads 0, the object takes a massive dose (100000 more of the
// second and third amounts, at the origin, direction (0, 1, 0)).
//
// dbgForceAllocID (0x90752199): started, hands the object-id provider its
// own provider machine again while it can allocate.
//
// dbgScenarioShipVisTrackWeapon (0x53190BAB): as the explode command, but
// each frame it only notes whether each live object's track reads 0 and
// finds the object's weapons (its hardpoints); it fires nothing.
//
// A table or name outside the activity's data is skipped (logged once).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IApplication;
class IScenarioDirector;
class IScenarioModel;

// The names of a command's entry table (two or three a entry, the rest of
// an entry's words not read); entries with a name outside the activity's
// data are left out (logged).
struct ScenarioNamePair {
  oStringA first;
  oStringA second;
  oStringA third;
  // The entry's place in the table.
  uint32_t entry = 0;
};
std::vector<ScenarioNamePair> ReadScenarioNamePairs(const Activity& activity, uint32_t tableParam, uint32_t countParam,
                                                    uint32_t wordsPerEntry, const char* className);
// The same with three names an entry.
std::vector<ScenarioNamePair> ReadScenarioNameTriples(const Activity& activity, uint32_t tableParam,
                                                      uint32_t countParam, uint32_t wordsPerEntry,
                                                      const char* className);

class dbgKillScenarioObject final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgKillScenarioObject";
  static constexpr uint32_t kClassKey = 0xC50FC3E9u;
  static constexpr uint32_t kPoolBlock = 20;

  dbgKillScenarioObject(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Stop() override;

  const std::vector<oStringA>& Names() const { return names_; }

 private:
  IScenarioDirector* director_ = nullptr;
  std::vector<oStringA> names_;
};

class dbgCreateScenarioShip final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgCreateScenarioShip";
  static constexpr uint32_t kClassKey = 0xA6DD5A0Eu;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr float kWaitSeconds = 1.0f;

  dbgCreateScenarioShip(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  bool IsBlocking() const override;

  struct Entry {
    oStringA prototype;
    oStringA object;
    oStringA bone;
    uint32_t boneIndex = 255;
    float budget = kWaitSeconds;
    bool settled = false;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  bool ShipFlag() const { return Param(2) != 0; }

 private:
  IScenarioDirector* director_ = nullptr;
  IScenarioModel* model_ = nullptr;
  IApplication* application_ = nullptr;
  std::vector<Entry> entries_;
};

class dbgTrackShipToAnimBone final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgTrackShipToAnimBone";
  static constexpr uint32_t kClassKey = 0x3EC9F0A7u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr float kSpeedLimit = 500.0f;

  dbgTrackShipToAnimBone(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~dbgTrackShipToAnimBone() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  struct Entry {
    oStringA object;
    oStringA bone;
    uint32_t boneIndex = 255;
    oMatrix44 previous = oMatrix44::Identity();
    oVector4 velocity = oVector4::Zero();
    oVector4 angularVelocity = oVector4::Zero();
    // The frames the object was driven.
    uint32_t frames = 0;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Subscribed() const { return subscribed_; }

 private:
  static const UpdatePassInvoker& PassKey();

  IScenarioDirector* director_ = nullptr;
  IScenarioModel* model_ = nullptr;
  std::vector<Entry> entries_;
  bool firstUpdate_ = true;
  bool subscribed_ = false;
  SubscriberSlot updateSlot_;
};

// The two track commands' shared part: the entries {scenario name, track
// name}, the wait for their tracks, the frame pass over the live named
// objects (each entry's track watched first).
class ScenarioTrackCommand : public Activity {
 public:
  static constexpr float kWaitSeconds = 1.0f;

  struct Entry {
    oStringA object;
    oStringA track;
    uint32_t trackIndex = 0xFFFF;
    float budget = kWaitSeconds;
    bool settled = false;
    // Noted by the weapon command each frame.
    bool trackOff = false;
    int32_t weapons = 0;
  };

  ScenarioTrackCommand(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* className);
  ~ScenarioTrackCommand() override;
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  const std::vector<Entry>& Entries() const { return entries_; }

 protected:
  // An entry whose object is live, after its track was watched.
  virtual void UpdateEntry(Entry& entry, const GameObjectHandle& object, uint8_t trackValue) = 0;
  // Stops the frame pass; derived destructors call it while their
  // UpdateEntry can still be reached.
  void Unsubscribe();

 private:
  static const UpdatePassInvoker& PassKey();

  IScenarioDirector* director_ = nullptr;
  IScenarioModel* model_ = nullptr;
  IApplication* application_ = nullptr;
  std::vector<Entry> entries_;
  bool subscribed_ = false;
  SubscriberSlot updateSlot_;
};

class dbgScenarioShipVisTrackExplode final : public ScenarioTrackCommand {
 public:
  static constexpr const char* kClassName = "dbgScenarioShipVisTrackExplode";
  static constexpr uint32_t kClassKey = 0x7A017C92u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr float kMassiveDose = 100000.0f;

  dbgScenarioShipVisTrackExplode(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : ScenarioTrackCommand(owner, block, words, kClassName) {}
  ~dbgScenarioShipVisTrackExplode() override { Unsubscribe(); }
  const char* TypeName() const override { return kClassName; }

 private:
  void UpdateEntry(Entry& entry, const GameObjectHandle& object, uint8_t trackValue) override;
};

class dbgScenarioShipVisTrackWeapon final : public ScenarioTrackCommand {
 public:
  static constexpr const char* kClassName = "dbgScenarioShipVisTrackWeapon";
  static constexpr uint32_t kClassKey = 0x53190BABu;
  static constexpr uint32_t kPoolBlock = 20;

  dbgScenarioShipVisTrackWeapon(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : ScenarioTrackCommand(owner, block, words, kClassName) {}
  ~dbgScenarioShipVisTrackWeapon() override { Unsubscribe(); }
  const char* TypeName() const override { return kClassName; }

 private:
  void UpdateEntry(Entry& entry, const GameObjectHandle& object, uint8_t trackValue) override;
};

class dbgForceAllocID final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgForceAllocID";
  static constexpr uint32_t kClassKey = 0x90752199u;
  static constexpr uint32_t kPoolBlock = 20;

  dbgForceAllocID(IActivityOwner* owner, const uint32_t* block, uint32_t words) : Activity(owner, block, words) {}
  const char* TypeName() const override { return kClassName; }
  void Start() override;
};
