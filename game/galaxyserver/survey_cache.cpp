/*
 * Answers what the commander has surveyed from records held in memory, and starts a server request
 * or a wait when an answer is missing. Requests stay in lists by kind until Update polls them;
 * replies are merged into records_, then pending_ is stepped, which turns a ready star system into
 * body records. Recording a bit goes to the server online and straight into the mask offline. A
 * failed query can be repeated in later frames, since the in-flight and pending checks keep
 * repeats from piling up.
 */
#include "game/galaxyserver/survey_cache.h"

#include <algorithm>

#include "engine/replication/game_object_handle.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/system_body.h"
#include "game/galaxyserver/survey_geometry.h"
#include "game/interfaces/space_location_admin.h"

namespace {

constexpr const char* kScanFailed = "$INFO_scan_failed;";
constexpr const char* kSurfaceScanComplete = "$INFO_detailedsurfacescan_complete;";
constexpr int32_t kFailureMessage = 1;
constexpr int32_t kInformationMessage = 3;

// Bit numbers become bit values: {0, 2} gives 1 | 4 = 5. Repeated numbers change nothing, and the
// & 31 keeps the unsigned shift within the word.
int32_t MaskOfBitNumbers(const std::vector<int32_t>& bits) {
  uint32_t mask = 0;
  for (const int32_t bit : bits) mask |= 1u << (static_cast<uint32_t>(bit) & 31u);
  return static_cast<int32_t>(mask);
}

// Order does not matter: {7, 9} matches {9, 7}. Equal sizes make the one-way search sufficient as
// long as the first list repeats no body.
bool SameBodySet(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  if (a.size() != b.size()) return false;
  for (const uint64_t body : a) {
    if (std::find(b.begin(), b.end(), body) == b.end()) return false;
  }
  return true;
}

// Works on the request lists whose entries carry an address. An entry leaves its list once its
// reply is taken, so after that the same address can be asked for again.
template <typename List>
bool AddressInFlight(const List& list, uint64_t address) {
  for (const auto& request : list) {
    if (request.address == address) return true;
  }
  return false;
}

}  // namespace

SurveyCache::SurveyCache(SurveyClientHost* host) : host_(host), targets_(*this, host) {
  // The flag is needed beside the mask: ~0 is the same value as the unknown mark -1, so the mask
  // alone could not tell "everything known" from "nothing known".
  alwaysKnown_.allKnown = true;
  alwaysKnown_.mask = ~0;
  alwaysKnown_.pending = false;
}

SurveyCache::~SurveyCache() = default;

bool SurveyCache::IsScannable(uint32_t kind) {
  return kind == kBodyStar || kind == kBodyPlanet || kind == kBodyCluster;
}

// A cluster can hold bits 0 and 1 but not 2 or 3; a number outside 0 to 3 fits no kind.
bool SurveyCache::CanHold(uint32_t kind, int32_t bit) {
  if (bit == 0 || bit == 1) return IsScannable(kind);
  if (bit == 2 || bit == 3) return kind == kBodyStar || kind == kBodyPlanet;
  return false;
}

bool SurveyCache::IsOnline() {
  const IPlayerCharacter* player = host_->PlayerCharacter();
  return player != nullptr && player->IsServerCommander() && player->HasCommanderId();
}

oStringA SurveyCache::Prefix() {
  const IPlayerCharacter* player = host_->PlayerCharacter();
  if (player == nullptr || !player->HasCommanderId()) return oStringA();
  return WebRequestParams::CommanderPrefix(player->GetCommanderId());
}

uint32_t SurveyCache::MetaSurveyState(uint64_t system) {
  const SystemMetaData* meta = host_->FindMetaData(system);
  // A system without metadata reads as 0, which is not kFullySurveyed, so it takes the ordinary
  // path through the records.
  return meta != nullptr ? meta->surveyState : 0;
}

StarSystemRef SurveyCache::FindStarSystem(uint64_t system) {
  IKilnstar* kilnstar = host_->Kilnstar();
  return kilnstar != nullptr ? kilnstar->FindStarSystem(SystemAddress(system)) : StarSystemRef();
}

SurveySystemRecord* SurveyCache::FindOrCreateSystem(uint64_t system, bool ask) {
  // The manager is asked first, so even a record already held is not handed out while the manager
  // does not find the system. Callers must therefore expect null.
  if (!FindStarSystem(system)) return nullptr;
  const auto found = records_.find(system);
  if (found != records_.end()) return &found->second;
  // Inserted before the request goes out: RequestSystemInfo comes back into this method with ask
  // false, finds this record and stops there.
  records_.emplace(system, SurveySystemRecord());
  if (ask) RequestSystemInfo(system);
  // The request may not move the map's nodes, but look again all the same.
  return &records_.find(system)->second;
}

// A pure lookup by the system part of the address and then the body; it makes no record and sends
// nothing. Null also covers a known system whose bodies are not filled in yet.
SurveyBodyRecord* SurveyCache::FindBodyRecord(uint64_t body) {
  const auto system = records_.find(SurveyReplies::SystemOfBody(body));
  if (system == records_.end()) return nullptr;
  const auto found = system->second.bodies.find(body);
  return found != system->second.bodies.end() ? &found->second : nullptr;
}

// With levelTwoOnly false an entry waiting for level 1 counts as well.
bool SurveyCache::HasPending(uint64_t system, bool levelTwoOnly) const {
  for (const SurveyPendingSystem& entry : pending_) {
    if (entry.address == system && (!levelTwoOnly || entry.wanted == 2)) return true;
  }
  return false;
}

void SurveyCache::AppendPending(uint64_t system, int32_t wanted, bool requested) {
  SurveyPendingSystem entry;
  entry.address = system;
  // May be an empty reference. The entry then cannot finish until HandleSystemKey puts a star into
  // it.
  entry.system = FindStarSystem(system);
  entry.wanted = wanted;
  entry.requested = requested;
  pending_.push_back(std::move(entry));
}

// The request is sent at once. The caller owns it and must put it in one of the lists, as
// HandleReplies polls nothing else.
std::unique_ptr<GameWebRequest> SurveyCache::Send(uint32_t verb, const char* path,
                                                  const WebRequestParams::WebApiQuery& query) {
  auto request = std::make_unique<GameWebRequest>(host_->RequestContext(), verb, path);
  request->Send(query);
  return request;
}

// --- Requests ----------------------------------------------------------------------

void SurveyCache::RequestSystemInfo(uint64_t system) {
  if (FindOrCreateSystem(system, false) == nullptr) return;
  if (IsOnline()) {
    if (AddressInFlight(systemInfos_, system)) return;
    systemInfos_.push_back(
        {Send(oWeb::kHttpGet, kInfoPath, WebRequestParams::SurveyInfoSystem(Prefix(), system)), system});
    // Survey info does not generate the system, so a wait for level 2 goes with it. An entry for
    // level 1 does not stand in for that wait here, while offline any entry does.
    if (!HasPending(system, true)) AppendPending(system, 2, false);
  } else if (!HasPending(system, false)) {
    AppendPending(system, 2, false);
  }
}

void SurveyCache::RequestSystemKey(uint64_t system) {
  if (FindOrCreateSystem(system, false) == nullptr) return;
  if (IsOnline()) {
    if (AddressInFlight(systemKeys_, system)) return;
    // No wait is added online: HandleSystemKey creates or updates the pending entry when the reply
    // shows which level can be reached.
    systemKeys_.push_back({Send(oWeb::kHttpGet, kKeyPath, WebRequestParams::SurveyInfoLite(Prefix(), system)), system});
  } else if (!HasPending(system, false)) {
    AppendPending(system, 2, false);
  }
}

void SurveyCache::RequestBodyInfo(uint64_t body) {
  const uint64_t system = SurveyReplies::SystemOfBody(body);
  if (IsOnline()) {
    // A request for the whole system covers this body too, so either one in flight is enough.
    if (AddressInFlight(bodyInfos_, body) || AddressInFlight(systemInfos_, system)) return;
    bodyInfos_.push_back(
        {Send(oWeb::kHttpGet, kInfoPath, WebRequestParams::SurveyInfoBody(Prefix(), system, body)), body});
    if (!HasPending(system, true) && FindStarSystem(system)) AppendPending(system, 2, false);
    return;
  }
  if (!HasPending(system, false) && FindStarSystem(system)) AppendPending(system, 2, false);
  // If this creates the record, the system request it makes finds the entry added above and queues
  // no second one.
  FindOrCreateSystem(system, true);
}

// --- Recording bits ------------------------------------------------------------------

void SurveyCache::SetBitLocally(uint64_t body, int32_t bit) {
  SurveyBodyRecord* record = FindBodyRecord(body);
  if (record == nullptr) return;
  // Bit 2 has the value 4: a held mask of 1 becomes 5, an unknown mask becomes 4.
  const int32_t value = static_cast<int32_t>(1u << (static_cast<uint32_t>(bit) & 31u));
  // An unknown mask (-1) has every bit set: ORing into it would keep it
  // unknown, so the bit alone becomes the mask.
  record->mask = record->mask != SurveyBodyRecord::kUnknown ? (record->mask | value) : value;
}

void SurveyCache::RecordBit(uint64_t body, int32_t bit) {
  // The scan targets get the bit first on both paths, without waiting for a server reply.
  targets_.ApplyRecordedBits(body, {bit});
  if (!IsOnline()) {
    SetBitLocally(body, bit);
    return;
  }
  // One scan per body is in flight at a time: the check compares the body and not the bit, so a
  // second call sends nothing until the first reply is taken.
  for (const BodyScan& request : bodyScans_) {
    if (request.body == body) return;
  }
  const uint64_t system = SurveyReplies::SystemOfBody(body);
  BodyScan scan;
  scan.web = Send(oWeb::kHttpPut, kScanPath, WebRequestParams::SurveyBodyScan(Prefix(), body, system, bit));
  scan.body = body;
  scan.bit = bit;
  bodyScans_.push_back(std::move(scan));
  FindOrCreateSystem(system, true);
  // Looked up after the system record is ensured. The body may still have no record, in which case
  // there is nothing to mark.
  if (SurveyBodyRecord* record = FindBodyRecord(body)) record->pending = true;
}

void SurveyCache::RecordBits(uint64_t system, const std::vector<uint64_t>& bodies, const std::vector<int32_t>& bits) {
  for (const uint64_t body : bodies) targets_.ApplyRecordedBits(body, bits);
  if (!IsOnline()) {
    for (const uint64_t body : bodies) {
      for (const int32_t bit : bits) {
        FindOrCreateSystem(SurveyReplies::SystemOfBody(body), true);
        SetBitLocally(body, bit);
      }
    }
    return;
  }
  // Comparing masks makes the order of the bits irrelevant: {0, 2} and {2, 0} both give 5. A
  // request is a duplicate when the mask and the body set both match.
  const int32_t mask = MaskOfBitNumbers(bits);
  for (const Multiscan& request : multiscans_) {
    if (request.mask == mask && SameBodySet(request.bodies, bodies)) return;
  }
  // The request names a single system, so one body from another system stops the whole send. The
  // offline path has no such limit, as it works out the system body by body.
  for (const uint64_t body : bodies) {
    if (SurveyReplies::SystemOfBody(body) != system) return;
  }
  Multiscan scan;
  scan.web =
      Send(oWeb::kHttpPost, kMultiscanPath, WebRequestParams::SurveyBodyMultiscan(Prefix(), system, mask, bodies));
  scan.system = system;
  scan.bodies = bodies;
  scan.bits = bits;
  scan.mask = mask;
  multiscans_.push_back(std::move(scan));
  // Done after the request is stored, so that a repeated call finds it in multiscans_ while these
  // bodies wait.
  for (const uint64_t body : bodies) {
    FindOrCreateSystem(SurveyReplies::SystemOfBody(body), true);
    if (SurveyBodyRecord* record = FindBodyRecord(body)) record->pending = true;
  }
}

// --- Queries ---------------------------------------------------------------------------

bool SurveyCache::GetCompleteSystem(uint64_t system, const SurveySystemRecord** out) {
  const SurveySystemRecord* record = FindOrCreateSystem(system, true);
  // The zero test matters: a fresh record with no count and no bodies would otherwise compare 0
  // with 0 and pass as complete. With a count of 3, three records are needed and all must be
  // known.
  if (record != nullptr && record->scannableBodies != 0 &&
      static_cast<size_t>(record->scannableBodies) == record->bodies.size()) {
    bool allKnown = true;
    for (const auto& entry : record->bodies) allKnown = allKnown && entry.second.IsKnown();
    if (allKnown) {
      *out = record;
      return true;
    }
  }
  // Reached on every miss; while a system request is in flight online, or a wait is queued
  // offline, the call adds nothing.
  RequestSystemInfo(system);
  *out = nullptr;
  return false;
}

// The first call on the RunLoop thread asks the manager for the star, holds the reference and
// still returns false; later calls test the held star. On other threads a system not yet held is
// just reported as not ready.
bool SurveyCache::FullySurveyedReady(uint64_t system) {
  const auto held = fullySurveyed_.find(system);
  if (held != fullySurveyed_.end()) {
    const StarSystemRef& star = held->second;
    return star && star->MadeLevel() > 1 && star->GetState() == StarSystem::kReady;
  }
  if (host_->OnRunLoopThread()) {
    IKilnstar* kilnstar = host_->Kilnstar();
    const SystemMetaData* meta = host_->FindMetaData(system);
    const uint64_t key = meta != nullptr ? meta->surveyParameters : 0;
    if (kilnstar != nullptr) {
      // The 64-bit parameters go in as low word, then high word: 0x0000000200000005 is passed as 5
      // and 2.
      fullySurveyed_[system] = kilnstar->GetStarSystem(SystemAddress(system), 2, static_cast<uint32_t>(key),
                                                       static_cast<uint32_t>(key >> 32));
    }
  }
  return false;
}

bool SurveyCache::GetBodyRecord(uint64_t body, const SurveyBodyRecord** out) {
  *out = nullptr;
  IKilnstar* kilnstar = host_->Kilnstar();
  if (kilnstar == nullptr) return false;
  const SystemBodyRef found = kilnstar->FindBody(BodyAddress(body));
  if (!found) return false;
  const uint32_t kind = found->Kind();
  // Tested before the survey state and the scannable kinds, so a station is known in any system
  // and causes no request.
  if (kind == kBodyStation) {
    *out = &alwaysKnown_;
    return true;
  }
  const uint64_t system = SurveyReplies::SystemOfBody(body);
  if (MetaSurveyState(system) == kFullySurveyed) {
    const auto record = records_.find(system);
    // The manager is asked through FullySurveyedReady last, once the record has reached level 2.
    // Until then the body is reported as not known, although its system counts as surveyed.
    if (record != records_.end() && record->second.detailLevel > 1 && FullySurveyedReady(system)) {
      *out = &alwaysKnown_;
      return true;
    }
    return false;
  }
  // Must stay below the fully surveyed case, where bodies of other kinds are answered as well.
  if (!IsScannable(kind)) return false;
  const SurveySystemRecord* record = FindOrCreateSystem(system, true);
  if (record != nullptr && record->detailLevel != 0 && record->scannableBodies != 0) {
    // A record that exists but is still unknown falls through to the request, so the caller gets
    // no unknown mask from here.
    const auto entry = record->bodies.find(body);
    if (entry != record->bodies.end() && entry->second.IsKnown()) {
      *out = &entry->second;
      return true;
    }
  }
  RequestBodyInfo(body);
  return false;
}

// The return value tells whether the answer is settled, the flag what it is. False with a false
// flag means "not known yet", true with a false flag means "known to have none".
bool SurveyCache::HasSurveyPresence(uint64_t system, bool* flag) {
  if (MetaSurveyState(system) == kFullySurveyed) {
    *flag = FullySurveyedReady(system);
    return *flag;
  }
  const auto found = records_.find(system);
  if (found != records_.end() && found->second.detailLevel != 0 && found->second.scannableBodies != 0) {
    // Unknown masks must be left out: -1 is not 0 and would otherwise count as survey data.
    bool any = false;
    for (const auto& entry : found->second.bodies) {
      any = any || (entry.second.IsKnown() && entry.second.mask != 0);
    }
    *flag = any || found->second.keyReceived;
    return true;
  }
  *flag = false;
  // A queued system is already being stepped, and StepPendingSystems asks for its key itself.
  if (found == records_.end() || !found->second.queued) RequestSystemKey(system);
  return false;
}

bool SurveyCache::IsSystemListed(uint64_t system) {
  return MetaSurveyState(system) == kFullySurveyed || records_.count(system) != 0;
}

// --- Update --------------------------------------------------------------------------------

void SurveyCache::Update() {
  // Replies go first because a key reply can put a ready star into a pending entry, which the next
  // step then finishes in the same frame.
  HandleReplies();
  StepPendingSystems();
  targets_.Update(current_.Get());
}

bool SurveyCache::TestInView(const GameObjectHandle& object, float range, float cone, const oMatrix44& view,
                             const std::vector<SurveySphere>& occluders, float* score) {
  SurveyVector position;
  // Without a position the test ends here and score keeps the value the caller gave it.
  if (!SurveyScanTargets::ObjectPosition(object, &position)) return false;
  return SurveyGeometry::TestInView(position, range, cone, SurveyScanTargets::ViewOf(view), occluders, score);
}

void SurveyCache::PostBodyScanTexts(uint64_t body, int32_t bit, bool succeeded) {
  targets_.ApplyScanOutcome(body, succeeded);
  if (!succeeded) host_->PostCockpitMessage(kFailureMessage, oStringA(kScanFailed));
  if (bit == 2) host_->PostCockpitMessage(kInformationMessage, oStringA(kSurfaceScanComplete));
}

void SurveyCache::PostMultiscanTexts(const Multiscan& request, bool succeeded) {
  for (const uint64_t body : request.bodies) targets_.ApplyScanOutcome(body, succeeded);
  // Posted once for the request, however many bodies it names.
  if (!succeeded) host_->PostCockpitMessage(kFailureMessage, oStringA(kScanFailed));
  for (const int32_t bit : request.bits) {
    if (bit == 0 && succeeded) {
      // The value is the number of bodies in the request: four bodies scanned with bit 0 give
      // #value=4.
      host_->PostCockpitMessage(
          kInformationMessage,
          oStringA::FromFormat("$INFO_discovered_new_bodies:#value=%u;", static_cast<uint32_t>(request.bodies.size())));
    } else if (bit == 2) {
      host_->PostCockpitMessage(kInformationMessage, oStringA(kSurfaceScanComplete));
    }
  }
}

void SurveyCache::HandleReplies() {
  // Lets an info reply open a record for a system the manager has, without sending a further
  // request from inside the reply handling.
  const auto systemKnown = [this](uint64_t system) { return FindOrCreateSystem(system, false) != nullptr; };
  for (size_t i = 0; i < bodyScans_.size();) {
    BodyScan& scan = bodyScans_[i];
    if (!scan.web->IsPending() || !scan.web->Update()) {
      ++i;
      continue;
    }
    // The entry is moved out first because scan refers into the vector and is invalid after the
    // erase. The index stays put, as the next entry slides into this place.
    BodyScan done = std::move(scan);
    bodyScans_.erase(bodyScans_.begin() + static_cast<std::ptrdiff_t>(i));
    // The texts follow the result of applying the reply, not the web status alone.
    const bool taken =
        SurveyReplies::ApplyBodyScanReply(records_, done.body, done.web->Succeeded(), done.web->GetReplyText());
    PostBodyScanTexts(done.body, done.bit, taken);
  }
  for (size_t i = 0; i < multiscans_.size();) {
    Multiscan& scan = multiscans_[i];
    if (!scan.web->IsPending() || !scan.web->Update()) {
      ++i;
      continue;
    }
    Multiscan done = std::move(scan);
    multiscans_.erase(multiscans_.begin() + static_cast<std::ptrdiff_t>(i));
    const bool read = SurveyReplies::ApplyMultiscanReply(records_, done.system, done.bodies, done.web->Succeeded(),
                                                         done.web->GetReplyText());
    PostMultiscanTexts(done, read);
  }
  for (size_t i = 0; i < bodyInfos_.size();) {
    AddressRequest& info = bodyInfos_[i];
    if (!info.web->IsPending() || !info.web->Update()) {
      ++i;
      continue;
    }
    AddressRequest done = std::move(info);
    bodyInfos_.erase(bodyInfos_.begin() + static_cast<std::ptrdiff_t>(i));
    // Both addresses are passed, as the request was for one body within its system.
    SurveyReplies::ApplyInfoReply(records_, SurveyReplies::SystemOfBody(done.address), done.address,
                                  done.web->Succeeded(), done.web->GetReplyText(), systemKnown);
  }
  for (size_t i = 0; i < systemInfos_.size();) {
    AddressRequest& info = systemInfos_[i];
    if (!info.web->IsPending() || !info.web->Update()) {
      ++i;
      continue;
    }
    AddressRequest done = std::move(info);
    systemInfos_.erase(systemInfos_.begin() + static_cast<std::ptrdiff_t>(i));
    // The 0 stands where the body address goes: this reply was asked for the system as a whole.
    SurveyReplies::ApplyInfoReply(records_, done.address, 0, done.web->Succeeded(), done.web->GetReplyText(),
                                  systemKnown);
  }
  // Keys come after the info replies, so the search for set bits in HandleSystemKey sees what the
  // same frame has just merged.
  for (size_t i = 0; i < systemKeys_.size();) {
    AddressRequest& key = systemKeys_[i];
    if (!key.web->IsPending() || !key.web->Update()) {
      ++i;
      continue;
    }
    AddressRequest done = std::move(key);
    systemKeys_.erase(systemKeys_.begin() + static_cast<std::ptrdiff_t>(i));
    HandleSystemKey(done.address, *done.web);
  }
}

// A key raises the wait to level 2 with a star generated from that key; a reply of no key settles
// for level 1. kNothing leaves records and waits as they were.
void SurveyCache::HandleSystemKey(uint64_t system, oWeb::WebApiRequest& web) {
  uint64_t key = 0;
  const SurveyReplies::KeyOutcome outcome = SurveyReplies::ReadSystemKey(
      web.Succeeded(), static_cast<int32_t>(web.GetHttpStatus()), web.GetReplyText(), &key);
  if (outcome == SurveyReplies::KeyOutcome::kNothing) return;
  IKilnstar* kilnstar = host_->Kilnstar();
  if (outcome == SurveyReplies::KeyOutcome::kKey) {
    // The generator's own check of the key decides whether it is used.
    const StarSystemRef star = kilnstar != nullptr
                                   ? kilnstar->GetStarSystem(SystemAddress(system), 2, static_cast<uint32_t>(key),
                                                             static_cast<uint32_t>(key >> 32))
                                   : StarSystemRef();
    bool found = false;
    for (SurveyPendingSystem& entry : pending_) {
      if (entry.address != system || entry.wanted != 2) continue;
      entry.system = star;
      // Marks the key as already asked for, so StepPendingSystems does not send for it again.
      entry.requested = true;
      found = true;
    }
    if (!found) pending_.push_back({system, star, 2, true});
    if (SurveySystemRecord* record = FindOrCreateSystem(system, true)) {
      record->systemKey = key;
      // The key by itself counts as survey presence when no body is known to have a bit;
      // HasSurveyPresence reads keyReceived for that.
      bool anyBit = false;
      for (const auto& entry : record->bodies) {
        anyBit = anyBit || (entry.second.IsKnown() && entry.second.mask != 0);
      }
      if (!anyBit) record->keyReceived = true;
    }
    return;
  }
  if (outcome == SurveyReplies::KeyOutcome::kNoKey) {
    const StarSystemRef star =
        kilnstar != nullptr ? kilnstar->GetStarSystem(SystemAddress(system), 1, 0, 0) : StarSystemRef();
    bool found = false;
    for (SurveyPendingSystem& entry : pending_) {
      // Entries for level 2 are passed over here; the loop after this block removes one of them.
      if (entry.address != system || entry.wanted >= 2) continue;
      entry.system = star;
      entry.requested = true;
      found = true;
    }
    if (!found) pending_.push_back({system, star, 1, true});
  }
  // Without a key the wait for level 2 is given up. The loop must end right after the erase, which
  // invalidates its iterator.
  for (auto entry = pending_.begin(); entry != pending_.end(); ++entry) {
    if (entry->address == system && entry->wanted == 2) {
      pending_.erase(entry);
      break;
    }
  }
}

// Walks the waiting systems once. An entry ends when its level is already held, when its star is
// ready, or when it has neither a record nor a star; the others stay for the next frame.
void SurveyCache::StepPendingSystems() {
  const IPlayerCharacter* player = host_->PlayerCharacter();
  const bool online = IsOnline();
  // Offline, a player without a commander starts with every body known and
  // empty; otherwise nothing is known until the server says so.
  const int32_t initialMask =
      !online && player != nullptr && !player->HasCommanderId() ? 0 : SurveyBodyRecord::kUnknown;
  for (size_t i = 0; i < pending_.size();) {
    const uint64_t address = pending_[i].address;
    SurveySystemRecord* record = FindOrCreateSystem(address, false);
    if (record == nullptr) {
      // Nothing to wait for: the manager has no such system.
      if (!pending_[i].system) {
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
      continue;
    }
    record->queued = true;
    SurveyPendingSystem& entry = pending_[i];
    // A record does not go down in detail: one at level 2 ends a late wait for level 1 here.
    if (record->detailLevel >= entry.wanted) {
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const StarSystem* star = entry.system.Get();
    // Being ready is not enough: a star made at level 1 is ready but leaves an entry that wants
    // level 2 waiting.
    if (entry.wanted != 0 && star != nullptr && star->MadeLevel() >= static_cast<uint32_t>(entry.wanted) &&
        star->GetState() == StarSystem::kReady) {
      record->detailLevel = entry.wanted;
      if (entry.wanted == 2) record->systemKey = star->SystemKey();
      int32_t count = 0;
      const StarSystem::BodyMap& bodies = star->Bodies();
      for (const auto* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
        const SystemBody* body = node->value;
        if (body == nullptr || !IsScannable(body->Kind())) continue;
        ++count;
        SurveyBodyRecord fresh;
        fresh.mask = initialMask;
        // emplace leaves an existing body record alone, so masks already merged from replies, or
        // held from level 1, survive the step to level 2.
        record->bodies.emplace(body->Address().Value(), fresh);
      }
      record->scannableBodies = count;
      record->queued = false;
      // Erased last, since star was taken from entry.system and its body map is read up to this
      // point.
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Asked once per entry. The call cannot grow pending_ while entry refers into it: offline this
    // very entry counts as pending, and online the request goes into systemKeys_.
    if (!entry.requested) {
      entry.requested = true;
      RequestSystemKey(address);
    }
    ++i;
  }
}

void SurveyCache::SwitchSystem(uint64_t address) {
  const StarSystemRef star = FindStarSystem(SurveyReplies::SystemOfBody(address));
  // Also covers an unknown system while none is current, as both pointers are null. An unknown
  // system otherwise replaces the current one with none.
  if (star.Get() == current_.Get()) return;
  // The old system's targets go before current_ gives up its star; the update below then runs for
  // the new one without waiting for the next frame.
  targets_.Clear();
  current_ = star;
  targets_.Update(current_.Get());
}

void SurveyCache::OnLocationEntered(const GameObjectHandle& location) {
  const ISpaceLocationAdmin* container = location.GetInterface<ISpaceLocationAdmin>();
  // Fixed locations do not change the current system. Otherwise any body address will do, as
  // SwitchSystem reduces it to its system.
  if (container == nullptr || container->IsFixed()) return;
  SwitchSystem(container->GetLocation().bodyAddress);
}

void SurveyCache::Clear() {
  // Targets go before the records they look at, the same order the member declarations give on
  // destruction.
  targets_.Clear();
  current_ = StarSystemRef();
  records_.clear();
  // Cancelled while the lists still own the requests; the clears below destroy them.
  for (BodyScan& request : bodyScans_) request.web->Cancel();
  for (AddressRequest& request : bodyInfos_) request.web->Cancel();
  for (AddressRequest& request : systemInfos_) request.web->Cancel();
  for (AddressRequest& request : systemKeys_) request.web->Cancel();
  bodyScans_.clear();
  bodyInfos_.clear();
  systemInfos_.clear();
  systemKeys_.clear();
  pending_.clear();
}
