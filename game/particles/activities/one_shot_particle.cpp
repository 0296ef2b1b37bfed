/*
 * Construction turns the record into checked name pointers and bindings, and Start then does the
 * whole job in one pass. It finds the attach node, creates and places the effect, applies the
 * bindings, posts the sound and lets go of the effect handle. Only the sound is held afterwards,
 * until Stop or destruction releases it.
 */
#include "game/particles/activities/one_shot_particle.h"

#include "game/audio/audio_object.h"
#include "game/particles/location_particles.h"

OneShotParticle::OneShotParticle(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  attachName_ = ReadText(0, "the attach-node name is not whole inside the data");
  effectName_ = ReadText(1, "the effect name is missing or not whole inside the data", true);
  soundName_ = ReadText(2, "the sound event name is not whole inside the data");
  firstScale_ = ParamFloat(3);
  ReadBindings(4);
  SetRecordName(effectName_);
}

OneShotParticle::~OneShotParticle() = default;

void OneShotParticle::Start() {
  const KinematicOutput* node = FindNode(attachName_);
  LocationParticle* handle = particles_ != nullptr ? particles_->CreateHandle(effectName_, "") : nullptr;
  if (handle != nullptr) {
    handle->SetFirstScale(firstScale_);
    handle->SetTransform(AttachTransform(node));
    handle->SetEmitting(true);
    // Bindings set the handle's channels once and go.
    std::vector<std::unique_ptr<ParticleParameterBinding>> once;
    MakeBindings(handle, 0.0f, &once);
  }
  if (soundName_ != nullptr) {
    sound_.Take(MakeSound(effectName_));
    if (AudioObject* sound = sound_.Get()) {
      sound->SetPosition(AttachTransform(node));
      sound->PostEvent(soundName_);
    }
  }
  // Released last: the bindings made on this handle have already been destroyed at the end of
  // their block.
  if (handle != nullptr) handle->ReleaseHolder();
}
