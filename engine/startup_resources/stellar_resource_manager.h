// StellarResourceManager: the component that opens the client's fixed
// resource groups ("Core", "Main", "Audio", "Particles", "Localised"),
// waits until they are loaded, reads the "Main" list of languages, answers
// lookups by name in the core node, lets the language replace the localised
// group, and gives everything back in a fixed order when its object shuts
// down. Its readiness phase 1 is the start-up check, phase 3 the shutdown
// check; the others are ready at once.
//
// It registers IStellarResourceGroups, IStellarResourceLookup and
// IStellarResourceNotifications (the resource notification sets) with its
// object. The core node comes from IRootObjectProvider and the language
// from IApplication (both found through the object's interface lookup).
// Game thread (the object's phase driver); nodes and overlays change under
// the counted resource lock. An overlay of a group that fails to load is
// logged once with its file and reason, and the start-up then waits naming
// it ("Overlay <path> failed to load: <file>: <reason>"); one still loading
// is named as "Waiting for overlay <path>". A language text that is not a folder pair of
// letters, digits, '_' and '-' around one '/' is logged and replaced by
// "English/UK"; an empty one means "English/UK".
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/object_id.h"
#include "engine/startup_resources/resource_notification_set.h"
#include "engine/startup_resources/startup_services.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ObjectPrototype;
class ResourceOverlay;
class ResourceOverlayNode;
class PrototypeResourceType;

struct StartupLanguagePair {
  oStringA name;
  oStringA folder;
};

class IStellarResourceGroups {
 public:
  static constexpr const char* kInterfaceName = "IStellarResourceGroups";
  virtual bool IsStarted() const = 0;
  virtual bool IsReleased() const = 0;
  virtual ResourceOverlayNode* GetGroup(uint32_t group) const = 0;
  virtual const char* GetGroupName(uint32_t group) const = 0;
  virtual bool AllGroupsLoaded() const = 0;
  virtual const oArray<StartupLanguagePair>& GetMainList() const = 0;
  virtual void SetLanguage(const oStringA& text) = 0;
  // True when every overlay of the localised group has loaded (false while
  // none is mounted).
  virtual bool IsLanguageLoaded() const = 0;

 protected:
  ~IStellarResourceGroups() = default;
};

// Lookups in the core node by a qualified name ("item:tag").
class IStellarResourceLookup {
 public:
  static constexpr const char* kInterfaceName = "IStellarResourceLookup";
  virtual bool IsResourceLoaded(const oStringA& qualifiedName) const = 0;
  virtual void* GetResource(const oStringA& qualifiedName) const = 0;
  // The object prototype of that name (a plain name); null when unbound.
  virtual const ObjectPrototype* GetPrototype(const oStringA& name) const = 0;
  // The same, for the object of an id while it is in its
  // variable-initialisation state; null otherwise.
  virtual const ObjectPrototype* GetPrototypeForObject(const oStringA& name, ObjectId id) const = 0;

 protected:
  ~IStellarResourceLookup() = default;
};

class StellarResourceManager final : public ComponentBase,
                                     public IStellarResourceGroups,
                                     public IStellarResourceLookup,
                                     public IStellarResourceNotifications {
 public:
  static constexpr const char* kClassName = "StellarResourceManager";
  static constexpr uint32_t kGroups = 5;
  enum Group : uint32_t { kCore = 0, kMain = 1, kAudio = 2, kParticles = 3, kLocalised = 4 };
  static constexpr const char* kLocalisedPrefix = "Win32/Global/Localised/";
  static constexpr const char* kDefaultLanguage = "English/UK";
  // The "Main" resource: its qualified name and type.
  static constexpr const char* kMainName = "Main:main";
  static constexpr const char* kMainTypeGroup = "Project";
  static constexpr const char* kMainTypeName = "Main";
  static constexpr uint32_t kMainTypeVersion = 1;
  static constexpr const char* kMainTypeTag = "main";

  StellarResourceManager(GameObject* owner, const void* data);
  ~StellarResourceManager() override;

  bool ReadinessPhase1(ReadinessReporter& reporter) override { return CheckStartup(reporter); }
  bool ReadinessPhase3(ReadinessReporter& reporter) override { return CheckShutdown(reporter); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  bool CheckStartup(ReadinessReporter& reporter);
  bool CheckShutdown(ReadinessReporter& reporter);

  // IStellarResourceGroups.
  bool IsStarted() const override { return started_; }
  bool IsReleased() const override { return released_; }
  ResourceOverlayNode* GetGroup(uint32_t group) const override;
  const char* GetGroupName(uint32_t group) const override;
  bool AllGroupsLoaded() const override { return FirstNotLoaded() == nullptr; }
  const oArray<StartupLanguagePair>& GetMainList() const override { return mainList_; }
  void SetLanguage(const oStringA& text) override;
  bool IsLanguageLoaded() const override;

  // IStellarResourceNotifications: ready once started; the process's sets.
  bool IsReady() const override { return started_; }
  ResourceNotificationSet* GetNotificationSet(uint32_t index) override { return ResourceNotificationSet::Get(index); }

  // IStellarResourceLookup.
  bool IsResourceLoaded(const oStringA& qualifiedName) const override;
  void* GetResource(const oStringA& qualifiedName) const override;
  const ObjectPrototype* GetPrototype(const oStringA& name) const override;
  const ObjectPrototype* GetPrototypeForObject(const oStringA& name, ObjectId id) const override;

  int32_t State() const { return state_; }
  // Tests only: puts the start-up state machine into any state.
  void SetStateForTesting(int32_t state) { state_ = state; }
  // The overlays mounted into a group, in mounting order.
  const oArray<ResourceOverlay*>* Mounted(uint32_t group) const;

  // A language text fit for a folder path: letters, digits, '_' and '-'
  // around exactly one '/'.
  static bool IsLanguageFolder(const oStringA& text);

  // Observer of mounts and unmounts ("mount <group> <slot> <path>",
  // "unmount ..."); null: none.
  using Observer = void (*)(const char* line, void* user);
  static void SetObserver(Observer observer, void* user);

 private:
  struct GroupEntry {
    ResourceOverlayNode* node = nullptr;
    oArray<ResourceOverlay*> overlays;
  };

  void ResolveServices();
  void Mount(uint32_t group, const char* path);
  void UnmountAll(uint32_t group);
  void MountLocalised(const oStringA& text);
  ResourceOverlay* FirstNotLoaded() const;
  // Logs each overlay that failed, once ("<path> failed to load: <file>:
  // <reason>"); answers the first that failed (null: none).
  ResourceOverlay* TellFailures();
  static oStringA OverlayFailure(const ResourceOverlay& overlay);
  void ReadMainList();
  ResourceOverlayNode* CoreNodeFromApplication() const;
  PrototypeResourceType* Prototypes() const;

  int32_t state_ = 0;
  GroupEntry groups_[kGroups];
  oArray<StartupLanguagePair> mainList_;
  oArray<const ResourceOverlay*> failuresTold_;
  InterfaceRef<IAudioServiceGate> audio_;
  InterfaceRef<IRenderingService> rendering_;
  bool started_ = false;
  bool released_ = false;
};
