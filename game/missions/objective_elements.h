// The progression elements that watch the game for an event and report it:
// a capital ship's objective destroyed, the element's own activation, the
// death of the owner's ship, a kill by the player, a point in server time,
// the end of a timed run of pilot messages; and the two that supply named
// overrides for player events while they are active (they never report).
//
// Each type's Parameters record reads and writes the type's parameters in
// its wire order. Timeout and the override types use the parameters copied
// at construction; a changed spec overwrites only their parameter copy.
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/missions/mission_element.h"
#include "src/core/app/subscriber_hub.h"

class ICrimeAndLaw;
class ITagList;
namespace oWeb {
class IServerTime;
}

// The element types' wire coding of their parameters.
namespace MissionParameterCoding {
void WriteText(oBitStream& s, const oStringA& v);
bool ReadText(oBitStream& s, oStringA& v);
void WriteFloat(oBitStream& s, float v);
bool ReadFloat(oBitStream& s, float& v);
}  // namespace MissionParameterCoding

class CapitalShipObjectiveDestroyedElement final : public MissionProgressionElement,
                                                   private ICapitalShipObjectiveListener {
 public:
  static constexpr const char* kTypeName = "CapitalShipObjectiveDestroyed";
  struct Parameters {
    static bool Read(oBitStream&, Parameters&) { return true; }
    static void Write(oBitStream&, const Parameters&) {}
  };
  CapitalShipObjectiveDestroyedElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                       uint16_t elementId, Parameters parameters);
  void Activate() override;
  void Deactivate() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }

 private:
  void OnObjectiveDestroyed() override { NotifyProgress(); }
  InterfaceRef<ICapitalShipObjectives> objectives_;
  bool listening_ = false;
};

class InstantWinElement final : public MissionProgressionElement {
 public:
  static constexpr const char* kTypeName = "InstantWin";
  struct Parameters {
    oStringA text;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  InstantWinElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common, uint16_t elementId,
                    Parameters parameters);
  void Activate() override { NotifyProgress(); }
  void Deactivate() override {}
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }

 private:
  Parameters parameters_;
};

class PlayerDiesElement final : public MissionProgressionElement {
 public:
  static constexpr const char* kTypeName = "PlayerDies";
  struct Parameters {
    static bool Read(oBitStream&, Parameters&) { return true; }
    static void Write(oBitStream&, const Parameters&) {}
  };
  PlayerDiesElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common, uint16_t elementId,
                    Parameters parameters);
  ~PlayerDiesElement() override;
  void Activate() override;
  void Deactivate() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }

  // The pass of the ship's destruction hub: a report per destruction; the
  // element stays listed.
  bool OnShipDestroyed(const GameObjectHandle* ship);
  SubscriberSlot slot_;

 private:
  InterfaceRef<IShipDestructionHub> hub_;
};

class PlayerKillsShipElement final : public MissionProgressionElement {
 public:
  static constexpr const char* kTypeName = "PlayerKillsShip";
  struct Parameters {
    oStringA tag;
    uint32_t minBounty = 0;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  PlayerKillsShipElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                         uint16_t elementId, Parameters parameters);
  ~PlayerKillsShipElement() override;
  void Activate() override;
  void Deactivate() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }

  // The pass of the ship-kill hub; never leaves the list.
  bool OnShipKilled(const ShipDestroyedEvent* event);
  // Whether a kill that was the player's counts: the victim's tags hold the
  // tag (or the tag is empty), and without a minimum bounty, or with a
  // victim without a law record, or when the victim's bounties in the
  // factions that want it from the player's ship add up (32-bit) to the
  // minimum.
  bool KillCounts(const ITagList& tags, const ICrimeAndLaw* law, const GameObjectHandle& mine) const;
  SubscriberSlot slot_;

 private:
  Parameters parameters_;
  IPlayerService* player_ = nullptr;
};

class TimeoutElement final : public MissionProgressionElement {
 public:
  static constexpr const char* kTypeName = "Timeout";
  struct Parameters {
    uint64_t deadline = 0;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  TimeoutElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common, uint16_t elementId,
                 Parameters parameters);
  ~TimeoutElement() override;
  void Activate() override;
  void Deactivate() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }
  uint64_t ActiveDeadline() const { return activeDeadline_; }

  // The frame pass: reports once the server time is past the deadline and
  // leaves the list.
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;

 private:
  Parameters parameters_;
  oWeb::IServerTime* serverTime_ = nullptr;
  uint64_t activeDeadline_ = 0;
};

class NpcMessengerElement final : public MissionProgressionElement {
 public:
  static constexpr const char* kTypeName = "NpcMessenger";
  // The standing at or below which a held sequence ends.
  static constexpr float kHostileStanding = -80.0f;
  struct Message {
    float delay = 0.0f;
    oStringA text;
  };
  struct Parameters {
    std::vector<Message> messages;
    float endDelay = 0.0f;
    oStringA suffix;
    bool holdWhenHostile = false;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  NpcMessengerElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common, uint16_t elementId,
                      Parameters parameters);
  ~NpcMessengerElement() override;
  void Activate() override;
  void Deactivate() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }
  uint16_t NextMessage() const { return next_; }

  // The frame pass: sends the messages whose delays have passed, each delay
  // counted from the previous message, and reports once the last message
  // and the end delay have passed; true when finished.
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;

 private:
  Parameters parameters_;
  InterfaceRef<IStationComms> comms_;
  InterfaceRef<IFactionMember> faction_;
  InterfaceRef<IPlayerService> player_;
  uint16_t next_ = 0;
  float elapsed_ = 0.0f;
};

// The two override types: the second one's items carry a text more.
template <bool WithExtra>
class PlayerEventOverrideElementOf final : public MissionProgressionElement, private IPlayerEventOverrideSource {
 public:
  static constexpr const char* kTypeName = WithExtra ? "PlayerEventOverride2" : "PlayerEventOverride";
  struct Parameters {
    std::vector<MissionOverrideEntry> entries;
    uint64_t tag = 0;
    static bool Read(oBitStream& s, Parameters& p);
    static void Write(oBitStream& s, const Parameters& p);
  };
  PlayerEventOverrideElementOf(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                               uint16_t elementId, Parameters parameters);
  void Activate() override;
  void Deactivate() override;
  bool ReadParameters(oBitStream& reader) override;
  const char* GetTypeName() const override { return kTypeName; }
  const Parameters& Params() const { return parameters_; }
  const IPlayerEventOverrideSource& Source() const { return *this; }

 private:
  void FillOverrideValues(std::unordered_map<std::string, uint32_t>& values) const override;
  MissionOverrideLookup FindOverride(const oStringA& name) const override;
  Parameters parameters_;
  uint64_t tag_;
  std::vector<MissionOverrideEntry> active_;
  InterfaceRef<IPlayerEventOverrides> overrides_;
};

using PlayerEventOverrideElement = PlayerEventOverrideElementOf<false>;
using PlayerEventOverride2Element = PlayerEventOverrideElementOf<true>;
