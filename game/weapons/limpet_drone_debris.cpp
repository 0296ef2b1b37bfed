/*
 * Fills in a debris chunk from a drone's location, motion and item, passes it to the spawner of
 * the object that location was set from, and runs this step at most once per copy of the drone.
 * Local destruction and the received call share one mark, so whichever comes first shuts out the
 * other.
 */
#include "game/weapons/limpet_drone_debris.h"

#include <cstring>
#include <utility>

#include "engine/objects/message_dispatcher.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systems/location_interface.h"
#include "src/core/maths/matrix.h"

bool DescribeDroneDebris(DebrisChunkSpawn* out, const DroneDebrisSource& drone) {
  if (out == nullptr || drone.location == nullptr || drone.kindName.IsEmpty()) return false;
  oMatrix44 frame;
  drone.location->GetTransform(&frame);
  out->kind = oSymbol(drone.kindName);
  out->item = drone.item;
  // Only the three axis rows go into the orientation; the frame's translation is passed separately
  // as the position.
  for (int r = 0; r < 3; ++r) out->orientation[r] = frame.rows[r];
  out->position = frame.translation;
  drone.location->GetVelocity(&out->velocity);
  drone.location->GetAngularVelocity(&out->angularVelocity);
  out->outwardVelocity = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  out->spin = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  out->name = oStringA(LimpetDroneDebris::kSoundName);
  out->soundGate = 0;
  DebrisChunkPart part;
  // Copies the bytes of 500.0f as they are, with no numeric conversion to the field's own type.
  std::memcpy(&part.value, &LimpetDroneDebris::kPartValue, sizeof part.value);
  out->parts.assign(1, part);
  return true;
}

bool LeaveDroneDebris(const DroneDebrisSource& drone) {
  if (drone.location == nullptr) return false;
  GameObjectHandle frameObject;
  if (!drone.location->GetReferenceObject(&frameObject) || !frameObject.IsLive()) return false;
  auto* spawner = frameObject.GetInterfacePlain<IDebrisSpawner>();
  DebrisChunkSpawn chunk;
  if (!DescribeDroneDebris(&chunk, drone) || spawner == nullptr) return false;
  spawner->Spawn(chunk);
  return true;
}

// The handler captures this, so the object must stay at its address for as long as the dispatcher
// can deliver the call.
void LimpetDroneDebris::RegisterVariables(MessageDispatcher& dispatcher, std::function<void()> step,
                                          std::function<bool()> accept) {
  step_ = std::move(step);
  accept_ = std::move(accept);
  // A peer's copy of the drone runs the step once as well.
  call_ = dispatcher.AddRemoteHandler<>(1, kRoute, std::function<void()>([this] {
                                          if (marked_) return;
                                          if (accept_ && !accept_()) return;
                                          // Set only after accept_ agrees, so a refused call
                                          // leaves the step open to a later one.
                                          marked_ = true;
                                          if (step_) step_();
                                        }));
}

bool LimpetDroneDebris::OnDestroyed() {
  if (marked_) return false;
  marked_ = true;
  // Without a registered call the step runs on this machine alone.
  const bool here = call_ == nullptr || call_->Call();
  if (here && step_) step_();
  return true;
}
