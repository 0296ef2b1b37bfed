// ReputationComponent (class key 0xAD5E9F4B): the commander's standings
// and ranks, fetched with GET "1.5/vantor/commander/reputation" when the
// component starts and then every requestInterval seconds after a reply,
// with a history of snapshots of the standings kept for historyWindow
// seconds (both from the component's data block: a float interval, then at
// offset 8 a 64-bit window; 0 when the block is shorter). A failed request
// is dropped and asked again one interval later.
//
// The reputation reply: the root's "reputations" items ("faction_id", all
// ones when absent; "reputation", 0 when it does not parse) and its "rank"
// ("combat", "trade", "explore", "vazodo", "rivirerovi"; 0 when absent). A
// reply that does not parse changes nothing.
//
// Going live it asks the faction registry for "Vazodo", "Rivirerovi" and
// "Reveduze", in this order, and links those it knows.
//
// Game thread; the per-frame update runs in the frame-update hub.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/reputation.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class CommanderReputationRequest;

using FactionStandings = std::map<uint64_t, float>;
using StandingHistory = std::map<uint64_t, FactionStandings>;

// False (nothing changed) when the reply does not parse.
bool ReadReputationReply(const oStringA& reply, FactionStandings& standings, int32_t ranks[IReputation::kRanks]);
// Stores a copy of the standings under now and drops every snapshot older
// than now - window (one exactly that old stays); answers now - window.
uint64_t SnapshotReputation(StandingHistory& history, const FactionStandings& standings, uint64_t now, uint64_t window);

class ReputationComponent final : public ComponentBase, public IReputation {
 public:
  static constexpr const char* kClassName = "ReputationComponent";
  static constexpr uint32_t kClassKey = 0xAD5E9F4B;
  static constexpr const char* kLinkedFactionNames[] = {"Vazodo", "Rivirerovi", "Reveduze"};

  ReputationComponent(GameObject* owner, const void* data);
  ~ReputationComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;

  float GetStanding(uint64_t faction, uint64_t linkedFaction) const override;
  bool GetStandingAgo(float* out, uint64_t faction, uint64_t linkedFaction, uint64_t age) const override;
  void RequestReputation() override;
  int32_t GetRank(uint32_t index) const override { return index < kRanks ? ranks_[index] : 0; }
  int32_t GetRankLimit(uint32_t index) const override { return index < kRanks ? rankLimits_[index] : 0; }

  // The factions whose standing adds to a linked query (never the absent
  // ids).
  void AddLinkedFaction(uint64_t faction);
  const std::vector<uint64_t>& LinkedFactions() const { return linkedFactions_; }
  // Takes a reply as the request's would be taken: standings, ranks, a
  // snapshot and the timer.
  bool TakeReply(const oStringA& reply);
  const StandingHistory& History() const { return history_; }
  float RequestTimer() const { return requestTimer_; }

  bool Update(float seconds);

  SubscriberSlot slot_;
  static const UpdatePass<ReputationComponent, &ReputationComponent::slot_, float, &ReputationComponent::Update> kPass;

 private:
  float Standing(const FactionStandings& map, uint64_t faction, uint64_t linkedFaction) const;
  bool CharacterQualifies() const;
  uint64_t Now() const;

  std::unique_ptr<CommanderReputationRequest> request_;
  float requestInterval_ = 0.0f;
  uint64_t historyWindow_ = 0;
  float requestTimer_ = 0.0f;
  FactionStandings standings_;
  StandingHistory history_;
  std::vector<uint64_t> linkedFactions_;
  int32_t ranks_[kRanks] = {0, 0, 0, 0, 0};
  int32_t rankLimits_[kRanks] = {8, 8, 8, 14, 14};
};
