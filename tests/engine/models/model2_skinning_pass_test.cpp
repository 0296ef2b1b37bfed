// Palettes and skinning passes of second-format models over a small model
// built in the resource arena: needs, identity and animated palettes with
// blend entries, previous palettes across updates, morph weights at the
// threshold, and the GPU skinning space of packed streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/animation/anim_pose_source.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/arena_cells.h"
#include "engine/models/model2_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/models/model2_skinning_pass.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/models/models_log.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/text/string.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// A pose source that plays nothing: it records what is asked of it, and the test fills the front
// buffers by hand. The two vectors own the storage the front pointers aim at, so resizing one
// after the pointer was set leaves the pose reading freed memory.
class TestPose : public omAnimPoseSource {
 public:
  explicit TestPose(const omModelSkeleton* skeletonDef = nullptr) : omAnimPoseSource(skeletonDef, 0) {}
  void RequestBones(int32_t level, uint32_t boneCount) override {
    // Each entry is a pair of level and bone count, in call order, so a test can compare the whole
    // history at once.
    requests.push_back({level, static_cast<int32_t>(boneCount)});
  }
  std::vector<std::pair<int32_t, int32_t>> requests;
  std::vector<float> matrices;
  std::vector<float> floats;
};

// Two packed vertices (three floats, no tangent, no colour: 24 bytes):
// vertex 0 on palette index 0 (the blend of bones 0 and 1), vertex 1 on
// index 2 (bone 1). One vertex range of both, morph set 0 with two targets
// (weight indices 0 and 1), each one run of 2 records.
void* Arena(size_t bytes) {
  // The block is zeroed because the builders below set only the fields that matter; the rest must
  // read as zero or null.
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// Owns the device, arena, job queue and model that the pass works on. Tests change `model_` and
// poses freely, since each test gets a freshly built fixture.
class Model2SkinningPassTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The arena has to run before Build, which places all model records in it.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(JobSystem::Init(2));
    queue_ = JobSystem::Instance()->CreateQueueNamed("Model2Test", 1u << 16, 0xFFFFFFFFu, 0);
    ASSERT_NE(queue_, nullptr);
    // One uv element of 8 bytes is enough for a declaration; both skinned formats in Build are
    // made from it.
    const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
    declaration_ = device->GetVertexDeclaration(&uv, 1, 0, 8);
    Build();
  }
  void TearDown() override {
    // Teardown runs against the order of SetUp: the pass goes before the queue it was given, the
    // queue before the job system, and the formats before the declaration they were made from. The
    // arena stops only when the pass over the model is gone.
    delete pass_;
    DestroyJobQueue(queue_, kJobWaitHelp);
    JobSystem::Shutdown();
    model2_formats::Clear();
    declaration_->Release();
    ResourceArena::Stop();
    DeviceTest::TearDown();
  }

  void Build() {
    auto* part = static_cast<omModel2Part*>(Arena(sizeof(omModel2Part)));
    // One block holds everything the streams refer to by offset: vertices in 0 to 47, the range at
    // 64, the morph table at 80 and the delta stream from 96 to 115.
    uint8_t* cpu = static_cast<uint8_t*>(Arena(256));
    part->cpu = cpu;
    part->cpuBytes = 256;
    // Packed vertices at 0.
    const uint32_t index0 = 0, index1 = 2;
    const float p0[3] = {1, 0, 0}, p1[3] = {0, 1, 0};
    // Directions are one byte per axis with 127 as zero and 254 as one. The low byte is z, so this
    // is the +z normal with a zero fourth component.
    const uint32_t normal = 0x7F7F7FFEu;
    // A packed vertex is the palette index at 0, the position at 4, the normal at 16 and a pad
    // word at 20. The second vertex therefore starts at 24.
    std::memcpy(cpu + 0, &index0, 4);
    std::memcpy(cpu + 4, p0, 12);
    std::memcpy(cpu + 16, &normal, 4);
    std::memcpy(cpu + 24, &index1, 4);
    std::memcpy(cpu + 28, p1, 12);
    std::memcpy(cpu + 40, &normal, 4);
    // Vertex range at 64, morph table at 80, delta stream at 96.
    const omModel2VertexRange range{2, 0, 2, 80, 1.0f};
    std::memcpy(cpu + 64, &range, 16);
    // Both targets read the same deltas at 96 and differ only in their weight index, so their
    // effects add up: weights 0.5 and 0.25 move x by 0.75.
    const omModel2MorphTarget targets[2] = {{0, 0, 96}, {1, 0, 96}};
    std::memcpy(cpu + 80, targets, 16);
    // The control word has the run length in its low 9 bits and the skip above them, so 2 means
    // two records and no skip.
    const uint32_t control = 2, x = 1023;  // a run of two, x += 1 x weight
    std::memcpy(cpu + 96, &control, 4);
    // A record is a position word and a normal word. The position words are at 100 and 108; the
    // normal words at 104 and 112 stay zero, so morphs never turn the normals here.
    std::memcpy(cpu + 100, &x, 4);
    std::memcpy(cpu + 108, &x, 4);

    auto* streams = static_cast<omModel2Stream*>(Arena(2 * sizeof(omModel2Stream)));
    // The same declaration in skin modes 2 and 3 gives two formats with equal vertex layout, so
    // both streams can share the packed bytes.
    omModel2_VertexFormat* cpuFormat = model2_formats::GetVertexFormat(device, declaration_, 2);
    omModel2_VertexFormat* gpuFormat = model2_formats::GetVertexFormat(device, declaration_, 3);
    ASSERT_NE(cpuFormat, nullptr);
    ASSERT_NE(gpuFormat, nullptr);
    // Records refer to each other by 32-bit words, not pointers: the part by its arena offset, the
    // format by its cell.
    streams[0].partWord = Ptr32<omModel2Part>(part).Offset();
    streams[0].formatWord = cpuFormat->cell;
    streams[0].vertexCount = 2;
    streams[0].vertexRangeOffset = 64;
    streams[0].vertexRangeCount = 1;
    // Bit 0 makes this stream visible at level 0 only. With the second stream on bit 1, a test
    // picks the skin mode through the level mask it passes to Frame.
    streams[0].levelMask = 1;
    streams[0].flags = 2;
    // The copy shares part, range and vertex count; only format, flags and level differ.
    streams[1] = streams[0];
    streams[1].formatWord = gpuFormat->cell;
    streams[1].flags = 3;
    streams[1].levelMask = 2;  // only at level 1

    auto* levels = static_cast<omModel2Level*>(Arena(2 * sizeof(omModel2Level)));
    // Two animated bones per level is the count the tests expect to see in the bone requests.
    levels[0].boneCount = 2;
    levels[1].boneCount = 2;
    // Weights are bytes over 255, and 51 + 204 = 255 makes a full blend. The last two slots have
    // weight 0, so their bone index 0 adds nothing.
    auto* blends = static_cast<omModel2BlendEntry*>(Arena(sizeof(omModel2BlendEntry)));
    *blends = {{0, 1, 0, 0}, {51, 204, 0, 0}};  // 0.2 bone 0 + 0.8 bone 1
    auto* model = static_cast<omModel2Model*>(Arena(sizeof(omModel2Model)));
    model->levelCount = 2;
    model->levels = levels;
    model->streamCount = 2;
    model->streams = streams;
    model->paletteBoneCount = 3;  // one more than animated: identity
    // The single blend entry takes palette index 0 and the bones follow it, which is why vertex 1
    // uses index 2 to sit on bone 1.
    model->blendCounts[0] = 1;
    model->blendEntries = blends;
    // The extra 4 bytes are the part table, a single word directly behind the header.
    auto* set = static_cast<omModel2SetHeader*>(Arena(sizeof(omModel2SetHeader) + 4));
    auto* partTable = reinterpret_cast<uint32_t*>(set + 1);
    *partTable = omModel2SetHeader::kInFile;
    set->partCount = 1;
    set->partStreams = partTable;
    model->set = set;
    model_ = model;
    pass_ = new Model2SkinningPass(device, queue_);
  }

  // Bone 0 moves by (10, 0, 0), bone 1 by (0, 20, 0).
  void Animate(TestPose* pose) {
    // Two matrices of 16 floats with the translation in the fourth row: elements 12 to 14 for bone
    // 0 and 28 to 30 for bone 1. Tests that move bone 0 write element 12.
    pose->matrices = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 20, 0, 1};
    // The pointer goes straight into the vector. Changing an element in place is seen by the next
    // frame, but assigning a new vector needs this line again.
    pose->frontBoneMatrices = pose->matrices.data();
    // This replaces all flags, so a test that also wants float channels must set both flags after
    // calling Animate.
    pose->bufferFlags = omAnimPoseSource::kBoneMatrices;
  }

  // One frame: needs, palettes, skinning, flush; the skinned positions.
  std::vector<float> Frame(Model2PoseBinding* b, uint16_t levels) {
    b->levelMask = levels;
    // The requests of an earlier frame are cleared so they cannot carry over into this one.
    if (b->source != nullptr) {
      b->source->requestedLevels = 0;
      b->source->requestedBoneCount = 0;
    }
    // The order matters: needs decide which palettes are wanted, visibility decides which streams
    // are drawn, and Skin reads the palettes that UpdatePalettes has just filled.
    Model2SkinningPass::ComputeNeeds(b, b->source);
    Model2SkinningPass::UpdateVisibility(b);
    pass_->UpdatePalettes(b);
    pass_->Skin(b);
    // Skinning goes through the job queue, so the output bytes may be read only after the flush.
    pass_->Flush();
    std::vector<float> out;
    // An empty result means that stream 0 got no output, as when only level 1 is asked for.
    // Callers check the size before they index.
    if (b->outputs.empty() || b->outputs[0].buffer == nullptr) return out;
    // An output vertex is position 12, normal 4 and pad 4, so 20 bytes; motion puts another
    // 12-byte position in front, which makes 32.
    const uint32_t stride = pass_->motion ? 32 : 20;
    const uint8_t* bytes = b->outputs[0].buffer->Holder()->buffer->Bytes() + b->outputs[0].offset;
    for (uint32_t v = 0; v < 2; ++v) {
      float f[6];
      std::memcpy(f, bytes + stride * v, pass_->motion ? 24 : 12);
      // Without motion the result has three floats per vertex, so vertex 1 starts at 3. With
      // motion it has six, previous position first, so indices 0 and 3 are the old and new x of
      // vertex 0.
      out.insert(out.end(), f, f + (pass_->motion ? 6 : 3));
    }
    return out;
  }

  JobQueue* queue_ = nullptr;
  o3dVertexDeclaration* declaration_ = nullptr;
  omModel2Model* model_ = nullptr;
  Model2SkinningPass* pass_ = nullptr;
};

// The pose sets no matrix flag, so the palette must be filled with identity and the vertices come
// out where they were packed.
TEST_F(Model2SkinningPassTest, PoseWithoutBonesGetsIdentityPalettesAndIsSkinnedWithThem) {
  TestPose pose;
  Model2PoseBinding b;
  b.model = model_;
  b.source = &pose;
  const std::vector<float> out = Frame(&b, 1);
  EXPECT_EQ(b.work, Model2PoseBinding::kWorkCpuPalette | Model2PoseBinding::kWorkIdentity);
  // The request is for the two bones of level 0, not for the three palette bones of the model.
  EXPECT_EQ(pose.requests, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  const float want[6] = {1, 0, 0, 0, 1, 0};
  ASSERT_EQ(out.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], want[i], 1e-6f) << i;
  // The third palette bone is the model's own: identity.
  ASSERT_NE(b.currentPalette, nullptr);
  // Matrices are 16 floats, so 32 is the start of entry 2; + 0 is its first diagonal element and +
  // 12 its x translation.
  EXPECT_EQ(b.currentPalette[32 + 0], 1.0f);
  EXPECT_EQ(b.currentPalette[32 + 12], 0.0f);
  // No skin mode 3 stream is visible: no GPU space.
  EXPECT_EQ(pass_->GpuBuffer(), nullptr);
}

TEST_F(Model2SkinningPassTest, AnimatedBonesBlendAndMoveTheirVertices) {
  TestPose pose;
  Animate(&pose);
  Model2PoseBinding b;
  b.model = model_;
  b.source = &pose;
  const std::vector<float> out = Frame(&b, 1);
  EXPECT_EQ(b.work, Model2PoseBinding::kWorkCpuPalette);
  // Vertex 0: 0.2 x (1 + 10, 0) + 0.8 x (1, 20); vertex 1: bone 1.
  ASSERT_EQ(out.size(), 6u);
  // In numbers: x = 0.2 x 11 + 0.8 x 1 = 3 and y = 0.8 x 20 = 16.
  EXPECT_NEAR(out[0], 51 / 255.0f * 11 + 204 / 255.0f * 1, 1e-4f);
  EXPECT_NEAR(out[1], 204 / 255.0f * 20, 1e-4f);
  EXPECT_FLOAT_EQ(out[3], 0.0f);
  // Vertex 1 starts at y = 1 and bone 1 lifts it by 20.
  EXPECT_FLOAT_EQ(out[4], 21.0f);
}

TEST_F(Model2SkinningPassTest, PreviousPaletteComesFromTheLastUpdateOnly) {
  TestPose pose;
  Animate(&pose);
  Model2PoseBinding b;
  b.model = model_;
  b.source = &pose;
  // Motion has to be on before the first frame, since it changes the output stride that Frame
  // reads with.
  pass_->motion = true;
  Frame(&b, 1);
  // Kept to compare addresses: the next update must write to another array and hand this one on as
  // the previous palette.
  float* first = b.currentPalette;
  // Drawn again at once: the previous palette is the older array's.
  pose.matrices[12] = 30;
  const std::vector<float> moving = Frame(&b, 1);
  EXPECT_EQ(b.previousPalette, first);
  EXPECT_NE(b.currentPalette, first);
  ASSERT_EQ(moving.size(), 12u);
  // The motion position (first) came from the bone at x + 10, the position
  // from x + 30.
  EXPECT_NEAR(moving[3] - moving[0], 51 / 255.0f * 20, 1e-4f);
  // After a pause (an update without it) there is no motion.
  Model2PoseBinding other;
  other.model = model_;
  other.source = &pose;
  Frame(&other, 1);
  const std::vector<float> after = Frame(&b, 1);
  EXPECT_EQ(b.previousPalette, b.currentPalette);
  // Both positions come from one and the same palette, so they are compared exactly.
  EXPECT_EQ(after[0], after[3]);
}

// Weights count from a magnitude of 0.002 on. The cases cover just below it, exactly at it with a
// negative sign, two weights that both count, and one that counts beside one that does not.
TEST_F(Model2SkinningPassTest, MorphWeightsBelowTheThresholdAddNothing) {
  // A source skeleton with two float channels (the morph weights).
  modelblocks::SkeletonParams params;
  params.nodes = {1, 2};
  params.groups = {3};
  params.members = {4, 5};
  // The one range spans both members, which gives the two float channels checked below.
  params.ranges = {{0, 2}};
  const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
  auto* skeleton = static_cast<omModelSkeleton*>(modelblocks::CopyToArena(bytes));
  ASSERT_NE(skeleton, nullptr);
  omModelSkeleton::Sizes sizes{};
  oStringA message;
  // The block is raw bytes with unresolved links until FixUp succeeds, so nothing may use the
  // skeleton before this.
  ASSERT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, &sizes, &message)) << message.Text();
  ASSERT_EQ(skeleton->FloatChannelCount(), 2u);
  struct Case {
    float w0, w1;
    float dx;  // both targets add x = 1 x weight to each vertex
  } cases[] = {{0.0019f, 0.0f, 0.0f}, {-0.002f, 0.0f, -0.002f}, {0.5f, 0.25f, 0.75f}, {0.0019f, 0.3f, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w0 << " " << c.w1);
    // Pose and binding are new for each case, so no palette or weight of the last case is left
    // over.
    TestPose pose(skeleton);
    Animate(&pose);
    pose.floats = {c.w0, c.w1};
    pose.frontFloats = pose.floats.data();
    pose.SetBufferFlags(omAnimPoseSource::kBoneMatrices | omAnimPoseSource::kFloatChannels);
    // Without this check the first case would pass even if the flag had been refused, because no
    // weights at all also give a shift of 0.
    ASSERT_EQ(pose.bufferFlags & omAnimPoseSource::kFloatChannels, omAnimPoseSource::kFloatChannels);
    Model2PoseBinding b;
    b.model = model_;
    b.source = &pose;
    const std::vector<float> out = Frame(&b, 1);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_NEAR(out[3], c.dx, 1e-6f);  // vertex 1 sits on bone 1, which adds no x
    // The deltas touch x only, so y stays at bone 1's 21 whatever the weights are.
    EXPECT_FLOAT_EQ(out[4], 21.0f);
  }
  ResourceArena::Get()->Free(skeleton);
}

// All seventy weights pass the threshold and would add up to 0.70; the limit of 64 leaves 0.64,
// which shows exactly how many were used.
TEST_F(Model2SkinningPassTest, OnlyTheFirstSixtyFourWeighingTargetsAreTaken) {
  // Seventy targets over seventy float channels, every weight 0.01.
  modelblocks::SkeletonParams params;
  params.nodes = {1, 2};
  params.groups = {3};
  for (uint16_t i = 0; i < 70; ++i) params.members.push_back(i);
  params.ranges = {{0, 70}};
  const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
  auto* skeleton = static_cast<omModelSkeleton*>(modelblocks::CopyToArena(bytes));
  ASSERT_NE(skeleton, nullptr);
  omModelSkeleton::Sizes sizes{};
  oStringA message;
  ASSERT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, &sizes, &message)) << message.Text();
  // A table of 70 targets takes 560 bytes and does not fit into the 256-byte block, so the part
  // gets a larger one.
  auto* part = const_cast<omModel2Part*>(model_->streams.Get()[0].Part());
  uint8_t* cpu = static_cast<uint8_t*>(Arena(2048));
  // The old bytes keep their offsets, so the vertices at 0 and the deltas at 96 stay valid. Only
  // the range at 64 is replaced, to point at the new table at 1024.
  std::memcpy(cpu, part->cpu.Get(), 256);
  const omModel2VertexRange range{2, 0, 70, 1024, 1.0f};
  std::memcpy(cpu + 64, &range, 16);
  for (uint16_t t = 0; t < 70; ++t) {
    // Target t takes weight t, and all of them share the one delta stream.
    const omModel2MorphTarget target{t, 0, 96};
    std::memcpy(cpu + 1024 + 8 * t, &target, 8);
  }
  // Pointer and size belong together and are changed as a pair.
  part->cpu = cpu;
  part->cpuBytes = 2048;
  // Empties the log, so that the count of one line below belongs to this frame.
  TakeModelsLogLines();
  TestPose pose(skeleton);
  Animate(&pose);
  pose.floats.assign(70, 0.01f);
  pose.frontFloats = pose.floats.data();
  pose.SetBufferFlags(omAnimPoseSource::kBoneMatrices | omAnimPoseSource::kFloatChannels);
  Model2PoseBinding b;
  b.model = model_;
  b.source = &pose;
  const std::vector<float> out = Frame(&b, 1);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_NEAR(out[3], 0.64f, 1e-4f);
  const std::vector<std::string> lines = TakeModelsLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("the first 64 are taken"), std::string::npos) << lines[0];
  ResourceArena::Get()->Free(skeleton);
}

// The first frame has no bone matrices and falls back to an identity palette on the CPU; the
// second has them and turns to GPU work. Both show level 1 only.
TEST_F(Model2SkinningPassTest, PackedStreamsGetGpuSpaceOnlyWhenPosedAndVisible) {
  TestPose pose;
  Model2PoseBinding b;
  b.model = model_;
  b.source = &pose;
  Frame(&b, 2);  // level 1: the skin mode 3 stream, no bone matrices
  EXPECT_EQ(b.work, Model2PoseBinding::kWorkCpuPalette | Model2PoseBinding::kWorkIdentity);
  EXPECT_EQ(pass_->GpuBuffer(), nullptr);
  Animate(&pose);
  Frame(&b, 2);
  EXPECT_EQ(b.work, Model2PoseBinding::kWorkGpu);
  ASSERT_NE(pass_->GpuBuffer(), nullptr);
  EXPECT_EQ(b.outputs[1].buffer, pass_->GpuBuffer());
  // The first need creates the buffer at one step, although two vertices take far less.
  EXPECT_EQ(pass_->GpuBuffer()->ByteWidth(), Model2SkinningPass::kBufferStep);
  // The mode 3 stream is not skinned by jobs, and the mode 2 stream is hidden at level 1, so
  // neither frame posts any.
  EXPECT_EQ(pass_->SkinningJobsPosted(), 0u);
}

// Instances through the renderer's frame cycle.
class Model2InstanceTest : public Model2SkinningPassTest {
 protected:
  void SetUp() override {
    Model2SkinningPassTest::SetUp();
    renderer_ = new omModel2Renderer(device, queue_);
  }
  void TearDown() override {
    // The renderer holds the device and the queue, so it goes before the base fixture drops them.
    // Instances are locals of the test bodies and are already gone by then.
    delete renderer_;
    Model2SkinningPassTest::TearDown();
  }
  // Changes only the live matrix. It reaches the frame matrix when the instance is first submitted
  // in a frame.
  void Translate(omModel2Instance* i, float x, float y, float z) {
    i->liveWorld[12] = x;
    i->liveWorld[13] = y;
    i->liveWorld[14] = z;
  }
  // The second half of a frame. The caller must have called BeginFrame and made its submissions
  // before, and the four steps have to stay in this order.
  void Update() {
    renderer_->EndSubmissions();
    renderer_->Prepare();
    renderer_->Flush();
    renderer_->EndFrame();
  }
  omModel2Renderer* renderer_ = nullptr;
};

TEST_F(Model2InstanceTest, TwoLevelsInOneFrameUpdateOnceAndMarkBoth) {
  omModel2Instance a(renderer_, model_, nullptr, 0);
  EXPECT_EQ(model_->set.Get()->liveInstances, 1);
  EXPECT_EQ(renderer_->InstanceCount(), 1u);
  Model2ViewContext view;
  renderer_->BeginFrame();
  Translate(&a, 1, 0, 0);
  // A layer count of -1 stands for the renderer's default, while the 3 below is taken as given.
  a.SubmitAtLevel(&view, 0, 1, -1);
  Translate(&a, 5, 0, 0);  // not taken: the frame matrix was taken at the first submission
  a.SubmitAtLevel(&view, 1, 2, 3);
  ASSERT_EQ(view.submissions.size(), 2u);
  EXPECT_EQ(view.submissions[0].layerCount, omModel2Renderer::kDefaultLayerCount);
  EXPECT_EQ(view.submissions[1].layerCount, 3u);
  // Levels 0 and 1 set bits 0 and 1. Both submissions share one binding, which must be in the
  // frame list once, hence the null link below.
  EXPECT_EQ(a.binding->levelMask, 3);
  EXPECT_EQ(renderer_->FrameBindings(), a.binding);
  EXPECT_EQ(a.binding->nextInFrame, nullptr);
  EXPECT_EQ(a.frameWorld[12], 1.0f);
  // Not drawn before: no motion.
  EXPECT_EQ(a.previousWorld[12], 1.0f);
  Update();
  // Drawn in the next frame: the previous frame matrix is the last one.
  renderer_->BeginFrame();
  Translate(&a, 2, 0, 0);
  a.Submit(&view, 0);
  // The previous matrix is the 1 that was used in the last frame, not the live 5 that came too
  // late for it.
  EXPECT_EQ(a.previousWorld[12], 1.0f);
  EXPECT_EQ(a.frameWorld[12], 2.0f);
  Update();
  // After a frame without it, previous = frame again.
  renderer_->BeginFrame();
  // An empty frame, which breaks the chain of consecutive draws.
  Update();
  renderer_->BeginFrame();
  Translate(&a, 7, 0, 0);
  a.Submit(&view, 0);
  EXPECT_EQ(a.previousWorld[12], 7.0f);
  Update();
}

TEST_F(Model2InstanceTest, ScaleScalesTheRotationRowsAndRefusesZero) {
  omModel2Instance a(renderer_, model_, nullptr, 0);
  Translate(&a, 3, 0, 0);
  EXPECT_TRUE(a.SetScale(4.0f));
  // The scale is absolute: 4 and then 2 gives 2, not 8, and the translation keeps its 3.
  EXPECT_TRUE(a.SetScale(2.0f));
  EXPECT_EQ(a.liveWorld[0], 2.0f);
  EXPECT_EQ(a.liveWorld[5], 2.0f);
  EXPECT_EQ(a.liveWorld[12], 3.0f);
  // A refused value leaves both the stored scale and the matrix as they were. A scale of 0 would
  // wipe out the rotation rows, and the next rescale could not bring them back.
  for (float bad : {0.0f, std::nanf(""), INFINITY}) {
    EXPECT_FALSE(a.SetScale(bad));
    EXPECT_EQ(a.scale, 2.0f);
    EXPECT_EQ(a.liveWorld[0], 2.0f);
  }
}

TEST_F(Model2InstanceTest, ChildrenFollowTheParentOrItsAnimatedBone) {
  TestPose pose;
  Animate(&pose);
  // Declared before its children, so it is destroyed after them.
  omModel2Instance parent(renderer_, model_, &pose, 0);
  EXPECT_TRUE(parent.HasAnimatedPose());
  omModel2Instance follower(renderer_, model_, nullptr, 0);
  follower.SetParent(&parent, omModel2Instance::kFollowParent);
  EXPECT_EQ(follower.ParentBone(), 0xFFFF);
  omModel2Instance attached(renderer_, model_, nullptr, 0);
  attached.SetParent(&parent, 1);
  Model2ViewContext view;
  renderer_->BeginFrame();
  Translate(&parent, 100, 0, 0);
  parent.Submit(&view, 0);
  follower.Submit(&view, 0);
  attached.Submit(&view, 0);
  // A plain follower has its matrix as soon as it is submitted, since it needs only the parent's.
  // The one on a bone is checked after Prepare, when the pose can be read.
  EXPECT_EQ(follower.frameWorld[12], 100.0f);
  EXPECT_EQ(pose.requestedBoneCount, 2);
  renderer_->EndSubmissions();
  renderer_->Prepare();
  // Bone 1 is at (0, 20, 0) in the parent's space.
  EXPECT_EQ(attached.frameWorld[12], 100.0f);
  EXPECT_EQ(attached.frameWorld[13], 20.0f);
  renderer_->Flush();
  renderer_->EndFrame();
}

// A binding belongs to a pair of model and pose source. Instances with the same pair share it
// through its count, and those without a source share one kept by the renderer.
TEST_F(Model2InstanceTest, InstancesShareBindingsUntilTheLastLetsGo) {
  TestPose pose;
  Animate(&pose);
  auto* a = new omModel2Instance(renderer_, model_, &pose, 0);
  auto* b = new omModel2Instance(renderer_, model_, &pose, 0);
  EXPECT_EQ(a->binding, b->binding);
  EXPECT_EQ(a->binding->refCount, 2);
  EXPECT_EQ(pose.bindings, a->binding);
  omModel2Instance plain(renderer_, model_, nullptr, 0);
  EXPECT_NE(plain.binding, a->binding);
  delete a;
  // Deleting one of the two owners must leave the binding in the pose's list for the other.
  EXPECT_EQ(pose.bindings, b->binding);
  EXPECT_EQ(b->binding->refCount, 1);
  // Rebinding to no source moves it to the renderer's own list.
  b->BindPoseSource(nullptr);
  // That was the last user of the pose's binding, so the list of the pose is empty again.
  EXPECT_EQ(pose.bindings, nullptr);
  EXPECT_EQ(b->binding, plain.binding);
  delete b;
  EXPECT_EQ(model_->set.Get()->liveInstances, 1);
}

TEST_F(Model2InstanceTest, SubmittedAnimatedInstancesAreSkinnedByTheUpdate) {
  TestPose pose;
  Animate(&pose);
  omModel2Instance a(renderer_, model_, &pose, 0);
  Model2ViewContext view;
  renderer_->BeginFrame();
  a.Submit(&view, 0);
  renderer_->EndSubmissions();
  // The bones are requested when submissions end, because only then are all levels of the frame
  // known.
  EXPECT_EQ(pose.requests, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  renderer_->Prepare();
  renderer_->Flush();
  EXPECT_TRUE(renderer_->Updated());
  ASSERT_EQ(a.binding->outputs.size(), 2u);
  ASSERT_NE(a.binding->outputs[0].buffer, nullptr);
  float p[3];
  // An output vertex without motion is 20 bytes, so + 20 is the position of vertex 1.
  std::memcpy(p, a.binding->outputs[0].buffer->Holder()->buffer->Bytes() + a.binding->outputs[0].offset + 20, 12);
  EXPECT_FLOAT_EQ(p[1], 21.0f);  // vertex 1 on bone 1
  renderer_->EndFrame();
  // EndFrame empties the frame list and moves the frame number on, so the next frame starts
  // without old bindings.
  EXPECT_EQ(renderer_->FrameBindings(), nullptr);
  EXPECT_EQ(renderer_->Frame(), 2u);
}

}  // namespace
