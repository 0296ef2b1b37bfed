/*
 * Implements the scenario steps that create, drive, watch and kill named objects. Constructors
 * read name tables through the shared ReadNames helper, and the director maps those names to live
 * objects: the ship step registers what it spawns there, and the tracking and track commands look
 * the names up again every frame. Bones and tracks come from the scenario model by index, resolved
 * before or at Start. Commands that wait for a name spend a time budget per entry, and an entry
 * whose budget runs out is left out from then on.
 */
#include "game/devtools/scenario_object_commands.h"

#include <atomic>
#include <utility>

#include "engine/objects/object_factory.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/devtools/scenario_director.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_motion.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/ship_module_list.h"
#include "src/core/app/framework_application.h"
#include "src/core/app/main_loop.h"

dbgKillScenarioObject::dbgKillScenarioObject(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) director_ = owner->LookupInterface<IScenarioDirector>();
  const uint32_t count = Param(1);
  const uint32_t* table = DataTable<uint32_t>(Param(0), count);
  // When the table itself does not lie in the data, all of its entries count as skipped.
  uint32_t skipped = count != 0 && table == nullptr ? count : 0;
  for (uint32_t i = 0; table != nullptr && i < count; ++i) {
    const char* name = DataText(table[i]);
    if (name == nullptr) {
      ++skipped;
      continue;
    }
    // The text is copied into an owned string, so Stop does not have to read the activity's data
    // again.
    names_.emplace_back(name);
  }
  // The flag is shared by every instance of this command, so only the first one with bad names
  // logs. It is set only when there is something to report.
  static std::atomic<bool> reported{false};
  if (skipped != 0 && !reported.exchange(true)) {
    ObjectLogFormat(1, "dbgKillScenarioObject: %u of %u names do not lie in the activity's data", skipped, count);
  }
}

// The objects are killed when the step ends, not when it starts.
void dbgKillScenarioObject::Stop() {
  if (director_ == nullptr) return;
  for (const oStringA& name : names_) director_->KillObject(name);
}

// --- Entry tables ----------------------------------------------------------------------------

namespace {

// Shared reader for the two- and three-name tables. wordsPerEntry must be at least names, as the
// words are read at offsets 0 up to names - 1 from the start of each entry. Entries with a name
// outside the data are left out and the rest are kept.
std::vector<ScenarioNamePair> ReadNames(const Activity& activity, uint32_t tableParam, uint32_t countParam,
                                        uint32_t wordsPerEntry, uint32_t names, const char* className) {
  std::vector<ScenarioNamePair> pairs;
  const uint32_t count = activity.Param(countParam);
  if (count == 0) return pairs;
  // Guards the multiplication. With 3 words per entry, a count of 0x55555556 would wrap to a size
  // of 2 words, pass the range check, and let the loop read far past the table.
  const uint32_t* table = count <= 0xFFFFFFFFu / wordsPerEntry
                              ? activity.DataTable<uint32_t>(activity.Param(tableParam), count * wordsPerEntry)
                              : nullptr;
  uint32_t skipped = table == nullptr ? count : 0;
  for (uint32_t i = 0; table != nullptr && i < count; ++i) {
    const char* first = activity.DataText(table[i * wordsPerEntry]);
    const char* second = activity.DataText(table[i * wordsPerEntry + 1]);
    // With two names the third becomes an empty string instead of null, so the check below does
    // not reject the entry.
    const char* third = names > 2 ? activity.DataText(table[i * wordsPerEntry + 2]) : "";
    if (first == nullptr || second == nullptr || third == nullptr) {
      ++skipped;
      continue;
    }
    // The index in the table is kept, since skipped entries shift positions: if entry 1 of 3 is
    // dropped, entry 2 lands at position 1 but still carries 2.
    pairs.push_back(ScenarioNamePair{oStringA(first), oStringA(second), oStringA(third), i});
  }
  if (skipped != 0) {
    ObjectLogFormat(1, "%s: %u of %u entries do not lie in the activity's data", className, skipped, count);
  }
  return pairs;
}

}  // namespace

std::vector<ScenarioNamePair> ReadScenarioNamePairs(const Activity& activity, uint32_t tableParam, uint32_t countParam,
                                                    uint32_t wordsPerEntry, const char* className) {
  return ReadNames(activity, tableParam, countParam, wordsPerEntry, 2, className);
}

std::vector<ScenarioNamePair> ReadScenarioNameTriples(const Activity& activity, uint32_t tableParam,
                                                      uint32_t countParam, uint32_t wordsPerEntry,
                                                      const char* className) {
  return ReadNames(activity, tableParam, countParam, wordsPerEntry, 3, className);
}

// --- dbgCreateScenarioShip ------------------------------------------------------------------

dbgCreateScenarioShip::dbgCreateScenarioShip(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // Without an owner the interfaces stay unset, and the methods below test for that.
  if (owner != nullptr) {
    director_ = owner->LookupInterface<IScenarioDirector>();
    model_ = owner->LookupInterface<IScenarioModel>();
    application_ = static_cast<IApplication*>(owner->LookupInterface(InterfaceIdOf<IApplication>()));
  }
  for (ScenarioNamePair& names : ReadNames(*this, 0, 1, 3, 3, kClassName)) {
    Entry entry;
    entry.prototype = std::move(names.first);
    entry.object = std::move(names.second);
    entry.bone = std::move(names.third);
    entries_.push_back(std::move(entry));
  }
}

// Polled until every entry is settled, either because its bone was found or because its budget ran
// out. Only time spent without the bone is charged: with 0.5 s left and frames of 0.25 s, a
// missing bone settles on the second poll.
bool dbgCreateScenarioShip::IsReadyToStart(ReadinessReporter&) {
  const float dt = application_ != nullptr ? application_->GetClock().GetDeltaTime() : 0.0f;
  bool ready = true;
  for (Entry& entry : entries_) {
    // A settled entry is not charged again, so a bone found early keeps a positive budget, which
    // Start reads as "found".
    if (entry.settled) continue;
    entry.boneIndex = model_ != nullptr ? model_->FindBone(entry.bone.Text()) : ScenarioModelPose::kNoBone;
    if (entry.boneIndex == ScenarioModelPose::kNoBone) entry.budget -= dt;
    entry.settled = entry.boneIndex != ScenarioModelPose::kNoBone || entry.budget <= 0.0f;
    // One open entry holds back the whole step, but the loop goes on so that every entry's budget
    // runs down at the same time and not one after another.
    if (!entry.settled) ready = false;
  }
  return ready;
}

void dbgCreateScenarioShip::Start() {
  auto* spawner = Owner() != nullptr ? Owner()->LookupInterface<IPrototypeSpawner>() : nullptr;
  const auto* flow = Owner() != nullptr ? Owner()->LookupInterface<IMainGameFlow>() : nullptr;
  const auto* locations = Owner() != nullptr ? Owner()->LookupInterface<ILocationManager>() : nullptr;
  // Both are needed for every ship, so this is checked once before the loop. A missing director or
  // location manager does not stop the ships from being made.
  if (spawner == nullptr || model_ == nullptr) {
    ObjectLogFormat(1, "%s: no %s; nothing is made", kClassName,
                    spawner == nullptr ? "prototype spawner" : "scenario model");
    return;
  }
  GameObjectHandle location;
  if (locations != nullptr) locations->GetLocation(&location, 0);
  // Ships are local to this machine unless the game flow says the game is online; without a flow
  // they are local.
  const bool localOnly = flow == nullptr || !flow->IsOnline();
  for (Entry& entry : entries_) {
    // A spent budget marks a bone that never turned up. Without this test the ship would be placed
    // at the identity matrix, which is what a missing bone reads as.
    if (entry.budget <= 0.0f) {
      ObjectLogFormat(1, "%s: the model has no bone \"%s\"; \"%s\" is not made", kClassName, entry.bone.Text(),
                      entry.object.Text());
      continue;
    }
    // Looked up again here, so Start does not rest on an index stored by an earlier poll.
    entry.boneIndex = model_->FindBone(entry.bone.Text());
    // Made under the location it is placed in: a ship outside every
    // location finds no location information and never goes live.
    GameObjectHandle ship = spawner->Spawn(entry.prototype, localOnly, location);
    oNetObject* object = ship.GetObject();
    if (object == nullptr) {
      ObjectLogFormat(1, "%s: no \"%s\" could be made for \"%s\"", kClassName, entry.prototype.Text(),
                      entry.object.Text());
      // One prototype that cannot be made does not stop the remaining entries.
      continue;
    }
    float bone[16];
    model_->GetBoneMatrix(bone, entry.boneIndex);
    if (auto* placement = ship.GetInterfacePlain<ILocationControl>()) {
      // Must come before GoLive, so the ship is at its bone from the moment it is live.
      placement->SetTransformInScene(location, ScenarioBoneFrame(bone));
    }
    object->GoLive();
    // From here on other commands can find the ship by its scenario name.
    if (director_ != nullptr) director_->SetObject(entry.object, ship);
  }
}

// Stops blocking as soon as one of the named objects is live. Without a director, or with none of
// them live, it blocks.
bool dbgCreateScenarioShip::IsBlocking() const {
  if (director_ == nullptr) return true;
  for (const Entry& entry : entries_) {
    if (director_->FindObject(entry.object).IsLive()) return false;
  }
  return true;
}

// --- dbgTrackShipToAnimBone -----------------------------------------------------------------

const UpdatePassInvoker& dbgTrackShipToAnimBone::PassKey() {
  static const UpdatePass<dbgTrackShipToAnimBone, &dbgTrackShipToAnimBone::updateSlot_, float,
                          &dbgTrackShipToAnimBone::Update>
      key;
  return key;
}

dbgTrackShipToAnimBone::dbgTrackShipToAnimBone(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    director_ = owner->LookupInterface<IScenarioDirector>();
    model_ = owner->LookupInterface<IScenarioModel>();
  }
  // Word 0 holds the hub list here, so the table and its count come from words 1 and 2.
  for (ScenarioNamePair& pair : ReadScenarioNamePairs(*this, 1, 2, 2, kClassName)) {
    Entry entry;
    entry.object = std::move(pair.first);
    entry.bone = std::move(pair.second);
    entries_.push_back(std::move(entry));
  }
  // The list is chosen before Start subscribes the slot, so the first subscription already goes to
  // the right one.
  SubscriberSlot::MoveToList(updateSlot_, gFrameUpdateHub, PassKey(), static_cast<int32_t>(Param(0)));
}

dbgTrackShipToAnimBone::~dbgTrackShipToAnimBone() { Stop(); }

void dbgTrackShipToAnimBone::Start() {
  for (Entry& entry : entries_) {
    // Resolved once per Start, so Update does no name lookups on the model.
    entry.boneIndex = model_ != nullptr ? model_->FindBone(entry.bone.Text()) : ScenarioModelPose::kNoBone;
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(updateSlot_, gFrameUpdateHub, PassKey()) != nullptr;
}

void dbgTrackShipToAnimBone::Stop() {
  // Logging inside this test keeps the destructor's Stop from reporting the same objects a second
  // time.
  if (subscribed_) {
    // Where each driven object was last put, for the developer's log.
    for (const Entry& entry : entries_) {
      // An entry that was never driven has no last position worth reporting.
      if (entry.frames == 0) continue;
      const oVector4 at = entry.previous.Row(3);
      ObjectLogFormat(2, "%s: \"%s\" left on bone \"%s\" at (%.1f, %.1f, %.1f) after %u frames", kClassName,
                      entry.object.Text(), entry.bone.Text(), at.x(), at.y(), at.z(), entry.frames);
    }
    SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameUpdateHub, PassKey());
  }
  subscribed_ = false;
}

bool dbgTrackShipToAnimBone::Update(float dt) {
  // Once the scenario is killed the objects are left to themselves, though the pass stays
  // subscribed until Stop.
  if (director_ == nullptr || director_->IsScenarioKilled()) return false;
  for (Entry& entry : entries_) {
    // Looked up by name every frame, so an object registered after this step started is still
    // picked up.
    const GameObjectHandle object = director_->FindObject(entry.object);
    if (!object.IsLive()) continue;
    float bone[16];
    if (model_ != nullptr) {
      model_->GetBoneMatrix(bone, entry.boneIndex);
    } else {
      // An empty pose gives the identity for any index, the same result as a model without that
      // bone.
      ScenarioModelPose().GetBoneMatrix(bone, entry.boneIndex);
    }
    const oMatrix44 current = CleanBoneFrame(ScenarioBoneFrame(bone));
    // The first update has no previous frame, so it drives the object with the velocities the
    // entry already holds.
    if (!firstUpdate_) {
      EstimateBoneMotion(entry.previous, current, dt, &entry.velocity, &entry.angularVelocity);
      const float speed = Length3f(entry.velocity);
      // Only the length is limited and the direction is kept: at twice the limit the vector is
      // scaled by 0.5. The target frame and the angular velocity are not limited.
      if (speed > kSpeedLimit) entry.velocity = entry.velocity * (kSpeedLimit / speed);
    }
    if (auto* control = object.GetInterface<ILocationControl>()) {
      control->SetCallerFlag(true);
      control->SetMotion(entry.velocity, entry.angularVelocity, current, -1.0f, true);
    }
    // The count is tested before it goes up, so the message appears only on the entry's first
    // driven frame. Stop reports the total.
    if (entry.frames++ == 0) {
      const oVector4 at = current.Row(3);
      ObjectLogFormat(2, "%s: \"%s\" follows bone \"%s\" from (%.1f, %.1f, %.1f)", kClassName, entry.object.Text(),
                      entry.bone.Text(), at.x(), at.y(), at.z());
    }
    // The cleaned frame is stored, so the next estimate compares two orthonormal frames.
    entry.previous = current;
  }
  firstUpdate_ = false;
  return false;
}

// --- The track commands ----------------------------------------------------------------------

const UpdatePassInvoker& ScenarioTrackCommand::PassKey() {
  static const UpdatePass<ScenarioTrackCommand, &ScenarioTrackCommand::updateSlot_, float,
                          &ScenarioTrackCommand::Update>
      key;
  return key;
}

// Base of the track-driven commands. The derived class passes its own name so that table errors
// are logged under it.
ScenarioTrackCommand::ScenarioTrackCommand(IActivityOwner* owner, const uint32_t* block, uint32_t words,
                                           const char* className)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    director_ = owner->LookupInterface<IScenarioDirector>();
    model_ = owner->LookupInterface<IScenarioModel>();
    application_ = static_cast<IApplication*>(owner->LookupInterface(InterfaceIdOf<IApplication>()));
  }
  for (ScenarioNamePair& pair : ReadScenarioNamePairs(*this, 1, 2, 2, className)) {
    Entry entry;
    entry.object = std::move(pair.first);
    entry.track = std::move(pair.second);
    entries_.push_back(std::move(entry));
  }
  SubscriberSlot::MoveToList(updateSlot_, gFrameUpdateHub, PassKey(), static_cast<int32_t>(Param(0)));
}

// Calls Unsubscribe directly, as a virtual call from a destructor would not reach a derived
// class's Stop.
ScenarioTrackCommand::~ScenarioTrackCommand() { Unsubscribe(); }

// The same wait as for ship bones, here for tracks: each entry is charged for the time its track
// is missing and settles when found or out of budget.
bool ScenarioTrackCommand::IsReadyToStart(ReadinessReporter&) {
  const float dt = application_ != nullptr ? application_->GetClock().GetDeltaTime() : 0.0f;
  bool ready = true;
  for (Entry& entry : entries_) {
    if (entry.settled) continue;
    entry.trackIndex = model_ != nullptr ? model_->FindTrack(entry.track.Text()) : ScenarioModelPose::kNoTrack;
    if (entry.trackIndex == ScenarioModelPose::kNoTrack) entry.budget -= dt;
    entry.settled = entry.trackIndex != ScenarioModelPose::kNoTrack || entry.budget <= 0.0f;
    if (!entry.settled) ready = false;
  }
  return ready;
}

void ScenarioTrackCommand::Start() {
  for (Entry& entry : entries_) {
    // Entries that ran out of budget are not looked up again; Update skips them by the same test.
    if (entry.budget > 0.0f && model_ != nullptr) entry.trackIndex = model_->FindTrack(entry.track.Text());
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(updateSlot_, gFrameUpdateHub, PassKey()) != nullptr;
}

void ScenarioTrackCommand::Stop() { Unsubscribe(); }

void ScenarioTrackCommand::Unsubscribe() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameUpdateHub, PassKey());
  subscribed_ = false;
}

// Common frame step: finds each entry's live object, notes the track as watched, and hands its
// value to the derived class's UpdateEntry.
bool ScenarioTrackCommand::Update(float) {
  if (director_ == nullptr || model_ == nullptr) return false;
  for (Entry& entry : entries_) {
    // Needed because a missing track reads 0, and 0 is the value that makes the explode command
    // act. Without this test a misspelt track name would destroy the ship.
    if (entry.budget <= 0.0f) continue;
    const GameObjectHandle object = director_->FindObject(entry.object);
    if (!object.IsLive()) continue;
    model_->WatchTrack(entry.trackIndex);
    UpdateEntry(entry, object, model_->GetTrackValue(entry.trackIndex));
  }
  return false;
}

void dbgScenarioShipVisTrackExplode::UpdateEntry(Entry&, const GameObjectHandle& object, uint8_t trackValue) {
  // Any non-zero value leaves the ship alone. While the track stays at 0 the dose is applied again
  // each frame, until Update no longer finds the object live.
  if (trackValue != 0) return;
  auto* damageable = object.GetInterface<IDamageable>();
  if (damageable == nullptr) return;
  DamageInfo dose;
  // The amounts are added to what a new DamageInfo holds, and the other entries are left as they
  // are.
  dose.amounts[1] += kMassiveDose;
  dose.amounts[2] += kMassiveDose;
  HitRecord hit;
  const oVector4 zero = oVector4::Zero();
  damageable->ApplyDoseAt(zero, oVector4(0.0f, 1.0f, 0.0f, 0.0f), zero, dose, 0, hit);
}

void dbgScenarioShipVisTrackWeapon::UpdateEntry(Entry& entry, const GameObjectHandle& object, uint8_t trackValue) {
  // Only records state in the entry and does nothing to the ship itself.
  entry.trackOff = trackValue == 0;
  // Recounted from zero each frame, so modules gained or lost show up at once. Of 5 modules with 2
  // on hardpoints, 2 are counted; without a module list the count stays 0.
  entry.weapons = 0;
  const auto* modules = object.GetInterface<IShipModuleList>();
  for (int32_t i = 0; modules != nullptr && i < modules->Count(); ++i) {
    if (modules->GetHardpoint(i) != nullptr) ++entry.weapons;
  }
}

// --- dbgForceAllocID -------------------------------------------------------------------------

void dbgForceAllocID::Start() {
  auto* root = Owner() != nullptr ? Owner()->LookupInterface<IRootObjectProvider>() : nullptr;
  oNetObjectContext* context = root != nullptr ? root->GetNetContext() : nullptr;
  // Without an owner, a root object or a net context the step does nothing.
  if (context == nullptr) return;
  IDProvider& provider = context->GetIdProvider();
  // The machine is set to the value it already has, so any effect comes from the call itself and
  // not from a new value.
  if (provider.CanAllocate()) provider.SetProviderMachine(provider.GetProviderMachine());
}
