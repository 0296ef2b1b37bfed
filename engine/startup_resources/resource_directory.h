// ResourceDirectory: the component that opens the overlays its prototype
// names ("Win32/" + name, one slot each in a node of its own), waits for
// them in its start-up phase (the reason: the first overlay not loaded) and
// then files six kinds of game data resources found in them by name, and
// indexes the physics surface database:
//
//   "ModuleDefaultPrototypes"  each record's name by its 64-bit key; later wins
//   "ModuleHitLayout"          by resource name; the first stays
//   "ModuleLoadout"            by resource name; the later wins
//   "RingCellModel"            by resource name ignoring case; the later wins
//   "ChatterTable"             by resource name, with its records' indexes
//                              by record name; the later wins
//   "PlayerEvent"              by resource name; the later wins
//
// Tables whose counts, records or strings leave their block are ignored
// with a log line. Its shutdown phase unmounts the overlays and drops the
// node. Lookups answer null (or -1) for what is not filed. Game thread.
//
// Component data: {u32 count, Ptr32 to count Ptr32 names}; no data, a
// count of 0 or a null name list: no overlays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/objects/component_base.h"
#include "engine/startup_resources/startup_tables.h"
#include "src/core/containers/array.h"

class ResourceOverlay;
class ResourceOverlayNode;

struct ResourceDirectoryData {
  uint32_t count;
  Ptr32<const Ptr32<const char>> names;
};
static_assert(sizeof(ResourceDirectoryData) == 8);

class IResourceDirectory {
 public:
  static constexpr const char* kInterfaceName = "IResourceDirectory";
  virtual const char* FindModuleDefaultPrototype(uint64_t key) const = 0;
  virtual const void* FindModuleHitLayout(const char* name) const = 0;
  virtual const void* FindModuleLoadout(const char* name) const = 0;
  virtual const void* FindRingCellModel(const char* name) const = 0;
  virtual const void* FindChatterTable(const char* name) const = 0;
  // The index of the record of that name in the named chatter table; -1
  // when either is not filed.
  virtual int32_t FindChatterRecord(const char* table, const char* record) const = 0;
  virtual const void* FindPlayerEvent(const char* name) const = 0;
  virtual const PhysicsSurfaceRecord* FindSurface(int16_t id, uint16_t value) const = 0;

 protected:
  ~IResourceDirectory() = default;
};

class ResourceDirectory final : public ComponentBase, public IResourceDirectory {
 public:
  static constexpr const char* kClassName = "ResourceDirectory";

  ResourceDirectory(GameObject* owner, const void* data);
  ~ResourceDirectory() override;

  bool ReadinessPhase1(ReadinessReporter& reporter) override { return CheckStartup(reporter); }
  bool ReadinessPhase3(ReadinessReporter& reporter) override { return CheckShutdown(reporter); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  bool CheckStartup(ReadinessReporter& reporter);
  bool CheckShutdown(ReadinessReporter& reporter);

  const char* FindModuleDefaultPrototype(uint64_t key) const override;
  const void* FindModuleHitLayout(const char* name) const override;
  const void* FindModuleLoadout(const char* name) const override;
  const void* FindRingCellModel(const char* name) const override;
  const void* FindChatterTable(const char* name) const override;
  int32_t FindChatterRecord(const char* table, const char* record) const override;
  const void* FindPlayerEvent(const char* name) const override;
  const PhysicsSurfaceRecord* FindSurface(int16_t id, uint16_t value) const override;

  ResourceOverlayNode* Node() const { return node_; }
  bool Built() const { return built_; }
  size_t SurfaceCount() const { return surfaces_.size(); }
  // The bound "PhysicsSurfacesDatabase" table once it passed its check
  // (null before Build, or when there is none), for the physics module.
  const void* SurfacesTable() const { return surfacesTable_; }

 private:
  struct Chatter {
    const void* table = nullptr;
    std::map<std::string, int32_t> records;
  };
  class Filer;
  void Build();

  ResourceOverlayNode* node_ = nullptr;
  oArray<ResourceOverlay*> overlays_;
  std::map<uint64_t, const char*> moduleDefaults_;
  std::map<std::string, const void*> hitLayouts_;
  std::map<std::string, const void*> loadouts_;
  std::unordered_map<std::string, const void*> ringCellModels_;  // lower-case names
  std::unordered_map<std::string, Chatter> chatter_;
  std::unordered_map<std::string, const void*> playerEvents_;
  std::unordered_map<uint32_t, const PhysicsSurfaceRecord*> surfaces_;
  const void* surfacesTable_ = nullptr;
  bool built_ = false;
  bool released_ = false;
};
