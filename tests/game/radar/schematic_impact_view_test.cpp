// The schematic impact view on the recording device: impacts pass through
// the double buffer into their slot's drawn list once, live until their age
// passes 5 seconds, fill their instance records by kind, and are drawn as
// one instanced quad draw per object; slots and objects the view may not
// show draw nothing.
#include "game/radar/schematic_impact_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "tests/engine/renderer/view_fixture.h"

namespace schematic_impact_view_test {
namespace {

using o3dx_test::Bytes;
using o3dx_test::Param;

// The fixture offers a view on layer 1 of a two-layer kind, one scene, and one object that the
// view is allowed to show. Tests take the object as it is or copy it and change a field.
class SchematicImpactViewTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    kind = Kind(4, 2);
    o3dx_test::EffectDescription e;
    e.name = "SchematicImpactEffect";
    e.source = "standin/SchematicImpactEffect.fx";
    e.params.push_back(Param("c_viewProjectionMatrix", 8, 4, 4));
    for (const char* name : {"c_cameraPosition", "c_cameraForward", "c_cameraUp", "c_cameraRight"}) {
      e.params.push_back(Param(name, 8, 1, 4));
    }
    e.params.push_back(Param("c_globalLuminanceScale", 8, 1, 1, 1, false, Bytes<float>({1})));
    o3dx_test::TechniqueDescription t;
    t.name = "SolidPass";
    t.variants.push_back(o3dx_test::Variant(o3dx_test::Stage("impact_vs", {{"c_viewProjectionMatrix"}}),
                                            o3dx_test::Stage("impact_ps", {{"c_globalLuminanceScale"}})));
    e.techniques.push_back(t);
    effect = LoadOne(e);
    // A missing effect has to stop the set-up here, because a view created without one falls back
    // to the built-in effect and would test something else.
    ASSERT_NE(effect, nullptr);
    scene = std::make_unique<FragmentScene>(manager.get(), pipeline, &camera);
    view = std::make_unique<SchematicImpactView>(manager.get(), layers[1].get(), effect);
    // A negative slot means the view got no renderer bit, and the shift below would then be
    // undefined.
    ASSERT_GE(view->slot, 0);
    object.rendererMask = 1u << view->slot;
    object.scene = scene.get();
  }
  // The view goes before the scene, and both go before the base fixture that owns the manager they
  // were built on.
  void Teardown() override {
    view.reset();
    scene.reset();
    ViewTest::Teardown();
  }
  // One frame of the owner: the flip, then the object's update.
  void FlipAndMove(SchematicRenderObject* o) {
    // The flip comes first: it turns the list just written into the one that UpdateObject reads.
    // In the opposite order the impacts would arrive a frame late.
    view->ToggleWriteBuffer();
    view->UpdateObject(o);
  }
  // Null means either that the object has no record or that its record has no instance for this
  // impact. The record owns the instance, so the pointer is good only until the impact is removed.
  SchematicImpactInstance* InstanceOf(const SchematicImpact* impact) {
    SchematicImpactViewRecord* record = view->FindRecord(&object);
    if (record == nullptr) return nullptr;
    auto at = record->instances.find(impact);
    return at != record->instances.end() ? at->second.get() : nullptr;
  }

  PassKind* kind = nullptr;
  o3dxEffect* effect = nullptr;
  // The scene is given this camera by address, so the camera is declared ahead of it and outlives
  // it.
  RenderCamera camera;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<SchematicImpactView> view;
  SchematicRenderObject object;
};

const oVector4 kOrigin(0.0f, 0.0f, 0.0f, 0.0f);

TEST_F(SchematicImpactViewTest, ImpactsMoveInThroughTheBufferNotWrittenAndExpireOncePastFiveSeconds) {
  SchematicRenderObject later = object;
  // A second object gets its record before any impact exists, so the test can see that moving an
  // impact in serves every record and not just the object being updated.
  ASSERT_TRUE(view->AddObject(&later));
  SchematicImpact* hit = view->AddPointImpact(2, oVector4(1, 2, 3, 0), kOrigin, 0xFFFFFF, 1.0f);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->registration, 1);
  // False selects the first of the two buffers, the one being written at the start, and 2 is the
  // slot.
  EXPECT_EQ(view->WriteList(false, 2).size(), 1u);

  view->UpdateObject(&object);  // the first buffer is still being written
  EXPECT_TRUE(view->Drawn(2).empty());
  // Ten seconds is twice the lifetime, so an impact that aged while waiting would be gone before
  // it was ever drawn.
  view->Update(10.0f);
  EXPECT_EQ(hit->age, 0.0f) << "an impact in a write buffer does not age";

  FlipAndMove(&object);
  ASSERT_EQ(view->Drawn(2).size(), 1u);
  EXPECT_TRUE(view->WriteList(false, 2).empty());
  // Registration is 1 while an impact waits in a buffer and drops to 0 once it has been moved in.
  EXPECT_EQ(hit->registration, 0);
  EXPECT_EQ(view->Registered().size(), 1u);
  EXPECT_NE(view->FindRecord(&later)->instances.count(hit), 0u) << "every record gets an instance";
  view->UpdateObject(&later);
  EXPECT_EQ(view->Drawn(2).size(), 1u) << "later objects find the list empty";

  // Written now, into the second buffer; moved in only after the next flip.
  SchematicImpact* next = view->AddDirectionalImpact(2, oVector4(0, 1, 0, 0), 0, 1.0f);
  // There is no flip before this update, so the new impact stays in the second buffer and the
  // drawn list does not grow.
  view->UpdateObject(&object);
  EXPECT_EQ(view->Drawn(2).size(), 1u);

  // Both halves are exact in binary, so the age becomes exactly 5. An impact expires only when its
  // age is greater than that. The waiting impact does not age meanwhile.
  view->Update(2.5f);
  view->Update(2.5f);
  ASSERT_EQ(view->Drawn(2).size(), 1u) << "exactly 5 seconds old is still drawn";
  EXPECT_EQ(hit->expired, 0);
  FlipAndMove(&object);
  ASSERT_EQ(view->Drawn(2).size(), 2u);
  // The first impact reaches 5.25 and goes, while the second, just moved in, is only 0.25 old. The
  // expired one must leave the drawn list, the registered list and the records of both objects.
  view->Update(0.25f);
  ASSERT_EQ(view->Drawn(2).size(), 1u);
  EXPECT_EQ(view->Drawn(2)[0], next) << "the later impact moves up";
  EXPECT_EQ(view->Registered().size(), 1u);
  EXPECT_EQ(view->FindRecord(&object)->instances.size(), 1u);
  EXPECT_EQ(view->FindRecord(&later)->instances.size(), 1u);
}

TEST_F(SchematicImpactViewTest, InstanceRecordsHoldTheSlotTransformAndTheImpactByKind) {
  // A new record starts with an identity transform, whose diagonal sits at 0, 5, 10 and 15. The
  // translation begins at 12.
  const SchematicImpactInstance fresh;
  EXPECT_EQ(fresh.rows[0], 1.0f);
  EXPECT_EQ(fresh.rows[5], 1.0f);
  EXPECT_EQ(fresh.rows[10], 1.0f);
  EXPECT_EQ(fresh.rows[15], 1.0f);
  EXPECT_EQ(fresh.rows[12], 0.0f);
  EXPECT_EQ(fresh.first[0], 0.0f);
  EXPECT_EQ(fresh.first[1], 0.5f);
  EXPECT_EQ(fresh.first[2], 0.5f);
  EXPECT_EQ(fresh.size, 0.0f);

  oMatrix44 transform = oMatrix44::Identity();
  // A scale of 2 and three different offsets make a swapped row or lane visible in the record.
  transform.rows[0] = oVector4(2, 0, 0, 0);
  transform.translation = oVector4(10, 20, 30, 7);  // w is written as 1
  view->SetSlot(1, true, transform, 0.75f);
  struct Case {
    const char* what;
    bool directional;
    oVector4 vector;
    uint32_t colour;
    float first[3], colourOut[3], second[3], fourth;
  };
  // Colours are 0xRRGGBB split into bytes over 255: 0xFF8000 gives 255 / 255 = 1, 128 / 255 =
  // 0.50196 and 0. Directions are normalised, so (0, 3, 4) of length 5 becomes (0, 0.6, 0.8), and
  // a zero direction becomes (0, 0, 1) with no division by zero. The fourth value is the slot's
  // 0.75 for points and a fixed 0.3 for directions.
  const Case cases[] = {
      {"point", false, oVector4(1, 2, 3, 0), 0xFF8000, {1, 2, 3}, {1, 0.50196f, 0}, {0.5f, 0, 0}, 0.75f},
      {"direction", true, oVector4(0, 3, 4, 0), 0x0000FF, {0, 0.6f, 0.8f}, {0, 0, 1}, {0, 0.6f, 0.8f}, 0.3f},
      {"zero direction", true, kOrigin, 0x00FF00, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchematicImpact* impact = c.directional
                                  ? view->AddDirectionalImpact(1, c.vector, c.colour, 4.0f)
                                  : view->AddPointImpact(1, c.vector, oVector4(0.5f, 0, 0, 0), c.colour, 4.0f);
    ASSERT_NE(impact, nullptr);
    FlipAndMove(&object);
    // Each case updates once after its own impact moved in, so that impact is 0.5 old. Those of
    // earlier cases reach at most 1.5 and stay alive beside it.
    view->Update(0.5f);
    EXPECT_TRUE(view->UpdateView(&object, scene.get()));
    // The record is read after UpdateView, which is the step that fills it from the slot and the
    // impact.
    const SchematicImpactInstance* r = InstanceOf(impact);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rows[0], 2.0f);
    EXPECT_EQ(r->rows[12], 10.0f);
    EXPECT_EQ(r->rows[14], 30.0f);
    EXPECT_EQ(r->rows[15], 1.0f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(r->first[i], c.first[i]) << i;
      EXPECT_NEAR(r->colour[i], c.colourOut[i], 1e-5f) << i;
      EXPECT_FLOAT_EQ(r->second[i], c.second[i]) << i;
    }
    EXPECT_EQ(r->size, 4.0f);
    EXPECT_EQ(r->age, 0.5f);
    EXPECT_EQ(r->fourth, c.fourth);
    view->BeginSubmission();
  }
}

TEST_F(SchematicImpactViewTest, SlotsAndObjectsTheViewMayNotShowGetNothing) {
  // Slots run from 0 to 3, so 4 is the first index refused. A refused impact is reported as null.
  EXPECT_EQ(view->AddPointImpact(4, kOrigin, kOrigin, 0, 1.0f), nullptr);
  EXPECT_EQ(view->AddDirectionalImpact(99, kOrigin, 0, 1.0f), nullptr);

  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t mask;
    bool visible, schematic;
  };
  const uint32_t own = 1u << view->slot;
  // Every row breaks one condition and keeps the others, so each condition has to hide the object
  // by itself.
  const Case hidden[] = {
      {"not shown", 0, own, true, true},
      {"another renderer's bit", 1, own << 1, true, true},
      {"not visible", 1, own, false, true},
      {"schematic disabled", 1, own, true, false},
  };
  for (const Case& c : hidden) {
    SCOPED_TRACE(c.what);
    SchematicRenderObject o{c.flags, c.mask, c.visible, c.schematic, scene.get()};
    EXPECT_FALSE(view->AddObject(&o));
    view->AddPointImpact(0, kOrigin, kOrigin, 0, 1.0f);
    FlipAndMove(&o);
    EXPECT_EQ(view->FindRecord(&o), nullptr);
    EXPECT_TRUE(view->Drawn(0).empty()) << "the impacts wait for a visible object";
    // The second flip of the round makes the same buffer the written one again. The impacts of all
    // four rounds therefore pile up there and wait.
    view->ToggleWriteBuffer();
  }

  // A slot that is not enabled lists nothing, even with impacts.
  FlipAndMove(&object);
  // With impacts known to be present, the empty draw list below can only be due to the slot being
  // off.
  ASSERT_FALSE(view->Drawn(0).empty());
  EXPECT_FALSE(view->UpdateView(&object, scene.get()));
  EXPECT_TRUE(view->FindRecord(&object)->drawList.empty());
  EXPECT_EQ(view->PrepareItems(scene.get(), kind), 0u);
  // Enabling the slot is enough to show the impacts already moved in, so they were kept while it
  // was off.
  view->SetSlot(0, true, oMatrix44::Identity(), 1.0f);
  EXPECT_TRUE(view->UpdateView(&object, scene.get()));
  EXPECT_FALSE(view->UpdateView(&object, nullptr)) << "another view's scene";

  // A removed impact leaves the record's draw list with it.
  SchematicImpact* first = view->Drawn(0)[0];
  // The draw list points at instances that the record owns, so removal has to take the entry out
  // of the list as well as the map. Otherwise the list would keep a dangling pointer.
  view->RemoveImpact(first);
  // The impact itself can still be read after its removal, and it is marked as registered again.
  EXPECT_EQ(first->registration, 1);
  for (const SchematicImpactInstance* listed : view->FindRecord(&object)->drawList) EXPECT_NE(listed, nullptr);
  EXPECT_EQ(InstanceOf(first), nullptr);
}

TEST_F(SchematicImpactViewTest, AnObjectWithImpactsIsOneInstancedQuadDrawAndOneWithoutIsNone) {
  ASSERT_TRUE(view->Initialise());
  ASSERT_NE(view->CommonVertices(), nullptr);
  // Initialise has to come first, since it creates this buffer. The lock covers four vertices of
  // six floats each, which makes the 24 values compared below.
  const void* vertices = view->CommonVertices()->Lock(0, 4, 0);
  ASSERT_NE(vertices, nullptr);
  const float expected[24] = {-1, -1, 0, 1, 0, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0, 1, 1, 1, -1, 1, 0, 1, 0, 1};
  EXPECT_EQ(std::memcmp(vertices, expected, sizeof(expected)), 0);
  // The lock is given back before the buffer is used for drawing.
  o3dStreamBuffer::Unlock(view->CommonVertices(), 0);

  RenderContext* renderContext = manager->GetRenderContext(true);
  ASSERT_NE(renderContext, nullptr);
  view->SetSlot(3, true, oMatrix44::Identity(), 1.0f);
  view->AddObject(&object);
  view->BeginSubmission();
  // The object has a record but no impacts, so no layer is asked for. DrawLayer is then called
  // anyway to show that it adds no empty draw of its own.
  EXPECT_EQ(view->PrepareItems(scene.get(), kind), 0u);
  uint64_t mark = recorder.Mark();
  view->DrawLayer(scene.get(), kind, layers[1].get(), 0, renderContext);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced, sd3d::Call::DrawInstanced}).empty());

  for (int i = 0; i < 3; ++i) view->AddPointImpact(3, oVector4(0, 0, static_cast<float>(i), 0), kOrigin, 0xFF, 1.0f);
  // The flip and update bring the three impacts into the drawn list, and a new submission begins
  // before the items are prepared again. No separate UpdateView call is needed on this path.
  FlipAndMove(&object);
  view->BeginSubmission();
  EXPECT_EQ(view->PrepareItems(scene.get(), kind), layers[1]->mask);
  mark = recorder.Mark();
  // The mark stays in place for both calls, so the single draw found below is the total over the
  // two layers.
  view->DrawLayer(scene.get(), kind, layers[0].get(), 0, renderContext);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).empty()) << "another layer";
  view->DrawLayer(scene.get(), kind, layers[1].get(), 0, renderContext);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced});
  ASSERT_EQ(draws.size(), 1u);
  // Six indices make the two triangles of one quad, and three instances stand for the three
  // impacts.
  EXPECT_EQ(draws[0], "DrawIndexedInstanced(6, 3, 0, 0, 0)") << "one quad for each of three impacts";
  const SchematicImpactViewRecord* record = view->FindRecord(&object);
  ASSERT_NE(record->instanceBuffer, nullptr);
  // The buffer may be larger than needed, so the capacity is checked as a lower bound.
  EXPECT_GE(record->instanceCapacity, 3u);
}

TEST_F(SchematicImpactViewTest, WithoutAGivenEffectTheBuiltInOneDraws) {
  // The fixture's view is released first, so the built-in one is alone on layer 1.
  view.reset();
  SchematicImpactView builtin(manager.get(), layers[1].get());
  ASSERT_TRUE(builtin.Initialise());
  SchematicRenderObject shown = object;
  // The mask copied from the fixture's object belongs to the old view's slot. It is set again from
  // the new view's slot, which need not be the same.
  shown.rendererMask = 1u << builtin.slot;
  builtin.SetSlot(0, true, oMatrix44::Identity(), 1.0f);
  builtin.AddDirectionalImpact(0, oVector4(1, 0, 0, 0), 0xFF0000, 2.0f);
  // Adding, flipping, updating and preparing have to run in this order: a step left out would
  // leave the impact in its buffer and the returned mask at 0.
  builtin.ToggleWriteBuffer();
  builtin.UpdateObject(&shown);
  ASSERT_EQ(builtin.PrepareItems(scene.get(), kind), layers[1]->mask);
  const uint64_t mark = recorder.Mark();
  builtin.DrawLayer(scene.get(), kind, layers[1].get(), 0, manager->GetRenderContext(true));
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexedInstanced}).size(), 1u);
}

}  // namespace
}  // namespace schematic_impact_view_test
