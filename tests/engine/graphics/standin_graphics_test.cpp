// The stand-in graphics settings as the build ships them: the configuration
// (and its fallback), the feature set on a pipeline with the stand-in post
// nodes, the presets in their order, the start preset of the stand-in
// adapter, and options applied, changed, saved and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/light_data.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/start_preset_chooser.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"

namespace graphics_test {
namespace {

// Answers the feature set's callbacks with null targets and a fixed output of 64 by 32, the same
// size the test passes to Init. The shadow quality is kept so that the test can compare it with
// the applied options.
class Owner final : public RenderFeatureOwner {
 public:
  virtual ~Owner() = default;
  void RequestPipelineRebuild() override { ++rebuilds; }
  IPlanetQualityTarget* GetStarRendererA() override { return nullptr; }
  IBeamLightTarget* GetBeamRenderer() override { return nullptr; }
  ISwitchTarget* GetSpaceMistTarget() override { return nullptr; }
  void ApplyGuiColourMatrix(const oVector4[3]) override {}
  bool* ParticleSettingsChangedFlag() override { return &particles; }
  void BroadcastShadowQuality(int32_t quality) override { shadowQuality = quality; }
  bool GetOutputSize(uint32_t& width, uint32_t& height) override {
    width = 64;
    height = 32;
    return true;
  }
  int rebuilds = 0;
  bool particles = false;
  // Starts at -1 so that a broadcast of quality 0 can be told apart from no broadcast at all.
  int32_t shadowQuality = -1;
};

// A node whose target the runner clears to one colour.
class ColourNode final : public RenderNode {
 public:
  // Red 0x33, green 0x66 and blue 0xCC all differ, so a swapped channel order shows up when the
  // texel is read back.
  explicit ColourNode(RenderPipeline* owner) : RenderNode(owner) { SetClearValues(0x1, 0xFF3366CCu, 1.0f, 0, false); }
  void Render(oFragmentPipelineThreadManager*) override {
    o3dSurface* depth = nullptr;
    // Beginning the pass is enough to get the clear, so no draw follows. The depth surface is only
    // fetched because the call hands it out.
    pipeline->Runner()->BeginAndGetTarget(this, &depth);
  }
};

// A texel of a node's first target (0xDEADBEEF when there is none).
uint32_t Texel(RenderNode* node, uint32_t x, uint32_t y) {
  o3dTexture* texture = node->targets[0].texture;
  if (texture == nullptr) return 0xDEADBEEFu;
  o3dSurface* surface = texture->GetSurface(0, 0);
  if (surface == nullptr) return 0xDEADBEEFu;
  // A null rectangle locks the whole surface, so the offset below counts from the top left texel.
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  uint32_t value = 0xDEADBEEFu;
  if (locked.bits != nullptr) {
    // Rows are pitch bytes apart, which may be more than width times 4. Texel (5, 7) therefore
    // lies at 7 * pitch + 20. The fixed 4 bytes per texel limit this helper to 32-bit formats.
    std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch + x * 4, 4);
    surface->Unlock();
  }
  // Drops the reference taken by GetSurface. It sits outside the lock branch so that a failed lock
  // releases the surface too.
  surface->Release();
  return value;
}

class StandInGraphicsTest : public o3d_test::DeviceTest {
 protected:
  // Works on a copy of the shipped data, because one test deletes files from it. The file system
  // must be started before its current directory is read or changed, and the directory is set
  // before the device is made.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    std::filesystem::copy(STANDIN_GRAPHICS_DATA, temp_.PathOf("data"), std::filesystem::copy_options::recursive);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    // Remembered before the change so that TearDown can put it back. Otherwise later tests in the
    // same process would run with a current directory inside this test's folder.
    previous_ = oFileSystem::GetCurrentDirectory();
    oFileSystem::SetCurrentDirectory(oStringA(temp_.PathOf("data").c_str()));
    ASSERT_TRUE(MakeDevice());
  }
  // Undoes SetUp in reverse: the directory is restored while the file system is still running, and
  // the base fixture goes last.
  void TearDown() override {
    oFileSystem::SetCurrentDirectory(previous_);
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  oStringA Data() const { return oStringA(temp_.PathOf("data").c_str()); }
  oStringA Options() const { return oStringA(temp_.PathOf("home/Options").c_str()); }

  test_support::TempFolder temp_{"standin_graphics_"};
  oStringA previous_;
};

// Runs the loader three times: with both files present, with only the backup, and with neither.
// The path it reports tells which file was used, and the values checked show that the content was
// parsed as well.
TEST_F(StandInGraphicsTest, TheConfigurationFallsBackToTheCopy) {
  oStringA error;
  std::unique_ptr<LightData> first = LightData::LoadConfiguration(Data(), nullptr, &error);
  ASSERT_NE(first, nullptr) << error.Text();
  EXPECT_NE(first->Path().FindCString("GraphicsConfiguration.xml"), -1);
  EXPECT_EQ(first->minimumAspectRatio, 1.25f);
  EXPECT_EQ(first->shadows[3].numFrustums, 4u);
  EXPECT_EQ(first->hdrNodeReference.keyValue, 0.2f);
  std::filesystem::remove(temp_.PathOf("data/GraphicsConfiguration.xml"));
  std::unique_ptr<LightData> fallback = LightData::LoadConfiguration(Data(), nullptr, &error);
  ASSERT_NE(fallback, nullptr) << error.Text();
  EXPECT_NE(fallback->Path().FindCString("GraphConf.bak"), -1);
  EXPECT_EQ(fallback->shadows[2].sliceSize, 2048u);
  std::filesystem::remove(temp_.PathOf("data/GraphConf.bak"));
  // With both files gone the loader has to return null and leave a message, not an object filled
  // with defaults.
  EXPECT_EQ(LightData::LoadConfiguration(Data(), nullptr, &error), nullptr);
  EXPECT_FALSE(error.IsEmpty());
}

TEST_F(StandInGraphicsTest, FeaturesPresetsStartPresetAndOptionsRoundTrip) {
  oStringA error;
  std::unique_ptr<LightData> configuration = LightData::LoadConfiguration(Data(), nullptr, &error);
  ASSERT_NE(configuration, nullptr) << error.Text();
  // Deleted by hand after the inner block ends. The feature set and the source node hold this
  // pointer, so they have to be destroyed while the pipeline still exists.
  auto* pipeline = new RenderPipeline(nullptr, device);
  Owner owner;
  {
    RenderFeatureSet features(&owner);
    ASSERT_TRUE(features.Init({pipeline, 64, 32, configuration.get()}));
    configuration->ReleaseDocument();  // the build lets the document go after binding
    EXPECT_EQ(features.Features().size(), 16u);
    for (RenderFeature* feature : features.Features()) {
      SCOPED_TRACE(feature->NameText());
      EXPECT_GE(feature->GetLevelCount(), 2u);
      EXPECT_LE(feature->GetLevelCount(), 4u);
    }
    EXPECT_EQ(features.guiColour.GetLevelCount(), 2u);

    // Presets: the built-in ones sorted best first, then "Custom".
    GraphicsPresets presets(Options());
    // SetUp creates only the data folder, so nothing is stored under home/Options yet. Reading
    // must succeed all the same, and the current entry is then "High".
    ASSERT_TRUE(presets.ReadDisplayOptions());
    ASSERT_TRUE(presets.LoadPresets(features));
    std::vector<std::string> names;
    for (const auto& entry : presets.Folder().presets) names.push_back(entry.name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"Ultra", "High", "Medium", "Low", "Custom"}));
    EXPECT_STREQ(presets.CurrentEntry()->name.Text(), "High") << "no options file yet";

    // The start preset of the stand-in adapter.
    StartPresetChooser chooser(system, oStringA(kDeviceDefaultsFile));
    oStringA start;
    ASSERT_TRUE(chooser.ChooseStartPreset(start));
    EXPECT_STREQ(chooser.AdapterName().Text(), "Stand-in display adapter");
    uint32_t lines = 0;
    EXPECT_TRUE(chooser.GetMaxVerticalResolution(lines));
    EXPECT_EQ(lines, 1080u);
    // The result depends on the machine that runs the test. A processor entry that matches could
    // pull the choice below the adapter's preset, so "High" is only certain when none is found.
    if (!chooser.FindProcessor()) {
      EXPECT_STREQ(start.Text(), "High");
    }
    presets.SelectPresetByName(start.Text());
    ASSERT_NE(presets.CurrentSettings(), nullptr);

    // Applied to the features.
    QualityOptions options = *presets.CurrentSettings();
    features.ApplyGraphicsOptions(options);
    EXPECT_EQ(features.ssao.GetLevel(), static_cast<int32_t>(options.aoLevel));
    EXPECT_EQ(features.bloom.GetLevel(), static_cast<int32_t>(options.bloomLevel));
    EXPECT_EQ(features.fx.GetLevel(), static_cast<int32_t>(options.effectsLevel));
    // The levels above are compared right after the options are applied, while the broadcast
    // shadow quality is compared only once a frame update has run.
    features.UpdateFrame(false);
    EXPECT_EQ(owner.shadowQuality, options.shadowQuality);

    // Changed, saved as "Custom" with the options file, read back equal.
    const int32_t custom = presets.CustomIndex();
    ASSERT_GE(custom, 0);
    // Refers to the entry inside the folder's list, so the writes below change what SaveOptions
    // stores. The list must not be reloaded while this reference is in use, and the comparisons at
    // the end still read through it.
    QualityOptions& changed = presets.Folder().presets[custom].settings;
    // Starts from the applied preset, so the fields not edited, such as antiAliasMode and
    // effectsLevel, also have known values to compare after the round trip.
    changed = options;
    changed.SetBloomLevel(1);
    // 0.75, like 0.25 and 75 below, has an exact binary form, so the values read back can be
    // compared with plain equality.
    changed.SetLodDistanceScale(0.75f);
    changed.blurEnabled = false;
    // Selected before saving, because the choice is stored too: the second reader has to come up
    // with "Custom" as its current entry.
    presets.SelectPresetByName("Custom");
    presets.displayOptions.SetFieldOfView(75.0f);
    presets.displayOptions.gammaOffset = 0.25f;
    ASSERT_TRUE(presets.SaveOptions());
    EXPECT_TRUE(std::filesystem::exists(temp_.PathOf("home/Options/Graphics/Settings.xml")));
    EXPECT_TRUE(std::filesystem::exists(temp_.PathOf("home/Options/Graphics/Custom.fxcfg")));
    // A second object that shares only the files with the first, so whatever it reports must have
    // come from disk.
    GraphicsPresets back(Options());
    ASSERT_TRUE(back.ReadDisplayOptions());
    ASSERT_TRUE(back.LoadPresets(features));
    ASSERT_NE(back.CurrentEntry(), nullptr);
    EXPECT_STREQ(back.CurrentEntry()->name.Text(), "Custom");
    const QualityOptions& read = *back.CurrentSettings();
    EXPECT_EQ(read.bloomLevel, 1u);
    EXPECT_EQ(read.lodDistanceScale, 0.75f);
    EXPECT_FALSE(read.blurEnabled);
    EXPECT_EQ(read.antiAliasMode, changed.antiAliasMode);
    EXPECT_EQ(read.effectsLevel, changed.effectsLevel);
    EXPECT_EQ(back.displayOptions.fieldOfView, 75.0f);
    EXPECT_EQ(back.displayOptions.gammaOffset, 0.25f);

    // The stand-in post nodes pass the picture on: source -> HDR -> the
    // presentation node.
    features.ResizeTargets(64, 32, 64, 32, 16, 16, o3dFormat_R8G8B8A8un_In32, o3dFormat_R8G8B8A8un_In32);
    ColourNode source(pipeline);
    source.SetTargetSize(64, 32, o3dFormat_R8G8B8A8un_In32, 0);
    HDREffectNode* hdr = features.HdrNode(0);
    PresentationNode* presentation = features.Presentation();
    ASSERT_NE(hdr, nullptr);
    ASSERT_NE(presentation, nullptr);
    presentation->Resize(64, 32, o3dFormat_R8G8B8A8un_In32);
    pipeline->Link(&source, 1, hdr, PostProcessNode::kPictureInput);
    pipeline->Link(hdr, 1, presentation, PostProcessNode::kPictureInput);
    // The presentation node is the end of the chain. Links and root are set before Build, and
    // Build must succeed before a frame is run.
    pipeline->SetRoot(presentation, nullptr);
    ASSERT_TRUE(pipeline->Build());
    pipeline->BeginFrame();
    pipeline->Execute();
    pipeline->EndFrame();
    // One frame must render each node exactly once.
    EXPECT_EQ(hdr->RenderCount(), 1u);
    EXPECT_EQ(presentation->RenderCount(), 1u);
    // The presentation node reads the HDR node, so the HDR node's target
    // is a texture that holds the copied picture.
    const uint32_t cleared = Texel(&source, 5, 7);
    // In memory the texel is the bytes 33 66 CC FF. Read as a little-endian word that gives
    // 0xFFCC6633, so red and blue appear exchanged compared with the clear value.
    EXPECT_EQ(cleared, 0xFFCC6633u) << "0xFF3366CC as R8G8B8A8 bytes";
    EXPECT_EQ(Texel(hdr, 5, 7), cleared);
    // (63, 31) is the last texel of the 64 by 32 target, so the copy has to reach the far corner
    // and not just the area around (5, 7).
    EXPECT_EQ(Texel(hdr, 63, 31), cleared);
    // The root came from the feature set, which ends with this block while the pipeline lives on,
    // so the pipeline lets go of it first.
    pipeline->SetRoot(nullptr, nullptr);
    features.ReleaseTargets();
  }
  delete pipeline;
}

}  // namespace
}  // namespace graphics_test
