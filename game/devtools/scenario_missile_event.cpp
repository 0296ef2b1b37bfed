/*
 * Drives missiles along animated bones from a pass on the frame update hub. The constructor turns
 * the activity's table into entries, Start resolves their names to indices and subscribes Update,
 * and Update measures each bone's motion against the frame kept in its entry, calling Spawn when a
 * missile is due. The destructor runs Stop, so the hub is not left with the slot of a destroyed
 * object.
 */
#include "game/devtools/scenario_missile_event.h"

#include <utility>

#include "engine/objects/object_factory.h"
#include "engine/replication/net_object.h"
#include "galaxy/systems/location_interface.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_model_pose.h"
#include "game/devtools/scenario_motion.h"
#include "game/devtools/scenario_object_commands.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/weapon_objects.h"

const UpdatePassInvoker& dbgMissileEvent::PassKey() {
  // One key shared by Start and Stop, so the slot is unsubscribed under the same pass it was
  // subscribed with.
  static const UpdatePass<dbgMissileEvent, &dbgMissileEvent::updateSlot_, float, &dbgMissileEvent::Update> key;
  return key;
}

dbgMissileEvent::dbgMissileEvent(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) model_ = owner->LookupInterface<IScenarioModel>();
  for (ScenarioNamePair& names : ReadScenarioNameTriples(*this, 0, 1, 3, kClassName)) {
    Entry entry;
    entry.prototype = std::move(names.first);
    entry.bone = std::move(names.second);
    entry.track = std::move(names.third);
    entries_.push_back(std::move(entry));
  }
}

dbgMissileEvent::~dbgMissileEvent() { Stop(); }

void dbgMissileEvent::Start() {
  for (Entry& entry : entries_) {
    // Without a model the not-found indices are stored; Update then returns before it uses them.
    entry.boneIndex = model_ != nullptr ? model_->FindBone(entry.bone.Text()) : ScenarioModelPose::kNoBone;
    entry.trackIndex = model_ != nullptr ? model_->FindTrack(entry.track.Text()) : ScenarioModelPose::kNoTrack;
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(updateSlot_, gFrameUpdateHub, PassKey()) != nullptr;
}

void dbgMissileEvent::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(updateSlot_, gFrameUpdateHub, PassKey());
  subscribed_ = false;
}

void dbgMissileEvent::Spawn(Entry& entry) {
  auto* spawner = Owner() != nullptr ? Owner()->LookupInterface<IPrototypeSpawner>() : nullptr;
  if (spawner == nullptr) return;
  // Spawned with no location of its own; the scene is chosen below by SetTransformInScene.
  GameObjectHandle missile = spawner->Spawn(entry.prototype, true, GameObjectHandle());
  oNetObject* object = missile.GetObject();
  if (object == nullptr) return;  // tried again on the next frame with the track on
  GameObjectHandle location;
  if (const auto* locations = Owner()->LookupInterface<ILocationManager>()) locations->GetLocation(&location, 0);
  float bone[16];
  model_->GetBoneMatrix(bone, entry.boneIndex);
  if (auto* placement = missile.GetInterfacePlain<ILocationControl>()) {
    placement->SetTransformInScene(location, ScenarioBoneFrame(bone));
  }
  // Placed first, then live, so the missile already stands at the bone when it goes live.
  object->GoLive();
  entry.missile = missile;
}

bool dbgMissileEvent::Update(float dt) {
  if (model_ == nullptr) return false;
  for (Entry& entry : entries_) {
    float bone[16];
    model_->GetBoneMatrix(bone, entry.boneIndex);
    const oMatrix44 current = CleanBoneFrame(ScenarioBoneFrame(bone));
    // The first update has no earlier frame to measure from, so it only fills previous; spawning
    // and launching wait for the second.
    if (!firstUpdate_) {
      EstimateBoneMotion(entry.previous, current, dt, &entry.velocity, &entry.angularVelocity);
      // A track that was not found reads 0, so its entry never spawns a missile.
      if (model_->GetTrackValue(entry.trackIndex) != 0) {
        if (!entry.missile.IsSet()) {
          model_->WatchTrack(entry.trackIndex);
          Spawn(entry);
        }
        if (entry.missile.IsLive()) {
          model_->WatchTrack(entry.trackIndex);
          if (auto* control = entry.missile.GetInterface<ILocationControl>()) {
            control->SetCallerFlag(true);
            control->SetMotion(entry.velocity, entry.angularVelocity, current, -1.0f, true);
          }
        }
      } else if (entry.missile.IsLive()) {
        if (auto* munition = entry.missile.GetInterface<IMunition>()) munition->Launch(current, GameObjectHandle());
        // Clearing the handle lets the entry spawn again when the track next turns on.
        entry.missile = GameObjectHandle();
      }
    }
    entry.previous = current;
  }
  firstUpdate_ = false;
  return false;
}
