// AudioEmitterManager: the component that gives an object its set of
// positional sound sources. From the object's emitters resource (found in
// the scope of the item its AudioEmitterLibrary keeps loaded, under the
// object's item name or an explicit name of its description) it makes one
// AudioEmitter per entry, places each on the object's kinematic rig, keeps
// them by name and in groups ("All" and the resource's own), holds the
// soundbank items they need, and every frame moves them with the object
// and switches them on and off by the listener's distance, at most the
// activation budget of them a frame (1; 50 on the player's own object).
//
// Readiness phase 2 waits for the object's emitter library (when it has
// one) to be ready, loads the set, waits for the soundbanks (the player's
// own object only), the location and the rig, then builds the emitters and
// groups; phase 4 releases them so a later start builds them again.
// Activation joins the audio update list and the frame-of-reference shift
// notices; deactivation leaves both, the emitters keeping their states.
//
// Bad input: the resource is checked as a whole before use
// (audio_emitter_set.h); a set that fails is logged ("AudioEmitters
// '<name>': <reason>") and counts as empty: no emitters, an empty "All"
// group, audible radius 0. A group member or attach node that does not
// exist leaves an empty member or no node.
//
// Game thread; the update runs in the audio service's update list.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_emitter.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/audio_service.h"
#include "game/audio/flight_transition_state.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"

class IAudioConditionManager;
class ResourceObject;

// The component description: words 0 and 1 not read; explicit emitter-set
// names for the player's own object and for others (null: none).
struct AudioEmitterManagerData {
  uint32_t unread[2];
  Ptr32<const char> selfSet;
  Ptr32<const char> otherSet;
};
static_assert(sizeof(AudioEmitterManagerData) == 16);

struct AudioNameNoCase {
  static uint32_t Hash(const oStringA& name) { return HashStringNoCase(name.Text()); }
  static bool Equal(const oStringA& a, const oStringA& b) { return oStringA::EqualsNoCase(a, b); }
};

class AudioEmitterManager final : public ComponentBase, public IAudioEmitterManager {
 public:
  static constexpr const char* kClassName = "AudioEmitterManager";
  static constexpr uint32_t kClassKey = 0x8EF3B72Cu;
  static constexpr uint32_t kPoolBlock = 32;
  static constexpr uint32_t kBudget = 1;
  static constexpr uint32_t kSelfBudget = 50;
  static constexpr const char* kSoundbankWait =
      "AudioEmitterManager is waiting for the following soundbanks to be loaded: ";
  static constexpr const char* kLocationWait = "m_locationIF is not ready to use yet";
  static constexpr const char* kEmittersWait = "waiting for AudioEmitterManager to add emitters";
  static constexpr const char* kLibraryWait = "waiting for the emitter library's item data";
  static constexpr const char* kSelfSuffix = "_Emitters_Self";
  static constexpr const char* kOtherSuffix = "_Emitters_Other";
  static constexpr float kDegreesToRadians = 0.017453292f;

  AudioEmitterManager(GameObject* owner, const void* data);
  ~AudioEmitterManager() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override { return CheckReady(reporter); }
  bool ReadinessPhase4(ReadinessReporter& reporter) override { return Shutdown(reporter); }
  void OnActivated() override { OnActivate(); }
  void OnDeactivated() override { OnDeactivate(); }

  bool CheckReady(ReadinessReporter& reporter);
  bool Shutdown(ReadinessReporter& reporter);
  void OnActivate();
  void OnDeactivate();
  // One frame with the listener's transform.
  void Update(float dt, const oMatrix44& listener);
  // Loads the named set from the context (an empty or unknown name, or a
  // set that fails its checks, gives the empty set).
  void LoadEmitterSet(const oStringA& name, ResourceObject* context);
  // A set read elsewhere (a tool's scene) that the next phase 2 takes in
  // place of the resource.
  void UseEmitterSet(AudioEmitterSetData set);

  // IAudioEmitterManager.
  bool IsReady(ReadinessReporter& reporter) override;
  bool HasEmitter(const char* name) const override;
  bool HasGroup(const char* name) const override;
  void PostEvent(const char* emitter, const char* event) override;
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc& desc, const oMatrix44& world) override;
  void PlaceEmitterAt(AudioEmitter* emitter, const oMatrix44& world) override;
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override;
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override;
  oStringA EmitterSetName() const override;
  bool IsSilent() const override { return silent_; }

  // The placement of an entry relative to the model: its attach node's
  // model transform (identity for "ModelOrigin" or a missing node), moved
  // by the offset and turned by the yaw about the up row.
  oMatrix44 EntryPlacement(const AudioEmitterSetData::Entry& entry) const;
  // The node an entry's attach point names ("!" names take the entry's
  // prefix, else the rig's default one); null when the rig has none.
  const KinematicOutput* FindAttachNode(const AudioEmitterSetData::Entry& entry) const;

  uint32_t ActivationBudget() const { return budget_; }
  bool WaitingForSoundbanks() const { return waitingForSoundbanks_; }
  bool EmittersAdded() const { return emittersAdded_; }
  bool InRange() const { return inRange_; }
  bool AlwaysActive() const { return alwaysActive_; }
  float CullingRadius2() const { return cullingRadius2_; }
  const AudioEmitterSetData& Set() const { return set_; }
  uint32_t EmitterCount() const { return emitters_.Count(); }

 private:
  void UseLoadedSet(const AudioEmitterSetData& set);
  bool IsSelf() const;
  IAudioEmitterLibrary* Library() const;
  IKinematicRig* Rig() const { return rig_.Get(); }
  oMatrix44 ObjectTransform() const;
  // The frame the set follows: the root node's world transform, else the
  // object's.
  oMatrix44 Frame() const;
  bool SoundbankWait(ReadinessReporter& reporter) const;
  void BuildSoundbankList();
  void ConfigureEmitter(AudioEmitter* emitter, const AudioEmitterSetData::Entry& entry, bool self);
  void AddSoundbanks(AudioEmitterDesc* desc, const std::vector<oStringA>& names) const;
  bool ConditionHolds(const oStringA& text) const;
  void BuildEmitters();
  void BuildGroups();
  void PlaceEmitter(AudioEmitter* emitter, const oMatrix44& frame, float step, bool track);
  void Store(const oStringA& name, const CountedPtr<AudioEmitter>& emitter);
  bool OnUpdate(const AudioUpdateArgument& argument);
  bool OnShift(const oMatrix44& shift);

  static const UpdatePassInvoker& UpdateKey();
  static const UpdatePassInvoker& ShiftKey();

  UpdateSlot update_;
  UpdateSlot shift_;
  uint32_t budget_ = kBudget;
  InterfaceRef<IShipControl> ship_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IFlightTransitionState> flight_;
  InterfaceRef<IKinematicRig> rig_;
  oHashMap<oStringA, CountedPtr<AudioEmitter>, AudioNameNoCase> emitters_;
  const KinematicOutput* rootNode_ = nullptr;
  bool emittersAdded_ = false;
  oHashMap<oStringA, CountedPtr<AudioEmitterGroup>, AudioNameNoCase> groups_;
  float cullingRadius2_ = 0.0f;
  AudioEmitterSetData set_;
  bool setLoaded_ = false;
  AudioEmitterSetData givenSet_;
  bool given_ = false;
  float audibleRadius2_ = 0.0f;
  std::vector<std::pair<ItemHandle, ItemDataRef>> soundbanks_;
  bool waitingForSoundbanks_ = false;
  float listenerDistance2_ = 0.0f;
  bool silent_ = true;
  bool inRange_ = true;
  bool skipVelocity_ = false;
  bool alwaysActive_ = false;
};
