// Second-format model sets through the resource system: a writer-made set
// with parts in the file and in a stream of their own loads, relocates,
// interns its names, shares its vertex formats, publishes its models and
// accounts its memory; unloading clears what the load set; bad sets publish
// nothing and say why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/model/model_skeleton.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_resource.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/models/models_log.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/model_set2_writer.h"

namespace {

using modelblocks::Model2ModelParams;
using modelblocks::ModelSet2Params;

// Rising bytes that wrap after 255: Bytes(24, 1) gives 1 to 24. Neighbouring bytes differ, so data
// copied from a wrong offset fails the comparison.
std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// Grows the block with zeros to at + sizeof(T) when it is too short and never shrinks it, so
// values can be written in any order. Copying by memcpy puts no alignment rule on the offset.
template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, const T& value) {
  if (bytes->size() < at + sizeof(T)) bytes->resize(at + sizeof(T));
  std::memcpy(bytes->data() + at, &value, sizeof(T));
}

// Builds a stream in its file form: partWord is an index into the set's parts and formatWord an
// index into its declarations. Loading replaces both, after which Part() and Format() give
// pointers.
omModel2Stream Stream(uint32_t part, uint32_t declaration, uint16_t flags, uint32_t vertices, uint32_t indices) {
  omModel2Stream s{};
  s.partWord = part;
  s.formatWord = declaration;
  s.flags = flags;
  s.vertexCount = vertices;
  s.indexCount = indices;
  s.remapOffset = -1;
  s.levelMask = 1;
  return s;
}

// Three models over three parts: "hull" (two slots, one layered with a
// variant byte, a rigid stream and a CPU-skinned stream with a draw group
// table, two blend entries) on part 0 in the file; "bare" with no arrays at
// all; "rigged" with a skeleton (three nodes, flag channel "GearVisible")
// and two streams of hull's declaration and flags on part 1, which lives in
// a stream of its own. Part 2 holds only CPU bytes.
ModelSet2Params Sample() {
  // Each call builds a fresh set, so a test may change its copy freely. The numbers below depend
  // on each other; the bad cases further down are small steps past these exact sizes.
  ModelSet2Params p;
  p.name = "ships";
  // Other records refer to these by position: 0 and 1 are material names, 2 to 4 the skeleton's
  // nodes, 5 its flag channel. A name inserted in the middle shifts all of them.
  p.names = {"hull_mat", "glass_mat", "root", "gear", "canopy", "GearVisible"};
  // The streams all use declaration 0. Declaration 1 is there to be loaded and released and adds
  // no vertex format.
  p.declarations = {{{"uv", 0, o3dFormat_R32G32f_In32}}, {{"uv", 1, o3dFormat_R32G32f_In32}, {"tint", 0, 74}}};
  // Part 0: CPU block with a draw group table at 0 (two groups) and packed
  // skinned vertices at 16; 12 indices; vertices of the rigid stream (3 x
  // (12 + 4 + 8)) then the skinned stream's extra elements (3 x 8).
  modelblocks::Model2PartParams part0;
  // The -1 means that no flag channel controls the group. That is what lets hull, which has no
  // skeleton, use the table.
  Put(&part0.cpu, 0, omModel2DrawGroup{1, -1, 0});
  Put(&part0.cpu, 8, omModel2DrawGroup{2, -1, 0});
  // The block ends exactly with the third packed vertex: 16 + 3 x 24 = 88 bytes.
  part0.cpu.resize(16 + 3 * 24, 0);
  part0.indices = Bytes(24, 1);
  part0.vertices = Bytes(3 * 24 + 3 * 8, 7);
  // Part 1 copies the CPU block and indices of part 0, but its vertex bytes start at 9 instead of
  // 7, so a mix-up of the two parts shows in the vertex comparison.
  modelblocks::Model2PartParams part1 = part0;
  part1.ownStream = true;
  part1.vertices = Bytes(3 * 24 + 3 * 8, 9);
  modelblocks::Model2PartParams part2;
  // With neither indices nor vertices, this part covers the case where no GPU buffers are made.
  part2.cpu = Bytes(40, 3);
  p.parts = {part0, part1, part2};

  Model2ModelParams hull;
  hull.name = "hull";
  hull.materialSlots = {{0, 0, 0}, {1, -2, omModel2MaterialSlot::kLayered | 1}};
  hull.variantBytes = {0};
  hull.levels = {{0, 0, 0, 0, 2, 2, 2}};
  // A link pairs a material slot with a stream. Here each stream has its own slot, while rigged
  // has one slot that both of its links name.
  hull.links = {{0, 0}, {1, 1}};
  omModel2Stream rigid = Stream(0, 0, 0, 3, 6);
  omModel2Stream skinned = Stream(0, 0, 2, 3, 6);
  // Offsets are in bytes: the rigid stream's 6 indices of 2 bytes take 0 to 11, and these 6 fill
  // the rest, 12 to 23.
  skinned.firstIndexOffset = 12;
  // The extra elements follow the rigid stream's 72 bytes and run to 96, the end of the part's
  // vertices.
  skinned.vertexOffset = 3 * 24;
  skinned.packedOffset = 16;
  skinned.drawGroupCount = 2;
  hull.streams = {rigid, skinned};
  hull.paletteBoneCount = 3;
  hull.blendCounts[0] = 2;
  // Bones index the palette of 3, so 2 is the highest allowed. The weights of each entry add up to
  // 255, as in 128 + 127 and 200 + 55.
  hull.blendEntries = {{{0, 1, 0, 0}, {128, 127, 0, 0}}, {{1, 2, 0, 0}, {200, 55, 0, 0}}};

  Model2ModelParams bare;
  bare.name = "bare";

  Model2ModelParams rigged;
  rigged.name = "rigged";
  rigged.materialSlots = {{1, 0, 0}};
  rigged.levels = {{0, 1, 3, 0, 2, 2, 2}};
  rigged.links = {{0, 0}, {0, 1}};
  omModel2Stream a = Stream(1, 0, 2, 3, 6);
  a.packedOffset = 16;
  a.vertexOffset = 3 * 24;
  // The second stream reuses the first one's vertices and differs only in its indices.
  omModel2Stream b = a;
  b.firstIndexOffset = 12;
  rigged.streams = {a, b};
  rigged.paletteBoneCount = 3;
  modelblocks::SkeletonParams skeleton;
  skeleton.nodes = {2, 3, 4};
  skeleton.extras = {5};
  rigged.skeleton = modelblocks::BuildSkeletonBlock(skeleton);
  p.models = {hull, bare, rigged};
  return p;
}

class Model2SetTest : public o3d_test::DeviceTest {
 protected:
  // The resource system comes after the file system, and the model types need the device. Draining
  // the log at the end keeps earlier lines out of what a test reads.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(RegisterModelTypes(device));
    node_ = ResourceSystem::NewOverlayNode(10);
    TakeModelsLogLines();
  }
  void TearDown() override {
    // The check is needed because a failed ASSERT in SetUp returns early and leaves the node null,
    // while TearDown still runs.
    if (node_ != nullptr) node_->Release();
    UnregisterModelTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  std::string Base(const std::string& name) {
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + name).c_str()));
    return normalised.Text();
  }
  // Writes the set, mounts it and works off the queue, so the load has succeeded or failed on
  // return. A set that fails to load still gives an overlay, so callers check the load state or
  // the published models. EXPECT is used because ASSERT cannot appear in a function that returns a
  // value.
  ResourceOverlay* Mount(const ModelSet2Params& params, const std::string& file) {
    PackWriterOutput out;
    std::string error;
    EXPECT_TRUE(modelblocks::WriteModelSet2(params, out, &error)) << error;
    EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + file));
    ResourceOverlay* overlay = MountOverlay(node_, 1, Base(file).c_str());
    ResourceManager::Get()->ProcessQueue();
    return overlay;
  }
  // Only the local copy of the pointer is handed on by address, so the caller's own pointer is
  // unchanged and must not be used afterwards. Working off the queue completes the unload before
  // the caller's next check.
  void Unmount(ResourceOverlay* overlay) {
    UnmountOverlay(node_, 1, &overlay);
    ResourceManager::Get()->ProcessQueue();
  }
  // Returns a copy of the buffer's whole width. The buffer must not be null, so tests check for
  // that first.
  static std::vector<uint8_t> BufferBytes(o3dStreamBuffer* b) {
    const uint8_t* bytes = b->Holder()->buffer->Bytes();
    return std::vector<uint8_t>(bytes, bytes + b->ByteWidth());
  }

  test_support::TempFolder temp_{"engine_model2_set_test_"};
  ResourceOverlayNode* node_ = nullptr;
};

TEST_F(Model2SetTest, SetLoadsPublishesItsModelsAndUnloadClearsWhatItSet) {
  const ModelSet2Params params = Sample();
  ResourceOverlay* overlay = Mount(params, "ships");
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  EXPECT_TRUE(TakeModelsLogLines().empty());
  ResourceRef setRef(oStringA("ships:ms2"), node_);
  ResourceRef hullRef(oStringA("hull:mdl2"), node_);
  ResourceRef bareRef(oStringA("bare:mdl2"), node_);
  ResourceRef riggedRef(oStringA("rigged:mdl2"), node_);
  auto* header = reinterpret_cast<omModel2SetHeader*>(setRef.DataAddress());
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->partCount, 3);
  ASSERT_EQ(header->modelCount, 3);
  auto* hull = reinterpret_cast<omModel2Model*>(hullRef.DataAddress());
  auto* bare = reinterpret_cast<omModel2Model*>(bareRef.DataAddress());
  auto* rigged = reinterpret_cast<omModel2Model*>(riggedRef.DataAddress());
  // The published models are the records inside the set's own body, in the order they were
  // written, and not copies.
  ASSERT_EQ(hull, header->Model(0));
  ASSERT_EQ(bare, header->Model(1));
  ASSERT_EQ(rigged, header->Model(2));
  for (omModel2Model* m : {hull, bare, rigged}) {
    EXPECT_EQ(m->set.Get(), header);
    EXPECT_NE(m->itemWord, 0u);
  }

  // Names became symbols of their text; the layered slot keeps its bias.
  oSymbolTable* symbols = oSymbolTable::Global();
  EXPECT_STREQ(symbols->GetText(hull->materialSlots.Get()[0].name), "hull_mat");
  EXPECT_STREQ(symbols->GetText(hull->materialSlots.Get()[1].name), "glass_mat");
  EXPECT_EQ(hull->materialSlots.Get()[1].depthBias, -2);
  ASSERT_NE(hull->variantBytes.Get(), nullptr);
  EXPECT_EQ(hull->variantBytes.Get()[0], 0);
  EXPECT_EQ(hull->BlendEntryCount(), 2u);
  EXPECT_EQ(hull->blendEntries.Get()[1].weights[0], 200);
  // A model without arrays has null pointers for all of them.
  EXPECT_TRUE(bare->materialSlots.IsNull() && bare->variantBytes.IsNull() && bare->levels.IsNull() &&
              bare->links.IsNull() && bare->streams.IsNull() && bare->simPieces.IsNull() && bare->capsules.IsNull() &&
              bare->spheres.IsNull() && bare->skeleton.IsNull() && bare->physics.IsNull() &&
              bare->blendEntries.IsNull());
  // The skeleton's node names are symbols too.
  const omModelSkeleton* skeleton = rigged->skeleton.Get();
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(skeleton->NodeCount(), 3u);
  EXPECT_EQ(skeleton->FlagChannelCount(), 1u);
  EXPECT_EQ(skeleton->FindByName("gear"), 1u);

  // Streams point at their part and a shared vertex format.
  const omModel2Stream& rigid = hull->streams.Get()[0];
  const omModel2Stream& skinned = hull->streams.Get()[1];
  EXPECT_EQ(rigid.Part(), header->Part(0));
  EXPECT_EQ(rigged->streams.Get()[0].Part(), header->Part(1));
  ASSERT_NE(rigid.Format(), nullptr);
  ASSERT_NE(skinned.Format(), nullptr);
  // Both streams use declaration 0, but their flags are 0 and 2, and the flags are part of what
  // identifies a format. The streams of rigged have flags 2 and therefore share the skinned one,
  // although they lie in another part.
  EXPECT_NE(rigid.Format(), skinned.Format());
  EXPECT_EQ(rigged->streams.Get()[0].Format(), skinned.Format());
  EXPECT_EQ(rigged->streams.Get()[1].Format(), skinned.Format());
  EXPECT_EQ(rigid.Format()->mainStride, 12 + 4 + 8);
  EXPECT_EQ(skinned.Format()->sourceStride, 24);
  EXPECT_EQ(skinned.Format()->outputStride, 20);

  // Part 0's bytes went to the arena and the GPU buffers.
  const omModel2Part* part0 = header->Part(0);
  ASSERT_NE(part0->cpu.Get(), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(part0->cpu.Get(), part0->cpu.Get() + part0->cpuBytes), params.parts[0].cpu);
  ASSERT_NE(part0->IndexBuffer(), nullptr);
  EXPECT_EQ(BufferBytes(part0->IndexBuffer()), params.parts[0].indices);
  EXPECT_EQ(BufferBytes(part0->VertexBuffer()), params.parts[0].vertices);
  EXPECT_FALSE(part0->IndexBuffer()->IsLocked());
  // Only CPU bytes: no buffers.
  const omModel2Part* part2 = header->Part(2);
  EXPECT_NE(part2->cpu.Get(), nullptr);
  EXPECT_EQ(part2->IndexBuffer(), nullptr);
  EXPECT_EQ(part2->VertexBuffer(), nullptr);
  // The streamed part is not present until its stream loads.
  const omModel2Part* part1 = header->Part(1);
  EXPECT_FALSE(header->PartPresent(1));
  EXPECT_EQ(part1->cpu.Get(), nullptr);

  // Memory: the body + 28 and the parts in the file.
  const Model2MemoryUse before = Model2SetResourceType::MemoryUse(header);
  const uint64_t part0Gpu = part0->IndexBuffer()->GetGpuSize() + part0->VertexBuffer()->GetGpuSize();
  EXPECT_EQ(before.gpuBytes, part0Gpu);
  // Only a lower bound, since the size of the body is not known here; the GPU side has no such
  // unknown and is compared exactly.
  EXPECT_GE(before.cpuBytes, 28u + part0->cpuBytes + part2->cpuBytes);

  const std::string partName = modelblocks::Model2PartStreamName("ships", 1);
  // The request takes effect when the queue is processed, and so does the release below.
  overlay->RequestPart(partName.c_str(), 0, -1.0f);
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(overlay->IsPartLoaded(partName.c_str())) << overlay->LoadInfo()->Note().Text();
  ASSERT_TRUE(header->PartPresent(1));
  ASSERT_NE(part1->VertexBuffer(), nullptr);
  EXPECT_EQ(BufferBytes(part1->VertexBuffer()), params.parts[1].vertices);
  // The set counts a streamed part nowhere; its stream resource counts it.
  const Model2MemoryUse after = Model2SetResourceType::MemoryUse(header);
  EXPECT_EQ(after.gpuBytes, before.gpuBytes);
  EXPECT_EQ(after.cpuBytes, before.cpuBytes);
  ResourceRef streamRef(oStringA((partName + ":model2stream").c_str()), node_);
  const Model2MemoryUse streamed =
      Model2StreamResourceType::MemoryUse(reinterpret_cast<const void*>(streamRef.DataAddress()));
  EXPECT_EQ(streamed.gpuBytes, part1->IndexBuffer()->GetGpuSize() + part1->VertexBuffer()->GetGpuSize());
  EXPECT_GE(streamed.cpuBytes, part1->cpuBytes);
  // streamRef is still alive here, yet the part is cleared: a ResourceRef does not keep the data
  // loaded.
  overlay->ReleasePart(partName.c_str());
  ResourceManager::Get()->ProcessQueue();
  EXPECT_EQ(part1->cpu.Get(), nullptr);
  EXPECT_EQ(part1->IndexBuffer(), nullptr);
  EXPECT_EQ(part1->VertexBuffer(), nullptr);

  // Unloading releases the names, the declarations and the buffers.
  const uint16_t glass = hull->materialSlots.Get()[1].name;
  EXPECT_EQ(symbols->RefCount(glass), 1);
  Unmount(overlay);
  EXPECT_FALSE(hullRef.HasData());
  EXPECT_EQ(symbols->Find("glass_mat", symbols->Hash("glass_mat")), 0);
  // The caches keep their records until unregistration.
  EXPECT_EQ(model2_formats::VertexFormatCount(), 2u);
}

TEST_F(Model2SetTest, NameWithAForeignStoredHashIsInternedWithThatHash) {
  ModelSet2Params params = Sample();
  // The list is shorter than the names, so only the first name gets a stored hash.
  params.hashes = {12345};  // "hull_mat"
  ResourceOverlay* overlay = Mount(params, "hashed");
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceRef hullRef(oStringA("hull:mdl2"), node_);
  auto* hull = reinterpret_cast<omModel2Model*>(hullRef.DataAddress());
  ASSERT_NE(hull, nullptr);
  oSymbolTable* symbols = oSymbolTable::Global();
  EXPECT_STREQ(symbols->GetText(hull->materialSlots.Get()[0].name), "hull_mat");
  // Looking the text up under the stored hash must give the very symbol the slot holds; a symbol
  // entered under a hash computed from the text would not satisfy this.
  EXPECT_EQ(symbols->Find("hull_mat", 12345), hull->materialSlots.Get()[0].name);
  Unmount(overlay);
}

TEST_F(Model2SetTest, BadSetsPublishNothingAndSayWhy) {
  // spoil is a plain function pointer, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* name;
    void (*spoil)(ModelSet2Params*);
    const char* reason;
  };
  // Each case makes one change to a fresh sample, mostly the smallest that breaks a limit. First
  // index 14 gives 14 + 12 = 26 of 24 bytes; packed vertices at 20 end at 92 of 88; link end 3
  // exceeds the 2 links.
  const Case cases[] = {
      {"stream part past the parts", [](ModelSet2Params* p) { p->models[0].streams[0].partWord = 3; },
       "stream 0 names part 3 of 3"},
      {"stream declaration past the table", [](ModelSet2Params* p) { p->models[0].streams[0].formatWord = 2; },
       "names declaration 2 of 2"},
      {"indices past the part", [](ModelSet2Params* p) { p->models[0].streams[1].firstIndexOffset = 14; },
       "run past the part's 24 index bytes"},
      {"packed vertices past the CPU block", [](ModelSet2Params* p) { p->models[0].streams[1].packedOffset = 20; },
       "packed vertices at 20"},
      {"level links past the links", [](ModelSet2Params* p) { p->models[0].levels[0].endStreamLink = 3; },
       "model 0 level 0: links"},
      {"material name past the names", [](ModelSet2Params* p) { p->models[0].materialSlots[0].name = 40; },
       "material slot 0 names name 40"},
      {"blend bone past the palette", [](ModelSet2Params* p) { p->models[0].blendEntries[0].bones[1] = 3; },
       "blend entry 0 names bone 3"},
      {"declaration format code", [](ModelSet2Params* p) { p->declarations[0][0].format = 250; },
       "has format code 250"},
      {"draw group shown by a missing flag channel",
       [](ModelSet2Params* p) {
         // The skinned stream moves to part 1, which is put in the file so that its draw group
         // table loads with the set. Its first group then names channel 0, but hull has no
         // skeleton and so 0 channels. The streams of rigged also use part 1 but have no draw
         // groups, so the error comes from hull.
         p->models[0].streams[1].partWord = 1;
         p->parts[1].ownStream = false;
         Put(&p->parts[1].cpu, 0, omModel2DrawGroup{1, 0, 0});
       },
       "shown by flag channel 0 of 0"},
      {"arrays past the body", [](ModelSet2Params* p) { p->models[2].skeleton.resize(40); }, "model 2"},
      {"odd index bytes", [](ModelSet2Params* p) { p->parts[2].indices.assign(3, 0); }, "part 2 has 3 index bytes"},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSet2Params params = Sample();
    c.spoil(&params);
    // The sets are all called "ships", so the counter gives every case files of its own: bad0,
    // bad1 and so on.
    ResourceOverlay* overlay = Mount(params, "bad" + std::to_string(file++));
    ASSERT_NE(overlay, nullptr);
    ResourceRef hullRef(oStringA("hull:mdl2"), node_);
    EXPECT_FALSE(hullRef.HasData());
    // Taking the lines also empties the log, so the next case does not find this one's message.
    const std::vector<std::string> lines = TakeModelsLogLines();
    ASSERT_FALSE(lines.empty());
    // A find from the back limited to position 0 is a prefix test: the message must begin with the
    // set's name. Only the first line is checked, so the expected reason has to be the first one
    // reported.
    EXPECT_EQ(lines[0].rfind("modelSet2 'ships': ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    // The next case publishes the same names on the same node, so this overlay has to be gone
    // before it is mounted.
    Unmount(overlay);
  }
}

}  // namespace
