// Collecting and drawing second-format instances over a small model built
// in the resource arena: keys and visibility values, material variants and
// overlays, sort axes, draw-group runs and palette windows, layer repeats,
// and collecting without vertex formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/animation/anim_pose_source.h"
#include "engine/models/model2_draw.h"
#include "engine/models/model2_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/models/model2_vertex_format.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace model2_draw_test {

// Hands out zeroed, 16-byte aligned memory from the resource arena, so a record field that a test
// leaves unset reads as zero. The arena must already be started, because the pointer goes straight
// to memset. Blocks are not freed one by one; TearDown stops the arena as a whole.
void* Arena(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// Writes every call as a line.
class RecordingTarget : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t selector) override { Log("skin %u", selector); }
  // Reads the material's group directly, so this target needs a non-null material. The logged
  // number lets a test tell which material was applied.
  void ApplyEffect(const Model2MaterialPass* material) override { Log("apply %u", material->group); }
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t firstIndex) override { Log("index %u", firstIndex); }
  void SetDrawVectors(const float a[4], const float*) override { Log("vectors %g", a[0]); }
  void SetNormalDecode(float scale, float bias) override { Log("decode %.3f %g", scale, bias); }
  void SetStream(uint32_t slot, o3dVertexBuffer*, uint32_t offset, o3dVertexDeclaration*) override {
    Log("stream %u %u", slot, offset);
  }
  // Elements 12 and 13 are the x and y translation of the matrix, enough to tell an instance's own
  // world from one moved by a bone.
  void SetWorld(const float world[16]) override { Log("world %g %g", world[12], world[13]); }
  // Read from a plain field, so a test can shrink the skin window between two draws of the same
  // target.
  uint32_t PaletteCapacity() const override { return capacity; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t count,
                     uint32_t first) override {
    // The line puts the first bone before the count, the reverse of the parameter order: "window
    // 20 2" is two bones starting at bone 20.
    Log("window %u %u", first, count);
  }
  void SetLayerParameters(const float v[4]) override { Log("layer %.3f %.3f %.3f %g", v[0], v[1], v[2], v[3]); }
  void Draw(bool strip, uint32_t firstIndex, uint32_t primitives) override {
    Log("draw %s %u %u", strip ? "strip" : "list", firstIndex, primitives);
  }
  void SetInstancing(uint32_t mode, uint32_t power) override { Log("instancing %u %u", mode, power); }
  void DrawInstanced(bool strip, uint32_t firstIndex, uint32_t primitives, uint32_t instances,
                     uint32_t vertices) override {
    Log("instanced %s %u %u x%u v%u", strip ? "strip" : "list", firstIndex, primitives, instances, vertices);
  }

  // The lines that start with one of the prefixes.
  std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const {
    // The outer loop runs over the lines, so call order is kept across prefixes. A line is added
    // once per prefix it matches, so overlapping prefixes such as "draw" and "draw list" would
    // repeat it.
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      for (const char* p : prefixes) {
        if (l.rfind(p, 0) == 0) out.push_back(l);
      }
    }
    return out;
  }

  // The largest number of bones one skin window may span, as reported to the renderer.
  uint32_t capacity = 17;
  std::vector<std::string> lines;

 private:
  template <typename... A>
  void Log(const char* format, A... args) {
    char text[128];
    // Text beyond 127 characters is cut off. Float arguments reach the formatter as doubles, as %g
    // and %.3f expect.
    std::snprintf(text, sizeof text, format, args...);
    lines.emplace_back(text);
  }
};

// A pose of 32 identity bone matrices owned by the object itself, matching the fixture model's
// palette size. Tests edit single elements to move a bone.
class DrawPose : public omAnimPoseSource {
 public:
  DrawPose() : omAnimPoseSource(nullptr, 0) {
    matrices.assign(16 * 32, 0.0f);
    for (uint32_t b = 0; b < 32; ++b) {
      // The diagonal of a 4x4 matrix lies at every fifth element: for bone 1 these are elements
      // 16, 21, 26 and 31.
      for (int d = 0; d < 4; ++d) matrices[16 * b + 5 * d] = 1.0f;
    }
    // Points into the vector's storage, so the vector must not be resized after this, and a copied
    // pose would still point at the first one's matrices.
    frontBoneMatrices = matrices.data();
    bufferFlags = kBoneMatrices;
  }
  // Does nothing, so the matrices a test wrote by hand stay as they are when bones are requested.
  void RequestBones(int32_t, uint32_t) override {}
  std::vector<float> matrices;
};

// One part, one level and up to four streams, each linked through its own
// material slot; draw groups in the part's CPU block from byte 0.
class Model2DrawTest : public o3d_test::DeviceTest {
 protected:
  // The order matters: the arena must run before the Arena calls below, the device must exist
  // before the declaration, and the job system before its queue. The renderer is built from both
  // the device and the queue.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(JobSystem::Init(2));
    queue_ = JobSystem::Instance()->CreateQueueNamed("Model2DrawTest", 1u << 16, 0xFFFFFFFFu, 0);
    ASSERT_NE(queue_, nullptr);
    const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
    declaration_ = device->GetVertexDeclaration(&uv, 1, 0, 8);
    renderer_ = new omModel2Renderer(device, queue_);

    part_ = static_cast<omModel2Part*>(Arena(sizeof(omModel2Part)));
    // Draw groups of all streams share these 512 bytes. AddStream appends to them, so a test's
    // groups together must fit.
    part_->cpu = static_cast<uint8_t*>(Arena(512));
    part_->cpuBytes = 512;
    // There is room for four streams and four links, so a test may call AddStream at most four
    // times.
    streams_ = static_cast<omModel2Stream*>(Arena(4 * sizeof(omModel2Stream)));
    slots_ = static_cast<omModel2MaterialSlot*>(Arena(8 * sizeof(omModel2MaterialSlot)));
    variants_ = static_cast<uint8_t*>(Arena(8));
    links_ = static_cast<omModel2Link*>(Arena(4 * sizeof(omModel2Link)));
    level_ = static_cast<omModel2Level*>(Arena(sizeof(omModel2Level)));
    model_ = static_cast<omModel2Model*>(Arena(sizeof(omModel2Model)));
    // The four extra bytes hold the part stream table, a single word placed right behind the
    // header because the set has one part.
    auto* set = static_cast<omModel2SetHeader*>(Arena(sizeof(omModel2SetHeader) + 4));
    auto* table = reinterpret_cast<uint32_t*>(set + 1);
    *table = omModel2SetHeader::kInFile;
    set->partCount = 1;
    set->partStreams = table;
    model_->set = set;
    model_->levelCount = 1;
    model_->levels = level_;
    model_->streams = streams_;
    model_->links = links_;
    model_->materialSlots = slots_;
    model_->variantBytes = variants_;
    model_->materialSlotCount = 8;
    model_->paletteBoneCount = 32;
    level_->boneCount = 32;
    // By default each material has one pass in group 1. Tests that need another draw order change
    // the group before collecting.
    for (uint32_t m = 0; m < 4; ++m) {
      materialPasses_[m].group = 1;
      materials_[m].passes[0] = &materialPasses_[m];
    }
  }
  // The renderer goes before the queue it was given, and the queue before the job system. The
  // vertex formats are cleared before their declaration is released, and the arena stops only
  // after these users are gone.
  void TearDown() override {
    delete renderer_;
    DestroyJobQueue(queue_, kJobWaitHelp);
    JobSystem::Shutdown();
    model2_formats::Clear();
    declaration_->Release();
    ResourceArena::Stop();
    DeviceTest::TearDown();
  }

  // A stream of the given flags, index count and draw groups, linked
  // through material slot `slot`.
  omModel2Stream* AddStream(uint16_t flags, uint32_t indexCount, const std::vector<omModel2DrawGroup>& groups,
                            uint16_t slot) {
    // The old stream count becomes the new stream's index, which also serves as its link index.
    const uint32_t s = model_->streamCount++;
    omModel2Stream& stream = streams_[s];
    // The low two flag bits choose the skinning mode of the format: 0 for a rigid stream, 1 for
    // palette skinning.
    omModel2_VertexFormat* format = model2_formats::GetVertexFormat(device, declaration_, flags & 3);
    EXPECT_NE(format, nullptr);
    // Records refer to each other by 32-bit arena offsets rather than pointers, which is why the
    // part has to live in the arena.
    stream.partWord = Ptr32<omModel2Part>(part_).Offset();
    stream.formatWord = format->cell;
    stream.indexCount = indexCount;
    stream.firstIndexOffset = 20;  // 10 indices in
    stream.flags = flags;
    stream.levelMask = 1;
    stream.remapOffset = -1;
    // A byte offset into the part's CPU block. It must be taken before groupBytes_ moves past this
    // stream's groups.
    stream.drawGroupOffset = groupBytes_;
    stream.drawGroupCount = static_cast<uint16_t>(groups.size());
    std::memcpy(part_->cpu.Get() + groupBytes_, groups.data(), groups.size() * sizeof(omModel2DrawGroup));
    groupBytes_ += static_cast<uint32_t>(groups.size() * sizeof(omModel2DrawGroup));
    links_[s] = {slot, static_cast<uint16_t>(s)};
    // The end is one past the last link, so the single level covers each stream added so far.
    level_->endStreamLink = static_cast<uint16_t>(s + 1);
    model_->linkCount = static_cast<uint16_t>(s + 1);
    return &stream;
  }

  // Submits the instance, runs the update and collects pass 0.
  void Collect(omModel2Instance* instance, Model2PassDescription pass = {}, int32_t layers = -1) {
    // The calls must come in this order: submissions are taken between BeginFrame and
    // EndSubmissions, and Prepare has to run before Collect finds anything. The frame stays open,
    // so the test ends it after drawing.
    renderer_->BeginFrame();
    // Submissions add up in the view. A test that collects more than once with this helper clears
    // them first, or the earlier instance would be collected again.
    instance->SubmitAtLevel(&view_, 0, 1, layers);
    renderer_->EndSubmissions();
    renderer_->Prepare();
    renderer_->Collect(&view_, pass);
  }
  std::vector<std::string> DrawAll(RecordingTarget* target) {
    // Draws groups 0 and 1 in ascending order, since drawing keeps its place in the sorted
    // entries. Entries of higher groups stay undrawn. The returned copy also holds lines the
    // target logged earlier.
    renderer_->Draw(&view_, 0, target);
    renderer_->Draw(&view_, 1, target);
    return target->lines;
  }

  // TearDown releases the queue, declaration and renderer. The record pointers below refer to
  // arena memory and go with the arena.
  JobQueue* queue_ = nullptr;
  o3dVertexDeclaration* declaration_ = nullptr;
  omModel2Renderer* renderer_ = nullptr;
  omModel2Part* part_ = nullptr;
  omModel2Stream* streams_ = nullptr;
  omModel2MaterialSlot* slots_ = nullptr;
  uint8_t* variants_ = nullptr;
  omModel2Link* links_ = nullptr;
  omModel2Level* level_ = nullptr;
  omModel2Model* model_ = nullptr;
  // The next free byte for draw groups in the part's CPU block.
  uint32_t groupBytes_ = 0;
  Model2MaterialPass materialPasses_[4];
  Model2Material materials_[4];
  Model2ViewContext view_;
};

TEST_F(Model2DrawTest, LayeredSlotsRepeatTheDrawWithTheirLayerParameters) {
  struct Case {
    int32_t layers;
    std::vector<std::string> want;
  };
  // Of n layers, layer i (from 0) gets (i + 1) / n twice, then one minus that. With 8 layers the
  // seventh gets 0.875, 0.875 and 0.125, and is the first whose fourth value drops to 0.5. Three
  // layers stay below that point, so theirs remain 1.
  const Case cases[] = {
      {3,
       {"layer 0.333 0.333 0.667 1", "draw list 0 100", "layer 0.667 0.667 0.333 1", "draw list 0 100",
        "layer 1.000 1.000 0.000 1", "draw list 0 100"}},
      // From the default count on, the fourth value is 0.5.
      {8,
       {"layer 0.125 0.125 0.875 1", "draw list 0 100", "layer 0.250 0.250 0.750 1", "draw list 0 100",
        "layer 0.375 0.375 0.625 1", "draw list 0 100", "layer 0.500 0.500 0.500 1", "draw list 0 100",
        "layer 0.625 0.625 0.375 1", "draw list 0 100", "layer 0.750 0.750 0.250 1", "draw list 0 100",
        "layer 0.875 0.875 0.125 0.5", "draw list 0 100", "layer 1.000 1.000 0.000 0.5", "draw list 0 100"}},
  };
  // 300 indices make the 100 triangles that each layer's draw repeats in full.
  AddStream(0, 300, {}, 0);
  slots_[0].variant = omModel2MaterialSlot::kLayered;
  Model2MaterialBlock block;
  block.table = {&materials_[0]};
  omModel2Instance a(renderer_, model_, nullptr, 0);
  a.materials = &block;
  for (const Case& c : cases) {
    view_.submissions.clear();
    Collect(&a, {}, c.layers);
    ASSERT_EQ(view_.entries.size(), 1u);
    EXPECT_EQ(view_.entries[0].layerCount, c.layers);
    RecordingTarget target;
    DrawAll(&target);
    EXPECT_EQ(target.Only({"layer", "draw"}), c.want) << c.layers;
    renderer_->Flush();
    renderer_->EndFrame();
  }
  // Without the layered bit the submission's count is not used.
  slots_[0].variant = 0;
  view_.submissions.clear();
  Collect(&a, {}, 3);
  RecordingTarget target;
  DrawAll(&target);
  // The count of 3 was submitted again, yet one plain draw and no layer parameters come out: the
  // slot's bit decides, not the submission.
  EXPECT_EQ(target.Only({"layer", "draw"}), (std::vector<std::string>{"draw list 0 100"}));
  renderer_->EndFrame();
}

TEST_F(Model2DrawTest, SixSortedOrdersStartAtTheSortAxisSixth) {
  // The 600 indices hold six orders of 100 indices each, one per signed axis.
  AddStream(kModel2SixOrders, 600, {}, 0);
  Model2MaterialBlock block;
  block.table = {&materials_[0]};
  omModel2Instance a(renderer_, model_, nullptr, 0);
  a.materials = &block;
  Model2PassDescription pass;
  pass.cameraForward[0] = 0.2f;
  // The y component has the largest size, which gives axis 1, and its negative sign adds 3, hence
  // 4.
  pass.cameraForward[1] = -0.9f;  // negative y: axis 4
  pass.cameraForward[2] = 0.3f;
  Collect(&a, pass);
  ASSERT_EQ(view_.entries.size(), 1u);
  EXPECT_EQ(view_.entries[0].sortAxis, 4u);
  RecordingTarget target;
  DrawAll(&target);
  // 10 indices of offset, then 4 x 100.
  EXPECT_EQ(target.Only({"index"}), (std::vector<std::string>{"index 410"}));
  renderer_->EndFrame();
}

TEST_F(Model2DrawTest, SortAxisIsTheLargestComponentInTheInstanceAxes) {
  struct Case {
    float forward[3];
    float world[16];
    // 0 to 2 stand for positive x, y and z, and 3 to 5 for the negative directions in the same
    // order.
    uint32_t axis;
  };
  const Case cases[] = {
      {{1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0},
      {{0, 0, -1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 5},
      {{-0.5f, 0.6f, 0.1f}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
      // Ties go to x, then y.
      {{0.5f, 0.5f, 0.5f}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0},
      {{0, -0.5f, 0.5f}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 4},
      // The instance's x axis points down world z: a camera looking down z
      // looks along its x.
      {{0, 0, 1}, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, 0},
  };
  // The forward vector is measured along each of the instance's axes, the first three rows of the
  // world matrix. In the last case the x row (0, 0, 1) gives 1 and the other rows give 0, so the
  // axis is 0.
  for (const Case& c : cases) EXPECT_EQ(Model2SortAxis(c.world, c.forward), c.axis) << c.forward[0];
}

TEST_F(Model2DrawTest, WithoutVertexFormatsNothingIsCollected) {
  AddStream(0, 300, {}, 0);
  Model2MaterialBlock block;
  block.table = {&materials_[0]};
  omModel2Instance a(renderer_, model_, nullptr, 0);
  a.materials = &block;
  // Nothing before the first update.
  renderer_->BeginFrame();
  a.SubmitAtLevel(&view_, 0, 1, -1);
  // The instance is already submitted, but Prepare has not run, so the pass returns no technique
  // flags and adds no entries.
  EXPECT_EQ(renderer_->Collect(&view_, {}), 0u);
  EXPECT_TRUE(view_.entries.empty());
  renderer_->EndSubmissions();
  renderer_->Prepare();
  // Set after Prepare and still returned by the next Collect, which shows that the flags are read
  // from the material while collecting.
  materialPasses_[0].techniqueFlags = 0x30;
  EXPECT_EQ(renderer_->Collect(&view_, {}), 0x30u);
  EXPECT_EQ(view_.entries.size(), 1u);
  model2_formats::Clear();
  // The same submission now yields nothing, and the entry of the previous collect is gone too:
  // each Collect here rebuilds the list rather than adding to it.
  EXPECT_EQ(renderer_->Collect(&view_, {}), 0u);
  EXPECT_TRUE(view_.entries.empty());
  renderer_->EndFrame();
}

TEST_F(Model2DrawTest, VisibilityValuesMakeOneEntryEachAndDrawOnlyTheirGroups) {
  // Groups: flag 0 (value 2), always (1), flag 1 (0: hidden), flag 0 (2),
  // flag 2 (40: counts as 31).
  AddStream(kModel2Visibility, 60, {{4, 0, 0}, {8, -1, 0}, {12, 1, 0}, {16, 0, 0}, {20, 2, 0}}, 1);
  // A group's second field indexes this array, and -1 means value 1 without a lookup. A value
  // picks the variant one below it: 2 gives variant 1, and 40, capped to 31, gives variant 30.
  const uint8_t visibility[3] = {2, 0, 40};
  // Slot 1's variants: its position 3 in the variant bytes; variant 1 =
  // byte 2 (slot 2), variant 30 is outside and stays slot 1.
  slots_[1].variant = 3;
  // Positions count from one, so variant 1 of position 3 is byte 3 + 1 - 2 = 2. Variant 30 would
  // be byte 31, past the count of 5 set below, so its entry keeps slot 1.
  variants_[2] = 2;
  model_->materialSlotCount = 8;
  slots_[7].variant = 5;  // the variant byte count
  Model2MaterialBlock block;
  block.table = {&materials_[0], &materials_[1], &materials_[2]};
  // Puts the variant's material in an earlier group than slot 1's, so the entry of value 2 sorts
  // to the front.
  materialPasses_[2].group = 0;
  omModel2Instance a(renderer_, model_, nullptr, 0);
  a.materials = &block;
  a.visibility = visibility;
  Collect(&a);
  ASSERT_EQ(view_.entries.size(), 3u);
  // Sorted by key: variant 1 (slot 2, group 0) first.
  EXPECT_EQ(view_.entries[0].value, 2);
  EXPECT_EQ(view_.entries[0].materialSlot, 2);
  EXPECT_EQ(view_.entries[0].groupDigit, 0u);
  EXPECT_EQ(view_.entries[1].value, 1);
  EXPECT_EQ(view_.entries[2].value, 31);
  EXPECT_EQ(view_.entries[2].materialSlot, 1);
  RecordingTarget target;
  DrawAll(&target);
  // For a list, a group's first field is its end in triangles and its start is the previous
  // group's end. Group 3 spans triangles 12 to 16, so it draws 4 from index 36. Group 2, from 8 to
  // 12, is hidden and missing here.
  EXPECT_EQ(target.Only({"draw"}), (std::vector<std::string>{"draw list 0 4",    // value 2: group 0
                                                             "draw list 36 4",   // value 2: group 3 (12-16)
                                                             "draw list 12 4",   // value 1: group 1
                                                             "draw list 48 4"})  // value 31: group 4
  );
  renderer_->EndFrame();
}

TEST_F(Model2DrawTest, DrawByGroupKeepsItsPlaceAndSkipsLowerGroups) {
  AddStream(0, 30, {}, 0);
  AddStream(kModel2Strip, 30, {}, 1);
  AddStream(0, 60, {}, 2);
  // The groups run against the stream order, and the triangle counts 10 and 20 tell the two list
  // streams apart in the log.
  materialPasses_[0].group = 2;
  materialPasses_[1].group = 0;
  materialPasses_[2].group = 1;
  Model2MaterialBlock block;
  block.table = {&materials_[0], &materials_[1], &materials_[2]};
  omModel2Instance a(renderer_, model_, nullptr, 0);
  a.materials = &block;
  Model2PassDescription pass;
  pass.groupCount = 3;
  pass.materialCount = 3;
  Collect(&a, pass);
  ASSERT_EQ(view_.entries.size(), 3u);
  RecordingTarget target;
  // Starting at group 1 steps over the strip in group 0 without drawing it, and leaves the
  // position in front of group 2.
  renderer_->Draw(&view_, 1, &target);
  EXPECT_EQ(target.Only({"draw"}), (std::vector<std::string>{"draw list 0 20"}));
  // Group 0 lies behind the position: nothing.
  target.lines.clear();
  renderer_->Draw(&view_, 0, &target);
  EXPECT_TRUE(target.Only({"draw"}).empty());
  renderer_->Draw(&view_, 2, &target);
  EXPECT_EQ(target.Only({"draw"}), (std::vector<std::string>{"draw list 0 10"}));
  // A fresh collect starts over; strips draw span - 2 from the start.
  renderer_->Collect(&view_, pass);
  target.lines.clear();
  renderer_->Draw(&view_, 0, &target);
  // The whole log is compared, which fixes the order: normal decode, skinning, buffers, world and
  // material are set before the draw, and the decode is put back to 1 and 0 at the end.
  EXPECT_EQ(target.lines,
            (std::vector<std::string>{"decode 2.008 -1", "skin 0", "index 10", "vectors 16", "stream 0 0", "stream 1 0",
                                      "world 0 0", "apply 0", "draw strip 0 28", "decode 1.000 0"}));
  renderer_->EndFrame();
}

TEST_F(Model2DrawTest, GroupsBelowTheBoundaryGoToTheDepthSortedList) {
  AddStream(0, 30, {}, 0);
  AddStream(0, 60, {}, 1);
  materialPasses_[0].group = 0;
  Model2MaterialBlock block;
  block.table = {&materials_[0], &materials_[1]};
  omModel2Instance a(renderer_, model_, nullptr, 0);
  a.materials = &block;
  Model2PassDescription pass;
  pass.groupCount = 2;
  pass.materialCount = 2;
  // Groups below 1 leave the main list. The stream with 10 triangles in group 0 goes to the
  // depth-sorted list, and the one with 20 in group 1 stays.
  pass.depthSortedBoundary = 1;
  Collect(&a, pass);
  ASSERT_EQ(view_.entries.size(), 1u);
  ASSERT_EQ(view_.depthSorted.size(), 1u);
  EXPECT_EQ(view_.depthSorted[0].groupDigit, 0u);
  RecordingTarget target;
  renderer_->DrawDepthSorted(&view_, &target);
  EXPECT_EQ(target.Only({"draw"}), (std::vector<std::string>{"draw list 0 10"}));
  target.lines.clear();
  // Draws both groups, yet the 10 triangles do not appear again: depth-sorted entries are drawn
  // only by their own call.
  DrawAll(&target);
  EXPECT_EQ(target.Only({"draw"}), (std::vector<std::string>{"draw list 0 20"}));
  renderer_->EndFrame();
}

TEST_F(Model2DrawTest, OverlaySweepAddsOneEntryPerLinkAndMissingMaterialsNone) {
  AddStream(0, 30, {}, 0);
  AddStream(0, 30, {}, 1);
  AddStream(0, 30, {}, 5);  // slot 5 has no material
  Model2MaterialBlock block;
  // The table has five places with a gap at 2. Slots 0 and 1 find a base material, while slot 5
  // lies past the end and gets no base entry.
  block.table = {&materials_[0], &materials_[1], nullptr, &materials_[2], &materials_[3]};
  materialPasses_[2].group = 3;
  materialPasses_[3].group = 4;
  omModel2Instance a(renderer_, model_, nullptr, 0);
  a.materials = &block;
  Model2PassDescription pass;
  // Must cover group 4, the highest used by the overlay materials.
  pass.groupCount = 5;
  struct Case {
    uint32_t flags;
    std::vector<uint32_t> digits;
  };
  // A group digit is twice the group, so group 1 gives 2, group 3 gives 6 and group 4 gives 8. The
  // overlay start sits in the flags from bit 17 up. In the last case even slot 5, which has no
  // base material, gets an overlay entry.
  const Case cases[] = {
      {0, {2, 2}},
      // Start 3: slots 0 and 1 overlay with materials 3 and 4; slot 5's 8
      // is outside the table.
      {Model2MaterialBlock::kOverlay | (3u << 17), {2, 2, 6, 8}},
      // Bit 31: every link overlays with material 0 + 3.
      {Model2MaterialBlock::kOverlay | Model2MaterialBlock::kOverlaySingle | (3u << 17), {2, 2, 6, 6, 6}},
  };
  for (const Case& c : cases) {
    block.flags = c.flags;
    view_.submissions.clear();
    Collect(&a, pass);
    std::vector<uint32_t> digits;
    // Entries are sorted by key, so the digits come out ascending, with base materials ahead of
    // the overlays.
    for (const Model2DrawEntry& e : view_.entries) digits.push_back(e.groupDigit);
    EXPECT_EQ(digits, c.digits) << std::hex << c.flags;
    renderer_->EndFrame();
  }
}

TEST_F(Model2DrawTest, PosedRigidAndPaletteSkinnedStreams) {
  // Palette-skinned strip: group bones 0, 10, 20 and 21; capacity 17 merges
  // the first two, the next window starts at 20.
  omModel2Stream* skinned = AddStream(kModel2Strip | 1, 40, {{10, 0, 0}, {20, -1, 10}, {30, -1, 20}, {40, -1, 21}}, 0);
  omModel2Stream* rigid = AddStream(0, 30, {}, 1);
  // Ties the whole stream to one bone, so the bone's matrix goes into its world instead of a skin
  // window.
  rigid->bone = 3;
  Model2MaterialBlock block;
  block.table = {&materials_[0], &materials_[1]};
  DrawPose pose;
  pose.matrices[16 * 3 + 13] = 7.0f;  // bone 3 up by 7
  omModel2Instance a(renderer_, model_, &pose, 0);
  ASSERT_TRUE(a.HasAnimatedPose());
  a.materials = &block;
  // Moves the instance along x while the bone moves along y, so the logged world shows which of
  // the two was applied.
  a.liveWorld[12] = 100.0f;
  Collect(&a);
  ASSERT_EQ(view_.entries.size(), 2u);
  // Mode 1 with a pose takes the upper half of the format place.
  const uint32_t n = model2_formats::VertexFormatCount();
  EXPECT_EQ(view_.entries[0].stream, skinned);
  // Each material step spans 2n places, the upper n for palette skinning with a pose. Both keys
  // share the leading term 2 * 2n; the rigid stream adds one material step of 2n and keeps the
  // lower half.
  EXPECT_EQ(view_.entries[0].key, 2 * 2 * n + skinned->Format()->formatId + n);
  EXPECT_EQ(view_.entries[1].key, 2 * 2 * n + 1 * 2 * n + rigid->Format()->formatId);
  RecordingTarget target;
  DrawAll(&target);
  // Bones 0 to 10 span 11 and fit in 17, but 0 to 20 would span 21, so a new window starts at 20.
  // Strip groups end at index counts, so each window covers 20 indices, which make 18 triangles.
  EXPECT_EQ(target.Only({"skin", "window", "draw", "world"}),
            (std::vector<std::string>{"skin 1", "world 100 0", "window 0 11", "draw strip 0 18", "window 20 2",
                                      "draw strip 20 18",
                                      // Rigid on bone 3: its palette matrix times the world.
                                      "skin 0", "world 100 7", "draw list 0 10"}));
  // With previous-frame matrices the window holds 8 bones: every group
  // alone but the last two.
  target.lines.clear();
  target.capacity = 8;
  // Collecting again returns the draw position to the start. The new capacity needs no other
  // setup, because the windows are formed while drawing.
  renderer_->Collect(&view_, {});
  DrawAll(&target);
  // Bones 0 to 10 and 10 to 20 each span 11, more than 8, so those groups stand alone. Bones 20
  // and 21 span 2 and share a window.
  EXPECT_EQ(target.Only({"window"}), (std::vector<std::string>{"window 0 1", "window 10 1", "window 20 2"}));
  renderer_->EndFrame();
}

}  // namespace model2_draw_test
