// The renderer's side of the in-flight scene's dust-mote field, with the
// stand-in "MotionLinesField" material as the client meets it (the vfx
// set compiled and mounted over the stand-in effects archive and the
// pipeline's own pass groups): the field is made only once the item
// renderer and the loaded material are there; its material instance
// carries the record's colour and alpha; each frame it follows the record
// (once a frame, a rebuild on request with the record's size, bad values
// kept out); handed to a scene it is one quad draw of its motes in the
// material's layer, none while the record has no field object.
#include "game/graphics/in_flight_scene_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/startup_resources/rendering_service.h"
#include "src/core/serialisation/random.h"
#include "tests/galaxy/bodyrender/standin_materials_fixture.h"

namespace in_flight_scene_lighting_test {
namespace {

// Used as a size and as a density below; neither may reach the field.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets up the compiled material, the item renderer, a lit main group and a scene with a camera,
// and a record with valid values. Tests then make the field with Make or MakeField, change the
// record, call Update, and look at the field, the overrides or the recorded draws.
class InFlightSceneLightingTest : public standin_materials::StandInMaterialsTest {
 protected:
  void SetUp() override {
    SetUpWith({STANDIN_VFX_SOURCE}, "Vfx");
    material = FragmentMaterialHandle::FromName(InFlightSceneLighting::kMaterialName, node, true);
    ASSERT_NE(material.Data(), nullptr) << "not in the vfx set";
    renderer = std::make_unique<ItemFragmentRenderer>(manager.get(), device);
    ASSERT_TRUE(renderer->Initialise());
    main = groups.MainGroup();
    ASSERT_NE(main, nullptr);
    environment = new LightingEnvironment(manager.get());
    // The returned reference is given back at once, since the test has no use for the slot itself.
    environment->CreatePassSlot(main)->Release();
    camera.transform = oMatrix44::Identity();
    scene = std::make_unique<FragmentScene>(manager.get(), manager->Pipelines()[0], &camera);
    // The three colour parts, the density and the size all differ, so a value that lands in the
    // wrong place shows up in the comparisons.
    record.colour[0] = 0.25f;
    record.colour[1] = 0.5f;
    record.colour[2] = 0.75f;
    record.density = 0.4f;
    record.size = 0.103f;
    record.fieldCreated = true;
  }
  // The lighting goes first, while the renderer that counts its field as an item still exists. The
  // fixture's own references to the environment and the material go before the base class tears
  // down what they were made from.
  void TearDown() override {
    lighting.reset();
    scene.reset();
    // SetUp can stop at a failed assertion before the environment is made, and TearDown still runs
    // then.
    if (environment != nullptr) environment->Release();
    environment = nullptr;
    renderer.reset();
    material = FragmentMaterialHandle();
    StandInMaterialsTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Make() {
    lighting = std::make_unique<InFlightSceneLighting>(&record);
    ASSERT_TRUE(lighting->MakeField(renderer.get(), material, device, environment));
  }
  // The values of the field material's overrides: colour (4) and alpha.
  std::vector<float> Overrides() const {
    const MaterialParamSet* set = lighting->MaterialSet();
    // An empty result means that there are no overrides to read.
    if (set == nullptr || set->Overrides() == nullptr) return {};
    const MaterialParamOverrides* o = set->Overrides();
    // The vector fills indices 0 to 3 and the single float index 4, so the tests read the alpha as
    // element 4.
    std::vector<float> out(5);
    std::memcpy(out.data(), o->Bytes() + o->ValueOffset(MaterialParamKind::kVectorB, 0), 16);
    std::memcpy(out.data() + 4, o->Bytes() + o->ValueOffset(MaterialParamKind::kFloat, 0), 4);
    return out;
  }
  // One frame's view of the main group: the draws it records.
  std::vector<std::string> DrawFrame() {
    // The field is handed over between the begin and end of a submission, and this is complete
    // before the frame that draws it begins.
    renderer->BeginSubmission();
    lighting->SubmitTo(scene.get());
    renderer->EndSubmission();
    // The recorder keeps calls from earlier frames; the mark limits the result to those made from
    // here on.
    const uint64_t mark = recorder.Mark();
    manager->BeginFrame();
    oFragmentPipelineThreadManager* threads = manager->Pipelines()[0]->ThreadManager();
    manager->BeginView(scene.get(), main, threads);
    // Goes through all layers of the group, so the draw is found whichever layer the material has
    // chosen.
    for (uint32_t l = 0; l < main->layerCount; ++l) manager->DrawLayer(main->layers[l], threads);
    manager->EndView();
    manager->EndFrame();
    return recorder.Texts(mark, {sd3d::Call::Draw, sd3d::Call::DrawIndexed});
  }

  FragmentMaterialHandle material;
  std::unique_ptr<ItemFragmentRenderer> renderer;
  PassKind* main = nullptr;
  LightingEnvironment* environment = nullptr;
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  DustMoteFieldRecord record;
  std::unique_ptr<InFlightSceneLighting> lighting;
};

TEST_F(InFlightSceneLightingTest, TheFieldIsMadeOnlyWithTheItemRendererAndTheLoadedMaterial) {
  lighting = std::make_unique<InFlightSceneLighting>(&record);
  const FragmentMaterialHandle missing = FragmentMaterialHandle::FromName("NoSuchMaterial", node, true);
  // The two refusals come before the successful call, so the checks for no field and no items show
  // that a failed attempt leaves nothing behind.
  EXPECT_FALSE(lighting->MakeField(nullptr, material, device, environment)) << "no renderer";
  EXPECT_FALSE(lighting->MakeField(renderer.get(), missing, device, environment)) << "the material is not there";
  EXPECT_EQ(lighting->Field(), nullptr);
  EXPECT_EQ(renderer->itemCount, 0u);
  ASSERT_TRUE(lighting->MakeField(renderer.get(), material, device, environment));
  DustMoteFieldInstance* field = lighting->Field();
  ASSERT_NE(field, nullptr);
  // A second call reports success and keeps the existing field; the same pointer and an item count
  // still at 1 show that nothing was made twice.
  EXPECT_TRUE(lighting->MakeField(renderer.get(), material, device, environment));
  EXPECT_EQ(lighting->Field(), field) << "made once";
  EXPECT_EQ(renderer->itemCount, 1u);
  EXPECT_EQ(field->MoteCount(), 1024u);
  EXPECT_EQ(field->lightingEnvironment, environment);
  EXPECT_FLOAT_EQ(field->sizeMaximum, 0.103f) << "the record's size";
  // The smallest mote is half the record's size: 0.103 / 2 = 0.0515.
  EXPECT_FLOAT_EQ(field->sizeMinimum, 0.0515f);

  // The material instance takes the colour source's values in the main
  // group's variant, and only there.
  ASSERT_NE(field->materialInstance, nullptr);
  MaterialVariant* variant = field->materialInstance->Variant(main->slot);
  ASSERT_NE(variant, nullptr) << "the archive has the field's pass effect";
  EXPECT_EQ(variant->layer, main->layers[PipelinePassGroups::kAlphaSortPass]);
  ASSERT_NE(lighting->MaterialSet(), nullptr);
  // Compares pointers, not values: the variant refers to the very overrides that the helper above
  // reads.
  EXPECT_EQ(variant->filterB, lighting->MaterialSet()->Overrides()) << "the colour source's values over the material";
  // The record's density 0.4 comes out as the alpha, after the three colour parts and a fourth one
  // of 0.
  lighting->Update(1);
  EXPECT_EQ(Overrides(), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f, 0.4f}));

  lighting->ReleaseField();
  EXPECT_EQ(lighting->Field(), nullptr);
  EXPECT_EQ(renderer->itemCount, 0u) << "the item goes with the device";
  // Handing over without a field must be harmless too: DrawFrame still calls SubmitTo, and no draw
  // comes of it.
  EXPECT_TRUE(DrawFrame().empty());
}

TEST_F(InFlightSceneLightingTest, EachFrameTheFieldFollowsItsRecordOnce) {
  // A fixed seed gives the same mote places in each run, so whether the motes moved does not
  // depend on chance.
  SeedGlobalRandom(11);
  ASSERT_NO_FATAL_FAILURE(Make());
  DustMoteFieldInstance* field = lighting->Field();
  // One frame's record values, followed by what the field and the record must hold after the
  // update.
  struct Step {
    const char* what;
    uint64_t frame;
    float position[3];
    float density;
    float size;
    bool rebuild;
    // Expected.
    float centre[3];
    float alpha;
    float sizeMaximum;
    bool motesPlacedAgain;
    bool requestLeft;
  };
  const Step steps[] = {
      {"the first frame", 1, {0, 0, 0}, 0.4f, 0.103f, false, {0, 0, 0}, 0.4f, 0.103f, true, false},
      {"the same frame again", 1, {500, 0, 0}, 0.9f, 0.103f, true, {0, 0, 0}, 0.4f, 0.103f, false, true},
      {"a still camera", 2, {0, 0, 0}, 0.4f, 0.103f, false, {0, 0, 0}, 0.4f, 0.103f, false, false},
      {"a moved camera", 3, {10, -20, 5}, 0.4f, 0.103f, false, {10, -20, 5}, 0.4f, 0.103f, true, false},
      {"a rebuild with a new size", 4, {10, -20, 5}, 0.4f, 0.2f, true, {10, -20, 5}, 0.4f, 0.2f, true, false},
      {"a new size without a request", 5, {10, -20, 5}, 0.4f, 0.5f, false, {10, -20, 5}, 0.4f, 0.2f, false, false},
      {"a rebuild with no size", 6, {10, -20, 5}, 0.4f, 0.0f, true, {10, -20, 5}, 0.4f, 0.2f, true, false},
      {"a rebuild with a size not a number", 7, {10, -20, 5}, 0.4f, kNaN, true, {10, -20, 5}, 0.4f, 0.2f, true, false},
      {"an amount above 1", 8, {10, -20, 5}, 3.0f, 0.2f, false, {10, -20, 5}, 1.0f, 0.2f, false, false},
      {"an amount below 0", 9, {10, -20, 5}, -1.0f, 0.2f, false, {10, -20, 5}, 0.0f, 0.2f, false, false},
      {"an amount not a number", 10, {10, -20, 5}, kNaN, 0.2f, false, {10, -20, 5}, 0.0f, 0.2f, false, false},
  };
  // The steps share one field and must run in this order. The size 0.2 from frame 4, for instance,
  // is what the later steps expect to find when their own size is not taken.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // A copy is needed, because the update may change the motes that the field holds.
    const std::vector<DustMoteFieldInstance::Mote> before = field->Motes();
    for (int k = 0; k < 3; ++k) record.position[k] = s.position[k];
    record.density = s.density;
    record.size = s.size;
    // Written in each step, so the request left over from the repeated frame does not cause a
    // rebuild in the next one.
    record.rebuildRequested = s.rebuild;
    // The second step passes frame 1 again: its position 500 and density 0.9 are ignored, and its
    // rebuild request stays set for a later frame.
    lighting->Update(s.frame);
    EXPECT_EQ(field->Centre().x(), s.centre[0]);
    EXPECT_EQ(field->Centre().y(), s.centre[1]);
    EXPECT_EQ(field->Centre().z(), s.centre[2]);
    // The density is held to 0 to 1: 3 gives 1, -1 gives 0, and a value that is not a number gives
    // 0.
    EXPECT_FLOAT_EQ(Overrides()[4], s.alpha);
    // A new size is taken only with a rebuild request and only if usable. With 0 or NaN the motes
    // are placed again, but the size stays 0.2.
    EXPECT_FLOAT_EQ(field->sizeMaximum, s.sizeMaximum);
    EXPECT_FLOAT_EQ(field->sizeMinimum, 0.5f * s.sizeMaximum);
    bool moved = false;
    for (size_t i = 0; i < before.size(); ++i) {
      const oVector4 p = field->Motes()[i].target;
      // One changed coordinate of a single mote is enough to count as placed again.
      moved = moved || p.x() != before[i].target.x() || p.y() != before[i].target.y() || p.z() != before[i].target.z();
    }
    EXPECT_EQ(moved, s.motesPlacedAgain);
    EXPECT_EQ(record.rebuildRequested, s.requestLeft) << "a request is taken by the frame's update";
  }
  // The ship's motion relative to the dust, the place and reach of the item.
  record.direction[0] = 0.0f;
  record.direction[1] = 1.0f;
  record.direction[2] = 0.0f;
  record.speed[0] = 0.3f;
  // Frame numbers may jump; it only has to differ from the last one, 10, for the record to be
  // read. The position is still that of the last step.
  lighting->Update(20);
  EXPECT_EQ(std::vector<float>(field->relativeDirection, field->relativeDirection + 3),
            (std::vector<float>{0.0f, 1.0f, 0.0f}));
  EXPECT_FLOAT_EQ(field->relativeSpeed, 0.3f);
  EXPECT_EQ(field->x, 10.0f);
  EXPECT_EQ(field->y, -20.0f);
  EXPECT_EQ(field->z, 5.0f);
  // The radius is that of a sphere around the whole cube: a corner lies h away along each axis, so
  // h * sqrt(3) from the centre.
  EXPECT_FLOAT_EQ(field->radius, field->HalfExtent() * std::sqrt(3.0f)) << "the cube's corners";
}

TEST_F(InFlightSceneLightingTest, HandedToASceneTheFieldIsOneQuadDrawOfItsMotesWhileItsFieldObjectExists) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // 1024 quads, six indices each.
  const std::vector<std::string> quads = {"DrawIndexed(6144, 0, 0)"};
  struct Case {
    bool fieldCreated;
    std::vector<std::string> draws;
  };
  uint64_t frame = 0;
  // The third case shows that draws return as soon as the record has its field object again,
  // without another MakeField.
  for (const Case& c : {Case{true, quads}, Case{false, {}}, Case{true, quads}}) {
    SCOPED_TRACE(c.fieldCreated);
    record.fieldCreated = c.fieldCreated;
    // Counts up for each case, because an update with the same frame number would be passed over
    // and the changed flag not picked up.
    lighting->Update(++frame);
    EXPECT_EQ(DrawFrame(), c.draws);
  }
}

}  // namespace
}  // namespace in_flight_scene_lighting_test
