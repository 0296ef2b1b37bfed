// The activities that put player ships into factions, and the NPC faction
// customisation step.
//
// AddNearbyPlayerToFaction (activity key 0x02FC69E3): data {faction name
// slot at byte 4, range at 8, period at 12, law flag at 16}. Every period
// it walks the location's players: a ship in range becomes the current
// player and joins the faction (with the law flag, the law is suspended
// for it); the current player leaving range gets the law back (with the
// flag) and is cleared, so one coming back is assigned again. Stopping
// gives the law back to a current player that is still there.
//
// NearbyPlayerFactionChoice (activity key 0xA129B982): data {slot to a
// table of name slots at byte 4, their count at 8, state word slot at 12,
// range at 16, period at 20}. Once the location's description is there it
// prepares the choices: the host's "Faction0" and "Faction1" parameters
// when both name known factions; else, with a state word, the factions of
// the system in that state; else the listed names the registry knows.
// Every period a player in range is offered the choices once (one offered
// flag for all players, cleared when a player is out of range).
//
// FactionCustomisationStep (set-up key 0x7455EDA5): record {faction name
// slot at byte 4, state word slot at 8, index at 12}: a name sets the
// ship's faction; else, with a state word, the index picks among the
// host's "Faction0"/"Faction1" or the system's factions in that state, and
// a War or CivilWar pick marks the ship's "CustomiseFaction:Warzone".
//
// Both activities are ready at once, never block and answer 0. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/setup_handler.h"
#include "game/interfaces/faction_record.h"
#include "src/core/app/subscriber_hub.h"

class ServiceResolver;

class AddNearbyPlayerToFaction final : public Activity {
 public:
  static constexpr const char* kClassName = "AddNearbyPlayerToFaction";
  static constexpr uint32_t kClassKey = 0x02FC69E3u;

  AddNearbyPlayerToFaction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AddNearbyPlayerToFaction() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // One frame of the activity.
  void Tick(float seconds);
  const GameObjectHandle& CurrentPlayer() const { return currentPlayer_; }

 private:
  bool Update(float seconds);
  const char* FactionName() const;
  bool LawFlag() const { return (Param(3) & 0xFFu) != 0; }

  float timer_ = 0.0f;
  FactionRecordWeak faction_;
  GameObjectHandle currentPlayer_;
  SubscriberSlot slot_;
  static const UpdatePass<AddNearbyPlayerToFaction, &AddNearbyPlayerToFaction::slot_, float,
                          &AddNearbyPlayerToFaction::Update>
      kPass;
};

class NearbyPlayerFactionChoice final : public Activity {
 public:
  static constexpr const char* kClassName = "NearbyPlayerFactionChoice";
  static constexpr uint32_t kClassKey = 0xA129B982u;

  NearbyPlayerFactionChoice(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~NearbyPlayerFactionChoice() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  void Tick(float seconds);
  bool IsPrepared() const { return prepared_; }
  const std::vector<oStringA>& Choices() const { return choices_; }

 private:
  bool Update(float seconds);
  void Prepare();

  std::vector<oStringA> choices_;
  bool prepared_ = false;
  bool offered_ = false;
  float timer_ = 0.0f;
  SubscriberSlot slot_;
  static const UpdatePass<NearbyPlayerFactionChoice, &NearbyPlayerFactionChoice::slot_, float,
                          &NearbyPlayerFactionChoice::Update>
      kPass;
};

// The step's record.
struct FactionCustomisationData {
  uint32_t unused;
  uint32_t factionName;
  uint32_t stateWord;
  uint32_t index;
};
static_assert(sizeof(FactionCustomisationData) == 16);

// The customisation of one ship by the host's data (host: the resolver the
// ship's set-up runs with).
void CustomiseFaction(ServiceResolver* host, const GameObjectHandle& ship, const FactionCustomisationData& data);

class FactionCustomisationStep final : public ISetupHandler {
 public:
  static constexpr uint32_t kTypeKey = 0x7455EDA5u;
  bool Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record, uint32_t bytes) override;
};
