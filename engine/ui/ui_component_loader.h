// A movie's companions: the game-side objects that serve its script. There
// are five slots, tried in this order:
//
//   0 frame hook             always        "enterFrame" listener on "_root"
//   1 Tweener                flag bit 11   "core.tweening", "Tweener"
//   2 CommunicationManager   always        "core.managers", "CommunicationManager"
//   3 ParticleSystem         flag bit 12   "core.dynamics", "ParticleSystem"
//   4 WorldModel             flag bit 22   "vantor.world", "WorldModel"
//
// A class companion binds through the movie's factory: the instance of
// "<package>.<class>Factory" has its "get<class>Object" replaced by a
// native function of the companion (GetAsObjectFromFactory). The Tweener
// and the ParticleSystem also step with the movie's frames: their frame
// callbacks join the frame hook's list.
//
// Load tries every requested slot that is not ready yet, creating its
// companion on first need; a slot whose counterpart is missing stays not
// ready and is tried again at the next load, so a movie that defines its
// factories late still gets its companions.
//
// The WorldModel steps with the movie's advance (its objects' transforms)
// and with the movie's rendering: PrepareRender and Render reach it once
// its initialisation attached it to them. Its models are held through the
// resource records and made through the model-instance factory given with
// SetWorldModelServices (either may be null: no instance is ever made).
//
// Threads: Load runs on the game thread while the movie is loaded and not
// advancing; the companions' natives and frame callbacks on the movie's
// advancing thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/ui_enter_frame_hook.h"
#include "platform/uikit/sui_object.h"

namespace sui {
class Movie;
}  // namespace sui

class IModelInstanceFactory;
class ModelRenderContext;
class ParticleSystem;
class Tweener;
class UICommunicationBridge;
class UIResourceRegistry;
class WorldModel;
struct UIMovieDefinition;

// Replaces the "get<class>Object" member of the instance of the movie's
// "<package>.<class>Factory" by a native function of the handler with the
// user word. False (nothing replaced) while the movie lacks the factory,
// its "instance" or that member.
bool GetAsObjectFromFactory(sui::Movie* movie, const char* package, const char* className,
                            sui::FunctionHandler* handler, uint32_t userWord);

class UIComponentLoader {
 public:
  enum Slot : uint32_t {
    kFrameHook,
    kTweener,
    kCommunicationManager,
    kParticleSystem,
    kWorldModel,
    kSlotCount,
  };
  // Package and class of a slot's script counterpart ("" for the hook).
  static const char* Package(uint32_t slot);
  static const char* ClassName(uint32_t slot);

  UIComponentLoader();
  ~UIComponentLoader();
  UIComponentLoader(const UIComponentLoader&) = delete;
  UIComponentLoader& operator=(const UIComponentLoader&) = delete;

  // A newly loaded movie: the requested slots from its definition's flags;
  // the bridge (kept by the movie's interface) is slot 2's companion.
  void Begin(const UIMovieDefinition& definition, UICommunicationBridge* bridge);
  // The movie goes: the companions let its values go first (the Tweener
  // and the ParticleSystem hold its clips); the hook goes after the movie
  // (Finish), which holds the hook's listener until then.
  void Release();
  void Finish();

  // Each requested slot that is not ready, in slot order; the all-ready
  // flag takes AllReady. Nothing once all ready.
  bool Load(sui::Movie* movie);
  // Every slot ready or not requested.
  bool AllReady() const;
  bool IsAllReadyFlagSet() const { return allReady_; }
  // The companions' advance, in slot order, of the ready ones.
  void Advance(float seconds);
  // Where the world model's companion finds its models' records and makes
  // their instances; kept across movies.
  void SetWorldModelServices(UIResourceRegistry* records, IModelInstanceFactory* factory) {
    records_ = records;
    modelFactory_ = factory;
  }
  // The movie's scene: the world model's prepare step and its draw, once
  // it is attached to them (nothing before).
  void PrepareRender();
  void Render(ModelRenderContext* context);

  bool Requested(uint32_t slot) const { return slot < kSlotCount && requested_[slot]; }
  bool Ready(uint32_t slot) const { return slot < kSlotCount && ready_[slot]; }
  UIEnterFrameHook* FrameHook() const { return hook_.get(); }
  Tweener* GetTweener() const { return tweener_; }
  ParticleSystem* GetParticleSystem() const { return particles_; }
  WorldModel* GetWorldModel() const { return worldModel_; }

 private:
  bool Initialise(uint32_t slot, sui::Movie* movie);

  class TweenerFrame final : public UIFrameCallback {
   public:
    explicit TweenerFrame(UIComponentLoader* owner) : owner_(owner) {}
    bool OnFrame() override;
    UIComponentLoader* owner_;
  };
  class ParticleFrame final : public UIFrameCallback {
   public:
    explicit ParticleFrame(UIComponentLoader* owner) : owner_(owner) {}
    bool OnFrame() override;
    UIComponentLoader* owner_;
  };

  bool requested_[kSlotCount] = {};
  bool ready_[kSlotCount] = {};
  bool allReady_ = false;
  std::unique_ptr<UIEnterFrameHook> hook_;
  UICommunicationBridge* bridge_ = nullptr;
  Tweener* tweener_ = nullptr;           // counted: the kit's functions hold it too
  ParticleSystem* particles_ = nullptr;  // counted, as above
  WorldModel* worldModel_ = nullptr;     // counted, as above
  UIResourceRegistry* records_ = nullptr;
  IModelInstanceFactory* modelFactory_ = nullptr;
  bool worldRenderAttached_ = false;
  TweenerFrame tweenerFrame_{this};
  ParticleFrame particleFrame_{this};
  bool tweenerFrameAdded_ = false;
  bool particleFrameAdded_ = false;
};
