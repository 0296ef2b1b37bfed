/*
 * Plays one named animation on the scenario model and lets three debug controls pause, reverse and
 * slow it. The constructor assigns two update slots to a list and Start subscribes them: one pass
 * plays the animation once, the other polls the controls each frame through Drive. Both passes
 * work on source_, which the model fills and which is empty before the play and after the end.
 * Stop undoes what Start registered, guarded by flags so that repeated calls are harmless.
 */
#include "game/devtools/scenario_animation_commands.h"

#include "engine/animation/anim_playback.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_source.h"
#include "engine/input/input_manager_interface.h"
#include "game/devtools/scenario_director.h"
#include "game/devtools/scenario_model.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"

// The function-local static gives MoveToList, SubscribeHub and UnsubscribeHub the same key object
// on every call.
const UpdatePassInvoker& dbgPlayAnimation::PlayKey() {
  static const UpdatePass<dbgPlayAnimation, &dbgPlayAnimation::playSlot_, float, &dbgPlayAnimation::PlayOnce> key;
  return key;
}

const UpdatePassInvoker& dbgPlayAnimation::ControlsKey() {
  static const UpdatePass<dbgPlayAnimation, &dbgPlayAnimation::controlsSlot_, float, &dbgPlayAnimation::UpdateControls>
      key;
  return key;
}

dbgPlayAnimation::dbgPlayAnimation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    director_ = owner->LookupInterface<IScenarioDirector>();
    model_ = owner->LookupInterface<IScenarioModel>();
  }
  if (const char* name = DataText(Param(1))) name_ = name;
  const auto list = static_cast<int32_t>(Param(0));
  SubscriberSlot::MoveToList(playSlot_, gFrameUpdateHub, PlayKey(), list);
  SubscriberSlot::MoveToList(controlsSlot_, gFrameUpdateHub, ControlsKey(), list);
}

dbgPlayAnimation::~dbgPlayAnimation() { Stop(); }

void dbgPlayAnimation::Start() {
  if (auto* input = Owner() != nullptr ? Owner()->LookupInterface<IInputManager>() : nullptr) {
    for (uint32_t i = 0; i < 3; ++i) controls_[i] = input->GetControl(kControlNames[i]);
  }
  ResourceObject* scope = model_ != nullptr ? model_->GetResourceContext() : nullptr;
  // The name "walk" requests "walk:mani"; without a model the scope is null.
  animation_ = ResourceRef(oStringA::FromFormat("%s:mani", name_.Text()), scope);
  // Tested before started_ is set, so a second Start without a Stop does not count the animation
  // twice.
  if (director_ != nullptr && !started_) director_->AddPlayingAnimation();
  started_ = true;
  if (!subscribed_) {
    SubscriberSlot::SubscribeHub(playSlot_, gFrameUpdateHub, PlayKey());
    SubscriberSlot::SubscribeHub(controlsSlot_, gFrameUpdateHub, ControlsKey());
    subscribed_ = true;
  }
}

void dbgPlayAnimation::StopSource() {
  if (source_) source_->Stop();
  source_.Reset();
}

void dbgPlayAnimation::Stop() {
  if (subscribed_) {
    SubscriberSlot::UnsubscribeHub(playSlot_, gFrameUpdateHub, PlayKey());
    SubscriberSlot::UnsubscribeHub(controlsSlot_, gFrameUpdateHub, ControlsKey());
    subscribed_ = false;
  }
  StopSource();
  if (started_ && director_ != nullptr) {
    director_->RemovePlayingAnimation();
    director_->RemoveAnimation(name_);
  }
  started_ = false;
}

bool dbgPlayAnimation::PlayOnce(float) {
  const omAnimation* animation = nullptr;
  {
    // The address is read and checked under one lock, and the whole omAnimation must lie inside
    // the arena; otherwise Play receives null.
    ResourceLock lock;
    const uintptr_t address = animation_.DataAddress();
    const ResourceArena* arena = ResourceArena::Get();
    if (address != 0 && arena != nullptr &&
        arena->Contains(reinterpret_cast<const void*>(address), sizeof(omAnimation))) {
      animation = reinterpret_cast<const omAnimation*>(address);
    }
  }
  Play(animation);
  // True ends this pass after one run, where UpdateControls returns false to be called again.
  return true;
}

void dbgPlayAnimation::Play(const omAnimation* animation) {
  SourceParams request;
  request.startFlags = SourceParams::kForwards;
  if (Param(2) != 0) request.startFlags |= SourceParams::kNoAutoStop;
  if (Param(3) != 0) request.startFlags |= SourceParams::kPaused;
  if (Param(4) != 0) request.startFlags |= SourceParams::kLoop;
  request.startPhase = 0.0f;
  request.speed = 1.0f;
  request.priority = 1;
  request.weight = 1.0f;
  request.fadeInTime = 0.0f;
  // The model fills the slot first, because the director is then handed whatever source_ holds.
  if (model_ != nullptr) model_->PlayAnimation(source_.Slot(), animation, request);
  if (director_ != nullptr) director_->SetAnimation(name_, source_.Get());
  // These mirror the request's start flags, so the first pause or reverse press flips from the
  // real starting state.
  running_ = Param(3) == 0;
  forward_ = true;
}

bool dbgPlayAnimation::UpdateControls(float) {
  auto pressed = [this](uint32_t i) { return controls_[i] && controls_[i]->presses > 0; };
  ScenarioPlaybackPresses presses;
  presses.pause = pressed(0);
  presses.reverse = pressed(1);
  presses.cycleRate = pressed(2);
  return Drive(presses);
}

bool dbgPlayAnimation::Drive(const ScenarioPlaybackPresses& pressed) {
  // From index 0, two presses give index 2 and rate 0.25; a third wraps to 0 and rate 1.0.
  if (pressed.cycleRate) rateIndex_ = (rateIndex_ + 1) % 3;
  if (pressed.reverse) {
    forward_ = !forward_;
    if (source_) {
      if (forward_) {
        source_->playback.playFlags &= ~omAnimPlayback::kReversed;
      } else {
        source_->playback.playFlags |= omAnimPlayback::kReversed;
      }
    }
  }
  if (pressed.pause) {
    running_ = !running_;
    if (source_) {
      if (running_) {
        source_->playback.playFlags &= ~omAnimPlayback::kPaused;
      } else {
        source_->playback.playFlags |= omAnimPlayback::kPaused;
      }
    }
  }
  // A killed scenario ends the pass even when no source was ever made.
  if (director_ != nullptr && director_->IsScenarioKilled()) {
    StopSource();
    return true;
  }
  // Frames count from 0, so a 30-frame animation ends when frameA is 29.
  if (source_ && source_->anim != nullptr && source_->playback.newPos.frameA == source_->anim->frameCount - 1) {
    StopSource();
    return true;
  }
  // Written every frame, so the chosen rate replaces the request's speed of 1.0 and a rate picked
  // before the source existed still applies.
  if (source_) source_->speed = kRates[rateIndex_];
  return false;
}
