/*
 * Creates a requested number of group objects, scatters them around the owner's location and sets
 * them live, then repeats this in timed rounds. Start draws the first count and tries at once;
 * Update retries whatever is still owed and, once nothing is, runs the respawn timer. Both go
 * through MakeGroups and share due_, the number of groups still to be made.
 */
#include "game/ai_groups/group_spawner.h"

#include <utility>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/ambient_spawner.h"
#include "game/interfaces/location_stations.h"

// The draws are kept by pointer, so they must outlive the spawner.
GroupSpawner::GroupSpawner(ComponentBase* owner, GroupSpawnRequest request, const GameObjectHandle& creator,
                           EncounterDraws& draws)
    : owner_(owner), request_(std::move(request)), creator_(creator), draws_(&draws) {}

void GroupSpawner::Start() {
  prototype_ = oStringA::FromFormat("%s%s", kPrototypePrefix, request_.groupKind.Text());
  const int32_t extra = request_.extraCount > 0 ? draws_->IntRange(0, request_.extraCount) : 0;
  due_ = (request_.minimumCount > 0 ? request_.minimumCount : 0) + extra;
  if (owner_ != nullptr && owner_->GetOwnerHandle().HasLocalAuthority()) {
    if (IAmbientSpawner* spawner = owner_->LookupInterface<IAmbientSpawner>()) spawner->NotifyGroupStarted();
  }
  MakeGroups();
}

bool GroupSpawner::MakeGroups() {
  if (owner_ == nullptr) return false;
  IPrototypeSpawner* factory = owner_->LookupInterface<IPrototypeSpawner>();
  const IMainGameFlow* flow = owner_->LookupInterface<IMainGameFlow>();
  const bool stored = flow != nullptr && flow->GetStoredFlag();
  const GameObjectHandle own = owner_->GetOwnerHandle();
  const ILocation* location = owner_->LookupInterface<ILocation>();
  // due_ drops only after a group is finished, so a failure keeps the remainder for a retry. If
  // the second of three groups fails, due_ stays 2 and the first is not made again.
  while (due_ > 0) {
    const GameObjectHandle group =
        factory != nullptr ? factory->CreateObject(prototype_.Text(), !stored, GameObject::ParentHandleOf(own))
                           : GameObjectHandle();
    if (!group.IsSet()) {
      ObjectLogFormat(0, "GroupSpawner '%s': no group '%s' could be made", request_.groupName.Text(),
                      prototype_.Text());
      return false;
    }
    if (stored) {
      if (ISessionMap* sessions = owner_->LookupInterface<ISessionMap>()) sessions->AddObjectToAll(group);
    }
    if (ILocationControl* place = group.GetInterfacePlain<ILocationControl>()) {
      oMatrix44 at = oMatrix44::Identity();
      GameObjectHandle frame;
      if (location != nullptr) {
        location->GetTransform(&at);
        location->GetReferenceObject(&frame);
      }
      float offset[3];
      for (int axis = 0; axis < 3; ++axis) {
        // An extent of 200 with scale 0.5 draws from -100 to 100. An axis without a positive
        // extent takes no draw.
        const float extent = request_.offsetExtents[axis] * request_.scale;
        offset[axis] = extent > 0.0f ? draws_->FloatRange(-extent, extent) : 0.0f;
      }
      const oVector4 position = at.translation + oVector4(offset[0], offset[1], offset[2], 0.0f);
      // Only the position is kept: the owner's rotation is dropped and does not turn the offset
      // either.
      at = oMatrix44::Identity();
      at.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
      place->SetTransformInScene(frame, at);
    }
    // Going live comes last, after the group has been placed.
    if (GameObject* object = GameObject::FromHandle(group)) object->GoLive();
    --due_;
  }
  return true;
}

void GroupSpawner::Update(float dt) {
  if (!started_) return;
  if (due_ > 0) {
    // The first attempt of a round is not counted, so a limit of 3 allows three more. Once they
    // are used up with groups still owed, this return also keeps the respawn timer below from
    // running.
    if (tries_ >= request_.retryLimit) return;
    retryTimer_ -= dt;
    if (retryTimer_ > 0.0f) return;
    retryTimer_ = kRetryInterval;
    ++tries_;
    if (!MakeGroups()) return;
  }
  // A negative timer marks a round whose completion has not been counted yet. Counting it arms the
  // interval, and the countdown starts with the next update.
  if (respawnTimer_ < 0.0f) {
    ++spawned_;
    respawnTimer_ = request_.respawnInterval;
    return;
  }
  respawnTimer_ -= dt;
  if (respawnTimer_ <= 0.0f) {
    // The next round.
    respawnTimer_ = -1.0f;
    // Fresh tries and a new count are set before the attempt. Its result can be ignored, because
    // anything left in due_ is retried by later updates.
    tries_ = 0;
    due_ = (request_.minimumCount > 0 ? request_.minimumCount : 0) +
           (request_.extraCount > 0 ? draws_->IntRange(0, request_.extraCount) : 0);
    MakeGroups();
  }
}
