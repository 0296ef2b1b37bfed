/*
 * Fetches the commander's faction standings and ranks from the web service and answers queries
 * from what the replies held. Update drives the cycle: it polls a pending request, hands a
 * successful reply to TakeReply and otherwise counts the timer down to the next request. TakeReply
 * parses, stores a dated snapshot and restarts the timer. Queries about the past read the
 * snapshots.
 */
#include "game/commander/reputation_component.h"

#include <algorithm>
#include <cstring>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"
#include "game/commander/commander_requests.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/faction_registry.h"
#include "src/core/xml/xml_document.h"

const UpdatePass<ReputationComponent, &ReputationComponent::slot_, float, &ReputationComponent::Update>
    ReputationComponent::kPass;

bool ReadReputationReply(const oStringA& reply, FactionStandings& standings, int32_t ranks[IReputation::kRanks]) {
  XmlDocument document;
  // Checked before any output is touched, so that a bad reply leaves standings and ranks alone.
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  const XmlElementRef list = root.FindChild("reputations");
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    const XmlElementRef faction = item.FindChild("faction_id");
    const uint64_t id = faction.IsValid() ? faction.GetTextUInt64(IReputation::kNoFaction) : IReputation::kNoFaction;
    bool parsed = false;
    const XmlElementRef value = item.FindChild("reputation");
    const float standing = value.IsValid() ? value.Element()->GetTextValue().AsFloat(&parsed) : 0.0f;
    // The map is not emptied first: a later item with the same id wins, and factions the reply
    // lacks keep their earlier standing.
    standings[id] = parsed ? standing : 0.0f;
  }
  const XmlElementRef rank = root.FindChild("rank");
  // The order here is the index taken by GetRank: 0 is combat, 4 is rivirerovi.
  const char* const kNames[IReputation::kRanks] = {"combat", "trade", "explore", "vazodo", "rivirerovi"};
  for (uint32_t i = 0; i < IReputation::kRanks; ++i) {
    ranks[i] = static_cast<int32_t>(rank.FindChild(kNames[i]).GetTextUInt(0));
  }
  return true;
}

uint64_t SnapshotReputation(StandingHistory& history, const FactionStandings& standings, uint64_t now,
                            uint64_t window) {
  history[now] = standings;
  // The times are unsigned, so a window longer than now gives 0 instead of wrapping. With now 1000
  // and window 300 the limit is 700: a snapshot at 699 goes and one at 700 stays.
  const uint64_t oldest = now >= window ? now - window : 0;
  history.erase(history.begin(), history.lower_bound(oldest));
  return oldest;
}

ReputationComponent::ReputationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ReputationComponent::~ReputationComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void ReputationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IReputation>(registry, this, clearing);
  RegisterInterface<ReputationComponent>(registry, this, clearing);
}

void ReputationComponent::OnAttached() {
  // The settings record: the request interval, then (at offset 8) the
  // history window.
  const auto* bytes = static_cast<const uint8_t*>(Data());
  // The window's 8 bytes start at offset 8, so reading both fields takes 16 bytes; a shorter block
  // leaves both at 0.
  if (bytes != nullptr && DataBytes() >= 16) {
    std::memcpy(&requestInterval_, bytes, sizeof requestInterval_);
    std::memcpy(&historyWindow_, bytes + 8, sizeof historyWindow_);
  }
}

void ReputationComponent::OnActivated() {
  // The factions whose standing joins a linked query, by name.
  if (const auto* factions = LookupInterface<IFactionRegistry>()) {
    for (const char* name : kLinkedFactionNames) AddLinkedFaction(factions->IdByName(name));
  }
  // Sends nothing while no commander is known. The timer starts at 0, so Update then asks soon
  // after there is one.
  RequestReputation();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void ReputationComponent::AddLinkedFaction(uint64_t faction) {
  if (faction == kNoFaction || faction == kNoFactionToo) return;
  if (std::find(linkedFactions_.begin(), linkedFactions_.end(), faction) == linkedFactions_.end()) {
    linkedFactions_.push_back(faction);
  }
}

float ReputationComponent::Standing(const FactionStandings& map, uint64_t faction, uint64_t linkedFaction) const {
  const auto it = map.find(faction);
  float standing = it != map.end() ? it->second : 0.0f;
  // The linked faction counts only if AddLinkedFaction has listed it. With standings of 10 and 3 a
  // linked query gives 13, and one with an unlisted faction 10.
  if (linkedFaction != kNoFaction && linkedFaction != kNoFactionToo &&
      std::find(linkedFactions_.begin(), linkedFactions_.end(), linkedFaction) != linkedFactions_.end()) {
    const auto linked = map.find(linkedFaction);
    if (linked != map.end()) standing += linked->second;
  }
  return standing;
}

float ReputationComponent::GetStanding(uint64_t faction, uint64_t linkedFaction) const {
  return Standing(standings_, faction, linkedFaction);
}

bool ReputationComponent::GetStandingAgo(float* out, uint64_t faction, uint64_t linkedFaction, uint64_t age) const {
  const uint64_t now = Now();
  const uint64_t after = now >= age ? now - age : 0;
  // Finds the earliest snapshot strictly later than now - age. With snapshots at 100 and 200, now
  // 250 and age 100, the limit is 150 and the one at 200 is used.
  const auto snapshot = history_.upper_bound(after);
  if (snapshot == history_.end()) {
    if (out != nullptr) *out = 0.0f;
    return false;
  }
  if (out != nullptr) *out = Standing(snapshot->second, faction, linkedFaction);
  return true;
}

bool ReputationComponent::CharacterQualifies() const {
  const auto* player = LookupInterface<IPlayerCharacter>();
  return player != nullptr && player->GetKind() != 0 && player->HasCommanderId();
}

uint64_t ReputationComponent::Now() const {
  auto* time = LookupInterface<oWeb::IServerTime>();
  return time != nullptr ? time->GetServerTime() : 0;
}

void ReputationComponent::RequestReputation() {
  if (!CharacterQualifies() || (request_ != nullptr && request_->IsPending())) return;
  // CharacterQualifies has already established that the player exists, so the pointer is used
  // below without a null test.
  const auto* player = LookupInterface<IPlayerCharacter>();
  request_ = std::make_unique<CommanderReputationRequest>(this);
  request_->Send(WebRequestParams::WithPrefix(WebRequestParams::CommanderPrefix(player->GetCommanderId())));
}

bool ReputationComponent::TakeReply(const oStringA& reply) {
  if (!ReadReputationReply(reply, standings_, ranks_)) return false;
  SnapshotReputation(history_, standings_, Now(), historyWindow_);
  requestTimer_ = requestInterval_;
  return true;
}

bool ReputationComponent::Update(float seconds) {
  if (request_ != nullptr && request_->IsPending()) {
    if (!request_->Update()) return false;
    const bool taken = request_->Succeeded() && TakeReply(request_->GetReplyText());
    // A failed fetch is asked again one interval later.
    if (!taken) requestTimer_ = requestInterval_;
    // Released only after TakeReply has used the reply text.
    request_.reset();
    return false;
  }
  // The timer goes negative when a request is due and then stands still until a reply or a failure
  // sets it to the interval again, so one expiry asks once.
  if (CharacterQualifies() && requestTimer_ >= 0.0f) {
    requestTimer_ -= seconds;
    if (requestTimer_ < 0.0f) RequestReputation();
  }
  return false;
}
