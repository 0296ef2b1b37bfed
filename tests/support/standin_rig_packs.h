// Real kinematic rigs for tests that fly, hit or place objects on them:
// the rig runtime the tools start (headless model kinds, animation, the
// kinematics module), model and "KRig" packs mounted in one resource scope,
// and an item set whose items' data stand in that scope, so that a rig
// component naming an item builds on its hull's collision model as in play.
// The built stand-in packs (StandInShipHulls, StandInRigs) give the flying
// ships: "StandInShipLight" (the 20 x 8 x 40 m hull box and its navigation
// capsule of radius 4 and length 40), "StandInShipHeavy" (60 x 20 x 120 m,
// capsule 10 by 120); WritePacks makes others from model and rig sources.
//
// Start after the object world (its resource arena) and before the objects;
// register Items() where the rigs look items up; Stop after the objects
// died. A test whose own item database mounts the packs (as its shared item
// data) starts the runtime alone, before that database builds, and stops
// after it is torn down. The physics layer's model builder must be installed for rigs to get
// bodies (the physics module installs it). Single-threaded.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/kinematics/kinematic_rig.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "tests/support/rig_pack_items.h"
#include "tools/rigwriter/rig_writer.h"
#include "tools/standin_models/standin_models.h"
#include "tools/systemrender/rig_runtime.h"

namespace test_support {

class StandInRigPacks {
 public:
  StandInRigPacks() = default;
  ~StandInRigPacks() { Stop(); }
  StandInRigPacks(const StandInRigPacks&) = delete;
  StandInRigPacks& operator=(const StandInRigPacks&) = delete;

  // The built stand-in hull and rig packs under the item set's root.
  static std::vector<std::string> BuiltPacks(const std::string& itemsRoot) {
    return {itemsRoot + "/Win32/StandInShipHulls", itemsRoot + "/Win32/StandInRigs"};
  }

  // Writes the model description file (tools/standin_models) and the rig
  // sources (rigc) as packs in folder and appends their bases to packs.
  static bool WritePacks(const std::string& modelsFile, const std::string& rigSources, const std::string& folder,
                         std::vector<std::string>* packs, std::string* error) {
    if (!modelsFile.empty()) {
      if (!standin_models::WriteStandInModels(modelsFile, folder + "/Models", error)) return false;
      packs->push_back(folder + "/Models");
    }
    if (!rigSources.empty()) {
      PackWriterOutput out;
      if (!CompileRigPack(rigSources, out, error)) return false;
      if (!out.WriteFiles(folder + "/Rigs")) {
        *error = "the rig pack cannot be written in " + folder;
        return false;
      }
      packs->push_back(folder + "/Rigs");
    }
    return true;
  }

  // The runtime started and the packs (bases without ".ovl", earlier ones
  // first) mounted and loaded in one scope; false with the reason otherwise.
  bool Start(const std::vector<std::string>& packs, std::string* error) {
    if (!StartRuntime(error)) return false;
    node_ = ResourceSystem::NewOverlayNode(static_cast<uint32_t>(packs.size()));
    if (node_ == nullptr) {
      *error = "no overlay node";
      return false;
    }
    overlays_.assign(packs.size(), nullptr);
    for (size_t i = 0; i < packs.size(); ++i) {
      oStringA base;
      NormalisePath(base, oStringA(packs[i].c_str()));
      overlays_[i] = MountOverlay(node_, static_cast<uint32_t>(i), base.Text());
      for (int turn = 0; turn < 1000 && overlays_[i] != nullptr && overlays_[i]->GetLoadState() == 1; ++turn) {
        ResourceManager::Get()->ProcessQueue();
      }
      if (overlays_[i] == nullptr || overlays_[i]->GetLoadState() != 2) {
        *error = "the pack " + packs[i] + " does not load";
        return false;
      }
    }
    items_.unit.scope = node_;
    return true;
  }

  // The rig runtime alone (the model kinds, animation, the kinematics
  // module); false with the reason when it cannot start.
  bool StartRuntime(std::string* error) {
    runtime_ = std::make_unique<systemrender::RigRuntime>();
    return runtime_->Start(nullptr, error);
  }

  // The item (its data the packs) the rigs find by key.
  void AddItem(const char* name) { items_.Add(name); }
  // Whether the items' data counts as loaded (it does at first).
  void SetItemDataLoaded(bool loaded) { items_.unit.loaded = loaded; }
  IItemDatabase* Items() { return &items_; }

  // A rig component's record in the resource arena: the item's rig (or the
  // named one in the item's scope) with the model flags, the flying ships'
  // 6 by default. Without an item nor a name the rig waits for the item
  // its owner hands it (IRigItemBinding).
  static KinematicRigDescriptor* Descriptor(const char* item, const char* name = nullptr, uint16_t flags = 6) {
    auto* d = static_cast<KinematicRigDescriptor*>(ResourceArena::Get()->Allocate(sizeof(KinematicRigDescriptor)));
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->exchangeItemKey = item != nullptr ? ItemKeyOfName(item) : kNoItemKey;
    if (name != nullptr) {
      auto* text = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(name) + 1));
      std::memcpy(text, name, std::strlen(name) + 1);
      d->exchangeSymbolName = text;
    }
    d->flags = flags;
    return d;
  }

  // The packs unmounted, then the runtime let go.
  void Stop() {
    if (node_ != nullptr) {
      for (size_t i = 0; i < overlays_.size(); ++i) {
        if (overlays_[i] != nullptr) UnmountOverlay(node_, static_cast<uint32_t>(i), &overlays_[i]);
      }
      node_->Release();
      node_ = nullptr;
      ResourceManager::Get()->ProcessQueue();
    }
    overlays_.clear();
    runtime_.reset();
  }

 private:
  std::unique_ptr<systemrender::RigRuntime> runtime_;
  ResourceOverlayNode* node_ = nullptr;
  std::vector<ResourceOverlay*> overlays_;
  RigPackItems items_;
};

}  // namespace test_support
