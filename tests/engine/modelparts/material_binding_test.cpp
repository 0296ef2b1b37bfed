// Material bindings: sources attached and detached, one rebuild a frame,
// shared material uses, reloads, the render state's count and the
// per-material sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/modelparts_log.h"
#include "src/core/text/symbol.h"

namespace {

// Records what the binding asks of it; optionally answers in direct mode
// and gives its material its own parameters.
class RecordingSource : public MaterialParameterSource {
 public:
  // Counts calls, not distinct bindings, so a source added twice to one binding reads 2 here.
  void OnAttached(MaterialBinding*) override { ++attached; }
  void OnDetached(MaterialBinding*) override { ++detached; }
  bool GetMaterialSet(const void** context) override {
    // An empty refs makes the source decline both direct mode questions, so one class serves as an
    // answering and as a silent source.
    if (refs.empty()) return false;
    *context = this;
    return true;
  }
  bool GetMaterialRefs(MaterialBinding*, const void* context, const FragmentMaterialHandle** out) override {
    // Accepts only the context that GetMaterialSet handed out, which is this object. For another
    // context the call returns false and leaves out unwritten.
    if (refs.empty() || context != this) return false;
    *out = refs.data();
    return true;
  }
  void Contribute(MaterialParamBindings& p) override {
    ++contributed;
    // Goes into the default set, the one that a material without a set of its own falls back on.
    if (everyMaterial != nullptr) p.Default().AddScalarParamB(everyMaterial);
    // ForMaterial gives the named material a set of its own, so this runs only when a test sets
    // ownMaterial. Otherwise the per-material count would rise for every source.
    if (!ownMaterial.empty()) p.ForMaterial(oSymbol(oStringA(ownMaterial.c_str()))).AddScalarParamB(ownValue);
  }
  bool ResolveNames(std::vector<oStringA>& names) override {
    // Keeps a copy of the names as they stood when this source was asked and leaves the list
    // itself unchanged.
    seen.assign(names.begin(), names.end());
    return false;
  }

  int attached = 0, detached = 0, contributed = 0;
  // The binding receives a pointer into this vector, so tests fill it before the first rebuild and
  // leave it alone afterwards.
  std::vector<FragmentMaterialHandle> refs;
  std::vector<oStringA> seen;
  FloatParamValue* everyMaterial = nullptr;
  std::string ownMaterial;
  FloatParamValue* ownValue = nullptr;
};

// The rebuild list and the log lines are shared between tests, so both are drained before each
// one. Without that, a leftover entry would change the exact counts that the tests compare.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    MaterialBinding::RunRebuildList(nullptr);  // nothing left from before
    TakeModelPartsLogLines();
  }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }

  MaterialBindingProvider provider_;
};

// Adding keeps duplicates, while removing takes out every node of the source and tells it once.
// Two adds and one remove therefore give attached 2, detached 1 and an empty list.
TEST_F(BindingTest, ASourceAddedTwiceIsToldTwiceAndRemovedOnceAtAllNodes) {
  MaterialBinding* b = provider_.CreateBinding(false, 7, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->CreationWord(), 7u);
  EXPECT_EQ(b->CreationByte(), 3u);
  RecordingSource s, stranger;
  b->AddSource(&s);
  b->AddSource(&s);
  EXPECT_EQ(s.attached, 2);
  EXPECT_EQ(b->Sources().size(), 2u);
  b->RemoveSource(&s);
  EXPECT_EQ(s.detached, 1);
  EXPECT_TRUE(b->Sources().empty());
  // A source that was never attached is still told.
  b->RemoveSource(&stranger);
  EXPECT_EQ(stranger.detached, 1);
  // Takes the address of the pointer and nulls it, which makes the repeated release below
  // harmless.
  provider_.ReleaseBinding(&b);
  EXPECT_EQ(b, nullptr);
  provider_.ReleaseBinding(&b);  // a null slot changes nothing
  EXPECT_EQ(provider_.LiveBindings(), 0u);
}

TEST_F(BindingTest, MarkingDirtyOftenGivesOneRebuildAFrame) {
  MaterialBinding* b = provider_.CreateBinding(false, 0, 0);
  RecordingSource s;
  b->AddSource(&s);
  b->SetMaterialCount(2, nullptr);
  b->SetMaterialName(0, "Paint");
  b->MarkDirty();
  b->MarkDirty();
  EXPECT_TRUE(b->IsQueued());
  // The attachment, the count, the name and both marks came before this run, yet the binding
  // stands in the list once. The return value is the number of bindings rebuilt.
  EXPECT_EQ(MaterialBinding::RunRebuildList(nullptr), 1u);
  EXPECT_EQ(s.contributed, 1);
  // Rebuilding on demand only when queued.
  EXPECT_FALSE(b->RebuildIfQueued(nullptr));
  b->MarkDirty();
  // Rebuilding on demand also takes the binding off the list, so the run further down finds
  // nothing and the sources aren't asked a third time.
  EXPECT_TRUE(b->RebuildIfQueued(nullptr));
  EXPECT_FALSE(b->IsQueued());
  EXPECT_EQ(s.contributed, 2);
  EXPECT_FALSE(b->IsQueued());
  EXPECT_EQ(MaterialBinding::RunRebuildList(nullptr), 0u);
  // The names reach the sources; slot 1 was never named.
  ASSERT_EQ(s.seen.size(), 2u);
  EXPECT_STREQ(s.seen[0].Text(), "Paint");
  EXPECT_STREQ(s.seen[1].Text(), "");
  b->RemoveSource(&s);
  provider_.ReleaseBinding(&b);
}

TEST_F(BindingTest, CountsAndSlotIndexesOutsideTheRenderStateAreRefused) {
  MaterialBinding* b = provider_.CreateBinding(false, 0, 0);
  // A count of zero still allocates a render state, with no entries, and the rebuild succeeds on
  // it. Callers can read the render state without a null check after any count is set.
  b->SetMaterialCount(0, nullptr);
  ASSERT_NE(b->RenderState(), nullptr);
  EXPECT_EQ(b->RenderState()->EntryCount(), 0u);
  EXPECT_TRUE(b->Rebuild(nullptr));

  b->SetMaterialCount(3, nullptr);
  EXPECT_EQ(b->RenderState()->EntryCount(), 3u);
  EXPECT_EQ(b->RenderState()->RefCount(), 1u);
  // With three entries the valid slots are 0 to 2, so 3 is the first one refused. Slot 9 is
  // refused as well but adds no second line to the log.
  b->SetMaterialName(3, "Past");
  b->SetMaterialName(9, "FarPast");
  std::vector<std::string> lines = TakeModelPartsLogLines();
  ASSERT_EQ(lines.size(), 1u);  // reported once
  EXPECT_NE(lines[0].find("slot 3 of 3"), std::string::npos);

  // 8,191 fits the 13-bit count; 8,192 would wrap it to 0.
  b->SetMaterialCount(MaterialRenderState::kMaxEntries, nullptr);
  EXPECT_EQ(b->RenderState()->EntryCount(), 8191u);
  // The refused count doesn't leave the previous 8,191 entries in place: the binding falls back to
  // zero materials and an empty render state, and logs the number asked for.
  b->SetMaterialCount(MaterialRenderState::kMaxEntries + 1, nullptr);
  EXPECT_EQ(b->MaterialCount(), 0u);
  EXPECT_EQ(b->RenderState()->EntryCount(), 0u);
  lines = TakeModelPartsLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("8192 materials"), std::string::npos);
  provider_.ReleaseBinding(&b);
}

// A use is shared per material and counts one record for each binding slot that holds it. Two
// bindings of Hull and Glass make two uses with two records each, and a use leaves the pool when
// its last record goes.
TEST_F(BindingTest, TwoBindingsOfOneMaterialShareOneUseUntilBothGo) {
  RecordingSource s;
  s.refs.push_back(FragmentMaterialHandle::FromName("Hull", nullptr, true));
  s.refs.push_back(FragmentMaterialHandle::FromName("Glass", nullptr, true));
  // The first argument selects direct mode, where the materials come from the source's refs and
  // not from slot names. That is why no SetMaterialName call is needed here.
  MaterialBinding* a = provider_.CreateBinding(true, 0, 0);
  MaterialBinding* b = provider_.CreateBinding(true, 0, 0);
  for (MaterialBinding* x : {a, b}) {
    x->AddSource(&s);
    x->SetMaterialCount(2, nullptr);
  }
  EXPECT_EQ(MaterialBinding::RunRebuildList(nullptr), 2u);
  EXPECT_EQ(provider_.Pool().UseCount(), 2u);
  EXPECT_EQ(a->UseOf(0), b->UseOf(0));
  EXPECT_EQ(a->UseOf(0)->records, 2u);
  // A rebuild keeps the use alive across the swap of records.
  MaterialUse* hull = a->UseOf(0);
  a->Rebuild(nullptr);
  EXPECT_EQ(a->UseOf(0), hull);
  EXPECT_EQ(hull->records, 2u);

  // A reload marks every binding on the use dirty.
  hull->handle.Ref().NotifyListeners();
  EXPECT_TRUE(a->IsQueued());
  EXPECT_TRUE(b->IsQueued());
  EXPECT_EQ(MaterialBinding::RunRebuildList(nullptr), 2u);

  a->RemoveSource(&s);
  provider_.ReleaseBinding(&a);
  // Releasing the first binding drops one record from each use, from 2 to 1, so both uses stay for
  // the second binding.
  EXPECT_EQ(provider_.Pool().UseCount(), 2u);
  EXPECT_EQ(b->UseOf(0)->records, 1u);
  b->RemoveSource(&s);
  provider_.ReleaseBinding(&b);
  EXPECT_EQ(provider_.Pool().UseCount(), 0u);
  EXPECT_TRUE(provider_.Pool().tables.empty());
}

TEST_F(BindingTest, ADirectModeBindingWithoutAnAnsweringSourceAttachesNothing) {
  RecordingSource silent;  // no refs: answers neither question
  MaterialBinding* b = provider_.CreateBinding(true, 0, 0);
  b->AddSource(&silent);
  b->SetMaterialCount(2, nullptr);
  // Having nothing to attach counts as a successful rebuild: the slots stay null and the pool
  // gains no use.
  EXPECT_TRUE(b->Rebuild(nullptr));
  EXPECT_EQ(b->UseOf(0), nullptr);
  EXPECT_EQ(b->UseOf(1), nullptr);
  EXPECT_EQ(provider_.Pool().UseCount(), 0u);
  b->RemoveSource(&silent);
  provider_.ReleaseBinding(&b);
}

// The order of sources matters here: the one that fills the default set is attached first, so the
// Hull set made by the second starts as a copy that already has pWear.
TEST_F(BindingTest, AMaterialWithParametersOfItsOwnStartsFromTheDefaultSet) {
  FloatParamValue wear("pWear"), paint("pPaint");
  RecordingSource every, own;
  every.everyMaterial = &wear;
  own.ownMaterial = "Hull";
  own.ownValue = &paint;
  MaterialBinding* b = provider_.CreateBinding(false, 0, 0);
  b->AddSource(&every);
  b->AddSource(&own);
  b->SetMaterialCount(2, nullptr);
  b->SetMaterialName(0, "Hull");
  b->SetMaterialName(1, "Glass");
  MaterialBinding::RunRebuildList(nullptr);
  MaterialParamBindings& p = b->Parameters();
  EXPECT_EQ(p.PerMaterialCount(), 1u);
  // Being named in a slot isn't enough to get a set. Glass has no parameters of its own and uses
  // the default set.
  EXPECT_FALSE(p.Contains(oSymbol(oStringA("Glass"))));
  MaterialParamSet* hull = p.Find(oSymbol(oStringA("Hull")));
  ASSERT_NE(hull, nullptr);
  ASSERT_NE(hull->Overrides(), nullptr);
  // The Hull set has the default's wear and its own paint.
  EXPECT_EQ(hull->Overrides()->ParameterCount(MaterialParamKind::kFloat), 2u);
  EXPECT_EQ(p.Default().Overrides()->ParameterCount(MaterialParamKind::kFloat), 1u);
  // One count from the default set and one from the copy in the Hull set.
  EXPECT_EQ(wear.header.useCount, 2u);
  // Three slots are written: pWear in the default set, and pWear and pPaint in the Hull set. The
  // second sync finds no version moved and writes none.
  EXPECT_EQ(p.SyncAll(), 3u);
  EXPECT_EQ(p.SyncAll(), 0u);
  // A switch lands as a static bool in every set, not versioned.
  p.AddSwitchToAll("pPaintBlendActive", true);
  ASSERT_NE(hull->StaticValues().FindByName<MaterialParamKind::kBool>("pPaintBlendActive"), nullptr);
  EXPECT_EQ(p.Default().StaticValues().FindByName<MaterialParamKind::kBool>("pPaintBlendActive")->value, 1u);
  EXPECT_EQ(p.SyncAll(), 0u);
  wear.Set(1.0f);
  // The one change to pWear is pushed to both sets that refer to it, while pPaint kept its version
  // and is skipped.
  EXPECT_EQ(p.SyncAll(), 2u);
  b->RemoveSource(&every);
  b->RemoveSource(&own);
  provider_.ReleaseBinding(&b);
  // Both values are locals that outlive the binding. Their counts must be zero before they are
  // destroyed, because a record that dies while counted is a contract fault.
  EXPECT_EQ(wear.header.useCount, 0u);
  EXPECT_EQ(paint.header.useCount, 0u);
}

}  // namespace
