/*
 * Keeps the table of name pairs and tells the attached bindings when it changes. AddPair stores a
 * pair and, if bindings are attached, subscribes changeSlot_ to the change pass; the pass calls
 * Notify, which marks the bindings dirty. ResolveNames applies the table to the slot names it is
 * handed.
 */
#include "engine/modelparts/material_name_overrides.h"

#include <atomic>

// A friend of the class, so it can name the private slot and Notify as template arguments.
struct MaterialNameOverridesPassAccess {
  using Pass = UpdatePass<MaterialNameOverrides, &MaterialNameOverrides::changeSlot_, const float&,
                          &MaterialNameOverrides::Notify>;
};

namespace {

std::atomic<uint64_t> gBindingsTold{0};

}  // namespace

const UpdatePassInvoker& MaterialNameOverrides::ChangePass() {
  static const MaterialNameOverridesPassAccess::Pass pass;
  return pass;
}

MaterialNameOverrides::~MaterialNameOverrides() {
  SubscriberSlot::UnsubscribeFrameUpdate(changeSlot_, ChangePass());
  // RemoveSource detaches the table, which erases the binding from the set.
  while (!attached_.empty()) {
    MaterialBinding* binding = *attached_.begin();
    binding->RemoveSource(this);
    // Erasing here as well makes sure the loop ends, whatever RemoveSource did to the set.
    attached_.erase(binding);
  }
}

void MaterialNameOverrides::AddPair(const Pair& pair) {
  pairs_[pair.from != nullptr ? pair.from : ""] = pair.to != nullptr ? pair.to : "";
  if (!attached_.empty()) SubscriberSlot::SubscribeFrameUpdate(changeSlot_, ChangePass());
}

const char* MaterialNameOverrides::Lookup(const char* name) const {
  auto found = pairs_.find(name != nullptr ? name : "");
  return found != pairs_.end() ? found->second.c_str() : name;
}

bool MaterialNameOverrides::ResolveNames(std::vector<oStringA>& names) {
  for (oStringA& name : names) {
    auto found = pairs_.find(name.Text());
    if (found != pairs_.end()) name = oStringA(found->second.c_str());
  }
  return true;
}

bool MaterialNameOverrides::Notify(const float& frameTime) {
  (void)frameTime;
  for (MaterialBinding* binding : attached_) binding->MarkDirty();
  gBindingsTold.fetch_add(attached_.size(), std::memory_order_relaxed);
  return true;  // one change, one notice
}

uint32_t MaterialNameOverrides::RunChangeList() {
  const uint64_t before = gBindingsTold.load(std::memory_order_relaxed);
  ComponentUpdateSystem* list = gFrameUpdateHub.FindExistingList(0, ChangePass());
  const float frameTime = 0.0f;
  if (list != nullptr && list->HasEntries()) ChangePass().Invoke(*list, &frameTime);
  // The counter only grows, so the difference is what this run told: 7 before and 10 after give 3.
  return static_cast<uint32_t>(gBindingsTold.load(std::memory_order_relaxed) - before);
}
