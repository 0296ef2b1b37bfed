/*
 * Puts a mission in front of the player: a hand-in offer with the station service, rows and side
 * panels for the missions list, and a cockpit message. Constructors resolve the services and take
 * over the parameters; the offer and the list rows register the element itself on Activate and
 * withdraw it on Deactivate or destruction. Reports go out through NotifyProgress, and the answer
 * comes back through OnProgressAccepted or OnProgressRejected. Panel texts are built on request
 * from the current parameters, so a changed spec shows at the next query.
 */
#include "game/missions/station_elements.h"

#include <utility>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/permit_registry.h"
#include "game/missions/mission_text_parameters.h"
#include "game/missions/objective_elements.h"

namespace station_element_coding {

using MissionParameterCoding::ReadText;
using MissionParameterCoding::WriteText;

// These wrappers fix the wire type of a field in one place, so the Read and Write lists below
// can't pick different widths for the same value.
bool ReadU64(oBitStream& s, uint64_t& v) { return RemoteArgument<uint64_t>::Read(s, v); }
void WriteU64(oBitStream& s, uint64_t v) { RemoteArgument<uint64_t>::Write(s, v); }
bool ReadParams(oBitStream& s, std::vector<MissionTextParameter>& v) {
  return RemoteArgument<std::vector<MissionTextParameter>>::Read(s, v);
}
void WriteParams(oBitStream& s, const std::vector<MissionTextParameter>& v) {
  RemoteArgument<std::vector<MissionTextParameter>>::Write(s, v);
}

// "$" + the parts + ";".
oStringA Token(const oStringA& first, const oStringA& second) {
  // No separator goes between the parts, so a joining character must be part of one of them:
  // "title_" and "cargo" give "$title_cargo;". Two empty parts still give "$;", not an empty
  // string.
  oStringA token("$");
  token.Append(first).Append(second).AppendChar(';');
  return token;
}

}  // namespace station_element_coding

// --- PlayerHandsInMissionAtStation -------------------------------------------------

bool PlayerHandsInMissionAtStationElement::Parameters::Read(oBitStream& s, Parameters& p) {
  namespace c = station_element_coding;
  // The fields carry no names or tags here, so this order must match Write exactly. The chain
  // stops at the first failed read, which leaves the earlier fields of p already overwritten and
  // the later ones as they were.
  return c::ReadText(s, p.text1) && c::ReadText(s, p.text2) && c::ReadText(s, p.text3) && c::ReadText(s, p.text4) &&
         c::ReadParams(s, p.textParams) && RemoteArgument<uint8_t>::Read(s, p.kindByte) && c::ReadText(s, p.text5) &&
         c::ReadU64(s, p.value1) && c::ReadU64(s, p.value2) && RemoteArgument<bool>::Read(s, p.flag) &&
         c::ReadU64(s, p.value3);
}

// Mirrors Read field by field; a field added or moved here must be added or moved there too, or
// the values after it are read from the wrong place.
void PlayerHandsInMissionAtStationElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  namespace c = station_element_coding;
  c::WriteText(s, p.text1);
  c::WriteText(s, p.text2);
  c::WriteText(s, p.text3);
  c::WriteText(s, p.text4);
  c::WriteParams(s, p.textParams);
  RemoteArgument<uint8_t>::Write(s, p.kindByte);
  c::WriteText(s, p.text5);
  c::WriteU64(s, p.value1);
  c::WriteU64(s, p.value2);
  RemoteArgument<bool>::Write(s, p.flag);
  c::WriteU64(s, p.value3);
}

PlayerHandsInMissionAtStationElement::PlayerHandsInMissionAtStationElement(ServiceResolver& owner, uint64_t missionId,
                                                                           const MissionSpecCommon& common,
                                                                           uint16_t elementId, Parameters parameters)
    : MissionProgressionElement(owner, missionId, common, elementId), parameters_(std::move(parameters)) {
  // The reference is filled once here; Activate and Deactivate ask it for the service again and
  // accept that there may be none.
  owner.Resolve(points_.ref);
}

// The station service was given a pointer to this object, so the offer must be gone before the
// memory is. After an earlier Deactivate this call does nothing, because offered_ is already
// false.
PlayerHandsInMissionAtStationElement::~PlayerHandsInMissionAtStationElement() { Deactivate(); }

void PlayerHandsInMissionAtStationElement::Activate() {
  IStationMissions* points = points_.Get();
  if (points == nullptr) return;
  points->AddHandInOffer(this);
  // Set only after a real registration, so without the service Deactivate has nothing to withdraw.
  offered_ = true;
}

void PlayerHandsInMissionAtStationElement::Deactivate() {
  if (!offered_) return;
  // Cleared before the call out, so a repeated or nested Deactivate returns at the guard and the
  // offer is removed once.
  offered_ = false;
  if (IStationMissions* points = points_.Get()) points->RemoveHandInOffer(this);
}

bool PlayerHandsInMissionAtStationElement::OnProgressRejected() {
  // The exchange empties waiting_ before the callback runs. The interaction thus gets one result
  // per hand-in, and a new hand-in started from inside the callback is not wiped afterwards.
  if (IMissionHandInInteraction* waiting = std::exchange(waiting_, nullptr)) {
    waiting->SetHandInResult(this, false, nullptr);
  }
  return true;
}

// Finishes the hand-in begun in HandIn and passes the reply entries on unread. With nobody
// waiting, for example after a withdrawal, the acceptance is dropped here.
void PlayerHandsInMissionAtStationElement::OnProgressAccepted(const std::vector<MissionReplyEntry>* reply) {
  if (IMissionHandInInteraction* waiting = std::exchange(waiting_, nullptr)) {
    waiting->SetHandInResult(this, true, reply);
  }
}

bool PlayerHandsInMissionAtStationElement::ReadParameters(oBitStream& reader) {
  return ReadParametersInto(reader, parameters_);
}

// Sends the progress report and remembers whom to tell; the result arrives later through
// OnProgressAccepted or OnProgressRejected. There is one slot, so a further hand-in before the
// answer replaces the interaction that waits. The pointer is not owned, so an interaction that
// goes away earlier has to call WithdrawHandIn.
void PlayerHandsInMissionAtStationElement::HandIn(IMissionHandInInteraction* interaction) {
  NotifyProgress();
  waiting_ = interaction;
}

void PlayerHandsInMissionAtStationElement::WithdrawHandIn(IMissionHandInInteraction* interaction) {
  // The comparison protects a newer interaction: if A hands in, then B, a late withdrawal by A
  // leaves B waiting. Withdrawing only forgets the listener; the report already sent is not
  // recalled.
  if (waiting_ == interaction) waiting_ = nullptr;
}

// --- The panel entries ---------------------------------------------------------------

PanelEntryElement::PanelEntryElement(ServiceResolver& owner, uint64_t missionId, const MissionSpecCommon& common,
                                     uint16_t elementId)
    : MissionProgressionElement(owner, missionId, common, elementId) {
  owner.ResolveInParents(permits_.ref);
  owner.ResolveInParents(player_.ref);
  owner.ResolveInParents(items_.ref);
}

// Collects the services at the moment of the call, any of which may be null. The caller chooses
// the clock: the running entry passes its own, the failed entry passes null.
MissionTextContext PanelEntryElement::TextContext(oWeb::IServerTime* serverTime) const {
  MissionTextContext context;
  context.permits = permits_.Get();
  context.player = player_.Get();
  context.serverTime = serverTime;
  context.items = items_.Get();
  return context;
}

void PanelEntryElement::Activate() {
  IMissionRegistry* registry = Registry();
  if (registry == nullptr) return;
  // The registry decides both values: the serial that identifies the row in FillInfo, and whether
  // the entry was listed before, which becomes the starting value of IsChanged until SetChanged
  // replaces it.
  const MissionPanelListing listing = registry->AddPanelEntry(this);
  serial_ = listing.serial;
  alreadyListed_ = listing.alreadyListed;
  listed_ = true;
}

void PanelEntryElement::Deactivate() {
  // The entry stays marked listed: the record deactivates an element once.
  if (listed_) Registry()->RemovePanelEntry(this);
}

bool MissionExternalPanelEntryElement::Parameters::Read(oBitStream& s, Parameters& p) {
  namespace c = station_element_coding;
  // The same order as Write below. Here the two numbers come before the text parameters, unlike in
  // the hand-in element, so the lists can't be shared.
  return c::ReadText(s, p.text1) && c::ReadText(s, p.text2) && c::ReadText(s, p.text3) && c::ReadText(s, p.text4) &&
         c::ReadU64(s, p.expiry) && c::ReadU64(s, p.value2) && c::ReadParams(s, p.textParams) &&
         RemoteArgument<std::vector<oStringA>>::Read(s, p.extraTexts);
}

void MissionExternalPanelEntryElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  namespace c = station_element_coding;
  c::WriteText(s, p.text1);
  c::WriteText(s, p.text2);
  c::WriteText(s, p.text3);
  c::WriteText(s, p.text4);
  c::WriteU64(s, p.expiry);
  c::WriteU64(s, p.value2);
  c::WriteParams(s, p.textParams);
  RemoteArgument<std::vector<oStringA>>::Write(s, p.extraTexts);
}

MissionExternalPanelEntryElement::MissionExternalPanelEntryElement(ServiceResolver& owner, uint64_t missionId,
                                                                   const MissionSpecCommon& common, uint16_t elementId,
                                                                   Parameters parameters)
    : PanelEntryElement(owner, missionId, common, elementId), parameters_(std::move(parameters)) {
  owner.ResolveInParents(serverTime_.ref);
}

MissionExternalPanelEntryElement::~MissionExternalPanelEntryElement() {
  // Tests IsLive because the base class leaves its listed mark set after Deactivate, so that mark
  // can't tell whether the entry was already removed.
  if (IsLive()) Deactivate();
}

bool MissionExternalPanelEntryElement::ReadParameters(oBitStream& reader) {
  return ReadParametersInto(reader, parameters_);
}

// Builds the countdown afresh on each call, for both the list row and the side panel. With expiry
// 5000 and server time 1400 the result is "$TIME_HOURS_MINUTES_UNITS:#value=3600;".
oStringA MissionExternalPanelEntryElement::TimeLeftText() const {
  if (parameters_.expiry == 0) return oStringA();
  oWeb::IServerTime* serverTime = serverTime_.Get();
  const uint64_t now = serverTime != nullptr ? serverTime->GetServerTime() : 0;
  // The unsigned difference wraps once the expiry has passed, and the signed cast turns it back
  // into a negative number: expiry 100 at time 130 gives -30, which the next line raises to 0.
  int64_t remaining = static_cast<int64_t>(parameters_.expiry - now);
  if (remaining < 0) remaining = 0;
  oStringA text("$TIME_HOURS_MINUTES_UNITS:#value=");
  text.AppendInt64(remaining).AppendChar(';');
  return text;
}

// text4 is the shared ending of the title, header and footer tokens; text1, text2 and text3 are
// their beginnings.
oStringA MissionExternalPanelEntryElement::GetTitleToken() const {
  return station_element_coding::Token(parameters_.text1, parameters_.text4);
}

void MissionExternalPanelEntryElement::FillInfo(MissionPanelInfo& out) const {
  out.serial = GetPanelSerial();
  out.titleToken = GetTitleToken();
  out.timeText = TimeLeftText();
  out.state = MissionPanelInfo::kRunning;
  out.changed = IsChanged();
}

MissionSidePanel MissionExternalPanelEntryElement::BuildSidePanel() const {
  namespace c = station_element_coding;
  MissionSidePanel panel;
  panel.headerToken = c::Token(parameters_.text2, parameters_.text4);
  // The test is needed because Token never returns an empty string: with an empty text3 the footer
  // would become "$" plus text4 plus ";" instead of staying unset.
  if (!parameters_.text3.IsEmpty()) panel.footerToken = c::Token(parameters_.text3, parameters_.text4);
  // Passing the clock lets time parameters produce entries here, in contrast to the failed
  // mission's panel.
  BuildMissionTextEntries(panel.entries, parameters_.textParams, TextContext(serverTime_.Get()), nullptr);
  panel.timeText = TimeLeftText();
  panel.failed = 0;
  return panel;
}

// Compares the name with the extra texts as whole strings, not as parts of them. An empty list
// matches nothing, not even an empty name.
bool MissionExternalPanelEntryElement::MentionsName(const oStringA& name) const {
  for (const oStringA& text : parameters_.extraTexts) {
    if (oStringA::Equals(text, name)) return true;
  }
  return false;
}

bool MissionFailedExternalPanelEntryElement::Parameters::Read(oBitStream& s, Parameters& p) {
  namespace c = station_element_coding;
  // Only three texts come first here, and a single number follows; the order must stay that of
  // Write.
  return c::ReadText(s, p.text1) && c::ReadText(s, p.text2) && c::ReadText(s, p.text3) && c::ReadU64(s, p.value1) &&
         c::ReadParams(s, p.textParams);
}

void MissionFailedExternalPanelEntryElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  namespace c = station_element_coding;
  c::WriteText(s, p.text1);
  c::WriteText(s, p.text2);
  c::WriteText(s, p.text3);
  c::WriteU64(s, p.value1);
  c::WriteParams(s, p.textParams);
}

MissionFailedExternalPanelEntryElement::MissionFailedExternalPanelEntryElement(ServiceResolver& owner,
                                                                               uint64_t missionId,
                                                                               const MissionSpecCommon& common,
                                                                               uint16_t elementId,
                                                                               Parameters parameters)
    : PanelEntryElement(owner, missionId, common, elementId), parameters_(std::move(parameters)) {}

MissionFailedExternalPanelEntryElement::~MissionFailedExternalPanelEntryElement() {
  // The same guard as in the running entry: a live entry is still known to the registry by pointer
  // and must be unlisted before it is destroyed.
  if (IsLive()) Deactivate();
}

bool MissionFailedExternalPanelEntryElement::ReadParameters(oBitStream& reader) {
  return ReadParametersInto(reader, parameters_);
}

// text3 is the shared ending here, the part text4 plays in the running entry.
oStringA MissionFailedExternalPanelEntryElement::GetTitleToken() const {
  return station_element_coding::Token(parameters_.text1, parameters_.text3);
}

void MissionFailedExternalPanelEntryElement::FillInfo(MissionPanelInfo& out) const {
  out.serial = GetPanelSerial();
  out.titleToken = GetTitleToken();
  // Assigned explicitly because out belongs to the caller and may still hold the countdown of
  // another row.
  out.timeText = oStringA();
  out.state = MissionPanelInfo::kFailed;
  out.changed = IsChanged();
}

MissionSidePanel MissionFailedExternalPanelEntryElement::BuildSidePanel() const {
  MissionSidePanel panel;
  panel.headerToken = station_element_coding::Token(parameters_.text2, parameters_.text3);
  // Without the clock: time parameters give no entries.
  BuildMissionTextEntries(panel.entries, parameters_.textParams, TextContext(nullptr), nullptr);
  // A fixed token, not one built from the parameters, so this footer is present for every failed
  // mission.
  panel.footerToken = oStringA("$MISSIONUTIL_SIDEPANEL_mission_failed_discard_button;");
  panel.failed = 1;
  return panel;
}

// --- MissionInfoPanelMessage -------------------------------------------------------

bool MissionInfoPanelMessageElement::Parameters::Read(oBitStream& s, Parameters& p) {
  return MissionParameterCoding::ReadText(s, p.message);
}

void MissionInfoPanelMessageElement::Parameters::Write(oBitStream& s, const Parameters& p) {
  MissionParameterCoding::WriteText(s, p.message);
}

MissionInfoPanelMessageElement::MissionInfoPanelMessageElement(ServiceResolver& owner, uint64_t missionId,
                                                               const MissionSpecCommon& common, uint16_t elementId,
                                                               Parameters parameters)
    : MissionProgressionElement(owner, missionId, common, elementId), parameters_(std::move(parameters)) {
  owner.Resolve(messages_.ref);
}

// The element reports as soon as it is activated, but the text appears only once that report is
// accepted; a rejection shows nothing. The message is read at this moment, so a spec change that
// arrives between report and answer shows the new text. An empty message is a valid setting and
// broadcasts nothing.
void MissionInfoPanelMessageElement::OnProgressAccepted(const std::vector<MissionReplyEntry>*) {
  IShipMessages* messages = messages_.Get();
  if (!parameters_.message.IsEmpty() && messages != nullptr) messages->Broadcast(kMessageKind, parameters_.message);
}

bool MissionInfoPanelMessageElement::ReadParameters(oBitStream& reader) {
  return ReadParametersInto(reader, parameters_);
}
