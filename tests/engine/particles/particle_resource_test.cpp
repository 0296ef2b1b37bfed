// Effect sources as XML through particlec's reader, writer and pack, and
// "Particle" items loaded by the resource system into fixed-up effects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_system.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/engine/particles/particle_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/packwriter/pack_writer.h"
#include "tools/particlewriter/particle_xml.h"

namespace {

// Attribute names are shorter than the fields they fill: material1 becomes firstMaterialName,
// share becomes shareWeight, a becomes valueA and layer becomes renderLayer. The second key, the
// second batch and the second frame leave out most attributes on purpose for the checks of
// defaults.
const char kEffect[] = R"(<ParticleEffect name="Fountain" sort="2" space="2" prewarm="0.5" material1="Glow">
  <Emitter name="Jet" shape="12" position="1" direction="1" delay="0.25">
    <Key time="0" rate="40" acceleration="0 -9.8 0" rgba="1 2 3 4" shape="0 1 2 3 4 5 6 7"/>
    <Key time="1" rate="10"/>
    <Batch material="1" share="0.5"><Speed time="0" min="2" max="3"/></Batch>
    <Batch><Speed time="0" min="1" max="1"/></Batch>
    <Event name="Splash" time="0.75"/>
  </Emitter>
  <Material life="1 2"><Colour time="0" size="1 1"/></Material>
  <Material life="3 4" flags="3" impactChild="Drip" layer="2" collision="1">
    <Frame uv="0 0 0.5 0.5" phase="0.25"/>
    <Frame/>
    <Colour time="0" size="0.5 1" a="2.75" rgba="10 20 30 40" spin="-1 1" b="0.5"/>
  </Material>
  <Plane kind="1" batches="3"><Key time="0" vector="2 0 0"/></Plane>
  <Affector kind="4" inner="0.5"><Key time="0" strength="1 2"/></Affector>
  <Outline><Vertex xy="0 0"/><Vertex xy="1 0"/><Vertex xy="0 1"/><Triangle v="0 1 2"/><Edge v="0 1"/></Outline>
</ParticleEffect>)";

using ParticleXmlTest = ParticleEffectFixture;

// Follows one effect through the whole chain: text to ParticleEffectSource, source to a block
// through the fixture's Load, then FixUp, after which the names and arrays can be followed with
// Get(). A new field needs a value in kEffect and a check here, or a slip in any of these stages
// goes unnoticed.
TEST_F(ParticleXmlTest, ASourceWritesAndFixesUpWithEveryFieldAndTheDefaults) {
  ParticleEffectSource source;
  std::string name, error;
  ASSERT_TRUE(ReadParticleEffectXml(kEffect, &source, &name, &error)) << error;
  EXPECT_EQ(name, "Fountain");
  // A fatal failure inside a helper returns only from that helper, so the macro is needed to stop
  // the test here.
  ASSERT_NO_FATAL_FAILURE(Load(source));
  ASSERT_TRUE(FixUp()) << message_.Text();

  EXPECT_EQ(header_->sortMode, 2);
  EXPECT_EQ(header_->space, 2);
  EXPECT_FLOAT_EQ(header_->preWarmSeconds, 0.5f);
  EXPECT_STREQ(header_->firstMaterialName.Get(), "Glow");
  // A name that was not given is a null pointer, not an empty string.
  EXPECT_EQ(header_->secondMaterialName.Get(), nullptr);
  ASSERT_EQ(header_->emitterCount, 1);
  const EmitterDesc& e = *header_->emitters.Get();
  EXPECT_STREQ(e.name.Get(), "Jet");
  EXPECT_EQ(e.shape, 12);
  EXPECT_EQ(e.positionMode, 1);
  EXPECT_EQ(e.directionMode, 1);
  EXPECT_FLOAT_EQ(e.startDelay, 0.25f);
  EXPECT_FLOAT_EQ(e.cycleDuration, 1.0f);  // default
  EXPECT_EQ(e.spawns, 1);                  // default
  ASSERT_EQ(e.keyCount, 2);
  EXPECT_FLOAT_EQ(e.Key(0)->rate, 40.0f);
  EXPECT_FLOAT_EQ(e.Key(0)->acceleration[1], -9.8f);
  EXPECT_EQ(e.Key(0)->colour[3], 4);
  EXPECT_FLOAT_EQ(e.Key(0)->shape[7], 7.0f);
  EXPECT_FLOAT_EQ(e.Key(1)->time, 1.0f);
  // The second key gives only time and rate. Its acceleration is 0, so missing attributes take the
  // default and are not carried over from the key before.
  EXPECT_FLOAT_EQ(e.Key(1)->acceleration[1], 0.0f);
  ASSERT_EQ(e.batchCount, 2u);
  const ParticleBatchDesc& b0 = e.batches.Get()[0];
  // The source names a material by its index, while the fixed-up batch points straight at the
  // element: material="1" is the second entry of the array.
  EXPECT_EQ(b0.material.Get(), header_->materials.Get() + 1);
  EXPECT_FLOAT_EQ(b0.shareWeight, 0.5f);
  ASSERT_EQ(b0.speedKeyCount, 1);
  EXPECT_FLOAT_EQ(b0.speedCurve.Get()[0].maximum, 3.0f);
  EXPECT_EQ(e.batches.Get()[1].material.Get(), header_->materials.Get());  // material 0, share 1
  EXPECT_FLOAT_EQ(e.batches.Get()[1].shareWeight, 1.0f);
  ASSERT_EQ(e.eventCount, 1);
  EXPECT_STREQ(e.events.Get()[0].name.Get(), "Splash");
  EXPECT_FLOAT_EQ(e.events.Get()[0].time, 0.75f);
  // The outline stands at effect level in the XML but is reached through the emitter.
  ASSERT_NE(e.outline.Get(), nullptr);
  EXPECT_EQ(e.outline.Get()->vertexCount, 3);
  // The indices count from 0, so 2 is the last of the three vertices.
  EXPECT_EQ(e.outline.Get()->triangles.Get()[0].v[2], 2);
  EXPECT_EQ(e.outline.Get()->edgeCount, 1);

  const ParticleMaterialDesc& m = header_->materials.Get()[1];
  EXPECT_FLOAT_EQ(m.life[1], 4.0f);
  EXPECT_EQ(m.particleFlags, 3);
  EXPECT_EQ(m.renderLayer, 2);
  EXPECT_EQ(m.spawns, 1);  // default
  EXPECT_STREQ(m.impactChildName.Get(), "Drip");
  EXPECT_EQ(m.eventChildName.Get(), nullptr);
  ASSERT_EQ(m.frameCount, 2);
  EXPECT_FLOAT_EQ(m.frames.Get()[0].uv[2], 0.5f);
  EXPECT_FLOAT_EQ(m.frames.Get()[0].startPhase, 0.25f);
  EXPECT_FLOAT_EQ(m.frames.Get()[1].uv[3], 1.0f);   // default rectangle
  EXPECT_FLOAT_EQ(m.frames.Get()[1].aspect, 1.0f);  // default aspect
  ASSERT_EQ(m.colourKeyCount, 1);
  EXPECT_FLOAT_EQ(m.colourKeys.Get()[0].valueA, 2.75f);
  EXPECT_EQ(m.colourKeys.Get()[0].colour[2], 30);
  EXPECT_FLOAT_EQ(m.colourKeys.Get()[0].spin[0], -1.0f);

  // These two counts are read from the raw block at their byte offsets. Copying two bytes with
  // memcpy avoids any demand on the alignment of the address.
  const uint8_t* table = block_;
  uint16_t planes = 0, affectors = 0;
  std::memcpy(&planes, table + ParticleOffsetTable::kPlaneCount, 2);
  std::memcpy(&affectors, table + ParticleOffsetTable::kAffectorCount, 2);
  EXPECT_EQ(planes, 1);
  EXPECT_EQ(affectors, 1);
}

// Each source has a single fault, so the reason found belongs to it. The limits are strict: 256 is
// one more than a byte can hold and is refused instead of wrapping to 0, 1.5 is not cut to 1, and
// "inf" is refused although number parsers commonly accept it.
TEST(ParticleXml, ABadSourceIsRefusedWithItsReason) {
  struct Case {
    const char* xml;
    // A part of the message, not all of it: the text is searched for inside the error. For
    // malformed XML only the prefix is fixed, since the rest is the parser's own wording.
    const char* reason;
  } cases[] = {
      {"<Effect name=\"A\"/>", "the root element is not <ParticleEffect>"},
      {"<ParticleEffect/>", "the effect has no name"},
      {"<ParticleEffect name=\"A\" colour=\"1\"/>", "<ParticleEffect> has no field \"colour\""},
      {"<ParticleEffect name=\"A\"><Emitter><Key acceleration=\"0 1\"/></Emitter></ParticleEffect>",
       "\"acceleration\" needs 3 value(s), has 2"},
      {"<ParticleEffect name=\"A\"><Emitter delay=\"soon\"/></ParticleEffect>",
       "\"delay\": \"soon\" is not a finite number"},
      {"<ParticleEffect name=\"A\"><Emitter delay=\"inf\"/></ParticleEffect>",
       "\"delay\": \"inf\" is not a finite number"},
      {"<ParticleEffect name=\"A\"><Emitter spawns=\"256\"/></ParticleEffect>",
       "\"spawns\": \"256\" is not a whole number in range"},
      {"<ParticleEffect name=\"A\"><Emitter shape=\"1.5\"/></ParticleEffect>",
       "\"shape\": \"1.5\" is not a whole number in range"},
      {"<ParticleEffect name=\"A\"><Material><Speed/></Material></ParticleEffect>",
       "<Speed> does not belong in <Material>"},
      {"<ParticleEffect name=\"A\"><Outline kind=\"1\"/></ParticleEffect>", "<Outline> has no fields"},
      {"<ParticleEffect name=\"A\">", "XML: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // Fresh outputs for each case keep a message from an earlier case from satisfying the search.
    ParticleEffectSource source;
    std::string name, error;
    EXPECT_FALSE(ReadParticleEffectXml(c.xml, &source, &name, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A pack of "Particle" items mounted into a fresh resource system.
class ParticleResourceTest : public ::testing::Test {
 protected:
  // The particle type is registered before any test mounts a pack, so that its items find their
  // handler when they load. The particle system is deliberately not started here, because whether
  // it runs is what the two tests differ in.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    RegisterParticleResourceType();
    node_ = ResourceSystem::NewOverlayNode(10);
  }
  // Undoes the setup from the inside out. The overlay is unmounted, the node released and the
  // queue processed first, so that unloading effects still meet a live particle system and a
  // registered type; only then are those taken down, followed by the resource system and the file
  // system.
  void TearDown() override {
    UnmountOverlay(node_, 1, &overlay_);
    if (node_ != nullptr) node_->Release();
    ResourceManager::Get()->ProcessQueue();
    // Also reached after the test that never starts the particle system.
    Particles::ShutDown();
    UnregisterParticleResourceType();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }

  // Builds a minimal effect with one emitter, one batch and one material, so 0 is the only valid
  // material index. Writing must succeed for index 1 as well, which leaves the refusal to the
  // fix-up at load time and allows a broken item to be put in a pack.
  static NamedParticleEffect Effect(const std::string& name, uint32_t material) {
    ParticleEffectSource source;
    ParticleEmitterSource emitter;
    emitter.name = name + "Emitter";
    emitter.keys.push_back(EmitterKey{});
    ParticleBatchSource batch;
    batch.material = material;
    batch.speedKeys.push_back(SpeedKey{0, 1, 1, 0});
    emitter.batches.push_back(batch);
    source.emitters.push_back(emitter);
    ParticleMaterialSource m;
    m.colourKeys.push_back(ColourKey{});
    source.materials.push_back(m);
    NamedParticleEffect effect;
    effect.name = name;
    std::string why;
    EXPECT_TRUE(WriteParticleEffect(source, &effect.image, &why)) << why;
    return effect;
  }

  // Writes the pack and mounts it; the overlay is loaded on return.
  void Mount(const std::vector<NamedParticleEffect>& effects) {
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(WriteParticlePack(effects, &out, &error)) << error;
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/effects"));
    oStringA base;
    NormalisePath(base, oStringA((temp_.Path() + "/effects").c_str()));
    // The number 1 identifies the mount: UnmountOverlay is given the same node and number.
    overlay_ = MountOverlay(node_, 1, base.Text());
    ASSERT_NE(overlay_, nullptr);
    // Loading advances only as the queue is processed here, and state 1 means it is still under
    // way. The limit of 100 rounds turns a load that never ends into a failed check instead of a
    // hang.
    for (int i = 0; i < 100 && overlay_->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
    ASSERT_EQ(overlay_->GetLoadState(), 2);
  }

  // Goes through the resource system by full name and type, not through the particle system. It
  // therefore also returns items whose fix-up was refused, which FindEffect does not.
  const ParticleEffectHeader* Header(const char* name) {
    ResourceRef ref(oStringA((std::string(name) + ":ParticleEffect").c_str()), node_);
    return reinterpret_cast<const ParticleEffectHeader*>(ref.DataAddress());
  }

  test_support::TempFolder temp_{"particle_resource_"};
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

TEST_F(ParticleResourceTest, ItemsLoadFixedUpAndAreFoundByNameOnceTheParticleSystemRuns) {
  // Has to come before the mount, because effects are fixed up while they load.
  Particles::StartUp(64 * 3104, nullptr, 0);
  const NamedParticleEffect good = Effect("Good", 0);
  // Material 1 of an effect with one material: the fix-up refuses it.
  ASSERT_NO_FATAL_FAILURE(Mount({good, Effect("Broken", 1)}));

  // The particle system and the resource system must give the same address for the item. The name
  // is accepted with or without its type suffix.
  const ParticleEffectHeader* header = Particles::FindEffect(node_, "Good");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header, Header("Good"));
  EXPECT_EQ(Particles::FindEffect(node_, "Good:ParticleEffect"), header);
  ASSERT_NE(header->block.Get(), nullptr);
  EXPECT_STREQ(header->emitters.Get()[0].name.Get(), "GoodEmitter");
  EXPECT_EQ(ParticleResources::NameOf(header), "Good");  // as its log lines name it
  ResourceMemoryUse use{};
  ASSERT_TRUE(ParticleResourceType::MemoryUse(header, &use));
  EXPECT_EQ(use.gpuBytes, 0u);
  // An effect without a bound block reports 124 bytes, as "Broken" does below; a fixed-up one adds
  // the size of its block.
  EXPECT_EQ(use.cpuBytes, 124u + good.image.block.size());

  // The refused block is not bound: not found, nothing attached.
  const ParticleEffectHeader* broken = Header("Broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->block.Get(), nullptr);
  EXPECT_EQ(ParticleResources::NameOf(broken), "");
  EXPECT_EQ(Particles::FindEffect(node_, "Broken"), nullptr);
  ASSERT_TRUE(ParticleResourceType::MemoryUse(broken, &use));
  EXPECT_EQ(use.cpuBytes, 124u);
  EXPECT_EQ(Particles::FindEffect(node_, "Missing"), nullptr);

  // Unloading frees and unbinds the block.
  UnmountOverlay(node_, 1, &overlay_);
  // Unmounting does not finish the unload at once, so the queue is processed until the block is
  // unbound, for at most 100 rounds. From here on the test uses the header only as a key for
  // IsFixedUp and does not read through it.
  for (int i = 0; i < 100 && ParticleResources::IsFixedUp(header); ++i) ResourceManager::Get()->ProcessQueue();
  EXPECT_FALSE(ParticleResources::IsFixedUp(header));
}

// The same item that is fixed up in the test above, but mounted with no particle system running.
// The data can still be reached by resource name, yet FindEffect returns null and the memory use
// stays at 124 bytes.
TEST_F(ParticleResourceTest, WithoutTheParticleSystemTheSmallHandlerKeepsTheDataAndAttachesNothing) {
  ASSERT_NO_FATAL_FAILURE(Mount({Effect("Good", 0)}));
  const ParticleEffectHeader* header = Header("Good");
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(ParticleResources::IsFixedUp(header));
  EXPECT_EQ(Particles::FindEffect(node_, "Good"), nullptr);
  ResourceMemoryUse use{};
  ASSERT_TRUE(ParticleResourceType::MemoryUse(header, &use));
  EXPECT_EQ(use.cpuBytes, 124u);
}

}  // namespace
