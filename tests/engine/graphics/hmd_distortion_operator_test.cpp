// The HMD distortion operator on the recording device with the built-in
// frame-combine effect: the display's mesh data checked before upload, the
// eyes drawn through their meshes, the flags that pick the technique, the
// timewarp rotations and the overdrive history.
#include "engine/graphics/hmd_distortion_operator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/o3dx/o3dx_records.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace {

// One eye's mesh as a display gives it: x, y, u, v per vertex.
struct EyeMesh {
  // Four floats make one vertex, so the length has to stay a multiple of 4 for the division in
  // Data() to give a whole vertex count.
  std::vector<float> vertices;
  // The numbers count this eye's own vertices from 0, so each must stay below this eye's vertex
  // count or the mesh check refuses the data.
  std::vector<uint16_t> indices;
};

// Two elements of two floats, 8 bytes each, add up to the 16 bytes of kVertexSize. The mesh check
// compares the two sizes, so an element added here needs a larger kVertexSize as well.
const o3dVertexElement kLayout[] = {{o3dFormat_R32G32f_In32, "POSITION", 0}, {o3dFormat_R32G32f_In32, "TEXCOORD", 0}};
constexpr uint32_t kVertexSize = 16;

// Plays the display's part and answers with matrices that encode the eye, so a test can read a
// shader parameter and tell which eye it was made for. The eye and pose of each request are noted
// in call order.
class RecordingTimewarp final : public HmdTimewarpSource {
 public:
  // The start matrix carries eye + 1 in x and the end matrix eye + 2 in y: eye 0 gives 1 and 2,
  // eye 1 gives 2 and 3. None of these is 0, so a parameter left at zero cannot pass for an
  // answer.
  void EyeTimewarp(int32_t eye, const oMatrix44& pose, oMatrix44 out[2]) const override {
    eyes.push_back(eye);
    // x alone is kept because the test's two poses differ just there, -0.03 against 0.03.
    poses.push_back(pose.translation.Lane(0));
    out[0] = oMatrix44::Identity();
    out[0].translation = oVector4(static_cast<float>(eye) + 1.0f, 0.0f, 0.0f, 1.0f);
    out[1] = oMatrix44::Identity();
    out[1].translation = oVector4(0.0f, static_cast<float>(eye) + 2.0f, 0.0f, 1.0f);
  }
  // Both lists are mutable because EyeTimewarp is const and still has to record.
  mutable std::vector<int32_t> eyes;
  mutable std::vector<float> poses;
};

// Gives the tests the combine effect, a 64 x 32 output bound in slot 0, two meshes of different
// size and the log lines written while a test runs.
class HmdDistortionOperatorTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage("Stereoscopic_FrameCombineNode");
    ASSERT_NE(image, nullptr);
    effect = effects->GetEffect(image->bytes, image->size);
    ASSERT_NE(effect, nullptr);
    loaded.push_back(effect);
    output = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 1, 64, 32, kO3dUsageRenderTarget));
    ASSERT_NE(output, nullptr);
    context->SetRenderTarget(0, output);
    // Eye 0 is a quad of 4 vertices and 6 indices, eye 1 a triangle of 3 and 3. The different
    // counts let a test see from a draw call whose mesh was used.
    eyes[0] = {{0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1}, {0, 1, 2, 0, 2, 3}};
    eyes[1] = {{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1}, {0, 1, 2}};
    // The observer gets the address of logLines as its user pointer, so it has to be taken off
    // before the fixture goes; TearDown does that first.
    SetGraphicsLogObserver(
        [](const oStringA& text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text.Text()); },
        &logLines);
  }
  void TearDown() override {
    SetGraphicsLogObserver(nullptr, nullptr);
    // Both slots are emptied because the overdrive test works with slot 1 too, and a test that
    // stops early may leave its own targets bound.
    context->SetRenderTarget(0, nullptr);
    context->SetRenderTarget(1, nullptr);
    EffectTest::TearDown();
  }
  // The result points into the vectors of eyes and copies nothing from them, so it holds good
  // while the fixture lives and those vectors are not resized. A test can spoil its own copy of
  // the struct without touching the next one.
  HmdDistortionMeshes Data() const {
    HmdDistortionMeshes data;
    // Scales of eyes 0 and 1, then their offsets.
    data.description[0] = oVector4(0.25f, 0.5f, 0.0f, 0.0f);
    data.description[1] = oVector4(0.75f, 1.5f, 0.0f, 0.0f);
    data.description[2] = oVector4(-0.1f, -0.2f, 0.0f, 0.0f);
    data.description[3] = oVector4(0.1f, 0.2f, 0.0f, 0.0f);
    data.layout = kLayout;
    data.layoutCount = 2;
    data.vertexSize = kVertexSize;
    for (uint32_t e = 0; e < 2; ++e) {
      data.eyes[e].vertices = eyes[e].vertices.data();
      // Eye 0 has 16 floats, 64 bytes, and so 64 / 16 = 4 vertices; eye 1 has 12 floats, 48 bytes,
      // and so 3.
      data.eyes[e].vertexCount = static_cast<uint32_t>(eyes[e].vertices.size() * sizeof(float) / kVertexSize);
      // The byte sizes say how much data was really given. They are passed beside the counts so
      // that a count that is too high can be found out.
      data.eyes[e].vertexBytes = eyes[e].vertices.size() * sizeof(float);
      data.eyes[e].indices = eyes[e].indices.data();
      data.eyes[e].indexCount = static_cast<uint32_t>(eyes[e].indices.size());
      data.eyes[e].indexBytes = eyes[e].indices.size() * sizeof(uint16_t);
    }
    return data;
  }
  // Filters the recording from the mark on, in call order, so a test takes the mark just before
  // the step it wants to look at.
  std::vector<sd3d::LogEntry> Calls(uint64_t mark, sd3d::Call call) {
    std::vector<sd3d::LogEntry> out;
    for (const sd3d::LogEntry& e : recorder.Entries(mark)) {
      if (e.call == call) out.push_back(e);
    }
    return out;
  }
  // Reads the effect's own parameter bank, which shows the value last written there. A later
  // SetSource overwrites it, so values of the first eye have to be read before the second is set.
  // Null when the effect has no parameter of that name.
  const float* Floats(const char* name) const {
    const o3dxEffectParam* p = effect->FindParameter(name);
    return p != nullptr ? reinterpret_cast<const float*>(effect->Bank(HandleBank(p->handle)) + HandleOffset(p->handle))
                        : nullptr;
  }
  // -1 stands for a missing parameter; the tests expect 0, 1 or 7, so a wrong name cannot pass.
  int32_t Int(const char* name) const {
    const o3dxEffectParam* p = effect->FindParameter(name);
    return p != nullptr ? effect->ReadInt(p->handle) : -1;
  }
  o3dDeviceObject* Object(const char* name) const {
    const o3dxEffectParam* p = effect->FindParameter(name);
    return p != nullptr ? effect->ReadObject(p->handle) : nullptr;
  }
  // Both eyes through the operator as the combine node draws them.
  void Combine(HmdDistortionOperator& op, o3dTexture* first, o3dTexture* second) {
    op.Begin(nullptr, output);
    op.SetSource(first, oVector4(-0.5f, 0.0f, 0.5f, 1.0f));
    op.Draw(output, true);
    op.SetSource(second, oVector4(0.5f, 0.0f, 0.5f, 1.0f));
    op.Draw(output, false);
    op.End(nullptr, output);
  }

  o3dxEffect* effect = nullptr;
  o3dSurface* output = nullptr;
  EyeMesh eyes[2];
  std::vector<std::string> logLines;
};

TEST_F(HmdDistortionOperatorTest, MeshDataOutsideWhatTheDisplayGaveIsRefusedBeforeAnythingIsUploaded) {
  // The sizes still add up to 16 bytes and just the first semantic is null, so no other rule can
  // be the one that refuses this layout.
  const o3dVertexElement noSemantic[] = {{o3dFormat_R32G32f_In32, nullptr, 0}, {o3dFormat_R32G32f_In32, "T", 0}};
  struct Row {
    const char* what;
    // A plain function pointer takes lambdas without captures, which is why the bad layout comes
    // in as an argument.
    void (*spoil)(HmdDistortionMeshes&, const o3dVertexElement*);
    const char* reason;  // null: accepted
  };
  const Row rows[] = {
      {"as given", [](HmdDistortionMeshes&, const o3dVertexElement*) {}, nullptr},
      {"no layout", [](HmdDistortionMeshes& d, const o3dVertexElement*) { d.layout = nullptr; }, "no vertex layout"},
      {"an element without a semantic", [](HmdDistortionMeshes& d, const o3dVertexElement* e) { d.layout = e; },
       "a vertex element without a semantic"},
      {"vertex size beyond the layout", [](HmdDistortionMeshes& d, const o3dVertexElement*) { d.vertexSize = 20; },
       "the vertex layout does not fill the vertex size"},
      {"one vertex more than given", [](HmdDistortionMeshes& d, const o3dVertexElement*) { ++d.eyes[1].vertexCount; },
       "vertices past the data given"},
      {"one index more than given", [](HmdDistortionMeshes& d, const o3dVertexElement*) { ++d.eyes[0].indexCount; },
       "indices past the data given"},
      {"an index naming the vertex past the last",
       [](HmdDistortionMeshes& d, const o3dVertexElement*) { d.eyes[1].vertexCount = 2; },
       "an index past the eye's vertices"},
      {"more vertices than 16-bit indices name",
       [](HmdDistortionMeshes& d, const o3dVertexElement*) {
         // 16-bit indices run from 0 to 65535 and so reach 65536 vertices; 0x10001 is 65537, the
         // first count beyond that.
         d.eyes[0].vertexCount = 0x10001;
         // The byte size grows with the count, or the row would be refused for vertices past the
         // data given. The array itself still holds 64 bytes, so the check has to decide without
         // reading vertices that far.
         d.eyes[0].vertexBytes = size_t{0x10001} * kVertexSize;
       },
       "more vertices than 16-bit indices reach"},
      {"indices without data", [](HmdDistortionMeshes& d, const o3dVertexElement*) { d.eyes[0].indices = nullptr; },
       "no index data"},
  };
  // Each limit is passed by one step: 4 vertices of eye 1 need 64 bytes where 48 are given, 7
  // indices of eye 0 need 14 where 12 are given, and with 2 vertices index 2 is out of range. A
  // vertex size of 20 would also need 80 bytes for eye 0 where 64 are given, so the expected
  // reason fixes the layout check ahead of the vertex count.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HmdDistortionMeshes data = Data();
    row.spoil(data, noSemantic);
    // A null result means accepted; otherwise it is the reason, which the log line repeats word
    // for word.
    const char* reason = HmdDistortionOperator::CheckMeshes(data);
    if (row.reason == nullptr) {
      EXPECT_EQ(reason, nullptr) << reason;
      continue;
    }
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, row.reason);
    // An operator holding meshes loses them; no buffer is made.
    HmdDistortionOperator op(device, effect);
    // Good meshes go in first, so that kNoMeshes further down shows a refusal dropping them and
    // not just an operator that never had any.
    ASSERT_TRUE(op.UploadMeshes(Data(), nullptr));
    // The mark comes after the good upload, whose own buffers would otherwise be counted.
    const uint64_t mark = recorder.Mark();
    logLines.clear();
    EXPECT_FALSE(op.UploadMeshes(data, nullptr));
    // The same refusal a second time must add no second log line; the comparison below allows
    // exactly one.
    EXPECT_FALSE(op.UploadMeshes(data, nullptr));
    EXPECT_EQ(op.State(), HmdDistortionOperator::kNoMeshes);
    EXPECT_TRUE(Calls(mark, sd3d::Call::CreateBuffer).empty());
    EXPECT_EQ(logLines, std::vector<std::string>{std::string("HMD distortion meshes refused: ") + row.reason});
  }
}

TEST_F(HmdDistortionOperatorTest, EachEyeIsDrawnThroughItsOwnMeshWithItsUvScaleAndOffset) {
  HmdDistortionOperator op(device, effect);
  o3dTexture* left = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 32, 32, 1, kO3dTextureRenderTarget));
  o3dTexture* right = Keep(device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 32, 32, 1, kO3dTextureRenderTarget));

  // Without meshes the output is still cleared, and nothing is drawn.
  uint64_t mark = recorder.Mark();
  // Draw is called twice here without meshes and has to do nothing, while the frame still clears
  // once and ends as usual.
  Combine(op, left, right);
  ASSERT_EQ(Calls(mark, sd3d::Call::ClearRenderTargetView).size(), 1u);
  EXPECT_NE(Calls(mark, sd3d::Call::ClearRenderTargetView)[0].text.find("0 0 0 1"), std::string::npos);
  EXPECT_TRUE(Calls(mark, sd3d::Call::DrawIndexed).empty());
  EXPECT_EQ(op.PingPong(), 1u) << "the index flips on every End";

  ASSERT_TRUE(op.UploadMeshes(Data(), nullptr));
  EXPECT_EQ(op.State(), HmdDistortionOperator::kMeshesReady);
  // Reordered to scale 0, offset 0, scale 1, offset 1.
  const float expected[4][2] = {{0.25f, 0.5f}, {-0.1f, -0.2f}, {0.75f, 1.5f}, {0.1f, 0.2f}};
  // Data() gives both scales and then both offsets, while the operator keeps them by eye: entry 1
  // is description[2] and entry 2 is description[1]. Eye e therefore finds its pair at 2e and 2e +
  // 1.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(op.ScaleOffset(i).Lane(0), expected[i][0]) << i;
    EXPECT_EQ(op.ScaleOffset(i).Lane(1), expected[i][1]) << i;
  }

  mark = recorder.Mark();
  op.Begin(nullptr, output);
  op.SetSource(left, oVector4(-0.5f, 0.0f, 0.5f, 1.0f));
  // The first eye's values are read before the second SetSource, which writes the same parameters
  // again.
  EXPECT_EQ(Floats("c_orift_EyeToSourceUVScale")[0], 0.25f);
  EXPECT_EQ(Floats("c_orift_EyeToSourceUVOffset")[1], -0.2f);
  EXPECT_EQ(Object("c_srcTexture0"), left);
  op.Draw(output, true);
  op.SetSource(right, oVector4(0.5f, 0.0f, 0.5f, 1.0f));
  EXPECT_EQ(Floats("c_orift_EyeToSourceUVScale")[1], 1.5f);
  EXPECT_EQ(Floats("c_orift_EyeToSourceUVOffset")[0], 0.1f);
  op.Draw(output, false);
  op.End(nullptr, output);
  const std::vector<sd3d::LogEntry> draws = Calls(mark, sd3d::Call::DrawIndexed);
  ASSERT_EQ(draws.size(), 2u);
  // Start index and base vertex are 0 for both eyes, so neither draw reaches its mesh through an
  // offset in the call.
  EXPECT_EQ(draws[0].text, "DrawIndexed(6, 0, 0)");
  EXPECT_EQ(draws[1].text, "DrawIndexed(3, 0, 0)");
  EXPECT_EQ(op.Technique(), HmdDistortionOperator::kDistortTechnique);
}

TEST_F(HmdDistortionOperatorTest, TheRequestedFlagsPickTheTechniqueAndSwitchesOnlyWhenTheyChange) {
  struct Row {
    bool timewarp, overdrive;
    int32_t technique;
    int32_t useOverdrive;
  };
  const Row rows[] = {
      {false, false, HmdDistortionOperator::kDistortTechnique, 0},
      {true, false, HmdDistortionOperator::kTimewarpTechnique, 0},
      {true, true, HmdDistortionOperator::kOverdriveTechnique, 1},
      // Overdrive needs the timewarp.
      {false, true, HmdDistortionOperator::kDistortTechnique, 0},
  };
  // Every row makes a new operator on the same effect, so values of the row before are still in
  // its parameters. The last row expects 0 right after a row that left 1, which shows that a new
  // operator writes them on its first frame.
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.timewarp << row.overdrive);
    HmdDistortionOperator op(device, effect);
    ASSERT_TRUE(op.UploadMeshes(Data(), nullptr));
    op.SetTimewarp(row.timewarp);
    op.SetOverdrive(row.overdrive);
    op.Begin(nullptr, output);
    op.End(nullptr, output);
    EXPECT_EQ(op.Technique(), row.technique);
    EXPECT_EQ(Int("c_orift_useOverdrive"), row.useOverdrive);
    EXPECT_EQ(Int("c_orift_useHqAa"), 0);
  }
  // The same flags again leave the parameters as they are.
  HmdDistortionOperator op(device, effect);
  // This operator gets no meshes: the technique and its parameters follow the flags all the same.
  op.SetTimewarp(true);
  op.SetOverdrive(true);
  op.Begin(nullptr, output);
  op.End(nullptr, output);
  // 7 is a value the operator does not write in these tests. If the next Begin or End set the
  // parameter again it would read 1, so 7 staying there proves that nothing was written.
  effect->SetInt(effect->FindParameter("c_orift_useOverdrive"), 7);
  op.SetOverdrive(true);
  op.Begin(nullptr, output);
  op.End(nullptr, output);
  EXPECT_EQ(Int("c_orift_useOverdrive"), 7);
  EXPECT_EQ(op.CurrentFlags(), HmdDistortionOperator::kTimewarp | HmdDistortionOperator::kOverdrive);
}

TEST_F(HmdDistortionOperatorTest, TimewarpTurnsEachEyeBackToThePoseItWasDrawnWith) {
  HmdDistortionOperator op(device, effect);
  RecordingTimewarp timewarp;
  ASSERT_TRUE(op.UploadMeshes(Data(), &timewarp));
  oMatrix44 first = oMatrix44::Identity(), second = oMatrix44::Identity();
  first.translation = oVector4(-0.03f, 0.0f, 0.0f, 1.0f);
  second.translation = oVector4(0.03f, 0.0f, 0.0f, 1.0f);
  // The transforms are handed over before the frames, and the x of each one tells later which
  // eye's pose was passed on.
  op.SetEyeTransforms(first, second);

  // Without the timewarp the display is not asked.
  Combine(op, nullptr, nullptr);
  EXPECT_TRUE(timewarp.eyes.empty());

  op.SetTimewarp(true);
  op.Begin(nullptr, output);
  op.SetSource(nullptr, oVector4(-0.5f, 0.0f, 0.5f, 1.0f));
  // Three rows of four floats come first, so float 12 is the translation's x and float 13 its y.
  // Eye 0 gives 0 + 1 = 1 in x.
  EXPECT_EQ(Floats("c_orift_EyeRotationStart")[12], 1.0f);
  op.SetSource(nullptr, oVector4(0.5f, 0.0f, 0.5f, 1.0f));
  EXPECT_EQ(Floats("c_orift_EyeRotationStart")[12], 2.0f);
  // The end matrix of eye 1 carries 1 + 2 = 3 in y, which also shows that start and end are not
  // swapped.
  EXPECT_EQ(Floats("c_orift_EyeRotationEnd")[13], 3.0f);
  op.End(nullptr, output);
  // One request for each eye and frame, left eye first; the earlier frame without timewarp added
  // none.
  EXPECT_EQ(timewarp.eyes, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(timewarp.poses, (std::vector<float>{-0.03f, 0.03f}));
}

TEST_F(HmdDistortionOperatorTest, OverdriveReadsThePreviousFramesHistoryAndRemakesItForANewOutputSize) {
  HmdDistortionOperator op(device, effect);
  ASSERT_TRUE(op.UploadMeshes(Data(), nullptr));
  op.SetTimewarp(true);
  op.SetOverdrive(true);
  op.Begin(nullptr, output);
  o3dTexture* history0 = op.HistoryTarget(0);
  o3dTexture* history1 = op.HistoryTarget(1);
  // The history targets have to be there once Begin returns, as the first SetSource already binds
  // one of them to be read.
  ASSERT_TRUE(history0 != nullptr && history1 != nullptr);
  EXPECT_EQ(history0->Width(), 64u);
  EXPECT_EQ(history0->Height(), 32u);
  EXPECT_EQ(history0->Format(), static_cast<uint32_t>(o3dFormat_B8G8R8A8un_In8));
  op.SetSource(nullptr, oVector4(-0.5f, 0.0f, 0.5f, 1.0f));
  // Frame 0 draws into history 0 and reads history 1.
  EXPECT_EQ(Object("c_srcTexture1"), history1);
  op.End(nullptr, output);
  // While overdrive draws, a history texture is a target too, so End has to put the output back in
  // slot 0 and empty slot 1. Otherwise the next frame would read a texture that is still bound for
  // writing.
  EXPECT_EQ(context->GetRenderTarget(0), output);
  EXPECT_EQ(context->GetRenderTarget(1), nullptr);

  op.Begin(nullptr, output);
  EXPECT_EQ(op.HistoryTarget(0), history0) << "the same size keeps the targets";
  op.SetSource(nullptr, oVector4(-0.5f, 0.0f, 0.5f, 1.0f));
  // The End before this flipped the index to 1, so history 0, written in the last frame, is now
  // the one read.
  EXPECT_EQ(Object("c_srcTexture1"), history0);
  op.End(nullptr, output);

  o3dSurface* larger = Keep(device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 1, 128, 64, kO3dUsageRenderTarget));
  context->SetRenderTarget(0, larger);
  // Begin compares the output's size with that of the targets it holds, so a resize needs no call
  // of its own: 128 x 64 replaces 64 x 32.
  op.Begin(nullptr, larger);
  ASSERT_NE(op.HistoryTarget(0), nullptr);
  EXPECT_EQ(op.HistoryTarget(0)->Width(), 128u);
  op.End(nullptr, larger);
  context->SetRenderTarget(0, output);
}

}  // namespace
