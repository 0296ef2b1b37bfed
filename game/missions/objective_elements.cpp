/*
 * Implements mission progression elements: conditions that watch the game and call NotifyProgress
 * once met, and overrides that supply values while active. Activate hooks an element to its
 * source, which is a hub, the frame update or a service found through the owner, and Deactivate
 * unhooks it again. Parameters arrive through the constructor or ReadParameters, and each Write
 * puts out its fields in the order in which the matching Read takes them. Services may be missing,
 * so they are tested before use.
 */
#include "game/missions/objective_elements.h"

#include <bit>
#include <utility>

#include "engine/webservices/web_api_interfaces.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/space_ship.h"
#include "src/core/text/symbol.h"

namespace MissionParameterCoding {

void WriteText(oBitStream& s, const oStringA& v) { RemoteArgument<oStringA>::Write(s, v); }
bool ReadText(oBitStream& s, oStringA& v) { return RemoteArgument<oStringA>::Read(s, v); }
// The float travels as its bit pattern, so the reader gets exactly the same value back; 1.0f is
// sent as 0x3F800000.
void WriteFloat(oBitStream& s, float v) { RemoteArgument<uint32_t>::Write(s, std::bit_cast<uint32_t>(v)); }
bool ReadFloat(oBitStream& s, float& v) {
  uint32_t bits = 0;
  // On a failed read v keeps its old value.
  if (!RemoteArgument<uint32_t>::Read(s, bits)) return false;
  v = std::bit_cast<float>(bits);
  return true;
}

}  // namespace MissionParameterCoding

namespace objective_element_passes {

// A pass ties an element's slot_ to the member function that is called back. Subscribing and
// unsubscribing must name the same pass, so Activate and Deactivate share these constants.
const UpdatePass<PlayerDiesElement, &PlayerDiesElement::slot_, const GameObjectHandle*,
                 &PlayerDiesElement::OnShipDestroyed>
    kPlayerDiesPass;
const UpdatePass<PlayerKillsShipElement, &PlayerKillsShipElement::slot_, const ShipDestroyedEvent*,
                 &PlayerKillsShipElement::OnShipKilled>
    kPlayerKillsShipPass;
const UpdatePass<TimeoutElement, &TimeoutElement::slot_, float, &TimeoutElement::FrameUpdate> kTimeoutPass;
const UpdatePass<NpcMessengerElement, &NpcMessengerElement::slot_, float, &NpcMessengerElement::FrameUpdate>
    kNpcMessengerPass;

}  // namespace objective_element_passes

// --- CapitalShipObjectiveDestroyed ---------------------------------------------

CapitalShipObjectiveDestroyedElement::CapitalShipObjectiveDestroyedElement(ServiceResolver& owner, uint64_t missionId,
                                                                           const MissionSpecCommon& common,
                                                                           uint16_t elementId, Parameters)
    : MissionProgressionElement(owner, missionId, common, elementId) {
  owner.Resolve(objectives_.ref);
}

void CapitalShipObjectiveDestroyedElement::Activate() {
  ICapitalShipObjectives* objectives = objectives_.Get();
  // With no objectives service listening_ stays false, and Deactivate then has nothing to undo.
  if (objectives == nullptr) return;
  objectives->AddObjectiveListener(this);
  listening_ = true;
}

void CapitalShipObjectiveDestroyedElement::Deactivate() {
  if (!listening_) return;
  // Cleared before the removal, so a repeated Deactivate does not remove the listener twice.
  listening_ = false;
  if (ICapitalShipObjectives* objectives = objectives_.Get()) objectives->RemoveObjectiveListener(this);
}

bool CapitalShipObjectiveDestroyedElement::ReadParameters(oBitStream& reader) {
  // This element stores no parameters: they are read into a local only to consume them from the
  // stream and to report whether the read succeeded.
  Parameters parameters;
  return Parameters::Read(reader, parameters);
}

// --- InstantWin ------------------------------------------------------------------

bool InstantWinElement::Parameters::Read(oBitStream& s, Parameters& p) {
  return MissionParameterCoding::ReadText(s, p.text);
}
void InstantWinElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  MissionParameterCoding::WriteText(s, p.text);
}

InstantWinElement::InstantWinElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                     uint16_t elementId, Parameters parameters)
    : MissionProgressionElement(owner, missionId, common, elementId), parameters_(std::move(parameters)) {}

bool InstantWinElement::ReadParameters(oBitStream& reader) { return ReadParametersInto(reader, parameters_); }

// --- PlayerDies ------------------------------------------------------------------

PlayerDiesElement::PlayerDiesElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                     uint16_t elementId, Parameters)
    : MissionProgressionElement(owner, missionId, common, elementId) {
  // The destruction hub comes from the element's owner, so the condition concerns that object and
  // not ships in general.
  owner.Resolve(hub_.ref);
}

PlayerDiesElement::~PlayerDiesElement() {
  // A retired element is out of the list already; its ship's hub may be
  // gone by now.
  if (slot_.GetState() != SubscriberSlot::kNone) Deactivate();
}

void PlayerDiesElement::Activate() {
  if (IShipDestructionHub* hub = hub_.Get()) {
    SubscriberSlot::Subscribe(slot_, hub->DestructionHub(), objective_element_passes::kPlayerDiesPass);
  }
}

void PlayerDiesElement::Deactivate() {
  if (IShipDestructionHub* hub = hub_.Get()) {
    SubscriberSlot::Unsubscribe(slot_, hub->DestructionHub(), objective_element_passes::kPlayerDiesPass);
  }
}

bool PlayerDiesElement::ReadParameters(oBitStream& reader) {
  // Nothing is kept from the parameters here either; only the success of the read counts.
  Parameters parameters;
  return Parameters::Read(reader, parameters);
}

// The handle is not needed, because the hub subscribed to already belongs to the ship in question.
// Answering false keeps the slot subscribed until Deactivate takes it out.
bool PlayerDiesElement::OnShipDestroyed(const GameObjectHandle*) {
  NotifyProgress();
  return false;
}

// --- PlayerKillsShip ---------------------------------------------------------------

bool PlayerKillsShipElement::Parameters::Read(oBitStream& s, Parameters& p) {
  // The && stops at the first failed field, so minBounty is not read after a broken tag.
  return MissionParameterCoding::ReadText(s, p.tag) && RemoteArgument<uint32_t>::Read(s, p.minBounty);
}

void PlayerKillsShipElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  MissionParameterCoding::WriteText(s, p.tag);
  RemoteArgument<uint32_t>::Write(s, p.minBounty);
}

PlayerKillsShipElement::PlayerKillsShipElement(ServiceResolver& owner, uint64_t missionId,
                                               const MissionSpecCommon& common, uint16_t elementId,
                                               Parameters parameters)
    : MissionProgressionElement(owner, missionId, common, elementId), parameters_(std::move(parameters)) {
  // May be null; OnShipKilled then works with an empty ship handle and no kill counts as the
  // player's.
  player_ = LookupOnOwner<IPlayerService>(owner);
}

// The hub is global and outlives the element, so the slot has to leave it here; otherwise the next
// destroyed ship would call into a dead object. In a destructor the virtual call runs this class's
// own Deactivate.
PlayerKillsShipElement::~PlayerKillsShipElement() { Deactivate(); }

void PlayerKillsShipElement::Activate() {
  SubscriberSlot::SubscribeHub(slot_, gShipDestroyedHub, objective_element_passes::kPlayerKillsShipPass);
}

void PlayerKillsShipElement::Deactivate() {
  SubscriberSlot::UnsubscribeHub(slot_, gShipDestroyedHub, objective_element_passes::kPlayerKillsShipPass);
}

bool PlayerKillsShipElement::ReadParameters(oBitStream& reader) { return ReadParametersInto(reader, parameters_); }

// Hears of every ship reported to the global hub and filters down to the player's kills.
// KillCounts then applies the mission's own conditions, and false is answered on each path so that
// the element goes on listening.
bool PlayerKillsShipElement::OnShipKilled(const ShipDestroyedEvent* event) {
  if (event == nullptr || !event->ship.IsGoingLiveOrLater()) return false;
  const auto* ship = event->ship.GetInterfacePlain<ISpaceShip>();
  const auto* tags = event->ship.GetInterfacePlain<ITagList>();
  // The ship and tag interfaces are both required, while ICrimeAndLaw may be null and is passed on
  // as it is.
  if (ship == nullptr || tags == nullptr) return false;
  const GameObjectHandle killer = ship->GetKillerShip();
  const GameObjectHandle mine = player_ != nullptr ? player_->GetLocalShip() : GameObjectHandle();
  const bool players = mine.IsSet() && killer == mine && mine.IsShutdownRT();
  if (players && KillCounts(*tags, event->ship.GetInterfacePlain<ICrimeAndLaw>(), mine)) NotifyProgress();
  return false;
}

// Both conditions must hold, and each can be switched off: an empty tag accepts any ship, and a
// minBounty of 0 asks for no bounty. A ship without ICrimeAndLaw skips the bounty test as well.
bool PlayerKillsShipElement::KillCounts(const ITagList& tags, const ICrimeAndLaw* law,
                                        const GameObjectHandle& mine) const {
  if (!parameters_.tag.IsEmpty() && !tags.HasTag(oSymbol(parameters_.tag))) return false;
  if (parameters_.minBounty == 0 || law == nullptr) return true;
  std::vector<uint64_t> factions;
  law->ListWantedFactionsFor(factions, mine);
  uint32_t sum = 0;
  // The bounties of all listed factions are added up: with a minBounty of 1000, bounties of 400
  // and 700 give 1100 and the kill counts, though neither would do alone.
  for (const uint64_t faction : factions) sum += static_cast<uint32_t>(law->GetBountyForFaction(faction));
  return sum >= parameters_.minBounty;
}

// --- Timeout -----------------------------------------------------------------------

bool TimeoutElement::Parameters::Read(oBitStream& s, Parameters& p) {
  return RemoteArgument<uint64_t>::Read(s, p.deadline);
}

void TimeoutElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  RemoteArgument<uint64_t>::Write(s, p.deadline);
}

// The deadline is held twice: parameters_ keeps the coded form, and activeDeadline_ is the copy
// that FrameUpdate compares with the clock.
TimeoutElement::TimeoutElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                               uint16_t elementId, Parameters parameters)
    : MissionProgressionElement(owner, missionId, common, elementId),
      parameters_(parameters),
      activeDeadline_(parameters.deadline) {
  serverTime_ = LookupOnOwner<oWeb::IServerTime>(owner);
}

// The frame update would otherwise go on calling a destroyed element.
TimeoutElement::~TimeoutElement() { Deactivate(); }

void TimeoutElement::Activate() { SubscriberSlot::SubscribeFrameUpdate(slot_, objective_element_passes::kTimeoutPass); }

void TimeoutElement::Deactivate() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, objective_element_passes::kTimeoutPass);
}

bool TimeoutElement::ReadParameters(oBitStream& reader) { return ReadParametersInto(reader, parameters_); }

// Measures against the server clock, so the frame time is ignored. The deadline itself is still in
// time: with a deadline of 1000 nothing happens at 1000, and progress is reported at 1001. Without
// a clock the element never fires. The answer true ends the subscription, so the timeout is
// reported once.
bool TimeoutElement::FrameUpdate(float) {
  if (serverTime_ == nullptr || serverTime_->GetServerTime() <= activeDeadline_) return false;
  NotifyProgress();
  return true;
}

// --- NpcMessenger ------------------------------------------------------------------

bool NpcMessengerElement::Parameters::Read(oBitStream& s, Parameters& p) {
  // Cleared first, so that reading into used parameters replaces the messages instead of adding to
  // them.
  p.messages.clear();
  // The count comes from the stream and is checked before memory is reserved for it: with 640 bits
  // left, at most 10 messages of 64 bits can follow, and a count of 11 is refused.
  const uint32_t count = ReadArgumentCount(s);
  // A message is at least its delay and its text's length.
  if (count > s.BitsLeft() / 64) {
    ReportArgumentCount(s, count, s.BitsLeft());
    return false;
  }
  p.messages.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Message message;
    if (!MissionParameterCoding::ReadFloat(s, message.delay) || !MissionParameterCoding::ReadText(s, message.text))
      return false;
    p.messages.push_back(std::move(message));
  }
  // These fields follow the messages without any marker, so their order must stay the same as in
  // Write.
  return MissionParameterCoding::ReadFloat(s, p.endDelay) && MissionParameterCoding::ReadText(s, p.suffix) &&
         RemoteArgument<bool>::Read(s, p.holdWhenHostile);
}

void NpcMessengerElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  WriteArgumentCount(s, static_cast<uint32_t>(p.messages.size()));
  for (const Message& message : p.messages) {
    MissionParameterCoding::WriteFloat(s, message.delay);
    MissionParameterCoding::WriteText(s, message.text);
  }
  MissionParameterCoding::WriteFloat(s, p.endDelay);
  MissionParameterCoding::WriteText(s, p.suffix);
  RemoteArgument<bool>::Write(s, p.holdWhenHostile);
}

NpcMessengerElement::NpcMessengerElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                         uint16_t elementId, Parameters parameters)
    : MissionProgressionElement(owner, missionId, common, elementId), parameters_(std::move(parameters)) {
  // The comms and faction services are resolved on the owner itself, the player service in its
  // parents.
  owner.Resolve(comms_.ref);
  owner.Resolve(faction_.ref);
  owner.ResolveInParents(player_.ref);
}

NpcMessengerElement::~NpcMessengerElement() { Deactivate(); }

void NpcMessengerElement::Activate() {
  SubscriberSlot::SubscribeFrameUpdate(slot_, objective_element_passes::kNpcMessengerPass);
}

void NpcMessengerElement::Deactivate() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, objective_element_passes::kNpcMessengerPass);
}

bool NpcMessengerElement::ReadParameters(oBitStream& reader) { return ReadParametersInto(reader, parameters_); }

bool NpcMessengerElement::FrameUpdate(float dt) {
  elapsed_ += dt;
  const IPlayerService* player = player_.Get();
  const GameObjectHandle ship = player != nullptr ? player->GetLocalShip() : GameObjectHandle();
  if (parameters_.holdWhenHostile) {
    const IFactionMember* faction = faction_.Get();
    if (faction != nullptr && faction->RelationToObject(ship).Value() <= kHostileStanding) return true;
  }
  // Each delay counts from the previous message, not from the start, and the time left over is
  // carried on. A long frame can send several: with delays 2 and 3 and 6 seconds elapsed, the
  // first message leaves 4, the second leaves 1.
  while (next_ < parameters_.messages.size() && elapsed_ > parameters_.messages[next_].delay) {
    const Message& message = parameters_.messages[next_];
    // Without comms the message is passed over, but its delay and its place are still used up, so
    // the sequence reaches its end all the same.
    if (IStationComms* comms = comms_.Get()) {
      // Builds a localisation token in which the suffix selects a variant of the text: "hail" with
      // suffix "_b" becomes "$hail_b;".
      oStringA token("$");
      token.Append(message.text).Append(parameters_.suffix).AppendChar(';');
      comms->SendMessage(ship, 1, token, GameObjectHandle());
    }
    elapsed_ -= message.delay;
    ++next_;
  }
  // endDelay runs from the last message: if 1 second was left over and endDelay is 5, progress
  // follows 4 seconds later. With no messages at all, only endDelay is waited for.
  if (next_ < parameters_.messages.size() || elapsed_ < parameters_.endDelay) return false;
  NotifyProgress();
  return true;
}

// --- PlayerEventOverride and PlayerEventOverride2 -------------------------------------

template <bool WithExtra>
bool PlayerEventOverrideElementOf<WithExtra>::Parameters::Read(oBitStream& s, Parameters& p) {
  // WithExtra selects the entry layout and must be the same in Read and Write, or the tag after
  // the entries is read from the wrong place.
  return ReadMissionOverrideEntries(s, p.entries, WithExtra) && RemoteArgument<uint64_t>::Read(s, p.tag);
}

template <bool WithExtra>
void PlayerEventOverrideElementOf<WithExtra>::Parameters::Write(oBitStream& s, const Parameters& p) {
  WriteMissionOverrideEntries(s, p.entries, WithExtra);
  RemoteArgument<uint64_t>::Write(s, p.tag);
}

// Moving the entries into active_ empties the argument, so parameters_ has to be copied from it
// first. Members are initialised in the order of their declaration, which means parameters_ must
// stay declared before active_.
template <bool WithExtra>
PlayerEventOverrideElementOf<WithExtra>::PlayerEventOverrideElementOf(ServiceResolver& owner, uint64_t missionId,
                                                                      const MissionSpecCommon& common,
                                                                      uint16_t elementId, Parameters parameters)
    : MissionProgressionElement(owner, missionId, common, elementId),
      parameters_(parameters),
      tag_(parameters.tag),
      active_(std::move(parameters.entries)) {
  owner.Resolve(overrides_.ref);
}

template <bool WithExtra>
void PlayerEventOverrideElementOf<WithExtra>::Activate() {
  if (IPlayerEventOverrides* overrides = overrides_.Get()) overrides->AddOverrideSource(this);
}

template <bool WithExtra>
void PlayerEventOverrideElementOf<WithExtra>::Deactivate() {
  if (IPlayerEventOverrides* overrides = overrides_.Get()) overrides->RemoveOverrideSource(this);
}

template <bool WithExtra>
bool PlayerEventOverrideElementOf<WithExtra>::ReadParameters(oBitStream& reader) {
  return ReadParametersInto(reader, parameters_);
}

template <bool WithExtra>
void PlayerEventOverrideElementOf<WithExtra>::FillOverrideValues(
    std::unordered_map<std::string, uint32_t>& values) const {
  // Assignment replaces a value already in the map, so this element overrides sources that filled
  // it earlier, and of two entries with the same name the later one wins.
  for (const MissionOverrideEntry& entry : active_) values[entry.name.Text()] = entry.value;
}

template <bool WithExtra>
MissionOverrideLookup PlayerEventOverrideElementOf<WithExtra>::FindOverride(const oStringA& name) const {
  MissionOverrideLookup lookup;
  for (const MissionOverrideEntry& entry : active_) {
    // Names are compared without regard to case, and the first match ends the search.
    if (oStringA::CompareNoCase(entry.name, name) != 0) continue;
    lookup.value = entry.value;
    lookup.items = entry.items;
    // The tag belongs to the whole element, so whichever entry matches, the same tag is returned.
    // When nothing matches, the lookup goes back with its default values.
    lookup.tag = tag_;
    break;
  }
  return lookup;
}

// The member functions are defined in this source file only, so both variants are instantiated
// here; without these lines other files using them would not link.
template class PlayerEventOverrideElementOf<false>;
template class PlayerEventOverrideElementOf<true>;
