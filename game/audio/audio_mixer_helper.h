// The mixer helpers: components that run one mix scheme (mix_scheme.h).
// Their definition data names an item of the item database whose data
// carries the scheme as an "AudioMixScheme" resource.
//
// AudioMixerHelper: one per game object that wants its own mix. It looks up
// the audio service, the item database, the condition manager and the
// object's emitters through its owner and offers IAudioMixerHelper on its
// object, through which the object's other components set the scheme's
// named sources.
// GlobalAudioMixerHelper: the single helper of a scheme that only sets
// global game parameters and states. It binds the same services through
// service references of its owner and offers no interface.
//
// Life: the first readiness pass (phase 2) looks the item up and waits one
// frame; later passes wait until the item's data is loaded, then take the
// scheme from the data's resources. A helper without an item (no name, or a
// name the database does not know) is ready with an empty scheme.
// Activation builds the scheme and joins the class's frame-update list,
// which runs the scheme every frame; deactivation leaves the list and drops
// the built scheme, so a later activation builds it afresh. Phase 4
// releases the item.
//
// Bad input: the definition data and the scheme are outside data. A name
// slot that does not end inside the resource arena names no item; a scheme
// that breaks its arena rules is not built ("AudioMixScheme '<item>':
// <reason>" in the object log) and the helper runs nothing.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_mixer_interface.h"
#include "game/audio/mix_scheme.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/string.h"

// The definition data of both helpers: the name of the scheme's item (null
// or empty: no scheme).
struct AudioMixerHelperData {
  Ptr32<const char> scheme;
};
static_assert(sizeof(AudioMixerHelperData) == 4);

// Takes the scheme from the resources an item's data delivers: the first
// resource of the registered "AudioMixScheme" type.
class MixSchemeItemListener final : public ResourceVisitor {
 public:
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override;

  const AudioMixSchemeRecord* Record() const { return record_; }
  void Forget() { record_ = nullptr; }

 private:
  const AudioMixSchemeRecord* record_ = nullptr;
};

// What the two helpers share; `global` selects the global helper's ways.
class MixerHelperBase : public ComponentBase, public IAudioMixerHelper {
 public:
  ~MixerHelperBase() override;

  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool HasSource(const oStringA& name) const override { return scheme_.HasSource(name); }
  bool HasTarget(const oStringA& name) const override { return scheme_.HasTarget(name); }
  void SetNamedSourceValue(const oStringA& name, float value) override { scheme_.SetNamedSourceValue(name, value); }

  const MixScheme& Scheme() const { return scheme_; }
  const ItemHandle& SchemeItem() const { return item_; }
  bool ItemRequested() const { return requested_; }
  bool DataDelivered() const { return delivered_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 protected:
  MixerHelperBase(GameObject* owner, const void* data, bool global);

  virtual IAudioService* Audio() const = 0;
  virtual IItemDatabase* Items() const = 0;
  virtual IAudioConditionManager* Conditions() const = 0;
  // The object's emitters (the global helper has none).
  virtual IAudioEmitterManager* Emitters() const { return nullptr; }

 private:
  bool Update(float seconds);
  // The scheme item's name from the definition data; empty when none.
  oStringA SchemeName() const;

  // The class's frame-update list.
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  bool global_;
  bool requested_ = false;
  bool delivered_ = false;
  ItemHandle item_;
  ItemDataRef dataRef_;
  MixSchemeItemListener listener_;
  MixScheme scheme_;
};

class AudioMixerHelper final : public MixerHelperBase {
 public:
  static constexpr const char* kClassName = "AudioMixer";
  static constexpr uint32_t kClassKey = 0xE1C541BCu;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kNotLoadedText = "AudioMixerHelper is valid but has not yet loaded all data";

  AudioMixerHelper(GameObject* owner, const void* data) : MixerHelperBase(owner, data, false) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 protected:
  IAudioService* Audio() const override;
  IItemDatabase* Items() const override;
  IAudioConditionManager* Conditions() const override;
  IAudioEmitterManager* Emitters() const override;
};

class GlobalAudioMixerHelper final : public MixerHelperBase {
 public:
  static constexpr const char* kClassName = "AudioMixerSecondary";
  static constexpr uint32_t kClassKey = 0x2CD3C360u;
  static constexpr uint32_t kPoolBlock = 1;

  GlobalAudioMixerHelper(GameObject* owner, const void* data);

 protected:
  IAudioService* Audio() const override { return audio_.Get(); }
  IItemDatabase* Items() const override { return items_.Get(); }
  IAudioConditionManager* Conditions() const override { return conditions_.Get(); }

 private:
  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IAudioConditionManager> conditions_;
};
