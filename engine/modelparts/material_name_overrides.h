// MaterialNameOverrides: a parameter source that substitutes material
// names. It holds {from, to} pairs; when a binding it is attached to
// rebuilds in name mode, every slot name equal to a from-name becomes the
// matching to-name before the binding resolves the names (each name is
// looked up once: a to b and b to c turns a into b). Model owners embed one
// table, fill it from their prototype and attach it to their instance.
//
// Pairs added while bindings are attached queue one change notice on the
// frame-update list: at the next frame every attached binding is marked
// dirty once, however many pairs came.
//
// Threads: main thread only (pairs, attachment, the frame's list).
// Bad input: null names count as empty; an empty from-name matches only
// empty material names.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/modelparts/material_binding.h"

class MaterialNameOverrides final : public MaterialParameterSource {
 public:
  struct Pair {
    const char* from;
    const char* to;
  };

  MaterialNameOverrides() = default;
  // Leaves the change list and detaches from every binding still attached.
  ~MaterialNameOverrides() override;
  MaterialNameOverrides(const MaterialNameOverrides&) = delete;
  MaterialNameOverrides& operator=(const MaterialNameOverrides&) = delete;

  // Stores the pair (a later pair of the same from-name wins).
  void AddPair(const Pair& pair);
  // The to-name stored for the name, or the given pointer when none.
  const char* Lookup(const char* name) const;
  uint32_t PairCount() const { return static_cast<uint32_t>(pairs_.size()); }
  uint32_t AttachedCount() const { return static_cast<uint32_t>(attached_.size()); }
  bool NoticeQueued() const { return changeSlot_.GetState() != SubscriberSlot::kNone; }

  // The frame's run of the change list (the frame-update hub runs the same
  // pass); answers the bindings told.
  static uint32_t RunChangeList();

  void OnAttached(MaterialBinding* binding) override { attached_.insert(binding); }
  void OnDetached(MaterialBinding* binding) override { attached_.erase(binding); }
  bool ResolveNames(std::vector<oStringA>& names) override;

 private:
  bool Notify(const float& frameTime);
  static const UpdatePassInvoker& ChangePass();

  SubscriberSlot changeSlot_;
  std::unordered_map<std::string, std::string> pairs_;
  std::set<MaterialBinding*> attached_;
  friend struct MaterialNameOverridesPassAccess;
};
