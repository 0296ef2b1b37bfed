// HierarchyMapping parts: the structure's fix-up against its strings (table
// places, hints, interned names, refusals that change nothing), the unload,
// and whole loads of "amxml" items through the resource system.
#include "engine/animation/anim_mapping_resource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/anim_log.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/model/model_skeleton.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/support/temp_folder.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// The two parts of a mapping as a file holds them, and its header.
struct MappingParts {
  std::string strings;
  std::vector<uint8_t> structure;
  omAnimMappingData header{};

  uint32_t Name(const std::string& text) {
    const uint32_t at = static_cast<uint32_t>(strings.size());
    strings += text;
    strings.push_back('\0');
    return at;
  }
  template <class T>
  void Put(const T& record) {
    const size_t at = structure.size();
    structure.resize(at + sizeof(T));
    std::memcpy(structure.data() + at, &record, sizeof(T));
  }
};

omAnimMappingChain StoredChain(uint32_t bone, uint32_t root, uint32_t reference, uint32_t hintWord) {
  omAnimMappingChain c{};
  c.boneOffset = bone;
  c.rootBoneOffset = root;
  c.referenceBoneOffset = reference;
  c.boneVector[1] = 1.0f;
  c.target[2] = 2.5f;
  std::memcpy(reinterpret_cast<uint8_t*>(&c) + offsetof(omAnimMappingChain, hint), &hintWord, 4);
  return c;
}

// Document "Walker": a binding, two leaves (one without a synchronisation
// group), an IK record with two chains (only the second has a hint), a
// blend with two inputs and a switch with a second name.
MappingParts WalkerParts(bool withIK = true) {
  MappingParts m;
  m.Name("Walker");
  const uint32_t root = m.Name("Root"), pose = m.Name("PoseOut"), run = m.Name("Run"), walk = m.Name("Walk");
  const uint32_t runAnim = m.Name("run_loop"), group = m.Name("Feet"), legs = m.Name("Legs");
  const uint32_t foot = m.Name("Foot"), hip = m.Name("Hip"), empty = m.Name(""), blend = m.Name("Mix");
  const uint32_t upper = m.Name("Upper"), second = m.Name("UpperMask");

  omAnimMappingBinding b{};
  b.nodeNameOffset = root;
  b.bindingNameOffset = pose;
  m.Put(b);
  m.header.bindingCount = 1;

  omAnimMappingLeaf l{};
  l.nodeNameOffset = run;
  l.animNameOffset = runAnim;
  l.syncGroupOffset = group;
  l.phase = 0.25f;
  l.rate = 2.0f;
  m.Put(l);
  l.nodeNameOffset = walk;
  l.syncGroupOffset = 0;
  m.Put(l);
  m.header.leafCount = 2;

  if (withIK) {
    omAnimMappingIK ik{};
    ik.nodeNameOffset = legs;
    ik.chainCount = 2;
    m.Put(ik);
    m.header.ikCount = 1;
    m.Put(StoredChain(foot, hip, empty, 0));
    m.Put(StoredChain(foot, hip, hip, 1));
    m.Put(omAnimMappingHint{{1.0f, 2.0f, 3.0f}, 0.5f});
  }

  omAnimMappingBlend bl{};
  bl.nodeNameOffset = blend;
  bl.inputCount = 2;
  m.Put(bl);
  m.header.blendCount = 1;
  omAnimMappingInput in{};
  in.childNameOffset = run;
  in.priority = 5;
  in.w0 = 0.75f;
  m.Put(in);
  in.childNameOffset = walk;
  in.w0 = 0.25f;
  m.Put(in);

  omAnimMappingSwitch s{};
  s.nodeNameOffset = upper;
  s.mask[0] = 0xF0;
  s.blend = 0.5f;
  s.secondNameOffset = second;
  s.hasSecondName = 1;
  m.Put(s);
  m.header.switchCount = 1;
  return m;
}

const char* SymbolText(uint16_t symbol) {
  const char* text = oSymbolTable::Global()->GetText(symbol);
  return text != nullptr ? text : "";
}

class MappingFixUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void TearDown() override {
    for (uint8_t* b : buffers_) ResourceArena::Get()->Free(b);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // The structure part copied into the arena, as the holder reads it.
  uint8_t* Structure(const MappingParts& m) {
    auto* b = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(m.structure.size() + 1, 16));
    std::memcpy(b, m.structure.data(), m.structure.size());
    return b;
  }
  bool FixUp(MappingParts& m, uint8_t* s, std::string* reason) {
    return AnimMappingFixUp(&m.header, s, static_cast<uint32_t>(m.structure.size()), m.strings.data(),
                            static_cast<uint32_t>(m.strings.size()), reason);
  }
  std::vector<uint8_t*> buffers_;
};

TEST_F(MappingFixUp, TablesFollowTheStoredCountsAndEveryNameBecomesItsSymbol) {
  MappingParts m = WalkerParts();
  // Stored words in the fields of names that are not given: no symbols.
  const uint16_t stored = 0x1234;
  std::memcpy(m.structure.data() + 16 + 52 + offsetof(omAnimMappingLeaf, syncGroup), &stored, 2);
  uint8_t* s = Structure(m);
  std::string reason;
  ASSERT_TRUE(FixUp(m, s, &reason)) << reason;
  const omAnimMappingData& d = m.header;
  EXPECT_EQ(d.mapFlags & omAnimMappingData::kStructureReady, omAnimMappingData::kStructureReady);
  EXPECT_EQ(d.structure.Get(), s);
  EXPECT_STREQ(SymbolText(d.name), "Walker");

  // Bindings, leaves, IK (chains, then the one hint), blend (inputs), switch.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d.bindings.Get()), s);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d.leaves.Get()), s + 16);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d.iks.Get()), s + 16 + 2 * 52);
  const omAnimMappingIK& ik = d.iks.Get()[0];
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ik.chains.Get()), s + 120 + 12);
  const uint32_t hintAt = 132 + 2 * 60;
  EXPECT_EQ(ik.chains.Get()[0].hint.Get(), nullptr);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(ik.chains.Get()[1].hint.Get()), s + hintAt);
  EXPECT_FLOAT_EQ(ik.chains.Get()[1].hint->vector[2], 3.0f);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d.blends.Get()), s + hintAt + 16);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d.blends.Get()[0].inputs.Get()), s + hintAt + 16 + 12);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(d.switches.Get()), s + hintAt + 16 + 12 + 40);

  EXPECT_STREQ(SymbolText(d.bindings.Get()[0].nodeName), "Root");
  EXPECT_STREQ(SymbolText(d.bindings.Get()[0].bindingName), "PoseOut");
  const omAnimMappingLeaf* leaves = d.leaves.Get();
  EXPECT_STREQ(SymbolText(leaves[0].nodeName), "Run");
  EXPECT_STREQ(SymbolText(leaves[0].animName), "run_loop");
  EXPECT_STREQ(SymbolText(leaves[0].syncGroup), "Feet");
  EXPECT_FLOAT_EQ(leaves[0].rate, 2.0f);
  // Offset 0 names no group: the field stays the empty symbol, not "Walker".
  EXPECT_STREQ(SymbolText(leaves[1].nodeName), "Walk");
  EXPECT_EQ(leaves[1].syncGroup, 0);
  EXPECT_STREQ(SymbolText(ik.nodeName), "Legs");
  EXPECT_STREQ(SymbolText(ik.chains.Get()[1].bone), "Foot");
  EXPECT_STREQ(SymbolText(ik.chains.Get()[1].rootBone), "Hip");
  EXPECT_STREQ(SymbolText(ik.chains.Get()[1].referenceBone), "Hip");
  EXPECT_EQ(ik.chains.Get()[0].referenceBone, 0);  // an empty name
  EXPECT_STREQ(SymbolText(d.blends.Get()[0].nodeName), "Mix");
  EXPECT_STREQ(SymbolText(d.blends.Get()[0].inputs.Get()[1].childName), "Walk");
  EXPECT_EQ(d.blends.Get()[0].inputs.Get()[0].priority, 5);
  EXPECT_STREQ(SymbolText(d.switches.Get()[0].nodeName), "Upper");
  EXPECT_STREQ(SymbolText(d.switches.Get()[0].secondName), "UpperMask");
  buffers_.push_back(s);
  AnimMappingUnload(&m.header);
  buffers_.pop_back();  // the unload freed it
}

TEST_F(MappingFixUp, WithoutIKRecordsTheBlendsFollowTheLeavesAndEmptyTablesStayNull) {
  MappingParts m = WalkerParts(false);
  uint8_t* s = Structure(m);
  buffers_.push_back(s);
  std::string reason;
  ASSERT_TRUE(FixUp(m, s, &reason)) << reason;
  buffers_.pop_back();
  EXPECT_EQ(m.header.iks.Get(), nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(m.header.blends.Get()), s + 16 + 2 * 52);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(m.header.switches.Get()), s + 120 + 12 + 40);
  AnimMappingUnload(&m.header);
}

TEST_F(MappingFixUp, PartsThatDisagreeAreRefusedWithNothingChanged) {
  struct Case {
    const char* what;
    void (*spoil)(MappingParts&);
    const char* reason;
  };
  const Case cases[] = {
      {"a leaf count beyond the part", [](MappingParts& m) { m.header.leafCount = 40; }, "leaf records"},
      {"a chain count beyond the part", [](MappingParts& m) { m.structure[120 + 6] = 9; }, "IK chain records"},
      {"a hint the part has no room for",
       [](MappingParts& m) {
         m.structure[132 + 56] = 1;  // the first chain claims a hint too, the part ends after one
         m.structure.resize(268);
         m.header.blendCount = 0;
         m.header.switchCount = 0;
       },
       "IK hint records"},
      {"an input count beyond the part", [](MappingParts& m) { m.structure[268 + 6] = 200; }, "blend input records"},
      {"a switch count beyond the part", [](MappingParts& m) { m.header.switchCount = 0xFFFFFFFFu; }, "switch records"},
      {"a name offset past the strings",
       [](MappingParts& m) {
         const uint32_t far = 100000;
         std::memcpy(m.structure.data() + 16, &far, 4);  // the first leaf's node name
       },
       "the name at 100000"},
      {"strings without their last NUL", [](MappingParts& m) { m.strings.pop_back(); }, "does not end inside"},
      {"a second switch name past the strings",
       [](MappingParts& m) {
         const uint32_t far = 5000;
         std::memcpy(m.structure.data() + m.structure.size() - 8, &far, 4);
       },
       "the name at 5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MappingParts m = WalkerParts();
    c.spoil(m);
    const std::vector<uint8_t> before = m.structure;
    uint8_t* s = Structure(m);
    buffers_.push_back(s);
    std::string reason;
    EXPECT_FALSE(FixUp(m, s, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(m.header.mapFlags, 0u);
    EXPECT_EQ(m.header.structure.Get(), nullptr);
    EXPECT_EQ(m.header.leaves.Get(), nullptr);
    EXPECT_EQ(m.header.name, 0);
    EXPECT_EQ(std::memcmp(s, before.data(), before.size()), 0);
    EXPECT_EQ(oSymbolTable::Global()->Find("Run", oSymbolTable::Global()->Hash("Run")), 0);
  }
}

TEST_F(MappingFixUp, UnloadReleasesEveryNameOnceAndOnlyAReadyMapping) {
  oSymbol held(oStringA("Walk"));  // a name that lives on after the mapping
  const int32_t heldCount = oSymbolTable::Global()->RefCount(held.Handle());
  MappingParts m = WalkerParts();
  // Symbol fields as the file stored them are overwritten, never released.
  m.structure[16 + 4] = static_cast<uint8_t>(held.Handle());
  m.structure[16 + 5] = static_cast<uint8_t>(held.Handle() >> 8);
  uint8_t* s = Structure(m);
  std::string reason;
  ASSERT_TRUE(FixUp(m, s, &reason)) << reason;
  EXPECT_EQ(oSymbolTable::Global()->RefCount(held.Handle()), heldCount + 2);  // the second leaf and an input
  AnimMappingUnload(&m.header);
  EXPECT_EQ(oSymbolTable::Global()->RefCount(held.Handle()), heldCount);
  EXPECT_EQ(m.header.mapFlags, 0u);
  EXPECT_EQ(m.header.structure.Get(), nullptr);
  EXPECT_EQ(m.header.name, 0);
  oSymbolTable* table = oSymbolTable::Global();
  for (const char* gone : {"Walker", "Root", "Feet", "Hip", "UpperMask", "Mix"})
    EXPECT_EQ(table->Find(gone, table->Hash(gone)), 0) << gone;
  // A second unload finds nothing to release.
  AnimMappingUnload(&m.header);
  EXPECT_EQ(oSymbolTable::Global()->RefCount(held.Handle()), heldCount);
}

TEST_F(MappingFixUp, TheHolderRefusesOtherPartsAndReportsTheStringsWhileItHoldsThem) {
  omAnimMappingResourceType type;
  EXPECT_EQ(type.QualifyName("walker"), oStringA("walker:amxml"));
  EXPECT_EQ(type.Version(), 11u);
  auto* data = static_cast<omAnimMappingData*>(ResourceArena::Get()->Allocate(sizeof(omAnimMappingData), 16));
  *data = omAnimMappingData{};
  ResourceHandler* holder = type.Create(nullptr, "walker", data);
  ASSERT_NE(holder, nullptr);
  uint32_t size[2] = {9, 9};
  EXPECT_FALSE(holder->AllocateStep(16, 2));
  ASSERT_TRUE(holder->AllocateStep(100, 0));
  ASSERT_TRUE(type.GetItemSize(size, data));
  EXPECT_EQ(size[0], 0u);
  EXPECT_GE(size[1], 52u + 101u);
  // The structure's post-load without the strings' post-load fixes nothing.
  ASSERT_TRUE(holder->AllocateStep(0, 1));
  holder->FinaliseStep(1);
  EXPECT_EQ(data->mapFlags, 0u);
  ASSERT_TRUE(type.GetItemSize(size, data));
  EXPECT_EQ(size[1], 52u);
  bool logged = false;
  for (const std::string& line : TakeAnimLogLines())
    logged |= line == "HierarchyMapping 'walker': the strings part was not loaded";
  EXPECT_TRUE(logged);
  delete holder;
  ResourceArena::Get()->Free(data);
}

// Bones "Pelvis", "Hip", "Foot" (or only the first and the last).
omModelSkeleton* MakeSkeleton(bool withHip, std::vector<void*>* blocks) {
  oSymbolTable* table = oSymbolTable::Global();
  modelblocks::SkeletonParams params;
  for (const char* bone : {"Pelvis", "Hip", "Foot"}) {
    if (!withHip && std::strcmp(bone, "Hip") == 0) continue;
    params.nodes.push_back(table->Intern(bone, table->Hash(bone), true));
    params.parents.push_back(params.parents.empty() ? 255 : 0);
  }
  const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
  void* block = modelblocks::CopyToArena(bytes);
  blocks->push_back(block);
  auto* skeleton = static_cast<omModelSkeleton*>(block);
  EXPECT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
  return skeleton;
}

TEST_F(MappingFixUp, ADocumentHoldsEveryTableSortedByHandleWithBonesFromTheSkeleton) {
  oSymbol walk(oStringA("Walk"));  // interned first: below "Run"
  MappingParts m = WalkerParts();
  uint8_t* s = Structure(m);
  std::string reason;
  ASSERT_TRUE(FixUp(m, s, &reason)) << reason;
  std::vector<void*> blocks;
  omModelSkeleton* skeleton = MakeSkeleton(true, &blocks);
  {
    omAnimMapping doc(&m.header, skeleton);
    EXPECT_STREQ(doc.name.Text(), "Walker");
    ASSERT_EQ(doc.leaves.size(), 2u);
    EXPECT_LT(doc.leaves[0].nodeName.Handle(), doc.leaves[1].nodeName.Handle());
    const LeafParams* run = doc.FindLeaf(m.header.leaves.Get()[0].nodeName);
    ASSERT_NE(run, nullptr);
    EXPECT_STREQ(run->animName.Text(), "run_loop");
    EXPECT_STREQ(run->syncGroup.Text(), "Feet");
    EXPECT_FLOAT_EQ(run->phase, 0.25f);
    EXPECT_FLOAT_EQ(run->rate, 2.0f);
    EXPECT_EQ(run->anim, nullptr);
    EXPECT_TRUE(doc.FindLeaf(walk.Handle())->syncGroup.IsEmpty());
    EXPECT_EQ(doc.FindLeaf(doc.name.Handle()), nullptr);

    const omAnimMapping::Binding* root = doc.FindBinding(m.header.bindings.Get()[0].nodeName);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->bindingName.Text(), "PoseOut");

    const omAnimMapping::BlendEntry* mix = doc.FindBlend(m.header.blends.Get()[0].nodeName);
    ASSERT_NE(mix, nullptr);
    ASSERT_EQ(mix->inputs.size(), 2u);  // in record order
    EXPECT_STREQ(mix->inputs[0].childName.Text(), "Run");
    EXPECT_EQ(mix->inputs[0].priority, 5);
    EXPECT_FLOAT_EQ(mix->inputs[1].w0, 0.25f);

    const omAnimMapping::SwitchEntry* upper = doc.FindSwitch(m.header.switches.Get()[0].nodeName);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->mask.bitCount, 160u);
    EXPECT_EQ(upper->mask.words[0], 0xF0u);
    EXPECT_FLOAT_EQ(upper->blend, 0.5f);

    // The chain without a reference bone aims at its target; the one with
    // a reference bone keeps the vector as the offset and owns a hint copy.
    const omAnimMapping::IKEntry* legs = doc.FindIK(m.header.iks.Get()[0].nodeName);
    ASSERT_NE(legs, nullptr);
    ASSERT_EQ(legs->chains.size(), 2u);
    const IKChainDef& aim = legs->chains[0];
    EXPECT_EQ(aim.bone, 2u);
    EXPECT_EQ(aim.rootBone, 1u);
    EXPECT_EQ(aim.referenceBone, 255u);
    EXPECT_FLOAT_EQ(aim.target[2], 2.5f);
    EXPECT_FLOAT_EQ(aim.boneVector[1], 1.0f);
    EXPECT_FLOAT_EQ(aim.boneVector[3], 0.0f);
    EXPECT_EQ(aim.hint, nullptr);
    EXPECT_FLOAT_EQ(aim.weight, 1.0f);
    const IKChainDef& placed = legs->chains[1];
    EXPECT_EQ(placed.referenceBone, 1u);
    EXPECT_FLOAT_EQ(placed.offset[2], 2.5f);
    EXPECT_FLOAT_EQ(placed.target[2], 0.0f);
    ASSERT_NE(placed.hint, nullptr);
    EXPECT_NE(static_cast<const void*>(placed.hint),
              static_cast<const void*>(m.header.iks.Get()[0].chains.Get()[1].hint.Get()));
    EXPECT_FLOAT_EQ(placed.hint->plane[2], 3.0f);
    EXPECT_FLOAT_EQ(placed.hint->value, 0.5f);
  }
  {
    // A skeleton without "Hip": both chains lose their root and reference.
    omAnimMapping doc(&m.header, MakeSkeleton(false, &blocks));
    const IKChainDef& placed = doc.FindIK(m.header.iks.Get()[0].nodeName)->chains[1];
    EXPECT_EQ(placed.bone, 1u);
    EXPECT_EQ(placed.rootBone, 255u);
    EXPECT_EQ(placed.referenceBone, 255u);
    EXPECT_FLOAT_EQ(placed.target[2], 2.5f);
    // Without a skeleton there is no IK table.
    omAnimMapping bare(&m.header, nullptr);
    EXPECT_TRUE(bare.ikEntries.empty());
    EXPECT_EQ(bare.switchEntries.size(), 1u);
  }
  // The document's references are its own: the mapping's unload leaves none.
  AnimMappingUnload(&m.header);
  oSymbolTable* table = oSymbolTable::Global();
  for (const char* gone : {"Walker", "run_loop", "PoseOut", "Mix", "UpperMask"})
    EXPECT_EQ(table->Find(gone, table->Hash(gone)), 0) << gone;
  // Data that is not ready gives an empty document, and so does a header
  // that only says it is: a ready bit and tables as a file could store them.
  omAnimMapping empty(&m.header, skeleton);
  EXPECT_TRUE(empty.name.IsEmpty());
  EXPECT_TRUE(empty.leaves.empty() && empty.blendEntries.empty());
  omAnimMappingData stored = m.header;
  stored.mapFlags = omAnimMappingData::kStructureReady;
  stored.leafCount = 1;
  stored.leaves = Ptr32<omAnimMappingLeaf>::FromOffset(0x40);
  EXPECT_FALSE(AnimMappingIsReady(&stored));
  omAnimMapping claimed(&stored, skeleton);
  EXPECT_TRUE(claimed.leaves.empty());
  AnimMappingUnload(&stored);  // nothing of it is ours: left as it is
  EXPECT_EQ(stored.leaves.Offset(), 0x40u);
  for (void* b : blocks) ResourceArena::Get()->Free(b);
}

// Whole loads of "amxml" items from writer-made packed files.
class MappingLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    type_ = new omAnimMappingResourceType();
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  void TearDown() override {
    if (node_ != nullptr) node_->Release();
    delete type_;
    oSymbolTable::ReleaseGlobal();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  // Writes a file of the one item "walker" whose load steps are the parts
  // given, {part, bytes} each.
  void Write(const std::string& name, const MappingParts& m,
             const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& steps) {
    PackWriter w;
    const uint32_t t = w.AddType("OMNIX:HierarchyMapping:amxml", type_->Key(), 11);
    w.AddItem("walker", t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock block;
    block.bytes.resize(sizeof(omAnimMappingData));
    std::memcpy(block.bytes.data(), &m.header, sizeof(omAnimMappingData));
    main.blocks = {block};
    main.blockDefs = {{0, 0, 0}};
    main.itemLoads.push_back({0, 0, 0, 0, steps});
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
  }
  // Writes a file of the one Animation item name whose data is record.
  void WriteAnimation(const std::string& file, const char* name, const omAnimation& record) {
    PackWriter w;
    const uint32_t t = w.AddType("OMNIX:Animation:mani", animationType_.Key(), 268);
    w.AddItem(name, t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock block;
    block.bytes.resize(sizeof(omAnimation));
    std::memcpy(block.bytes.data(), &record, sizeof(omAnimation));
    main.blocks = {block};
    main.blockDefs = {{0, 0, 0}};
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + file));
  }
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Steps(const MappingParts& m) {
    return {{0, std::vector<uint8_t>(m.strings.begin(), m.strings.end())}, {1, m.structure}};
  }
  std::string Base(const std::string& name) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + name).c_str()));
    return normalised.Text();
  }
  bool Known(const char* text) {
    oSymbolTable* table = oSymbolTable::Global();
    return table->Find(text, table->Hash(text)) != 0;
  }

  test_support::TempFolder temp_{"engine_anim_mapping_test_"};
  omAnimMappingResourceType* type_ = nullptr;
  omAnimationResourceType animationType_;
  ResourceOverlayNode* node_ = nullptr;
};

// Both leaves of "Walker" play "run_loop": one reference serves them, the
// record appears once its file is mounted, and the documents give every use
// back when they go.
TEST_F(MappingLoading, LeafAnimationsAreResolvedThroughTheSetAndReleasedWithTheDocument) {
  const MappingParts m = WalkerParts();
  Write("walk", m, Steps(m));
  omAnimation record{};
  record.duration = 1.5f;
  record.frameCount = 46;
  WriteAnimation("anims", "Run_Loop", record);
  ResourceRef ref(oStringA("walker:amxml"), node_);
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("walk").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(ref.HasData());
  const auto* d = reinterpret_cast<const omAnimMappingData*>(ref.DataAddress() & ~uintptr_t{3});
  const uint16_t run = d->leaves.Get()[0].nodeName, walk = d->leaves.Get()[1].nodeName;

  omAnimRefSet set(node_);
  {
    // Not mounted yet: resolved to a reference without data.
    omAnimMapping early(d, nullptr, &set);
    EXPECT_EQ(early.animSet, &set);
    const LeafParams* leaf = early.FindLeaf(run);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->animRef, nullptr);
    EXPECT_EQ(leaf->anim, nullptr);
    EXPECT_EQ(early.FindLeaf(walk)->animRef, leaf->animRef);
    EXPECT_EQ(set.UseCount("run_loop"), 2u);

    ResourceOverlay* anims = MountOverlay(node_, 2, Base("anims").c_str());
    ASSERT_NE(anims, nullptr);
    ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(anims->GetLoadState(), 2) << anims->LoadInfo()->Note().Text();
    ASSERT_TRUE(leaf->animRef->HasData());
    omAnimMapping late(d, nullptr, &set);
    const auto* played = reinterpret_cast<const omAnimation*>(leaf->animRef->DataAddress());
    for (uint16_t node : {run, walk}) {
      EXPECT_EQ(late.FindLeaf(node)->anim, played);
      EXPECT_EQ(late.FindLeaf(node)->animRef, leaf->animRef);
    }
    EXPECT_FLOAT_EQ(played->duration, 1.5f);
    EXPECT_EQ(played->frameCount, 46);
    EXPECT_EQ(set.UseCount("RUN_LOOP"), 4u);
    EXPECT_EQ(set.Count(), 1u);
    UnmountOverlay(node_, 2, &anims);
    ResourceManager::Get()->ProcessQueue();
  }
  EXPECT_EQ(set.Count(), 0u);
  EXPECT_EQ(set.UseCount("run_loop"), 0u);
  // Without a set no leaf is resolved.
  omAnimMapping bare(d, nullptr);
  EXPECT_EQ(bare.FindLeaf(run)->animRef, nullptr);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

TEST_F(MappingLoading, ALoadedMappingIsReadyWithItsNamesAndTheUnloadGivesThemBack) {
  const MappingParts m = WalkerParts();
  Write("walk", m, Steps(m));
  ResourceRef ref(oStringA("Walker:amxml"), node_);
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("walk").c_str());
  ASSERT_NE(overlay, nullptr);
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ASSERT_TRUE(ref.HasData());
  const auto* d = reinterpret_cast<const omAnimMappingData*>(ref.DataAddress() & ~uintptr_t{3});
  EXPECT_EQ(d->mapFlags, omAnimMappingData::kStructureReady);  // the strings are consumed
  EXPECT_STREQ(SymbolText(d->name), "Walker");
  ASSERT_NE(d->leaves.Get(), nullptr);
  EXPECT_STREQ(SymbolText(d->leaves.Get()[0].animName), "run_loop");
  ASSERT_NE(d->iks.Get(), nullptr);
  EXPECT_FLOAT_EQ(d->iks.Get()[0].chains.Get()[1].hint->value, 0.5f);
  uint32_t size[2];
  ASSERT_TRUE(type_->GetItemSize(size, const_cast<omAnimMappingData*>(d)));
  EXPECT_EQ(size[1], 52u);
  EXPECT_TRUE(Known("UpperMask"));

  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  for (const char* gone : {"Walker", "run_loop", "UpperMask", "Hip"}) EXPECT_FALSE(Known(gone)) << gone;
}

TEST_F(MappingLoading, APartBeyondTheTwoFailsTheLoadAndADisagreeingStructureStaysUnready) {
  const MappingParts m = WalkerParts();
  auto steps = Steps(m);
  // Refused in the first pass, before anything is fixed up (a load that
  // fails in a later pass is not unloaded by the resource system).
  steps.insert(steps.begin(), {2, {1, 2, 3, 4}});
  Write("three", m, steps);
  ResourceOverlay* overlay = MountOverlay(node_, 1, Base("three").c_str());
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(overlay->GetLoadState(), -1);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();

  MappingParts bad = WalkerParts();
  bad.header.leafCount = 1000;
  Write("bad", bad, Steps(bad));
  ResourceRef ref(oStringA("walker:amxml"), node_);
  overlay = MountOverlay(node_, 1, Base("bad").c_str());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ASSERT_TRUE(ref.HasData());
  const auto* d = reinterpret_cast<const omAnimMappingData*>(ref.DataAddress() & ~uintptr_t{3});
  EXPECT_EQ(d->mapFlags, 0u);
  EXPECT_EQ(d->structure.Get(), nullptr);
  EXPECT_FALSE(Known("Walker"));
  bool logged = false;
  for (const std::string& line : TakeAnimLogLines())
    logged |= line.find("HierarchyMapping 'walker': the leaf records do not fit") != std::string::npos;
  EXPECT_TRUE(logged);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

TEST(MappingType, TheModuleRegistersTheTypeFromStartUpToShutDown) {
  const uint32_t key =
      ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA("HierarchyMapping"), oStringA("amxml"), 11);
  ASSERT_EQ(ResourceTypeInfo::FindByKey(key), nullptr);
  ASSERT_TRUE(omAnimStartUp());
  const ResourceTypeInfo* type = ResourceTypeInfo::FindByKey(key);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->TypeName(), oStringA("HierarchyMapping"));
  omAnimShutDown();
  EXPECT_EQ(ResourceTypeInfo::FindByKey(key), nullptr);
}

}  // namespace
