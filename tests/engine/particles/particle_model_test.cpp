// Model particles: the 24-byte instance records and what an emitter hands
// the instanced-model writer for a view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/particles/particle_model_writer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "tests/engine/particles/particle_instance_fixture.h"

namespace {

// The orientation is a quaternion, the axis times sin(rotation/2) with cos(rotation/2) as w, each
// part scaled by 32767. At pi/2 about z both parts are 0.70710678 * 32767 = 23169.77, so the
// expected 23169 holds only when the fraction is cut off; rounding would give 23170.
TEST(ParticleModelRecord, TheTurnAboutTheAxisIsPackedTruncatedAndClampedBelow) {
  const float at[3] = {1, 2, 3};
  const float pi = 3.14159265f;
  const struct {
    float axis[3];
    float rotation;
    // In the order x, y, z, w.
    int16_t expected[4];
  } cases[] = {
      {{0, 1, 0}, 0.0f, {0, 0, 0, 32767}},
      {{0, 1, 0}, pi, {0, 32767, 0, 0}},          // cos(pi/2) rounds to a tiny value: 0
      {{1, 0, 0}, 2 * pi, {0, 0, 0, -32767}},     // w = -1
      {{-2, 0, 0}, pi, {-32767, 0, 0, 0}},        // a component below -1 is held at -1
      {{0, 0, 1}, pi / 2, {0, 0, 23169, 23169}},  // sin and cos of pi/4, truncated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    const ParticleModelRecord r = MakeParticleModelRecord(at, 0.5f, c.axis, c.rotation);
    EXPECT_EQ(r.position[2], 3.0f);
    EXPECT_EQ(r.size, 0.5f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.orientation[k], c.expected[k]) << k;
  }
}

// Keeps what the emitter hands over so that a test can compare it afterwards. Only StartModel and
// CloseModel go into the log, so a log of one "start" and one "close" proves a single model run,
// while records are counted separately.
class RecordingWriter : public ParticleModelWriter {
 public:
  void SetView(FragmentScene* v, uint32_t mask) override {
    view = v;
    passMask = mask;
  }
  // The pointers are kept for comparing identity and are never followed; the second argument is
  // dropped.
  void StartModel(const void* m, const void*, const void* object) override {
    log.push_back("start");
    model = m;
    renderObject = object;
  }
  void Append(const ParticleModelRecord& record) override { records.push_back(record); }
  void CloseModel() override { log.push_back("close"); }

  FragmentScene* view = nullptr;
  uint32_t passMask = 0;
  const void* model = nullptr;
  const void* renderObject = nullptr;
  std::vector<std::string> log;
  std::vector<ParticleModelRecord> records;
};

class ParticleModelTest : public ParticleInstanceFixture {
 protected:
  // Returns a started instance at x = 10 that already holds particles: the 0.1 s advance spawns
  // them, and the bounds are brought up to date after it. The pass masks are copied from the scene
  // so that they agree with the view submitted later.
  ParticleEffectInstance* Models(int32_t space) {
    ParticleEffectSource s = Simple(100);
    s.header.space = space;
    s.materials[0].desc.kind = 1;
    s.materials[0].desc.modelAxis[2] = 1.0f;
    ParticleEffectInstance* i = Create(Load(s));
    i->modelBatchWriter = &writer_;
    const float at[3] = {10, 0, 0};
    i->SetPosition(at);
    i->Start();
    manager_->AdvanceInstance(i, 0.1f, nullptr);
    i->UpdateBounds();
    i->passMask = i->techniqueMask = scene_.passKindMask;
    return i;
  }

  RenderCamera camera_;
  FragmentScene scene_{nullptr, nullptr, &camera_};
  RecordingWriter writer_;
  // Only the addresses of these two matter, as distinct non-null pointers to look for in the
  // writer.
  const int model_ = 0;
  const int object_ = 0;
};

TEST_F(ParticleModelTest, EveryLiveParticleOfAModelBatchBecomesARecordOfItsModel) {
  for (int32_t space : {0, 2}) {
    SCOPED_TRACE(space);
    // Clears the recording by assignment, so the writer stays at the address that Models stores in
    // each instance.
    writer_ = RecordingWriter{};
    ParticleEffectInstance* i = Models(space);
    ASSERT_GT(i->modelCount, 0);
    EXPECT_EQ(i->spriteCount, 0);
    // Without a model or a render object nothing is written.
    i->SubmitToView(&scene_, 0, false, false);
    EXPECT_TRUE(writer_.records.empty());
    i->batches[0].model = &model_;
    i->SetSharedObjects(&object_);
    i->SubmitToView(&scene_, 0, false, false);
    EXPECT_EQ(writer_.view, &scene_);
    EXPECT_EQ(writer_.passMask, scene_.passKindMask);
    EXPECT_EQ(writer_.model, &model_);
    EXPECT_EQ(writer_.renderObject, &object_);
    EXPECT_EQ(writer_.log, (std::vector<std::string>{"start", "close"}));
    // The match must be exact, and it is an ASSERT because records[0] is read below.
    ASSERT_EQ(writer_.records.size(), i->batches[0].liveCount);
    const Particle& p = i->batches[0].blocks->particles[0];
    const ParticleModelRecord& r = writer_.records[0];
    // Local-space particles are placed by the instance's transform.
    EXPECT_FLOAT_EQ(r.position[0], p.position[0] + (space == 2 ? 10.0f : 0.0f));
    // In both spaces the written position is near the instance's x of 10: in space 0 the particle
    // itself holds it, in space 2 it holds only a small offset.
    EXPECT_NEAR(r.position[0], 10.0f, 0.2f);
    EXPECT_EQ(r.size, p.size);
    // The material's model axis (alignment 0): a turn about z only.
    EXPECT_EQ(r.orientation[0], 0);
    EXPECT_EQ(r.orientation[1], 0);
    // Model particles are not queued for the sprite gather.
    EXPECT_TRUE(manager_->outsidePasses.empty());
  }
}

}  // namespace
