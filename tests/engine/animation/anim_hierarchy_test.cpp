// Blend hierarchies: the structure part's fix-up against its strings (the
// layout, the names, the refusals), the unload, and building a graph from a
// loaded hierarchy into an instance.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_hierarchy_resource.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/animation/anim_set_resource.h"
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
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/engine/animation/anim_resource_fakes.h"
#include "tests/support/temp_folder.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/model_pack_writer.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// A hierarchy as the tools describe it, and its two stream parts.
struct HierSpec {
  // A node by kind, name and switch record index. The index counts for a SwitchNode alone: the
  // one-node test loads a PoseNode with index 0 and no switches at all.
  struct Node {
    uint32_t kind;
    std::string name;
    uint32_t switchIndex = 0;
  };
  // A switch's mask as 32-bit words, bone 0 in bit 0 of the first, and its blend. storedName goes
  // into the record as it stands, so a test can tell a word left in the file from a symbol made by
  // the fix-up.
  struct Switch {
    std::vector<uint32_t> words;
    float blend = 0.0f;
    std::string name;  // empty: none
    uint16_t storedName = 0;
  };
  std::vector<Node> nodes;
  std::vector<Switch> switches;
  std::vector<omAnimHierLink> links;
  std::vector<omAnimHierExtraLink> extras;
  uint32_t root = 0;

  // The counts come from the vectors and the rest is zero, so the table pointers start null. The
  // root is copied unchecked, which lets a test describe a hierarchy the fix-up has to refuse.
  omAnimHierData Header() const {
    omAnimHierData d{};
    d.rootIndex = root;
    d.nodeCount = static_cast<uint32_t>(nodes.size());
    d.switchCount = static_cast<uint32_t>(switches.size());
    d.linkCount = static_cast<uint32_t>(links.size());
    d.extraLinkCount = static_cast<uint32_t>(extras.size());
    return d;
  }
  // Node names in node order, then the names of the named switches, each ended by a NUL. The
  // walker gives seven: 0 to 5 are its nodes and 6 is "UpperMask". Nothing else ties a name to its
  // record, so this order must match that of Structure().
  std::string Strings() const {
    std::string s;
    for (const Node& n : nodes) s += n.name + '\0';
    for (const Switch& w : switches) {
      if (!w.name.empty()) s += w.name + '\0';
    }
    return s;
  }
  // Tables back to back with no padding: nodes of 12 bytes, switches of 20, the mask words, then
  // links and extra links of 8. The walker takes 72 + 40 + 8 + 24 + 16 = 160 bytes, and the
  // offsets and cut sizes in the tests below rest on that.
  std::vector<uint8_t> Structure() const {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const void* p, size_t n) {
      bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    for (const Node& n : nodes) {
      const omAnimHierNode record{n.kind, 0x7777, 0, n.switchIndex};  // a stored word in the name field
      put(&record, sizeof(record));
    }
    for (const Switch& w : switches) {
      omAnimHierSwitch record{};
      record.maskWordCount = static_cast<uint32_t>(w.words.size());
      record.blend = w.blend;
      record.hasName = w.name.empty() ? 0 : 1;
      record.switchName = w.storedName;
      put(&record, sizeof(record));
    }
    // The words of the switches follow one another after the last switch record, so a switch's
    // words are placed by the word counts of the switches before it. An empty mask adds nothing.
    for (const Switch& w : switches) put(w.words.data(), w.words.size() * 4);
    put(links.data(), links.size() * sizeof(omAnimHierLink));
    put(extras.data(), extras.size() * sizeof(omAnimHierExtraLink));
    return bytes;
  }
};

class AnimHierarchy : public ::testing::Test {
 protected:
  // The order follows what rests on what: the arena and manager come with the resource system,
  // then the symbol table, then the node pools. The last call drops log lines an earlier test may
  // have left, because tests compare the lines they take as a whole list.
  void SetUp() override {
    ASSERT_TRUE(ResourceSystem::Init(16));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(omAnimNodePools::Create());
    shelf_ = new anim_test::ItemShelf();
    TakeAnimLogLines();
  }
  // Takes down in dependency order. Instances go first, since they own nodes and stand on the
  // skeletons in blocks_; then the headers give back their names while the symbol table is still
  // there. The live counts are read before the pools are destroyed, so a node leaked by a test
  // shows up under its pool's number.
  void TearDown() override {
    instances_.clear();
    for (const auto& d : headers_) AnimHierUnload(d.get());
    for (uint32_t pool = 0; pool < kAnimNodeKindCount; ++pool) EXPECT_EQ(omAnimNodePools::LiveCount(pool), 0u) << pool;
    shelf_->Release();
    omAnimNodePools::Destroy();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    oSymbolTable::ReleaseGlobal();
    ResourceSystem::Shutdown();
  }
  // Looks the text up in the table directly, where 0 means it is not held. Used after an unload or
  // a refusal to show that no name was left behind.
  static bool Known(const char* text) {
    oSymbolTable* table = oSymbolTable::Global();
    return table->Find(text, table->Hash(text)) != 0;
  }
  static oSymbol Sym(const char* text) { return oSymbol(oStringA(text)); }
  // The structure part of the spec in the arena.
  uint8_t* Part(const std::vector<uint8_t>& bytes) {
    // The extra byte keeps the request above zero when the structure is empty. The fix-up works in
    // place on this copy, so the caller's vector stays as it was written.
    auto* part = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes.size() + 1, 16));
    std::memcpy(part, bytes.data(), bytes.size());
    return part;
  }
  // A header of the fixture's fixed up from the spec's parts (unloaded at
  // the end); null with reason when refused.
  omAnimHierData* Load(const HierSpec& spec, std::string* reason) {
    // The header sits in its own allocation, so the pointer handed out stays good when headers_
    // grows. It is kept even when the fix-up refuses it; TearDown then unloads a header without
    // tables, which does nothing.
    auto* header = headers_.emplace_back(std::make_unique<omAnimHierData>(spec.Header())).get();
    const std::vector<uint8_t> bytes = spec.Structure();
    uint8_t* part = Part(bytes);
    // These strings end with this function while the header lives on, so a loaded hierarchy has to
    // hold its names as symbols and not as pointers into the strings part.
    const std::string strings = spec.Strings();
    if (!AnimHierFixUp(header, part, static_cast<uint32_t>(bytes.size()), strings.data(),
                       static_cast<uint32_t>(strings.size()), reason)) {
      // A refused part still belongs to the caller and is freed here. An accepted one is left to
      // the header, whose tables point into it.
      ResourceArena::Get()->Free(part);
      return nullptr;
    }
    return header;
  }
  // A reference that reads the header as its item's data.
  std::unique_ptr<ResourceRef> Ref(const char* item, const omAnimHierData* header) {
    // The shelf files the header under the bare item name, and the reference asks for it as
    // "item:hier". Tests keep the reference in a local, so it is gone before TearDown releases the
    // shelf.
    shelf_->Put(item, header);
    return std::make_unique<ResourceRef>(oStringA((std::string(item) + ":hier").c_str()), shelf_);
  }
  // One chain of bones: bone0 is the root with parent 255, and bone i hangs from bone i - 1. Four
  // bones give the parents 255, 0, 1, 2.
  omModelSkeleton* Skeleton(uint32_t bones) {
    modelblocks::SkeletonParams params;
    for (uint32_t i = 0; i < bones; ++i) {
      params.nodes.push_back(Sym(("bone" + std::to_string(i)).c_str()).Handle());
      params.parents.push_back(i == 0 ? 255 : static_cast<uint8_t>(i - 1));
    }
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    if (block == nullptr) return nullptr;
    // Noted before the fix-up, so the block is freed at the end even if the skeleton is refused.
    // It has to outlive the instance built on it, which is why TearDown frees blocks_ after
    // clearing instances_.
    blocks_.push_back(block);
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    return skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr) ? skeleton : nullptr;
  }
  // The vector holds pointers, so the reference returned here stays valid when a test asks for a
  // further instance.
  omAnimInstance& Instance(uint32_t bones = 4) {
    instances_.emplace_back(omAnimInstance::Create(Skeleton(bones), true, false));
    return *instances_.back();
  }

  // Released by TearDown, after the headers it points to have been unloaded.
  anim_test::ItemShelf* shelf_ = nullptr;
  std::vector<std::unique_ptr<omAnimHierData>> headers_;
  std::vector<std::unique_ptr<omAnimInstance>> instances_;
  // Arena blocks of the skeletons made by Skeleton(), freed while the resource system is still up.
  std::vector<void*> blocks_;
};

// A PoseNode over a SwitchNode over two leaves and an additive blend.
HierSpec Walker() {
  HierSpec s;
  // By index: 0 Root, 1 Upper, 2 Walk, 3 Layer, 4 Shake, 5 Lower. "Lower" is in no link; it is
  // there to use switch 0, so that both switch records are named by a node.
  s.nodes = {{kAnimPoseNode, "Root"},           {kAnimSwitchNode, "Upper", 1}, {kAnimLeafNode, "Walk"},
             {kAnimAdditiveBlendNode, "Layer"}, {kAnimLeafNode, "Shake"},      {kAnimSwitchNode, "Lower", 0}};
  // Switch 0 has no words and no name but a stored word of 0x5555, the case where the fix-up must
  // clear the name. Switch 1 has words 0x3 and 0x1, which stand for bones 0, 1 and 32.
  s.switches = {{{}, 0.0f, "", 0x5555}, {{0x3, 0x1}, 0.25f, "UpperMask"}};
  // Links make Upper the child of Root, Layer the inside child of Upper and Shake an input of
  // Layer. The extra links make Walk both the outside child of Upper and the base of Layer, so one
  // leaf ends up with two parents.
  s.links = {{0, 1}, {1, 3}, {3, 4}};
  s.extras = {{1, 2}, {3, 2}};
  return s;
}

TEST_F(AnimHierarchy, TheStructureIsLaidOutInOrderAndEveryNameInterned) {
  const HierSpec spec = Walker();
  std::string reason;
  omAnimHierData* loaded = Load(spec, &reason);
  ASSERT_NE(loaded, nullptr) << reason;
  omAnimHierData& d = *loaded;
  const auto* base = reinterpret_cast<const uint8_t*>(d.nodes.Get());
  ASSERT_NE(base, nullptr);
  // Offsets are measured from the node table, the start of the part: switches at 72, mask words at
  // 112, links at 120, extra links at 144. The literal record sizes hold the file layout in place;
  // a struct that grew would fail here.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(d.switches.Get()) - base, 6 * 12);
  EXPECT_EQ(d.switches.Get()[0].maskWords.Get(), nullptr);  // no words, no place
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(d.switches.Get()[1].maskWords.Get()) - base, 6 * 12 + 2 * 20);
  EXPECT_EQ(d.switches.Get()[1].maskWords.Get()[1], 0x1u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(d.links.Get()) - base, 6 * 12 + 2 * 20 + 8);
  // Link 2 is Layer to Shake, so its child is node 4. This shows that the table holds the right
  // records as well as starting at the right place.
  EXPECT_EQ(d.links.Get()[2].child, 4u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(d.extraLinks.Get()) - base, 6 * 12 + 2 * 20 + 8 + 3 * 8);
  for (uint32_t i = 0; i < spec.nodes.size(); ++i) {
    EXPECT_STREQ(oSymbolTable::Global()->GetText(d.nodes.Get()[i].name), spec.nodes[i].name.c_str()) << i;
  }
  EXPECT_EQ(d.switches.Get()[0].switchName, 0);  // unnamed: the stored word is not a symbol
  EXPECT_STREQ(oSymbolTable::Global()->GetText(d.switches.Get()[1].switchName), "UpperMask");

  // Unloaded inside the test, because the names have to be looked up while the symbol table still
  // exists. The table is gone once TearDown has run.
  AnimHierUnload(&d);
  EXPECT_EQ(d.nodes.Get(), nullptr);
  for (const char* name : {"Root", "Upper", "Walk", "Layer", "Shake", "Lower", "UpperMask"}) {
    EXPECT_FALSE(Known(name)) << name;
  }
  AnimHierUnload(&d);  // a second unload (the fixture's) does nothing
}

// Spoils one thing per case in an otherwise good walker. The reason must match the fault, the
// header must keep its null tables and the names must not be left in the symbol table.
TEST_F(AnimHierarchy, PartsThatDisagreeAreRefusedWithNothingChanged) {
  struct Case {
    const char* what;
    // A case may change the spec, the structure bytes or the strings. Changing the spec alone
    // reaches just the header, which is made afterwards; a case that alters records has to write
    // the bytes again as well.
    void (*spoil)(HierSpec& s, std::vector<uint8_t>& bytes, std::string& strings);
    const char* reason;
  };
  // The cuts are sized against the walker's 160 bytes. 71 is one short of six 12-byte nodes.
  // Taking 17 off the end removes the 16 bytes of extra links and one byte more, so the links,
  // which should end at 144, find 143.
  const Case cases[] = {
      {"node records past the part", [](HierSpec&, std::vector<uint8_t>& b, std::string&) { b.resize(6 * 12 - 1); },
       "the node records do not fit the structure part of 71 bytes"},
      {"mask words past the part",
       [](HierSpec&, std::vector<uint8_t>& b, std::string&) {
         const uint32_t words = 1000;
         // Offset 96 lies four bytes into the second switch record (72 + 20 + 4). Its mask then
         // claims 1000 words, 4000 bytes, in a part of 160.
         std::memcpy(b.data() + 6 * 12 + 20 + 4, &words, 4);
       },
       "the switch mask words do not fit"},
      {"links past the part", [](HierSpec&, std::vector<uint8_t>& b, std::string&) { b.resize(b.size() - 17); },
       "the links do not fit"},
      {"a root past the nodes", [](HierSpec& s, std::vector<uint8_t>&, std::string&) { s.root = 6; },
       "the root index 6 is not below the node count 6"},
      {"a link past the nodes",
       [](HierSpec& s, std::vector<uint8_t>& b, std::string&) {
         // Six nodes have the indices 0 to 5, so 6 is the first one out of range and catches a
         // comparison that is off by one.
         s.links[1].child = 6;
         b = s.Structure();
       },
       "link 1 names a node past the 6 nodes"},
      {"an extra link past the nodes",
       [](HierSpec& s, std::vector<uint8_t>& b, std::string&) {
         s.extras[0].other = 60;
         b = s.Structure();
       },
       "extra link 0 names a node past the 6 nodes"},
      {"a switch index past the switches",
       [](HierSpec& s, std::vector<uint8_t>& b, std::string&) {
         // Node 5 is "Lower", a SwitchNode. With two switches, 2 is the first index past the end.
         s.nodes[5].switchIndex = 2;
         b = s.Structure();
       },
       "node 5 names switch 2 of 2"},
      {"a name past the strings", [](HierSpec&, std::vector<uint8_t>&, std::string& t) { t.pop_back(); },
       "name 6 does not end inside the strings part of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HierSpec spec = Walker();
    std::vector<uint8_t> bytes = spec.Structure();
    std::string strings = spec.Strings();
    c.spoil(spec, bytes, strings);
    // Made after the spoiling, or a changed root would not be in the header. The counts are those
    // of the vectors, so a shortened part disagrees with them.
    omAnimHierData d = spec.Header();
    uint8_t* part = Part(bytes);
    std::string reason;
    EXPECT_FALSE(AnimHierFixUp(&d, part, static_cast<uint32_t>(bytes.size()), strings.data(),
                               static_cast<uint32_t>(strings.size()), &reason));
    // Looks for the text inside the reason, because some of the expected texts are just the
    // beginning of the message.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(d.nodes.Get(), nullptr);
    EXPECT_EQ(d.links.Get(), nullptr);
    // In the last case the six node names are whole and "UpperMask" alone has lost its NUL, so the
    // refusal comes at the very last string.
    EXPECT_FALSE(Known("UpperMask"));
    ResourceArena::Get()->Free(part);
  }
}

TEST_F(AnimHierarchy, AOnePoseNodeHierarchyBecomesTheRoot) {
  HierSpec spec;
  spec.nodes = {{kAnimPoseNode, "Only"}};
  std::string reason;
  omAnimHierData* loaded = Load(spec, &reason);
  ASSERT_NE(loaded, nullptr) << reason;
  omAnimHierData& d = *loaded;
  const auto ref = Ref("only", &d);
  omAnimInstance& instance = Instance();
  instance.BeginChanges();
  EXPECT_FALSE(instance.InstantiateHierarchy(nullptr, nullptr, ref.get(), false));  // nobody to hand it to
  AnimListenerLink link;
  // The final true makes the built root node the instance's root as well; with false a test
  // reaches the graph through the link alone.
  ASSERT_TRUE(instance.InstantiateHierarchy(&link, nullptr, ref.get(), true));
  ASSERT_NE(link.Node(), nullptr);
  EXPECT_EQ(instance.Root(), link.Node());
  EXPECT_EQ(link.Node()->name, Sym("Only"));
  EXPECT_EQ(link.Node()->Kind(), kAnimPoseNode);
  // Closes what BeginChanges opened. Tests that build a graph end with this call before the
  // instance is cleared or torn down.
  instance.PruneFinishedSources(true);

  // Not loaded: whatever its words say, nothing is built from it.
  omAnimHierData unloaded = *loaded;
  const auto missing = Ref("missing", &unloaded);
  AnimListenerLink none;
  EXPECT_FALSE(instance.InstantiateHierarchy(&none, nullptr, missing.get(), false));
  EXPECT_TRUE(none.IsEmpty());
}

// The links and extra links of the walker, and a leaf asked to take a child.
TEST_F(AnimHierarchy, LinksExtraLinksAndARefusedLinkBuildTheGraph) {
  HierSpec spec = Walker();
  // The two added nodes get the indices 6 and 7, which the links and extra links below use.
  spec.nodes.push_back({kAnimNormalBlendNode, "Mix"});
  spec.nodes.push_back({kAnimLeafNode, "Idle"});
  spec.links.push_back({2, 4});  // a LeafNode takes no children
  spec.links.push_back({6, 7});
  spec.extras.push_back({6, 0});  // ignored for a normal blend
  spec.extras.push_back({5, 7});  // "Lower" takes "Idle" as its outside child
  std::string reason;
  omAnimHierData* loaded = Load(spec, &reason);
  ASSERT_NE(loaded, nullptr) << reason;
  omAnimHierData& d = *loaded;
  const auto ref = Ref("walker", &d);
  omAnimInstance& instance = Instance();
  instance.BeginChanges();
  // Counts are taken relative to this, so the test does not depend on what a new instance holds of
  // its own.
  const uint32_t before = instance.Nodes().Count();
  AnimListenerLink link;
  ASSERT_TRUE(instance.InstantiateHierarchy(&link, nullptr, ref.get(), true));
  // One line in all: the refused link is reported, while the extra link on the normal blend is
  // passed over in silence.
  EXPECT_EQ(TakeAnimLogLines(), std::vector<std::string>{"Unable to link parentNode:\"Walk\" to childNode:\"Shake\""});

  // All eight nodes join the instance, including "Lower" and "Mix", which the root does not reach.
  // They join in the order of the node records, so n[i] below is node i of the spec.
  ASSERT_EQ(instance.Nodes().Count(), before + 8);
  std::vector<omAnimNode*> n;
  for (uint32_t i = before; i < instance.Nodes().Count(); ++i) n.push_back(instance.Nodes()[i]);
  for (uint32_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i]->name, Sym(spec.nodes[i].name.c_str())) << i;
  auto* root = static_cast<PoseNode*>(n[0]);
  auto* upper = static_cast<SwitchNode*>(n[1]);
  auto* layer = static_cast<AdditiveBlendNode*>(n[3]);
  auto* mix = static_cast<NormalBlendNode*>(n[6]);
  EXPECT_EQ(instance.Root(), root);
  EXPECT_EQ(root->child, upper);
  EXPECT_EQ(upper->insideChild, layer);
  EXPECT_EQ(upper->outsideChild, n[2]);
  ASSERT_NE(layer->base, nullptr);
  EXPECT_EQ(layer->base->node, n[2]);  // the extra link's base
  // Shake is the second child although its link stands in the links and the base comes from the
  // extra links, which are handled after them.
  EXPECT_EQ(layer->GetChild(1), n[4]);
  EXPECT_EQ(mix->GetChildCount(), 1u);  // the extra link changed nothing
  EXPECT_EQ(static_cast<SwitchNode*>(n[5])->outsideChild, n[7]);
  EXPECT_EQ(n[2]->parents.Count(), 2u);  // the switch's outside and the base
  // The blend is that of switch 1, the record "Upper" names. Picking the record by node order
  // instead would give switch 0 and a blend of 0.
  EXPECT_FLOAT_EQ(upper->blend, 0.25f);
  EXPECT_EQ(upper->channelBlend, 1.0f);
  instance.PruneFinishedSources(true);
}

// Two mask words reach a switch on 40 bones; on 20 bones the first only.
TEST_F(AnimHierarchy, SwitchMasksTakeTheWordsTheSkeletonNeeds) {
  HierSpec spec;
  spec.nodes = {{kAnimSwitchNode, "Mask", 0}};
  // The low word sets bones 0 and 16 to 31, the high word bones 32 to 39. That gives bits on both
  // sides of a 20-bone limit and fills the second word right up to bone 39.
  spec.switches = {{{0xFFFF0001u, 0xFFu}, 0.5f, ""}};
  std::string reason;
  omAnimHierData* loaded = Load(spec, &reason);
  ASSERT_NE(loaded, nullptr) << reason;
  omAnimHierData& d = *loaded;
  const auto ref = Ref("mask", &d);
  struct Case {
    uint32_t bones;
    uint32_t word0;
    uint32_t word1;
  };
  // Bits past the last bone are cut off. With 20 bones the mask keeps 0xFFFF0001 & 0x000FFFFF =
  // 0x000F0001 and the second word is 0; with 40 bones both words fit unchanged.
  for (const Case& c : {Case{40, 0xFFFF0001u, 0xFFu}, Case{20, 0x000F0001u, 0}}) {
    SCOPED_TRACE(c.bones);
    omAnimInstance& instance = Instance(c.bones);
    instance.BeginChanges();
    AnimListenerLink link;
    ASSERT_TRUE(instance.InstantiateHierarchy(&link, nullptr, ref.get(), false));
    const auto* sw = static_cast<const SwitchNode*>(link.Node());
    EXPECT_EQ(sw->mask.bitCount, c.bones);
    EXPECT_EQ(sw->mask.words[0], c.word0);
    EXPECT_EQ(sw->mask.words[1], c.word1);
    // Neither shortcut holds, since the mask is partial in both cases: 25 of 40 bones, and 5 of
    // 20.
    EXPECT_EQ(sw->maskAll, 0);
    EXPECT_EQ(sw->maskEmpty, 0);
    instance.PruneFinishedSources(true);
  }
}

// Edges that would close a cycle are refused with the link message, the
// rest of the graph built: a node linked to itself, a child linked back to
// its parent, a base or an outside child that lies above its node.
TEST_F(AnimHierarchy, LinksThatWouldCloseACycleAreRefused) {
  HierSpec spec;
  spec.nodes = {{kAnimPoseNode, "Root"},
                {kAnimNormalBlendNode, "Mix"},
                {kAnimAdditiveBlendNode, "Layer"},
                {kAnimSwitchNode, "Gate", 0},
                {kAnimLeafNode, "Leaf"}};
  spec.switches = {{{}, 0.0f, ""}};
  // In turn: Root to Mix stands, Mix to itself is refused, Mix to Layer and Layer to Gate stand,
  // Gate to Mix is refused because Mix is already above it, and Gate to Leaf stands. Whether a
  // link closes a cycle depends on the links made before it.
  spec.links = {{0, 1}, {1, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 4}};
  // Mix as the base of Layer and Layer as the outside child of Gate would both lead back up. Leaf
  // has no children, so it can be Gate's outside child too.
  spec.extras = {{2, 1}, {3, 2}, {3, 4}};
  std::string reason;
  ASSERT_NE(Load(spec, &reason), nullptr) << reason;
  const auto ref = Ref("cycle", headers_.back().get());
  omAnimInstance& instance = Instance();
  instance.BeginChanges();
  AnimListenerLink link;
  ASSERT_TRUE(instance.InstantiateHierarchy(&link, nullptr, ref.get(), true));
  // The messages come in working order, the links first and the extra links after them. A change
  // to that order would show here even if the graph came out the same.
  EXPECT_EQ(TakeAnimLogLines(),
            (std::vector<std::string>{"Unable to link parentNode:\"Mix\" to childNode:\"Mix\"",
                                      "Unable to link parentNode:\"Gate\" to childNode:\"Mix\"",
                                      "Unable to link parentNode:\"Layer\" to childNode:\"Mix\"",
                                      "Unable to link parentNode:\"Gate\" to childNode:\"Layer\""}));
  // Walks Root, Mix, Layer by first children. The two refused links left nothing in the child
  // lists, or another node could stand in these places.
  const auto* layer = static_cast<const AdditiveBlendNode*>(instance.Root()->GetChild(0)->GetChild(0));
  ASSERT_EQ(layer->name, Sym("Layer"));
  EXPECT_EQ(layer->base, nullptr);
  // The single input is Gate. A refused base must not leave an empty input behind.
  ASSERT_EQ(layer->inputs.Count(), 1u);
  const auto* gate = static_cast<const SwitchNode*>(layer->inputs[0]->node);
  EXPECT_EQ(gate->name, Sym("Gate"));
  EXPECT_EQ(gate->insideChild->name, Sym("Leaf"));
  EXPECT_EQ(gate->outsideChild, gate->insideChild);  // the one extra link that closes nothing
  instance.PruneFinishedSources(true);               // the masks are computed over the graph: it ends
}

// A kind of 13 fails the whole build: nothing joins the instance, the
// link stays empty and the nodes made before it go back to their pools.
TEST_F(AnimHierarchy, ABadKindFailsTheBuildAndReturnsTheNodesMadeBeforeIt) {
  HierSpec spec;
  spec.nodes = {{kAnimPoseNode, "Root"}, {kAnimLeafNode, "Leaf"}, {13, "Bad"}};
  spec.links = {{0, 1}};
  std::string reason;
  omAnimHierData* loaded = Load(spec, &reason);
  // The fix-up takes the unknown kind without complaint; it is the build that turns it down. A
  // loaded hierarchy is therefore no promise that its graph can be built.
  ASSERT_NE(loaded, nullptr) << reason;
  omAnimHierData& d = *loaded;
  const auto ref = Ref("bad", &d);
  omAnimInstance& instance = Instance();
  instance.BeginChanges();
  const uint32_t before = instance.Nodes().Count();
  const uint32_t poses = omAnimNodePools::LiveCount(kAnimPoseNode);
  AnimListenerLink link;
  EXPECT_FALSE(instance.InstantiateHierarchy(&link, nullptr, ref.get(), true));
  EXPECT_TRUE(link.IsEmpty());
  EXPECT_EQ(instance.Nodes().Count(), before);
  // The PoseNode and the LeafNode were made before the bad third node, so both pools must be back
  // at their earlier counts. A node forgotten here would also fail the check in TearDown.
  EXPECT_EQ(omAnimNodePools::LiveCount(kAnimPoseNode), poses);
  EXPECT_EQ(omAnimNodePools::LiveCount(kAnimLeafNode), 0u);
  instance.PruneFinishedSources(true);
}

// Whole loads of "hier" items from writer-made packed files.
class HierarchyLoading : public AnimHierarchy {
 protected:
  // The file system starts before the base fixture brings up the resource system, and the overlay
  // node is made last because it needs both. TearDown goes the other way round.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    AnimHierarchy::SetUp();
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  void TearDown() override {
    instances_.clear();
    // Released while the resource system is up, which the base TearDown shuts down. The node is
    // still null if SetUp stopped early.
    if (node_ != nullptr) node_->Release();
    AnimHierarchy::TearDown();
    oFileSystem::ShutDown();
  }
  // Writes a file of the one item "walker" whose load steps are the parts
  // given, {part, bytes} each.
  void Write(const std::string& file, const omAnimHierData& header,
             const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& steps) {
    PackWriter w;
    const uint32_t t = w.AddType("OMNIX:BlendHierarchy:hier", type_.Key(), 14);
    w.AddItem("walker", t);
    PackWriterStream main;
    main.name = "STATIC";
    PackWriterBlock block;
    block.bytes.resize(sizeof(omAnimHierData));
    // The header goes into the file byte for byte, pointer fields and flags included, so a test
    // can store nonsense in them and see that loading replaces it.
    std::memcpy(block.bytes.data(), &header, sizeof(omAnimHierData));
    main.blocks = {block};
    main.blockDefs = {{0, 0, 0}};
    main.itemLoads.push_back({0, 0, 0, 0, steps});
    w.AddStream(main);
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(w.Build(out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + file));
  }
  // Part 0 is the strings and part 1 the structure. The strings are listed first, as the
  // structure's names are interned from them.
  static std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Steps(const HierSpec& spec) {
    const std::string strings = spec.Strings();
    return {{0, std::vector<uint8_t>(strings.begin(), strings.end())}, {1, spec.Structure()}};
  }
  ResourceOverlay* Mount(const std::string& file) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + file).c_str()));
    ResourceOverlay* overlay = MountOverlay(node_, 1, normalised.Text());
    // Runs the queued work before returning, so a test can read the load state straight after
    // Mount().
    ResourceManager::Get()->ProcessQueue();
    return overlay;
  }

  test_support::TempFolder temp_{"engine_anim_hierarchy_test_"};
  // Supplies the type key written into the files and answers the size query. As a member it exists
  // before SetUp runs and until TearDown is over.
  omAnimHierResourceType type_;
  ResourceOverlayNode* node_ = nullptr;
};

// Loaded, a hierarchy has its names and builds its graph through a
// reference; the report is 40 once the strings are consumed; the unmount
// gives every name back.
TEST_F(HierarchyLoading, ALoadedHierarchyBuildsItsGraphAndTheUnloadGivesItsNamesBack) {
  const HierSpec spec = Walker();
  omAnimHierData stored = spec.Header();
  stored.hierFlags = 0xFFFFFFFFu;  // what a file stores in the loaders' words is not kept
  stored.nodes = Ptr32<omAnimHierNode>::FromOffset(0x1234);
  Write("walk", stored, Steps(spec));
  // Made before the file is mounted, so the reference has to pick up the data when it arrives. It
  // says "Walker" where the file says "walker": item names match without regard to case.
  ResourceRef ref(oStringA("Walker:hier"), node_);
  ResourceOverlay* overlay = Mount("walk");
  ASSERT_NE(overlay, nullptr);
  // State 2 is a finished load and -1 a failed one; the note in the message tells why.
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ASSERT_TRUE(ref.HasData());
  // The low two bits of the address are not part of the pointer and are masked off before the
  // cast.
  auto* d = reinterpret_cast<omAnimHierData*>(ref.DataAddress() & ~uintptr_t{3});
  EXPECT_EQ(d->hierFlags & omAnimHierData::kStringsLoaded, 0u);
  ASSERT_NE(d->nodes.Get(), nullptr);
  EXPECT_STREQ(oSymbolTable::Global()->GetText(d->nodes.Get()[3].name), "Layer");
  uint32_t size[2];
  ASSERT_TRUE(type_.GetItemSize(size, d));
  EXPECT_EQ(size[1], 40u);

  omAnimInstance& instance = Instance();
  instance.BeginChanges();
  AnimListenerLink link;
  ASSERT_TRUE(instance.InstantiateHierarchy(&link, nullptr, &ref, true));
  EXPECT_EQ(instance.Root()->name, Sym("Root"));
  instance.PruneFinishedSources(true);
  // The instance's nodes carry these names too, so they go before the unmount and the lookups
  // after it.
  instances_.clear();

  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  for (const char* gone : {"Root", "Upper", "Layer", "UpperMask"}) EXPECT_FALSE(Known(gone)) << gone;
}

// A refused structure loads the item without a node table, says why, and
// builds nothing; a part beyond the two fails the load.
TEST_F(HierarchyLoading, ARefusedStructureLogsAndBuildsNothingAndAThirdPartFailsTheLoad) {
  HierSpec spec = Walker();
  spec.root = 99;
  Write("bad", spec.Header(), Steps(spec));
  ResourceRef ref(oStringA("walker:hier"), node_);
  ResourceOverlay* overlay = Mount("bad");
  // The load itself still succeeds. A refused structure is seen by the null node table and the log
  // line, not by the load state.
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ASSERT_TRUE(ref.HasData());
  EXPECT_EQ(reinterpret_cast<const omAnimHierData*>(ref.DataAddress() & ~uintptr_t{3})->nodes.Get(), nullptr);
  EXPECT_EQ(TakeAnimLogLines(),
            std::vector<std::string>{"BlendHierarchy 'walker': the root index 99 is not below the node count 6"});
  EXPECT_FALSE(Known("Layer"));
  omAnimInstance& instance = Instance();
  AnimListenerLink link;
  EXPECT_FALSE(instance.InstantiateHierarchy(&link, nullptr, &ref, false));
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();

  const HierSpec walker = Walker();
  auto steps = Steps(walker);
  // The unknown part 2 is put ahead of two good ones, so the failure cannot come from a missing or
  // damaged strings or structure part.
  steps.insert(steps.begin(), {2, {1, 2, 3, 4}});
  Write("three", walker.Header(), steps);
  overlay = Mount("three");
  EXPECT_EQ(overlay->GetLoadState(), -1);
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
}

// The writer's description of Walker(): the same records by name, the
// switch masks from bone lists. A pack holding it builds the same graph.
modelblocks::BlendHierarchyParams WalkerParams() {
  modelblocks::BlendHierarchyParams p;
  p.name = "Walker";
  p.root = "Root";
  p.nodes = {{kAnimPoseNode, "Root", ""},  {kAnimSwitchNode, "Upper", "UpperMask"},
             {kAnimLeafNode, "Walk", ""},  {kAnimAdditiveBlendNode, "Layer", ""},
             {kAnimLeafNode, "Shake", ""}, {kAnimSwitchNode, "Lower", "Legs"}};
  // The false marks a switch without a stored name: "Legs" serves to connect "Lower" to its record
  // and does not reach the strings. Bones 0, 1 and 32 become the words 0x3 and 0x1, the same as in
  // Walker().
  p.switches = {{"Legs", false, {}, 0.0f}, {"UpperMask", true, {0, 1, 32}, 0.25f}};
  p.links = {{"Root", "Upper"}, {"Upper", "Layer"}, {"Layer", "Shake"}};
  p.extraLinks = {{"Upper", "Walk"}, {"Layer", "Walk"}};
  return p;
}

TEST_F(HierarchyLoading, AWrittenHierarchyLoadsAndBuildsItsGraph) {
  modelblocks::BlendHierarchyParts parts;
  std::string error;
  ASSERT_TRUE(modelblocks::BuildBlendHierarchy(WalkerParams(), &parts, &error)) << error;
  const HierSpec spec = Walker();
  const std::string strings = spec.Strings();
  // Compared with the NULs included, so both the order of the names and their endings have to
  // agree with what the loader tests use.
  EXPECT_EQ(std::string(parts.strings.begin(), parts.strings.end()), strings);
  omAnimHierData header;
  std::memcpy(&header, parts.header.data(), sizeof header);
  EXPECT_EQ(header.nodeCount, 6u);
  EXPECT_EQ(header.switchCount, 2u);
  EXPECT_EQ(header.extraLinkCount, 2u);

  modelblocks::ModelPackParams pack;
  pack.hierarchies = {WalkerParams()};
  PackWriterOutput out;
  ASSERT_TRUE(modelblocks::WriteModelPack(pack, out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/written"));
  ResourceRef ref(oStringA("Walker:hier"), node_);
  ResourceOverlay* overlay = Mount("written");
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ASSERT_TRUE(ref.HasData());
  // Forty bones, because the mask names bone 32. On the default four, its second word would be cut
  // to 0.
  omAnimInstance& instance = Instance(40);
  instance.BeginChanges();
  AnimListenerLink link;
  ASSERT_TRUE(instance.InstantiateHierarchy(&link, nullptr, &ref, true));
  EXPECT_TRUE(TakeAnimLogLines().empty());
  auto* root = static_cast<PoseNode*>(instance.Root());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, Sym("Root"));
  auto* upper = static_cast<SwitchNode*>(root->child);
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->name, Sym("Upper"));
  EXPECT_EQ(upper->mask.words[0], 0x3u);
  EXPECT_EQ(upper->mask.words[1], 0x1u);
  EXPECT_FLOAT_EQ(upper->blend, 0.25f);
  ASSERT_NE(upper->outsideChild, nullptr);
  EXPECT_EQ(upper->outsideChild->name, Sym("Walk"));
  auto* layer = static_cast<AdditiveBlendNode*>(upper->insideChild);
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->base, nullptr);
  EXPECT_EQ(layer->base->node, upper->outsideChild);
  instance.PruneFinishedSources(true);
  instances_.clear();
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  EXPECT_FALSE(Known("UpperMask"));
}

TEST(BlendHierarchyWriter, RefusesDescriptionsItCannotLayOut) {
  // Each change breaks one thing in a good description. The repeated name also leaves the link to
  // "Shake" without a node, yet the error is about the name: node names are checked before links.
  struct Case {
    const char* name;
    void (*change)(modelblocks::BlendHierarchyParams&);
    const char* reason;
  } cases[] = {
      {"unknown root", [](modelblocks::BlendHierarchyParams& p) { p.root = "Nobody"; }, "root 'Nobody' is not known"},
      {"unknown link child", [](modelblocks::BlendHierarchyParams& p) { p.links[1].second = "Run"; },
       "link child 'Run' is not known"},
      {"unknown extra link", [](modelblocks::BlendHierarchyParams& p) { p.extraLinks[0].first = "Base"; },
       "extra link node 'Base' is not known"},
      {"unknown switch", [](modelblocks::BlendHierarchyParams& p) { p.nodes[5].switchName = "Arms"; },
       "node 'Lower': switch 'Arms' is not known"},
      {"kind 13", [](modelblocks::BlendHierarchyParams& p) { p.nodes[2].kind = 13; }, "node 'Walk' has kind 13"},
      {"a repeated node", [](modelblocks::BlendHierarchyParams& p) { p.nodes[4].name = "Walk"; },
       "node names must be present and distinct ('Walk')"},
      {"bone 160", [](modelblocks::BlendHierarchyParams& p) { p.switches[1].bones.push_back(160); },
       "switch 'UpperMask' names bone 160"},
  };
  for (const Case& c : cases) {
    modelblocks::BlendHierarchyParams p = WalkerParams();
    c.change(p);
    modelblocks::BlendHierarchyParts parts;
    std::string error;
    EXPECT_FALSE(modelblocks::BuildBlendHierarchy(p, &parts, &error)) << c.name;
    // Compared whole, unlike the fix-up's reasons, with the hierarchy's name in front. The writer
    // turns down kind 13, which the loader's fix-up lets through to the build.
    EXPECT_EQ(error, std::string("hierarchy 'Walker': ") + c.reason) << c.name;
  }
  EXPECT_EQ(modelblocks::HierNodeKind("SwitchNode"), kAnimSwitchNode);
  EXPECT_EQ(modelblocks::HierNodeKind("IKEmitterNode"), kAnimIKEmitterNode);
  // The full class name is needed; a name that is not a kind gives 0.
  EXPECT_EQ(modelblocks::HierNodeKind("Switch"), 0u);
}

// One pack holding an animation set, a hierarchy and its mapping: the
// graph is built from the hierarchy, bound through a document of the
// mapping, and its leaves play the set's animations.
class WrittenPack : public HierarchyLoading {
 protected:
  static modelblocks::ModelPackParams Pack() {
    modelblocks::AnimationParams idle;
    idle.name = "Hull_Idle";
    idle.duration = 1.0f / 30.0f;
    idle.frameCount = 2;
    // One value for each of the two frames on bone1, which exists in the four-bone skeleton the
    // test uses.
    idle.vectorTracks = {{"bone1", 1, {{0, 1, 0}, {0, 2, 0}}}};
    // Copied from idle after its track is filled in, so the two differ in name and in the additive
    // flag alone.
    modelblocks::AnimationParams shake = idle;
    shake.name = "Hull_Shake";
    shake.additive = true;
    modelblocks::ModelPackParams pack;
    pack.animationSets = {{"HullAnims", {idle, shake}}};
    modelblocks::BlendHierarchyParams h;
    h.name = "Hull";
    h.root = "Root";
    h.nodes = {{kAnimPoseNode, "Root", ""},
               {kAnimAdditiveBlendNode, "Layer", ""},
               {kAnimLeafNode, "Idle", ""},
               {kAnimLeafNode, "Shake", ""}};
    h.links = {{"Root", "Layer"}, {"Layer", "Shake"}};
    h.extraLinks = {{"Layer", "Idle"}};
    pack.hierarchies = {h};
    modelblocks::HierarchyMappingParams m;
    m.name = "Hull";
    // The 2.0 for "Idle" is the rate the test later finds on the leaf's channel. "hull_shake" is
    // written in lower case on purpose of the lookup: it still has to find "Hull_Shake".
    m.leaves = {{"Idle", "Hull_Idle", 0x8, 0.25f, 2.0f, ""}, {"Shake", "hull_shake", 0x8, 0.0f, 1.0f, ""}};
    // Gives Shake's input on Layer a first weight of 0.5, read back as w0 after the bind.
    m.blends = {{"Layer", {{"Shake", 0, 0.5f, 1.0f, 1.0f}}}};
    pack.mappings = {m};
    return pack;
  }

  // The test does not call these three; they stand for the other item types of the pack and, as
  // members, last through SetUp, the loads and TearDown.
  omAnimSetResourceType setType_;
  omAnimationResourceType animationType_;
  omAnimMappingResourceType mappingType_;
};

TEST_F(WrittenPack, AHierarchyBoundThroughItsMappingPlaysTheSetsAnimations) {
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(modelblocks::WriteModelPack(Pack(), out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/hull"));
  // The hierarchy and its mapping are both called "Hull"; the type after the colon tells them
  // apart.
  ResourceRef hier(oStringA("Hull:hier"), node_);
  ResourceRef mapping(oStringA("Hull:amxml"), node_);
  ResourceRef idle(oStringA("Hull_Idle:mani"), node_);
  ResourceOverlay* overlay = Mount("hull");
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ASSERT_TRUE(hier.HasData());
  ASSERT_TRUE(mapping.HasData());
  ASSERT_TRUE(idle.HasData());

  omAnimInstance& instance = Instance(4);
  instance.BeginChanges();
  AnimListenerLink link;
  ASSERT_TRUE(instance.InstantiateHierarchy(&link, nullptr, &hier, true));
  auto* root = static_cast<PoseNode*>(instance.Root());
  ASSERT_NE(root, nullptr);
  auto* layer = static_cast<AdditiveBlendNode*>(root->child);
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->base, nullptr);
  auto* idleLeaf = static_cast<LeafNode*>(layer->base->node);
  // Takes whichever of the two children is not the base, so the test does not rely on the order of
  // the inputs.
  auto* shakeLeaf = static_cast<LeafNode*>(layer->GetChild(layer->GetChild(0) == idleLeaf ? 1 : 0));
  EXPECT_EQ(idleLeaf->name, Sym("Idle"));
  EXPECT_EQ(shakeLeaf->name, Sym("Shake"));
  {
    // Lives in an inner block so that the set and the document are gone before the unmount. The
    // instance is cleared inside the block, while what its leaves were bound through still exists.
    omAnimRefSet animations(node_);
    const auto* data = reinterpret_cast<const omAnimMappingData*>(mapping.DataAddress() & ~uintptr_t{3});
    omAnimMapping document(data, instance.Skeleton(), &animations);
    oStringA errors;
    // Binding starts at the root and works down: the leaves two levels below have their animations
    // afterwards.
    ASSERT_TRUE(root->Bind(document, &errors)) << errors.Text();
    // The leaf points at the very data the reference resolves to, not at a copy.
    EXPECT_EQ(idleLeaf->anim, reinterpret_cast<const omAnimation*>(idle.DataAddress()));
    ASSERT_NE(shakeLeaf->anim, nullptr);
    EXPECT_NE(shakeLeaf->anim->animFlags & omAnimation::kAdditive, 0u);
    for (BlendInputLink* input : {layer->inputs[0], layer->inputs[1]}) {
      if (input->node == shakeLeaf) {
        EXPECT_FLOAT_EQ(input->w0, 0.5f);
      }
    }
    EXPECT_FLOAT_EQ(idleLeaf->Channel()->rate, 2.0f);
    instance.PruneFinishedSources(true);
    instances_.clear();
  }
  UnmountOverlay(node_, 1, &overlay);
  ResourceManager::Get()->ProcessQueue();
  // With the instance, the set and the file gone, nothing holds the animation's name any more.
  EXPECT_FALSE(Known("Hull_Idle"));
}

}  // namespace
