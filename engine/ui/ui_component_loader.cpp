/*
 * Creates the native components a movie asks for and binds them to its script through factory
 * objects. Begin chooses the slots, and Load is called repeatedly, trying the slots still unbound
 * until all are ready. Advance, the render calls and the frame hook's callbacks then drive the
 * components. Release drops everything except the frame hook, which Finish destroys; Begin and the
 * destructor run the two in that order.
 */
#include "engine/ui/ui_component_loader.h"

#include <string>

#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_particles.h"
#include "engine/ui/ui_tweens.h"
#include "engine/ui/ui_world_model.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_value.h"

namespace {

struct SlotNames {
  const char* package;
  const char* className;
};
// Rows are looked up by slot number, so their order must match the slot constants. The frame hook
// binds itself and does not use its names.
constexpr SlotNames kSlotNames[UIComponentLoader::kSlotCount] = {
    {"", ""},
    {"core.tweening", "Tweener"},
    {"core.managers", "CommunicationManager"},
    {"core.dynamics", "ParticleSystem"},
    {"vantor.world", "WorldModel"},
};

bool IsObjectKind(const sui::Value& value) { return value.IsObject() || value.IsArray() || value.IsDisplayObject(); }

}  // namespace

// Replaces the getter on a factory's instance with a native function. For "core.tweening" and
// "Tweener" it looks up "core.tweening.TweenerFactory" and sets "getTweenerObject" on its
// "instance". False means some part is not there yet, and nothing has been changed, so the caller
// can try again.
bool GetAsObjectFromFactory(sui::Movie* movie, const char* package, const char* className,
                            sui::FunctionHandler* handler, uint32_t userWord) {
  if (movie == nullptr || handler == nullptr) return false;
  const sui::Value name = sui::Value::MakeString(std::string(package) + "." + className + "Factory");
  sui::Value factory;
  if (!movie->Invoke("flash.utils.getDefinitionByName", &factory, &name, 1) || !IsObjectKind(factory)) return false;
  sui::Value instance;
  if (!factory.GetMember("instance", &instance) || !IsObjectKind(instance)) return false;
  const std::string getter = std::string("get") + className + "Object";
  if (!instance.HasMember(getter.c_str())) return false;
  sui::Value native;
  movie->CreateFunction(&native, handler, reinterpret_cast<void*>(static_cast<uintptr_t>(userWord)));
  return instance.SetMember(getter.c_str(), native);
}

const char* UIComponentLoader::Package(uint32_t slot) { return slot < kSlotCount ? kSlotNames[slot].package : ""; }

const char* UIComponentLoader::ClassName(uint32_t slot) { return slot < kSlotCount ? kSlotNames[slot].className : ""; }

UIComponentLoader::UIComponentLoader() = default;

UIComponentLoader::~UIComponentLoader() {
  Release();
  Finish();
}

// Clears the previous state first, since Release also resets the bridge and the requests set here.
// The frame hook and the communication manager are requested for every movie, the others only when
// the definition has them. The bridge is not owned and must stay alive until Release.
void UIComponentLoader::Begin(const UIMovieDefinition& definition, UICommunicationBridge* bridge) {
  Release();
  Finish();
  requested_[kFrameHook] = true;
  requested_[kTweener] = definition.Has(UIMovieDefinition::kTweener);
  requested_[kCommunicationManager] = true;
  requested_[kParticleSystem] = definition.Has(UIMovieDefinition::kParticleSystem);
  requested_[kWorldModel] = definition.Has(UIMovieDefinition::kWorldModel);
  bridge_ = bridge;
  hook_ = std::make_unique<UIEnterFrameHook>();
}

// The callbacks leave the hook before the components they step are let go. Pointers and flags are
// reset as well, so a second Release does no harm and a later Begin starts afresh.
void UIComponentLoader::Release() {
  if (hook_ != nullptr) {
    hook_->RemoveCallback(&tweenerFrame_);
    hook_->RemoveCallback(&particleFrame_);
  }
  tweenerFrameAdded_ = particleFrameAdded_ = false;
  if (tweener_ != nullptr) {
    tweener_->Clear();
    tweener_->Release();
    tweener_ = nullptr;
  }
  if (particles_ != nullptr) {
    particles_->Clear();
    particles_->Release();
    particles_ = nullptr;
  }
  worldRenderAttached_ = false;
  if (worldModel_ != nullptr) {
    worldModel_->Clear();
    worldModel_->Release();
    worldModel_ = nullptr;
  }
  bridge_ = nullptr;
  for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
    requested_[slot] = false;
    ready_[slot] = false;
  }
  allReady_ = false;
}

// Once the hook is gone its slot cannot become ready until Begin makes a new one.
void UIComponentLoader::Finish() { hook_.reset(); }

// Runs again for a slot until it returns true, so creating a component and adding its callback are
// both guarded. Without the flags each retry would add the callback once more.
bool UIComponentLoader::Initialise(uint32_t slot, sui::Movie* movie) {
  switch (slot) {
    case kFrameHook:
      return hook_ != nullptr && hook_->Initialise(movie);
    case kTweener:
      if (tweener_ == nullptr) {
        tweener_ = new Tweener();
        tweener_->SetEnabled(true);
      }
      if (!tweenerFrameAdded_ && hook_ != nullptr) {
        hook_->AddCallback(&tweenerFrame_);
        tweenerFrameAdded_ = true;
      }
      return GetAsObjectFromFactory(movie, Package(slot), ClassName(slot), tweener_, 0);
    case kCommunicationManager:
      // Having no bridge counts as ready; otherwise Load could never finish for such a movie.
      return bridge_ == nullptr || bridge_->Bind(movie);
    case kParticleSystem:
      if (particles_ == nullptr) particles_ = new ParticleSystem();
      if (!particleFrameAdded_ && hook_ != nullptr) {
        hook_->AddCallback(&particleFrame_);
        particleFrameAdded_ = true;
      }
      return GetAsObjectFromFactory(movie, Package(slot), ClassName(slot), particles_, 0);
    case kWorldModel:
      if (worldModel_ == nullptr) worldModel_ = new WorldModel(records_, modelFactory_);
      // Set before the binding is known to succeed, so the model is prepared and rendered while
      // its factory is still awaited. Advance, by contrast, waits for the slot to be ready.
      worldRenderAttached_ = true;
      return GetAsObjectFromFactory(movie, Package(slot), ClassName(slot), worldModel_, 0);
    default:
      return false;
  }
}

bool UIComponentLoader::Load(sui::Movie* movie) {
  if (allReady_ || movie == nullptr) return allReady_;
  for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
    // A slot that is ready is not bound again. If only the world model's factory is missing on the
    // first call, the second call tries that slot alone.
    if (requested_[slot] && !ready_[slot]) ready_[slot] = Initialise(slot, movie);
  }
  allReady_ = AllReady();
  return allReady_;
}

// Slots not requested are skipped, so after Release, when nothing is requested, the answer is
// true.
bool UIComponentLoader::AllReady() const {
  for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
    if (requested_[slot] && !ready_[slot]) return false;
  }
  return true;
}

void UIComponentLoader::Advance(float seconds) {
  // The CommunicationManager's name poller and the world model's
  // transforms; the Tweener and the ParticleSystem step with the frames.
  if (ready_[kCommunicationManager] && bridge_ != nullptr) bridge_->Advance(seconds);
  if (ready_[kWorldModel] && worldModel_ != nullptr) worldModel_->Advance(seconds);
}

void UIComponentLoader::PrepareRender() {
  if (worldRenderAttached_ && worldModel_ != nullptr) worldModel_->PrepareRender();
}

void UIComponentLoader::Render(ModelRenderContext* context) {
  if (worldRenderAttached_ && worldModel_ != nullptr) worldModel_->Render(context);
}

// Looks the tweener up through the owner on each frame, so a frame without one is harmless.
bool UIComponentLoader::TweenerFrame::OnFrame() {
  if (owner_->tweener_ != nullptr) owner_->tweener_->Advance();
  return true;
}

// Passes on what AdvancePlaying answers, or true when there is no particle system.
bool UIComponentLoader::ParticleFrame::OnFrame() {
  return owner_->particles_ == nullptr || owner_->particles_->AdvancePlaying();
}
