/*
 * Builds the pipeline's pass groups from a constant table and fills each with its render layers.
 * CreatePassGroups makes one PassKind per table row, stores it in groups_ and passes it to
 * FillPassGroup, which chooses the layers by comparing the pointer with the stored ones. The
 * predicates, the mask and PassName rely on the same pointer comparison, so they answer false, 0
 * or null until the groups exist. Release undoes everything and allows the set to be made again.
 */
#include "engine/graphics/pass_groups.h"

#include <new>

#include "engine/graphics/graphics_log.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"

namespace {

// The position in this table is the layer index, so the order must agree with the pass constants
// in the header: "Opaque" is entry 5, "Alpha" entry 10, "AlphaSort" entry 11. Inserting a name
// shifts all later ones.
const char* const kScenePassNames[PipelinePassGroups::kScenePassCount] = {"DistantEarly",
                                                                          "DistantStars",
                                                                          "DistantMid",
                                                                          "DistantLate",
                                                                          "DistantLit",
                                                                          "Opaque",
                                                                          "OpaqueZBias",
                                                                          "OpaquePost",
                                                                          "AlphaEarly0",
                                                                          "AlphaEarly1",
                                                                          "Alpha",
                                                                          "AlphaSort",
                                                                          "PostAlphaGUI",
                                                                          "ScreenDistortion",
                                                                          "ScreenDistortionAlphaSort",
                                                                          "PostScreenDistortionAlphaSort",
                                                                          "CockpitBackground0",
                                                                          "CockpitBackground1",
                                                                          "CockpitEarly",
                                                                          "CockpitMid",
                                                                          "CockpitLate",
                                                                          "OpaqueForward",
                                                                          "OpaqueForwardAlpha",
                                                                          "CockpitOpaqueForward",
                                                                          "CockpitOpaqueForwardAlpha"};

// Indexed like the scene names; "PostGui_AlphaSort" must stay entry 2 to match
// kPostGuiAlphaSortPass.
const char* const kPostGuiPassNames[PipelinePassGroups::kPostGuiPassCount] = {
    "PostGui_Background", "PostGui_Early",      "PostGui_AlphaSort", "PostGui_LateBackground",
    "PostGui_Late",       "PostGui_LateSystem", "PostGui_Mouse"};

// One row per group, in the order of the Group enum, which indexes the table. The suffix array
// holds at most seven entries, and "GBuffer" uses all of them; suffixCount says how many are real,
// which matters because "HDR" has an empty string as a genuine suffix.
struct GroupRow {
  const char* name;
  uint32_t passCount;
  uint32_t kind;
  const char* suffixes[7];
  uint32_t suffixCount;
};

// "DepthWrite" is the one suffix without a leading underscore and
// "_GbufferBeyondFarPlane" has a lower-case "b": the materials use them so.
const GroupRow kGroups[PipelinePassGroups::kGroupCount] = {
    {"HDR", 25, 1, {"_ScalableSSAO", ""}, 2},
    {"PostGui", 7, 1, {"_PostGui"}, 1},
    {"GBuffer",
     25,
     2,
     {"_GBuffer", "_GBufferWithForward", "_GBufferWithForwardSwitchable", "_GBufferMask", "_SchematicPass",
      "_DepthWriteMinBlend", "DepthWrite"},
     7},
    {"GBufferStampNormals", 25, 2, {"_GBufferStampNormals", "_GBufferStampNormals2", "_GbufferBeyondFarPlane"}, 3},
    {"ReducedSize", 25, 1, {"_ReducedSize"}, 1},
};

}  // namespace

PipelinePassGroups::~PipelinePassGroups() { Release(); }

const char* PipelinePassGroups::GroupName(Group group) { return group < kGroupCount ? kGroups[group].name : nullptr; }

const char* PipelinePassGroups::ScenePassName(uint32_t index) {
  return index < kScenePassCount ? kScenePassNames[index] : nullptr;
}

const char* PipelinePassGroups::PostGuiPassName(uint32_t index) {
  return index < kPostGuiPassCount ? kPostGuiPassNames[index] : nullptr;
}

bool PipelinePassGroups::CreatePassGroups(oFragmentRenderManager* manager) {
  if (manager == nullptr) return false;
  if (manager_ != nullptr) {
    GraphicsLogLine(oStringA("Pass groups: made already"));
    return false;
  }
  // Set before the loop, so a call that fails halfway also counts as made: another attempt is
  // refused until Release clears manager_.
  manager_ = manager;
  for (uint32_t g = 0; g < kGroupCount; ++g) {
    const GroupRow& row = kGroups[g];
    // passKindCount is read anew for each group, since every registered group moves the next free
    // slot on. If three kinds exist beforehand, "HDR" asks for slot 3 and "PostGui" for slot 4.
    PassKind* group = new (std::nothrow)
        PassKind(manager, row.name, manager->passKindCount, row.passCount, row.kind, row.suffixes, row.suffixCount);
    if (group == nullptr) return false;
    // A refused group is deleted here because it has not been stored in groups_, so Release would
    // never find it.
    if (!group->IsRegistered()) {
      GraphicsLogLine(oStringA::FromFormat("Pass groups: the renderer refused the group \"%s\"", row.name));
      delete group;
      return false;
    }
    // Must come before the fill: FillPassGroup searches groups_ for the pointer and does nothing
    // when it is not there.
    groups_[g] = group;
    FillPassGroup(group);
  }
  return true;
}

void PipelinePassGroups::FillPassGroup(PassKind* group) {
  if (group == nullptr) return;
  uint32_t slot = kGroupCount;
  for (uint32_t g = 0; g < kGroupCount; ++g) {
    if (groups_[g] == group) slot = g;
  }
  if (slot == kGroupCount) return;  // not one of ours: nothing to fill
  if (IsSceneGroup(group)) {
    const bool main = IsMainGroup(group);
    // The smaller of the group's capacity and the name table's length, so neither the kind's
    // layers nor kScenePassNames and passes_ are overrun.
    const uint32_t count = group->layerCapacity < kScenePassCount ? group->layerCapacity : kScenePassCount;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t kindFlags = 0;
      bool sorted = false;
      // The z-bias flag applies in every scene group, whereas the opaque and alpha flags and the
      // sorting are for the main group alone. Pass 10 thus gets flag 2 in "HDR" but 0 in
      // "GBuffer".
      if (i == kOpaqueZBiasPass) kindFlags = RenderLayer::kZBiased;
      if (main) {
        if (i == kOpaquePass) kindFlags = 1;
        if (i == kAlphaPass) kindFlags = 2;
        sorted = i == kAlphaSortPass || i == kScreenDistortionAlphaSortPass;
      }
      // Layers already there are kept, so filling a group twice neither leaks nor duplicates them.
      // A failed allocation leaves the entry null, and a later fill can try it again.
      if (passes_[slot][i] == nullptr) {
        passes_[slot][i] = new (std::nothrow) RenderLayer(group, kScenePassNames[i], i, kindFlags, sorted);
      }
    }
    group->defaultLayer = static_cast<int32_t>(kOpaquePass);
    group->alphaLayer = static_cast<int32_t>(kAlphaPass);
    group->sortedAlphaLayer = static_cast<int32_t>(kAlphaSortPass);
  } else if (IsPostGuiGroup(group)) {
    const uint32_t count = group->layerCapacity < kPostGuiPassCount ? group->layerCapacity : kPostGuiPassCount;
    for (uint32_t i = 0; i < count; ++i) {
      if (passes_[slot][i] == nullptr) {
        passes_[slot][i] =
            new (std::nothrow) RenderLayer(group, kPostGuiPassNames[i], i, 0, i == kPostGuiAlphaSortPass);
      }
    }
    // Only the sorted alpha index is set for this group; defaultLayer and alphaLayer keep the
    // values PassKind gave them.
    group->sortedAlphaLayer = static_cast<int32_t>(kPostGuiAlphaSortPass);
  }
}

void PipelinePassGroups::Release() {
  // Goes backwards through the groups, and g is signed so that the loop can end below zero. Layers
  // are deleted before their group because each was constructed with a pointer to it. Entries
  // never made are null, which delete accepts, so a partly built set or a second call is fine.
  for (int32_t g = kGroupCount - 1; g >= 0; --g) {
    for (RenderLayer*& pass : passes_[g]) {
      delete pass;
      pass = nullptr;
    }
    delete groups_[g];
    groups_[g] = nullptr;
  }
  manager_ = nullptr;
}

bool PipelinePassGroups::IsSceneGroup(const PassKind* group) const {
  // The null test is needed because groups_ entries are null before creation, and a null argument
  // would otherwise match them.
  return group != nullptr && (group == groups_[kHdr] || group == groups_[kGBuffer] ||
                              group == groups_[kGBufferStampNormals] || group == groups_[kReducedSize]);
}

bool PipelinePassGroups::IsMainGroup(const PassKind* group) const { return group != nullptr && group == groups_[kHdr]; }

bool PipelinePassGroups::IsPostGuiGroup(const PassKind* group) const {
  return group != nullptr && group == groups_[kPostGui];
}

uint32_t PipelinePassGroups::SceneGroupMask() const {
  uint32_t mask = 0;
  // Groups not made yet add no bits. With masks 4, 16, 32 and 64 the result is 116; the post-GUI
  // group is left out.
  for (Group g : {kHdr, kGBuffer, kGBufferStampNormals, kReducedSize}) {
    if (groups_[g] != nullptr) mask |= groups_[g]->mask;
  }
  return mask;
}

const char* PipelinePassGroups::PassName(const RenderLayer* pass) const {
  if (pass == nullptr) return nullptr;
  // The index alone is ambiguous, so the group picks the table: index 2 is "DistantMid" in a scene
  // group and "PostGui_AlphaSort" in the post-GUI group.
  if (IsSceneGroup(pass->passKind)) return ScenePassName(pass->index);
  if (IsPostGuiGroup(pass->passKind)) return PostGuiPassName(pass->index);
  return nullptr;
}
