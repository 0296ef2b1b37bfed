// FactionPackage: the resource package a faction or permit registry reads:
// requested as "Win32/" + path under the resource manager's lock (the load
// goes on with the resource manager's service; the registry's readiness
// waits for it), walked once (every loaded resource handed to a callback
// with a checker of its file's blocks) and released again under the lock.
//
// The resource kinds of the faction module: "Faction", "FactionRelationships"
// and "Permit" (group "Project", version 1, tags "faction",
// "factionRelationships", "permit"), registered by RegisterFactionKinds
// (counted: the first call registers, the last unregister frees).
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/objects/prototype_item.h"
#include "src/core/text/string.h"

class ResourceOverlay;
class ResourceOverlayNode;
class ResourceTypeInfo;

struct FactionKinds {
  static constexpr const char* kGroup = "Project";
  static constexpr uint32_t kVersion = 1;
  static constexpr const char* kFactionType = "Faction";
  static constexpr const char* kFactionTag = "faction";
  static constexpr const char* kRelationshipsType = "FactionRelationships";
  static constexpr const char* kRelationshipsTag = "factionRelationships";
  static constexpr const char* kPermitType = "Permit";
  static constexpr const char* kPermitTag = "permit";
};

bool RegisterFactionKinds();
void UnregisterFactionKinds();
// Null while the kinds are not registered.
const ResourceTypeInfo* FactionKindType();
const ResourceTypeInfo* FactionRelationshipsKindType();
const ResourceTypeInfo* PermitKindType();

class FactionPackage {
 public:
  // (resource name, the record's arena offset, its type, its file's blocks)
  using Callback = std::function<void(const char*, uint32_t, const ResourceTypeInfo*, const ArenaItemChecker&)>;

  FactionPackage() = default;
  ~FactionPackage() { Release(); }
  FactionPackage(const FactionPackage&) = delete;
  FactionPackage& operator=(const FactionPackage&) = delete;

  // Starts loading "Win32/" + path; false without a resource manager.
  bool Request(const char* path);
  bool IsRequested() const { return node_ != nullptr; }
  // The overlay's load state (0 not requested, 1 loading, 2 loaded, -1
  // failed).
  int32_t LoadState() const;
  const oStringA& Path() const { return path_; }
  // Hands every loaded resource to the callback.
  void Walk(const Callback& callback);
  void Release();

 private:
  oStringA path_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};
