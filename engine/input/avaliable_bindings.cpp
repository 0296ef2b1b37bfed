/*
 * Turns a packed item into a flat list of semantics, then lets a settings object take its defaults
 * from that list. The reader walks from root to groups to semantics and tests each table and name
 * with the checker before using it. Results gather in a local list, so the caller's list is filled
 * only after the last record has passed.
 */
#include "engine/input/avaliable_bindings.h"

bool ReadAvaliableBindings(uint32_t arenaOffset, const ArenaItemChecker& checker, SemanticList* out, oStringA* error) {
  auto fail = [error](const char* reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  out->clear();
  if (!checker.Inside(arenaOffset, sizeof(AvaliableBindingsRecord), 4)) return fail("the root lies outside its block");
  const auto* root = Ptr32<AvaliableBindingsRecord>::FromOffset(arenaOffset).Get();
  if (root == nullptr) return fail("the root lies outside the arena");
  const uint32_t groupCount = root->count;
  // The count is widened before multiplying: 214748365 groups of 20 bytes need 4294967300 bytes,
  // which 32 bits would wrap to 4.
  if (groupCount != 0 && !checker.Inside(root->groups.Offset(), uint64_t{groupCount} * sizeof(BindingGroupRecord), 4)) {
    return fail("the group table lies outside its block");
  }
  SemanticList list;
  for (uint32_t g = 0; g < groupCount; ++g) {
    const BindingGroupRecord& group = root->groups.Get()[g];
    if (group.count != 0 &&
        !checker.Inside(group.semantics.Offset(), uint64_t{group.count} * sizeof(BindingSemanticRecord), 4)) {
      return fail("a semantic table lies outside its block");
    }
    for (uint32_t s = 0; s < group.count; ++s) {
      const BindingSemanticRecord& record = group.semantics.Get()[s];
      if (!checker.Text(record.name.Offset())) return fail("a semantic's name does not end inside its block");
      BindingSemantic semantic;
      semantic.name = record.name.Get();
      semantic.kind = record.kind;
      semantic.toggleAllowed = record.toggleAllowed != 0;
      // Copied from the group, because the flat list keeps no group boundaries.
      semantic.deviceTestExempt = group.deviceTestExempt != 0;
      list.push_back(semantic);
    }
  }
  *out = std::move(list);
  return true;
}

void ApplySchemeDefaults(ControlSchemeSettings& settings, const SemanticList& semantics) {
  for (const BindingSemantic& semantic : semantics) settings.ResetSemantic(semantic);
}
