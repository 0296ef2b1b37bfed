/*
 * Checks how a texture job passes work to its generator and when it lets that generator go. A
 * recording generator appends a line to a shared list for the calls of interest, and the tests
 * compare that list with the expected order. The list is declared before the generator or job that
 * uses it, so it outlives the destructor that still writes to it. One test covers a job that owns
 * its generator, the other a borrowed generator and none at all.
 */
#include "galaxy/bodytextures/astro_texture_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A generator that records the operations it receives.
class Recording final : public AstroTextureGenerator {
 public:
  explicit Recording(std::vector<std::string>* calls) : calls_(calls) {}
  // The mark in the list shows whether, and at what point, the job deleted the generator.
  ~Recording() override { calls_->push_back("~"); }
  bool IsReady() override { return true; }
  void Prepare() override {}
  bool RenderTile(const float*, const float*, const float*, o3dSurface*, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, float, uint32_t, uint32_t) override {
    return true;
  }
  bool RenderTileMultiTarget(const float camera[4], const float scale[4], const float*, o3dSurface*, o3dSurface*,
                             o3dSurface*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float limit, uint32_t,
                             uint32_t) override {
    calls_->push_back("tile " + std::to_string(camera[0]) + " " + std::to_string(scale[1]) + " " +
                      std::to_string(limit));
    return true;
  }
  // The three setters record short marks, so their order in the list shows the order of the
  // handover.
  void SetGraphicsManager(IGraphicsManager*) override { calls_->push_back("5"); }
  void SetItemDatabase(IBodyTextureItems*) override { calls_->push_back("6"); }
  void SetEffectCache(IGeneratorEffectCache*) override { calls_->push_back("7"); }
  void SetOutputSize(uint32_t) override {}
  uint32_t GetOutputSize() override { return 0; }
  bool RenderTexture(o3dTexture*, uint32_t pass) override {
    calls_->push_back("texture " + std::to_string(pass));
    return true;
  }
  bool RenderTextureWithCamera(const float*, const float*, const float*, o3dTexture*, uint32_t, float) override {
    return true;
  }
  void Generate(const float generation[4], const float parameters[4], const float*, uint32_t w, uint32_t h) override {
    // std::to_string prints a float with six decimals, so 2.0f is recorded as "2.000000", and the
    // expected strings must match that.
    calls_->push_back("generate " + std::to_string(generation[0]) + " " + std::to_string(parameters[0]) + " " +
                      std::to_string(w) + "x" + std::to_string(h));
  }
  bool HasOutput(uint32_t) override { return true; }
  o3dTexture* GetHeightTarget() override { return nullptr; }
  o3dTexture* GetColourTarget() override { return nullptr; }
  o3dTexture* GetEmissiveTarget() override { return nullptr; }
  void ReleaseGpuResources() override { calls_->push_back("17"); }
  int32_t GetKind() override { return 0; }

 private:
  std::vector<std::string>* calls_;
};

TEST(AstroTextureJobTest, TheJobHandsOverItsEnvironmentAndForwardsItsVectors) {
  std::vector<std::string> calls;
  BodyTextureParams params;
  params.entries[1][0] = 0.5f;
  params.entries[1][1] = 0.75f;
  AstroTextureJob job(new Recording(&calls), params, nullptr, nullptr, nullptr, true);
  // The handover happens in the constructor, and it takes place even though all three pointers are
  // null.
  EXPECT_EQ(calls, (std::vector<std::string>{"5", "6", "7"}));
  EXPECT_EQ(job.Params().entries[1][1], 0.75f);
  calls.clear();
  const float body[4] = {2.0f, 0.0f, 0.0f, 1.0f}, extra[4] = {};
  job.SetBodyVector(body);
  job.Generate(extra);  // 0 x 0 until the target size is set
  job.SetTargetSize(64, 32);
  job.Generate(extra);
  // The 2.0 is the first lane of the body vector and the 0.5 is entries[1][0] of the parameters.
  EXPECT_EQ(calls[0], "generate 2.000000 0.500000 0x0");
  EXPECT_EQ(calls[1], "generate 2.000000 0.500000 64x32");
  EXPECT_TRUE(job.RenderToTexture(nullptr, 3));
  EXPECT_EQ(calls.back(), "texture 3");
  calls.clear();
  job.ReleaseGenerator();
  // The device resources go before the generator is deleted, since the call needs a living object.
  EXPECT_EQ(calls, (std::vector<std::string>{"17", "~"}));
  EXPECT_EQ(job.Generator(), nullptr);
  // Once the generator is gone, drawing reports failure instead of reaching through the null
  // pointer.
  EXPECT_FALSE(job.RenderToTexture(nullptr, 0));
  EXPECT_FALSE(job.RenderToSurface(extra, nullptr, nullptr, nullptr, 0, 0, 1, 1, 10, 0));
}

TEST(AstroTextureJobTest, AJobThatDoesNotOwnItsGeneratorLeavesIt) {
  std::vector<std::string> calls;
  // The generator lives on the stack, so a job that deleted it would break the program. That is
  // why ownership is passed as false.
  Recording generator(&calls);
  {
    AstroTextureJob job(&generator, BodyTextureParams{}, nullptr, nullptr, nullptr, false);
    job.ReleaseGenerator();
    EXPECT_EQ(job.Generator(), &generator);
  }
  // Neither the explicit release nor the end of the job added "17" or "~", so a borrowed generator
  // keeps its resources too.
  EXPECT_EQ(calls, (std::vector<std::string>{"5", "6", "7"}));
  // Ownership of a null generator is allowed: construction, drawing and destruction all have to
  // cope with it.
  AstroTextureJob empty(nullptr, BodyTextureParams{}, nullptr, nullptr, nullptr, true);
  const float extra[4] = {};
  EXPECT_FALSE(empty.RenderToTexture(nullptr, 0));
  EXPECT_EQ(empty.TargetWidth(), 0u);
  // The size vector starts at 1024 although the target width is still 0, so the two defaults are
  // separate.
  EXPECT_EQ(empty.SizeVector()[0], 1024.0f);
  // There is no result to compare here; the call only has to return without a generator.
  empty.Generate(extra);
}

}  // namespace
