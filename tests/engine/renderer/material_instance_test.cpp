// Material instances and variants: sharing through the caches, filters,
// render layers, the fallback material, lifetimes and concurrent requests.
#include "engine/renderer/material_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

#include "engine/renderer/fragment_material_set.h"
#include "engine/renderer/material_filter.h"
#include "engine/renderer/material_param_block.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "tests/engine/renderer/material_test_support.h"

namespace {

using material_test::MaterialDescription;
using material_test::Raw;

// A parameter set over its own bytes: records {name, kind, offset} then
// values, offsets counted from the first record.
class OwnedSet : public MaterialParameterSet {
 public:
  // The records take six bytes apiece and the four-byte values follow them. With two floats and
  // one int the records fill 18 bytes, so the values start at offsets 18, 22 and 26, floats first.
  // The caller owns the reference the new set starts with and must release it.
  static OwnedSet* Make(std::vector<std::pair<std::string, float>> floats,
                        std::vector<std::pair<std::string, int32_t>> ints) {
    std::vector<uint8_t> bytes;
    const uint32_t count = static_cast<uint32_t>(floats.size() + ints.size());
    bytes.resize(count * 6);
    uint32_t r = 0;
    auto add = [&](const std::string& name, uint16_t kind, const void* value) {
      // Read before the value is appended, so the current size is the place where the value will
      // start. The offset is stored in 16 bits, so a value has to start below 65536.
      const uint16_t offset = static_cast<uint16_t>(bytes.size());
      oSymbol symbol{oStringA(name.c_str()), true};
      const uint16_t words[3] = {symbol.Handle(), kind, offset};
      // The records were sized up front, so this fills a reserved slot and moves nothing. The data
      // pointer is fetched anew on each call because the insert below can reallocate the vector.
      std::memcpy(bytes.data() + 6 * r++, words, 6);
      bytes.insert(bytes.end(), static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + 4);
    };
    for (auto& [name, value] : floats) add(name, MaterialParamBlock::kValue, &value);
    for (auto& [name, value] : ints) add(name, MaterialParamBlock::kValue, &value);
    // The base class is handed a pointer into these bytes, so they live in a heap vector that
    // stays put until the destructor deletes it.
    auto* storage = new std::vector<uint8_t>(std::move(bytes));
    return new OwnedSet(storage, count);
  }
  ~OwnedSet() override { delete storage_; }

 private:
  // The base is constructed before storage_, so its arguments go through the parameter; the member
  // is still unset at that point.
  OwnedSet(std::vector<uint8_t>* storage, uint32_t count)
      : MaterialParameterSet(storage->data(), count, storage->size()), storage_(storage) {}
  std::vector<uint8_t>* storage_;
};

// A filter B that changes nothing on the effect and counts its prepared data instead. The tests
// compare the two counters to see that each Prepare is matched by one FreePrepared, and that a
// rejected filter is not prepared.
class CountingFeatures : public MaterialFeatureFilter {
 public:
  explicit CountingFeatures(const char* name) : name_(name) {}
  void Apply(o3dxEffect*, const void*) const override {}
  void* Prepare(o3dxEffect*) const override {
    ++prepared;
    // A real allocation gives each variant a non-null pointer of its own, and FreePrepared must
    // delete it as the same type.
    return new int(7);
  }
  void FreePrepared(void* p) const override {
    ++freed;
    delete static_cast<int*>(p);
  }
  // The parameter has to exist and carry the 0x400 flag. A name the effect lacks, such as
  // c_nothing, is therefore refused without an error.
  bool Accepts(const o3dxEffect* effect) const override {
    const o3dxEffectParam* p = effect->FindParameter(name_, false);
    return p != nullptr && (p->flags & 0x400) != 0;
  }
  // Mutable because the interface's Prepare and FreePrepared are const.
  mutable int prepared = 0;
  mutable int freed = 0;

 private:
  // The pointer is kept without a copy, so the name must outlive the filter; the tests pass string
  // literals.
  const char* name_;
};

// Records the label and owner of each visited effect and answers false for one chosen effect,
// which lets a test check that a single unready effect makes the whole visit fail. The lists are
// not cleared between visits, so counts must be checked before a visitor is used again.
class ReadyVisitor : public MaterialVisitor {
 public:
  bool VisitEffect(o3dxEffect* effect, const VisitParent& parent) override {
    labels.push_back(parent.label);
    owners.push_back(parent.parent != nullptr ? parent.parent->object : nullptr);
    return effect != notReady;
  }
  o3dxEffect* notReady = nullptr;
  std::vector<std::string> labels;
  std::vector<const void*> owners;
};

// Fixture that owns the instance references a test collects. Whatever is in held is released once
// in TearDown, so a test that releases an instance itself must take it out of held first.
class MaterialInstanceTest : public material_test::MaterialTest {
 protected:
  // Marks a material without a layer value. It cannot be -1, because negative layers such as -5
  // are themselves tested as material values.
  static constexpr int32_t kNoLayer = INT32_MIN;
  void TearDown() override {
    // The instances go before the base fixture is torn down, while the manager they came from is
    // still there.
    for (MaterialInstance* i : held) i->Release();
    held.clear();
    MaterialTest::TearDown();
  }
  FragmentMaterial* Named(const char* effect, int32_t renderLayer = kNoLayer) {
    MaterialDescription s;
    s.effect = effect;
    s.values = {{"c_gloss", 0, Raw<float>({1.5f})}};
    if (renderLayer != kNoLayer) s.values.push_back({"pRenderLayer", 5, Raw<int32_t>({renderLayer})});
    return Material(s);
  }
  // Each call adds an entry to held even when the same instance comes back, since each request
  // returns a reference of its own. Two equal calls give two entries and two releases.
  MaterialInstance* Get(FragmentMaterial* m, MaterialParameterFilter* a = nullptr, MaterialFeatureFilter* b = nullptr,
                        uint16_t flags = 0, uint16_t symbol = 0) {
    MaterialInstance* i = manager->GetMaterialInstance(FragmentMaterialHandle(m), a, b, flags, symbol);
    if (i != nullptr) held.push_back(i);
    return i;
  }
  size_t CachedVariants() {
    // The cache is shared with whatever thread requests or releases instances, so its size is read
    // under the material lock.
    oScopedLock<oCriticalSection> guard(MaterialLock());
    return manager->materialCaches->variants.size();
  }
  size_t CachedInstances() {
    oScopedLock<oCriticalSection> guard(MaterialLock());
    return manager->materialCaches->instances.size();
  }
  // The list is circular and the layer's own link is its head, so the walk ends on returning to
  // that head. An empty layer gives an empty vector.
  static std::vector<NumberedLink*> LayerList(RenderLayer* layer) {
    std::vector<NumberedLink*> out;
    for (NumberedLink* l = layer->variants.next; l != &layer->variants; l = l->next) out.push_back(l);
    return out;
  }

  std::vector<MaterialInstance*> held;
};

TEST_F(MaterialInstanceTest, EqualRequestsShareAnInstanceAndAnotherSymbolMakesAnother) {
  FragmentMaterial* hull = Named("StandInHull");
  MaterialInstance* a = Get(hull);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Get(hull), a);
  // Two requests give a count of exactly two, so the cache holds no counted reference and cannot
  // keep an instance alive by itself.
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_STREQ(a->name, "Main") << "the material's technique names an instance without a symbol";
  oSymbol other{oStringA("Outline")};
  MaterialInstance* b = Get(hull, nullptr, nullptr, 0, other.Handle());
  EXPECT_NE(b, a);
  EXPECT_STREQ(b->name, "Outline");
  // Flags are part of the key.
  EXPECT_NE(Get(hull, nullptr, nullptr, 0x100), a);
  // Both instances share the variants of the unfiltered material.
  for (uint32_t slot : {kDepth, kShadow, kLit}) {
    ASSERT_NE(a->Variant(slot), nullptr) << slot;
    EXPECT_EQ(a->Variant(slot), b->Variant(slot)) << slot;
    // Without filters nothing is cloned: the variant uses the material's own pass instance.
    EXPECT_EQ(a->Variant(slot)->instance, hull->GetPassInstance(slot));
    EXPECT_EQ(a->Variant(slot)->passCount, 2) << "the effect's techniques";
    EXPECT_EQ(a->Variant(slot)->Ordinal(), -1) << "numbered at begin-frame";
  }
  EXPECT_EQ(a->Variant(3), nullptr);
  // CreateMaterialInstance makes an uncached instance with the same variants.
  MaterialInstance* own = manager->CreateMaterialInstance(FragmentMaterialHandle(hull), nullptr, nullptr, 0, 0);
  // This instance did not come through Get, so it is added by hand to be released in TearDown.
  held.push_back(own);
  EXPECT_NE(own, a);
  EXPECT_FALSE(own->cached);
  EXPECT_EQ(own->Variant(kLit), a->Variant(kLit));
}

TEST_F(MaterialInstanceTest, FiltersNoPassEffectAcceptsAreDropped) {
  FragmentMaterial* hull = Named("StandInHull");
  MaterialInstance* plain = Get(hull);
  OwnedSet* unknown = OwnedSet::Make({{"c_nothing", 1.0f}}, {});
  EXPECT_EQ(Get(hull, unknown), plain) << "an unaccepted filter A shares the unfiltered instance";
  CountingFeatures* features = new CountingFeatures("c_nothing");
  EXPECT_EQ(Get(hull, nullptr, features), plain);
  // A zero here shows that acceptance is decided before Prepare is called.
  EXPECT_EQ(features->prepared, 0);
  // An accepted filter A: variants of clones with its values applied.
  OwnedSet* gloss = OwnedSet::Make({{"c_gloss", 8.0f}}, {});
  MaterialInstance* glossy = Get(hull, gloss);
  ASSERT_NE(glossy, plain);
  MaterialVariant* v = glossy->Variant(kLit);
  ASSERT_NE(v, nullptr);
  // The filter's values go into a clone. The clone reads 8.0 while the material's own effect keeps
  // 1.5, so other users of the material are not affected.
  EXPECT_NE(v->instance, v->effect);
  EXPECT_EQ(v->effect, hull->GetPassInstance(kLit));
  EXPECT_EQ(v->filterA, gloss);
  EXPECT_EQ(FloatAt(v->instance, "c_gloss"), 8.0f);
  EXPECT_EQ(FloatAt(v->effect, "c_gloss"), 1.5f);
  EXPECT_EQ(gloss->RefCount(), 1 + 3) << "one reference per variant (three pass kinds)";
  // A material whose depth effect lacks the filter's parameter keeps the
  // plain variant there.
  FragmentMaterial* plainMaterial = Named("StandInPlain");
  MaterialInstance* p = Get(plainMaterial, gloss);
  EXPECT_EQ(p, Get(plainMaterial)) << "no pass effect of StandInPlain accepts c_gloss";
  // Filter B prepares once per variant and frees with it.
  CountingFeatures* rim = new CountingFeatures("c_rim");
  MaterialInstance* rimmed = Get(hull, nullptr, rim);
  EXPECT_EQ(rim->prepared, 3);
  ASSERT_NE(rimmed->Variant(kDepth), nullptr);
  EXPECT_NE(rimmed->Variant(kDepth)->filterBData, nullptr);
  // The extra references keep both filters readable after the instances are gone. The count of
  // gloss goes from 1 + 1 + 3 = 5 down to 2 once its three variants let go.
  rim->AddRef();
  gloss->AddRef();
  for (MaterialInstance* i : held) i->Release();
  held.clear();
  EXPECT_EQ(rim->freed, 3);
  EXPECT_EQ(gloss->RefCount(), 2);
  // Both caches empty themselves when the last references go; no separate purge is called.
  EXPECT_EQ(CachedVariants(), 0u);
  EXPECT_EQ(CachedInstances(), 0u);
  // Two releases for each of rim and gloss: one for the reference from creation, one for the
  // AddRef above. The refused filters have just the first.
  rim->Release();
  rim->Release();
  gloss->Release();
  gloss->Release();
  unknown->Release();
  features->Release();
}

TEST_F(MaterialInstanceTest, TheRenderLayerComesFromTheFilterOrTheMaterial) {
  oSymbol renderLayer{oStringA("pRenderLayer")};
  ASSERT_EQ(manager->renderLayerSymbol, renderLayer);
  // Each row gives the layer value in the material, the one in the filter and the lit layer they
  // lead to. In the last row the filter asks for 40, which is out of range, so the material's 11
  // is used; with a filter value of 20 the material's 11 is ignored.
  struct Case {
    const char* name;
    int32_t materialLayer;  // kNoLayer: none
    int32_t filterLayer;    // -1: no filter
    int32_t expected;       // -1: no variant in the lit pass kind
  } cases[] = {
      {"the pass kind's default layer", kNoLayer, -1, 3},
      {"the material's layer 11", 11, -1, 11},
      {"the material's layer 30 is outside", 30, -1, -1},
      {"a negative layer", -5, -1, -1},
      {"the filter's layer wins", 11, 20, 20},
      {"a filter layer outside falls back to the material's", 11, 40, 11},
  };
  for (const Case& c : cases) {
    FragmentMaterial* m = Named("StandInHull", c.materialLayer);
    OwnedSet* filter = c.filterLayer >= 0 ? OwnedSet::Make({}, {{"pRenderLayer", c.filterLayer}}) : nullptr;
    MaterialInstance* i = Get(m, filter);
    // A layer out of range costs the instance its lit variant, not its existence, so the instance
    // is checked before the variant.
    ASSERT_NE(i, nullptr) << c.name;
    MaterialVariant* v = i->Variant(kLit);
    if (c.expected < 0) {
      EXPECT_EQ(v, nullptr) << c.name;
    } else {
      ASSERT_NE(v, nullptr) << c.name;
      EXPECT_EQ(v->layer, litLayers[c.expected].get()) << c.name;
    }
    // Single-layer pass kinds take their only layer whatever the value.
    ASSERT_NE(i->Variant(kDepth), nullptr) << c.name;
    EXPECT_EQ(i->Variant(kDepth)->layer, manager->depthLayer) << c.name;
    // Drops just the creator's reference; variants made with the filter hold their own until
    // TearDown releases the instances.
    if (filter != nullptr) filter->Release();
  }
}

TEST_F(MaterialInstanceTest, MissingMaterialsFallBackToDefaultMaterialZeroUnlessFlagsAreGiven) {
  FragmentMaterialHandle missing = FragmentMaterialHandle::FromName("nowhere", nullptr, true);
  EXPECT_STREQ(missing.Ref().Name().Text(), "nowhere:fgm");
  MaterialInstance* none = manager->GetMaterialInstance(missing, nullptr, nullptr, 0, 0);
  held.push_back(none);
  ASSERT_NE(none, nullptr) << "made and cached even without a material";
  for (uint32_t slot = 0; slot < MaterialInstance::kVariants; ++slot) EXPECT_EQ(none->Variant(slot), nullptr);
  EXPECT_STREQ(none->name, "");
  FragmentMaterial* fallback = Named("StandInGhost");
  manager->SetDefaultMaterial(0, FragmentMaterialHandle(fallback));
  // The same request as before, while the empty instance is still held. It now returns the
  // fallback's instance, so the fallback is put in place before the cache is searched.
  MaterialInstance* viaFallback = manager->GetMaterialInstance(missing, nullptr, nullptr, 0, 0);
  held.push_back(viaFallback);
  EXPECT_EQ(viaFallback, Get(fallback));
  EXPECT_EQ(viaFallback->Variant(kDepth), nullptr) << "StandInGhost has no depth effect";
  EXPECT_NE(viaFallback->Variant(kLit), nullptr);
  MaterialInstance* flagged = manager->GetMaterialInstance(missing, nullptr, nullptr, 0x01, 0);
  held.push_back(flagged);
  EXPECT_EQ(flagged->Variant(kLit), nullptr) << "flags make a missing material count as missing";
  EXPECT_EQ(manager->GetVariant(kLit, missing, nullptr, nullptr, 0x80), nullptr);
  // By name: the alias map names the material, the filter maps replace the
  // filters.
  MaterialNameMap<std::string> aliases{{"SHIP", "nowhere"}};
  MaterialInstanceRequest request;
  request.materialName = "ship";
  request.aliases = &aliases;
  MaterialInstance* byName = manager->GetMaterialInstanceByName(request);
  held.push_back(byName);
  EXPECT_EQ(byName, viaFallback);
}

TEST_F(MaterialInstanceTest, VariantsJoinTheirLayerAndLeaveItWhenTheLastHolderGoes) {
  FragmentMaterial* hull = Named("StandInHull");
  FragmentMaterial* glass = Named("StandInGlass");
  RenderLayer* layer = litLayers[3].get();
  MaterialInstance* a = Get(hull);
  MaterialInstance* b = Get(glass);
  // Neither material sets a layer, so both land in the default lit layer 3, in the order in which
  // they were requested.
  EXPECT_EQ(LayerList(layer), (std::vector<NumberedLink*>{&a->Variant(kLit)->link, &b->Variant(kLit)->link}));
  EXPECT_EQ(lit->variantsCounted, 0u);
  // Ordinals and the count are brought up to date here and not when a variant joins its layer.
  manager->BeginFrame();
  EXPECT_EQ(a->Variant(kLit)->Ordinal(), 0);
  EXPECT_EQ(b->Variant(kLit)->Ordinal(), 1);
  EXPECT_EQ(lit->variantsCounted, 2u);
  // Readiness: every variant reports its effect instance.
  ReadyVisitor visitor;
  EXPECT_TRUE(a->Visit(&visitor, nullptr));
  EXPECT_EQ(visitor.labels, (std::vector<std::string>(3, "oFragmentMaterial")));
  EXPECT_EQ(visitor.owners, (std::vector<const void*>(3, a))) << "each variant under its instance";
  visitor.notReady = a->Variant(kShadow)->instance;
  EXPECT_FALSE(a->Visit(&visitor, nullptr));
  // A model's set visits its entries under its own label.
  oFragmentMaterialSet* set = oFragmentMaterialSet::Create(3, false, false);
  ASSERT_NE(set, nullptr);
  // The entries are stored without AddRef; the references in held keep both instances alive while
  // the set is in use.
  set->Entries()[0] = a;
  set->Entries()[2] = b;
  ReadyVisitor setVisitor;
  EXPECT_TRUE(set->Visit(&setVisitor, nullptr)) << "the null entry is skipped";
  EXPECT_EQ(setVisitor.labels.size(), 5u) << "three variants of the hull, two of the glass";
  setVisitor.notReady = b->Variant(kLit)->instance;
  EXPECT_FALSE(set->Visit(&setVisitor, nullptr));
  oFragmentMaterialSet::Destroy(set);
  // Taken out of held first, or TearDown would release the instance a second time. It is the first
  // entry because it was requested first.
  held.erase(held.begin());
  a->Release();
  EXPECT_EQ(LayerList(layer), (std::vector<NumberedLink*>{&b->Variant(kLit)->link}));
  EXPECT_EQ(lit->variantsCounted, 0u) << "the layer's variants are numbered again";
  EXPECT_EQ(CachedInstances(), 1u);
}

TEST_F(MaterialInstanceTest, ConcurrentRequestsShareOneInstance) {
  // The materials are made before the threads start, so the threads contend over instances alone.
  std::vector<FragmentMaterial*> ms = {Named("StandInHull"), Named("StandInGlass"), Named("StandInGhost"),
                                       Named("StandInPlain")};
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<std::vector<MaterialInstance*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        FragmentMaterial* m = ms[static_cast<size_t>(r + t) % ms.size()];
        // Calls the manager directly, because Get appends to held and that vector has no lock.
        // Each thread writes just its own list in got.
        MaterialInstance* i = manager->GetMaterialInstance(FragmentMaterialHandle(m), nullptr, nullptr, 0, 0);
        got[t].push_back(i);
        if (r % 2 == 1) {
          i->Release();  // some holders let go while others ask
          // The null keeps the list one entry per round, so the index r still tells which material
          // was asked for.
          got[t].back() = nullptr;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The instances still held are alive together: one per material.
  MaterialInstance* first[4] = {};
  int holders[4] = {};
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      MaterialInstance* i = got[t][r];
      if (i == nullptr) continue;
      const size_t k = static_cast<size_t>(r + t) % ms.size();
      if (first[k] == nullptr) first[k] = i;
      EXPECT_EQ(i, first[k]);
      // Each thread keeps its even rounds, 100 of 200, split over two materials. Four threads
      // share each pair, so each material ends with 4 * 50 = 200 holders, the count its instance
      // must show.
      ++holders[k];
    }
  }
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(first[k], nullptr);
    EXPECT_EQ(first[k]->RefCount(), holders[k]);
  }
  for (auto& list : got) {
    for (MaterialInstance* i : list) {
      if (i != nullptr) i->Release();
    }
  }
  EXPECT_EQ(CachedInstances(), 0u);
  EXPECT_EQ(CachedVariants(), 0u);
}

}  // namespace
