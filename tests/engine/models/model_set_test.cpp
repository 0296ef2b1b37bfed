// First-format model sets through the resource system: a writer-made set
// loads its buffers, interns its names, lays out and relocates every
// model's arrays, skeletons, physics descriptions and collision meshes,
// publishes its models and links meshes and draw items to their buffers
// while those are loaded; bad sets publish nothing and say why.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/model_skeleton.h"
#include "engine/models/model2_resource.h"
#include "engine/models/model_set_records.h"
#include "engine/models/model_set_resource.h"
#include "engine/models/models_log.h"
#include "engine/physics/triangle_mesh.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/modelblocks/model_blocks.h"
#include "tools/modelblocks/model_set_writer.h"
#include "tools/modelblocks/visibility_writer.h"
#include "tools/physics/meshblob/mesh_blob_writer.h"

namespace model_set_test {

using modelblocks::ModelParams;
using modelblocks::ModelSetParams;

// Values wrap at 256. Different starting values make the blocks distinguishable, so a buffer
// filled from the wrong range fails the comparison.
std::vector<uint8_t> Ramp(size_t count, uint8_t first) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// Fields not set here are zero, among them the first vertex offset. The index offset is in bytes,
// not in indices.
ModelDrawItem Item(uint32_t indices, uint32_t firstIndexOffset, uint16_t format) {
  ModelDrawItem d{};
  d.indexCount = indices;
  d.vertexCount = 4;
  d.firstIndexOffset = firstIndexOffset;
  d.vertexFormat = format;
  return d;
}

// The links form a half-open range: first 0 and end 2 cover links 0 and 1.
ModelMesh Mesh(uint16_t buffer, uint16_t first, uint16_t end) {
  ModelMesh m{};
  m.bufferIndex = buffer;
  m.firstLink = first;
  m.endLink = end;
  return m;
}

// One triangle as a packed mesh.
std::vector<uint8_t> TriangleBlob() {
  // Three corners of three floats each, hence the stride of 12 bytes in the Build call.
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  uint16_t indices[3] = {0, 1, 2};
  oPhysics::TriangleMesh* mesh =
      oPhysics::TriangleMesh::Build(ResourceArena::Get(), corners, 12, 3, indices, 3, nullptr, nullptr, 0);
  std::vector<uint8_t> blob;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. A failed build therefore carries on to the null test below.
  EXPECT_TRUE(meshblob::WriteMeshBlob(mesh, &blob));
  if (mesh != nullptr) mesh->Release();
  return blob;
}

// "crate": names, per-name bytes, two meshes over two buffers, three draw
// items, two collision meshes; "bare": nothing but a per-name word with no
// names; "rigged": a skeleton carrying a physics description.
ModelSetParams Sample() {
  // The counts here are quoted in the messages the bad sets are expected to give: 3 names, 2
  // buffers, 3 links, 3 draw items. Changing one means changing those texts too.
  ModelSetParams p;
  p.name = "props";
  p.names = {"crate_mat", "lid", "hinge"};
  // The blocks are CPU bytes, index bytes and vertex bytes, in that order. The second buffer has
  // index bytes only, which covers the null CPU block and the null vertex buffer.
  p.buffers.push_back({Ramp(16, 1), Ramp(24, 40), Ramp(64, 100), ModelSetBuffer::kIndexUsage});
  p.buffers.push_back({{}, Ramp(12, 7), {}, 0});
  ModelParams crate;
  crate.name = "crate";
  crate.sphere[3] = 2.0f;
  crate.names = {0, 1};
  crate.nameBytesPresent = true;
  crate.nameBytes = {5, 6};
  // Mesh 0 uses buffer 0 through links 0 and 1, mesh 1 uses buffer 1 through link 2. A draw item
  // names no buffer itself; it gets the one of the mesh whose link leads to it.
  crate.meshes = {Mesh(0, 0, 2), Mesh(1, 2, 3)};
  crate.links = {{0, 0}, {1, 1}, {2, 2}};
  // The items fill their buffers to the last byte, with two bytes an index: item 1 ends at 12 + 6
  // x 2 = 24 of 24, item 2 at 12 of 12. Format 17 is the highest one accepted.
  crate.drawItems = {Item(6, 0, 3), Item(6, 12, 17), Item(6, 0, 0)};
  crate.collisionPresent = true;
  crate.collisionMeshes = {TriangleBlob(), TriangleBlob()};
  ModelParams bare;
  bare.name = "bare";
  bare.nameBytesPresent = true;
  ModelParams rigged;
  rigged.name = "rigged";
  rigged.names = {2};
  modelblocks::SkeletonParams skeleton;
  skeleton.nodes = {1, 2};
  modelblocks::PhysicsParams physics;
  physics.bodies.resize(1);
  // The description is embedded in the skeleton, and the model is given none of its own, so the
  // loader has to take it from there.
  skeleton.physics = modelblocks::BuildPhysicsDescription(physics);
  rigged.skeleton = modelblocks::BuildSkeletonBlock(skeleton);
  p.models = {crate, bare, rigged};
  return p;
}

// Runs the whole resource system on a real folder: sets are written as pack files, mounted as
// overlays on one node and looked up by name through that node.
class ModelSetTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    // The model types need the device to make their buffers, and have to be registered before the
    // first overlay is mounted, or the loader would not know the type.
    ASSERT_TRUE(RegisterModelTypes(device));
    node_ = ResourceSystem::NewOverlayNode(10);
    // Empties the log, so that tests can ask for no lines or look at the first one.
    TakeModelsLogLines();
  }
  void TearDown() override {
    // The node goes before the types and the resource system it belongs to. It is still null when
    // SetUp stopped early.
    if (node_ != nullptr) node_->Release();
    UnregisterModelTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  ResourceOverlay* Mount(const ModelSetParams& params, const std::string& file) {
    PackWriterOutput out;
    std::string error;
    // Failures here are only noted and the mount goes ahead, as this function has to return an
    // overlay. Callers assert on the overlay or its load state.
    EXPECT_TRUE(modelblocks::WriteModelSet(params, out, &error)) << error;
    EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + file));
    oStringA normalised;
    NormalisePath(normalised, oStringA((temp_.Path() + "/" + file).c_str()));
    ResourceOverlay* overlay = MountOverlay(node_, 1, normalised.Text());
    // Mounting only queues the work; processing the queue carries it out, so the load has
    // finished, well or badly, when Mount returns.
    ResourceManager::Get()->ProcessQueue();
    return overlay;
  }
  void Unmount(ResourceOverlay* overlay) {
    // Takes the address of this function's own copy, so the caller's pointer is not cleared and
    // must not be used after the call.
    UnmountOverlay(node_, 1, &overlay);
    ResourceManager::Get()->ProcessQueue();
  }
  static std::vector<uint8_t> BufferBytes(o3dStreamBuffer* b) {
    const uint8_t* bytes = b->Holder()->buffer->Bytes();
    return std::vector<uint8_t>(bytes, bytes + b->ByteWidth());
  }

  test_support::TempFolder temp_{"engine_model_set_test_"};
  ResourceOverlayNode* node_ = nullptr;
};

TEST_F(ModelSetTest, SetLoadsPublishesItsModelsAndLinksItsBuffers) {
  const ModelSetParams params = Sample();
  ResourceOverlay* overlay = Mount(params, "props");
  ASSERT_NE(overlay, nullptr);
  // State 2 is a completed load. The note is printed on failure because it holds the loader's own
  // reason.
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  EXPECT_TRUE(TakeModelsLogLines().empty());
  ResourceRef setRef(oStringA("props:mdls"), node_);
  ResourceRef crateRef(oStringA("crate:mdl"), node_);
  ResourceRef bareRef(oStringA("bare:mdl"), node_);
  ResourceRef riggedRef(oStringA("rigged:mdl"), node_);
  auto* h = reinterpret_cast<ModelSetHeader*>(setRef.DataAddress());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->bufferCount, 2);
  ASSERT_EQ(h->modelCount, 3);
  auto* crate = reinterpret_cast<ModelRecord*>(crateRef.DataAddress());
  auto* bare = reinterpret_cast<ModelRecord*>(bareRef.DataAddress());
  auto* rigged = reinterpret_cast<ModelRecord*>(riggedRef.DataAddress());
  // The published models are the records inside the set's block, not copies, so a reference to a
  // model gives the same address as the set's own list. Each record also points back to its set.
  ASSERT_EQ(crate, h->Model(0));
  ASSERT_EQ(bare, h->Model(1));
  ASSERT_EQ(rigged, h->Model(2));
  for (ModelRecord* m : {crate, bare, rigged}) EXPECT_EQ(m->set.Get(), h);
  // The main block starts with the name handles; the descriptors follow.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(h->buffers.Get()), h->main.Get() + 16);
  oSymbolTable* symbols = oSymbolTable::Global();
  EXPECT_STREQ(symbols->GetText(crate->names.Get()[0]), "crate_mat");
  EXPECT_STREQ(symbols->GetText(crate->names.Get()[1]), "lid");
  ASSERT_NE(crate->nameBytes.Get(), nullptr);
  EXPECT_EQ(crate->nameBytes.Get()[1], 6);
  EXPECT_EQ(crate->sphere[3], 2.0f);

  // Buffers: CPU bytes in the arena, index and vertex bytes on the GPU;
  // an index-only buffer has no vertex buffer.
  const ModelSetBuffer* b0 = h->Buffer(0);
  const ModelSetBuffer* b1 = h->Buffer(1);
  // The flag is tested apart from the pointers because a buffer may lack CPU bytes or vertices, as
  // buffer 1 does, and still count as loaded.
  EXPECT_NE(b0->flags & ModelSetBuffer::kLoaded, 0);
  EXPECT_EQ(std::vector<uint8_t>(b0->cpu.Get(), b0->cpu.Get() + 16), params.buffers[0].cpu);
  ASSERT_NE(b0->IndexBuffer(), nullptr);
  EXPECT_EQ(BufferBytes(b0->IndexBuffer()), params.buffers[0].indices);
  EXPECT_EQ(BufferBytes(b0->VertexBuffer()), params.buffers[0].vertices);
  EXPECT_EQ(b1->cpu.Get(), nullptr);
  ASSERT_NE(b1->IndexBuffer(), nullptr);
  EXPECT_EQ(BufferBytes(b1->IndexBuffer()), params.buffers[1].indices);
  EXPECT_EQ(b1->VertexBuffer(), nullptr);

  // Meshes and the draw items of their links name their buffer.
  EXPECT_EQ(crate->meshes.Get()[0].buffer.Get(), b0);
  EXPECT_EQ(crate->meshes.Get()[1].buffer.Get(), b1);
  EXPECT_EQ(crate->drawItems.Get()[0].buffer.Get(), b0);
  EXPECT_EQ(crate->drawItems.Get()[1].buffer.Get(), b0);
  EXPECT_EQ(crate->drawItems.Get()[2].buffer.Get(), b1);
  EXPECT_EQ(crate->drawItems.Get()[1].vertexFormat, 17);

  // Collision meshes are relocated in their entries.
  ASSERT_EQ(crate->CollisionCount(), 2u);
  uint8_t* entries = crate->CollisionEntries();
  ASSERT_NE(entries, nullptr);
  // The entries begin on a 16-byte boundary at least 32 bytes into the collision block, so the
  // exact offset depends on where the block itself lies.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(entries) % 16, 0u);
  EXPECT_GE(entries, crate->collision.Get() + 32);
  for (uint32_t e = 0; e < 2; ++e) {
    // Entries are 112 bytes apart, with the mesh 16 bytes into each. Reading a corner through the
    // mesh follows its inner pointers, which works only if each mesh was relocated for its own
    // place.
    auto* mesh = reinterpret_cast<oPhysics::TriangleMesh*>(entries + 112 * e + 16);
    ASSERT_EQ(mesh->triangleCount, 1u);
    float corners[3][3];
    mesh->GetTriangle(0, corners);
    EXPECT_EQ(corners[1][0], 1.0f);
    EXPECT_EQ(corners[2][1], 1.0f);
  }

  // A model without names: null list; its per-name word points at the
  // cursor without taking bytes.
  EXPECT_TRUE(bare->names.IsNull() && bare->meshes.IsNull() && bare->links.IsNull() && bare->drawItems.IsNull() &&
              bare->skeleton.IsNull() && bare->physics.IsNull() && bare->collision.IsNull());
  // The word was present in the model but covers zero names. Hence it is not null, yet there is no
  // byte behind it that may be read.
  EXPECT_FALSE(bare->nameBytes.IsNull());
  // The skeleton's physics description stands in for a missing own one.
  ASSERT_NE(rigged->skeleton.Get(), nullptr);
  EXPECT_EQ(rigged->skeleton.Get()->NodeCount(), 2u);
  ASSERT_NE(rigged->physics.Get(), nullptr);
  EXPECT_EQ(rigged->physics.Get(), rigged->skeleton.Get()->Physics());
  EXPECT_STREQ(symbols->GetText(rigged->names.Get()[0]), "hinge");

  // Memory: the main block + 24 + the CPU blocks; the buffers rounded up.
  const Model2MemoryUse use = ModelSetResourceType::MemoryUse(h);
  // Three GPU buffers exist, of 24, 64 and 12 bytes, and each counts as 128. The empty vertex
  // block of buffer 1 adds nothing.
  EXPECT_EQ(use.gpuBytes, 128u * 3);
  // Only a lower bound: 24 fixed bytes, 16 for the CPU block and at least 16 for the main block,
  // whose full size depends on the layout.
  EXPECT_GE(use.cpuBytes, 24u + 16u + 16u);

  Unmount(overlay);
  // The reference is still held here, but unloading takes its data away. From this point h and the
  // record pointers must not be followed.
  EXPECT_FALSE(crateRef.HasData());
  // The set's names were interned for it alone, so its unloading must release them; 0 means the
  // text is no longer in the table.
  EXPECT_EQ(symbols->Find("lid", symbols->Hash("lid")), 0);
}

TEST_F(ModelSetTest, SetsWithoutBuffersOrModelsLeaveThoseNull) {
  ModelSetParams noBuffers;
  noBuffers.name = "nobuffers";
  noBuffers.models.push_back(ModelParams{});
  // A model with nothing but a name, the smallest one a set can hold.
  noBuffers.models[0].name = "empty";
  ModelSetParams noModels;
  noModels.name = "nomodels";
  noModels.buffers.push_back({{1, 2}, {}, {}, 0});
  int file = 0;
  for (const ModelSetParams* p : {&noBuffers, &noModels}) {
    ResourceOverlay* overlay = Mount(*p, "empty" + std::to_string(file++));
    ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
    ResourceRef setRef(oStringA((p->name + ":mdls").c_str()), node_);
    auto* h = reinterpret_cast<ModelSetHeader*>(setRef.DataAddress());
    ASSERT_NE(h, nullptr);
    // The main block exists even when one of its two lists is empty, and the missing list is a
    // null pointer, not a pointer to zero entries.
    ASSERT_NE(h->main.Get(), nullptr);
    EXPECT_EQ(h->buffers.IsNull(), p->buffers.empty());
    EXPECT_EQ(h->models.IsNull(), p->models.empty());
    Unmount(overlay);
  }
  EXPECT_TRUE(TakeModelsLogLines().empty());
}

TEST_F(ModelSetTest, UnloadingABufferClearsExactlyItsLinks) {
  // Each model keeps its meshes; unloading the set's buffers through the
  // loader's steps clears and restores exactly the links of that buffer.
  ResourceOverlay* overlay = Mount(Sample(), "relink");
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceRef setRef(oStringA("props:mdls"), node_);
  auto* h = reinterpret_cast<ModelSetHeader*>(setRef.DataAddress());
  ASSERT_NE(h, nullptr);
  ModelRecord* crate = h->Model(0);
  ResourceTypeInfo* type = ResourceTypeInfo::FindByKey(
      ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA("model-set"), oStringA("mdls"), 518));
  ASSERT_NE(type, nullptr);
  // A second loader is put on top of the set that is already loaded. It works on the same header,
  // so its steps change the live set, and the steps can be run one at a time.
  ResourceHandler* loader = type->Create("props", h);
  ASSERT_NE(loader, nullptr);
  loader->UnloadStep(3);  // buffer 1
  EXPECT_EQ(h->Buffer(1)->IndexBuffer(), nullptr);
  EXPECT_EQ(h->Buffer(1)->flags & ModelSetBuffer::kLoaded, 0);
  // Draw items point at the buffer descriptor, which stays in memory. Unloading must therefore
  // null the links itself, or drawing would find a descriptor without its GPU buffer.
  EXPECT_EQ(crate->meshes.Get()[1].buffer.Get(), nullptr);
  EXPECT_EQ(crate->drawItems.Get()[2].buffer.Get(), nullptr);
  // Buffer 0 was not unloaded, so mesh 0 and both of its draw items keep their pointers.
  EXPECT_EQ(crate->meshes.Get()[0].buffer.Get(), h->Buffer(0));
  EXPECT_EQ(crate->drawItems.Get()[0].buffer.Get(), h->Buffer(0));
  EXPECT_EQ(crate->drawItems.Get()[1].buffer.Get(), h->Buffer(0));
  // Finalising the same step sets the links again by going over the models, so the set is whole
  // before it is unmounted.
  loader->FinaliseStep(3);
  EXPECT_EQ(crate->meshes.Get()[1].buffer.Get(), h->Buffer(1));
  EXPECT_EQ(crate->drawItems.Get()[2].buffer.Get(), h->Buffer(1));
  // The loader was made over h and has to go before unmounting takes the set's memory away.
  delete loader;
  Unmount(overlay);
}

TEST_F(ModelSetTest, BadSetsPublishNothingAndSayWhy) {
  // Spoil is a plain function pointer, which works because none of the lambdas captures anything.
  // Each one breaks a single rule of a set that is otherwise good.
  struct Case {
    const char* name;
    void (*spoil)(ModelSetParams*);
    const char* reason;
  };
  // Most cases sit just past a limit: mesh buffer 2 where 0 and 1 exist, end link 4 of 3, vertex
  // offset 65 of 64. Index offset 14 lies inside the 24 bytes, but six indices of two bytes end at
  // 26, so the length must be counted too.
  const Case cases[] = {
      {"name past the names", [](ModelSetParams* p) { p->models[0].names[1] = 9; }, "model 0 name 1 is 9 of 3"},
      {"mesh buffer past the buffers", [](ModelSetParams* p) { p->models[0].meshes[1].bufferIndex = 2; },
       "mesh 1 names buffer 2 of 2"},
      {"mesh links past the links", [](ModelSetParams* p) { p->models[0].meshes[1].endLink = 4; },
       "mesh 1 links 2 to 4 of 3"},
      {"mesh links reversed", [](ModelSetParams* p) { p->models[0].meshes[0].firstLink = 3; }, "mesh 0 links 3 to 2"},
      {"link past the draw items", [](ModelSetParams* p) { p->models[0].links[0].drawItem = 3; },
       "link 0 names draw item 3 of 3"},
      {"indices past the buffer", [](ModelSetParams* p) { p->models[0].drawItems[1].firstIndexOffset = 14; },
       "indices at 14 run past buffer 0's 24 index bytes"},
      {"vertices past the buffer", [](ModelSetParams* p) { p->models[0].drawItems[0].firstVertexOffset = 65; },
       "vertices at 65 lie past buffer 0's 64"},
      {"vertex format past the 18", [](ModelSetParams* p) { p->models[0].drawItems[2].vertexFormat = 18; },
       "vertex format 18 of 18"},
      {"odd index bytes", [](ModelSetParams* p) { p->buffers[1].indices.resize(11); }, "buffer 1 holds 11"},
      {"collision mesh cut short",
       [](ModelSetParams* p) {
         // The mesh is cut to 100 bytes, and the swap then moves its model from first to last. The
         // two models before it are good, so this covers a failure late in the set, where earlier
         // models must not be published either.
         p->models[0].collisionMeshes[1].resize(100);
         std::swap(p->models[0], p->models[2]);
       },
       "model 2 collision mesh 1"},
      {"arrays past the block", [](ModelSetParams* p) { p->models[2].skeleton.resize(40); }, "model 2"},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sample for each case, so that one broken value does not carry over to the next.
    ModelSetParams params = Sample();
    c.spoil(&params);
    ResourceOverlay* overlay = Mount(params, "bad" + std::to_string(file++));
    ASSERT_NE(overlay, nullptr);
    ResourceRef crateRef(oStringA("crate:mdl"), node_);
    // The first model is asked for even when another one is at fault, since a set is published as
    // a whole or not at all.
    EXPECT_FALSE(crateRef.HasData());
    const std::vector<std::string> lines = TakeModelsLogLines();
    ASSERT_FALSE(lines.empty());
    // A result of 0 from rfind with position 0 means that the line begins with this text. The
    // first line has to name the set and give the reason; later lines are left open.
    EXPECT_EQ(lines[0].rfind("modelSet 'props': ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    Unmount(overlay);
  }
}

TEST_F(ModelSetTest, VisibilityRecordsLoadWithTheirTablesAndReportTheirBytes) {
  modelblocks::VisibilityParams params;
  params.name = "gearvis";
  std::array<uint8_t, 12> large{};
  large[0] = 9;
  // Table 0 has two records, one with three small values and one with a single large value of 12
  // bytes. Table 1 has one record with one small and two large values.
  params.tables[0] = {{{1, 2, 3}, {}}, {{}, {large}}};
  params.tables[1] = {{{4}, {large, large}}};
  PackWriterOutput out;
  std::string error;
  ASSERT_TRUE(modelblocks::WriteVisibility(params, out, &error)) << error;
  ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/vis"));
  oStringA normalised;
  NormalisePath(normalised, oStringA((temp_.Path() + "/vis").c_str()));
  ResourceOverlay* overlay = MountOverlay(node_, 1, normalised.Text());
  ResourceManager::Get()->ProcessQueue();
  ASSERT_EQ(overlay->GetLoadState(), 2) << overlay->LoadInfo()->Note().Text();
  ResourceRef ref(oStringA("gearvis:visibility"), node_);
  const auto* words = reinterpret_cast<const uint32_t*>(ref.DataAddress());
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(words[1], 1u);
  const uint32_t* table0 = Ptr32<uint32_t>::FromOffset(words[2]).Get();
  const uint32_t* table1 = Ptr32<uint32_t>::FromOffset(words[3]).Get();
  // The header is four words: two record counts and two table offsets. Records are four words as
  // well, so table 1 starts at 4 + 2 x 4 = 12.
  ASSERT_EQ(table0, words + 4);
  ASSERT_EQ(table1, words + 12);
  EXPECT_EQ(table0[0], 3u);
  // In a record, words 0 and 1 count the small and large values and words 2 and 3 point to them.
  // Small values are 16 bits wide, so index 2 is the third one, 3.
  const uint16_t* small = Ptr32<uint16_t>::FromOffset(table0[2]).Get();
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small[2], 3);
  EXPECT_EQ(table1[1], 2u);
  // Byte 12 is the first byte of the second large value, which shows that large values are stored
  // without gaps.
  EXPECT_EQ(Ptr32<uint8_t>::FromOffset(table1[3]).Get()[12], 9);
  // 16 x (A + B + 1) + 2 x 3 + 12 x 1 + (2 x 1 + 12 x 2).
  Model2MemoryUse use;
  ASSERT_TRUE(VisibilityResourceType::MemoryUse(words, &use));
  // With A = 2 and B = 1 this is 16 x 4 = 64 for header and records, then 6, 12 and 2 + 24 = 26
  // for the values.
  EXPECT_EQ(use.cpuBytes, 64u + 6u + 12u + 26u);
  EXPECT_EQ(use.gpuBytes, 0u);
  Unmount(overlay);
}

}  // namespace model_set_test
