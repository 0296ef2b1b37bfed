// The body binders' common base on the recording device: its two meshes
// made once (and again after a failure), one draw per pass of an effect
// instance with the mesh's counts, the billboard's size and alpha and the
// sphere's fade written to the globals, and the instanced body draw.
#include "galaxy/bodyrender/stellar_body_binder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>

#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// Stubs the two overrides so that the base can be created; the tests call its inherited drawing
// and writing methods directly.
class PlainBinder final : public StellarBodyBinder {
 public:
  using StellarBodyBinder::StellarBodyBinder;
  uint32_t PassMask(const BodyGroupNode&) const override { return 0x2; }
  void Draw(BodyGroupNode&, uint32_t) override {}
};

class StellarBodyBinderTest : public view_test::ViewTest {
 protected:
  // The base runs first because the effects, the device and the manager used below come from it.
  void SetUp() override {
    ViewTest::SetUp();
    o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("StellarBodyGlobals");
    for (const char* name : {"gStellarBodyPosition", "gStellarBodyBillboardUp", "gStellarBodyBillboardSize"})
      description.params.push_back(o3dx_test::Param(name, 8, 1, 4, 1, true));
    for (const char* name :
         {"gStellarBodyRadius", "gStellarBodyIsMiniature", "gStellarBodyGlobalAlpha", "gStellarBodyBillboardAlpha"})
      description.params.push_back(o3dx_test::Param(name, 7, 1, 1, 1, true));
    globals_ = LoadOne(description);
    ASSERT_NE(globals_, nullptr) << effects->LastNote();
    // The instance effect: two techniques, drawn as passes 0 and 1.
    o3dx_test::EffectDescription two = o3dx_test::SimpleEffect("StellarBodySurface");
    // The standard allows push_back of an element of the same vector, even when it reallocates.
    // The copy needs its own name, since it would otherwise repeat the first technique's.
    two.techniques.push_back(two.techniques[0]);
    two.techniques[1].name = "Second";
    surface_ = LoadOne(two);
    ASSERT_NE(surface_, nullptr) << effects->LastNote();
    context_ = manager->GetRenderContext(true);
    ASSERT_NE(context_, nullptr);
  }
  // The binder was built on the base fixture's device, so it is released before the base tears
  // down.
  void Teardown() override {
    binder_.reset();
    ViewTest::Teardown();
  }
  // Gives -1 for a name the effect does not have, which none of the expected values equals.
  float Lane0(const char* name) {
    const o3dxEffectParam* p = globals_->FindParameter(name, true);
    if (p == nullptr) return -1.0f;
    return std::bit_cast<float>(globals_->ReadInt(p->handle));
  }
  // The records pile up across draws, so tests call ClearDraws before they count.
  const std::vector<sd3d::DrawRecord>& Draws() { return D3DContext()->Draws(); }

  o3dxEffect* globals_ = nullptr;
  o3dxEffect* surface_ = nullptr;
  RenderContext* context_ = nullptr;
  std::unique_ptr<PlainBinder> binder_;
};

TEST_F(StellarBodyBinderTest, TheMeshesAreOnTheDeviceWithTheirCountsAndEveryParameterIsFound) {
  binder_ = std::make_unique<PlainBinder>(device, globals_);
  ASSERT_TRUE(binder_->GeometryReady());
  EXPECT_EQ(binder_->Quad().vertexCount, 4u);
  EXPECT_EQ(binder_->Quad().indexCount, 6u);
  // Six faces of 22 x 22 vertices make 2,904, and 21 x 21 quads of six indices on each face make
  // 15,876.
  EXPECT_EQ(binder_->Sphere().vertexCount, 2904u);
  EXPECT_EQ(binder_->Sphere().indexCount, 15876u);
  ASSERT_NE(binder_->InstanceDeclaration(), nullptr);
  // Runs over the whole enumeration, so a parameter added to the binder must also be declared in
  // SetUp's globals effect or this loop fails.
  for (uint32_t p = 0; p < StellarBodyBinder::kParameterCount; ++p)
    EXPECT_NE(binder_->Handle(static_cast<StellarBodyBinder::Parameter>(p)), nullptr)
        << StellarBodyBinder::kParameterNames[p];
  EXPECT_TRUE(binder_->HasBodyParameters());
  EXPECT_TRUE(binder_->CreateGeometry());  // ready: nothing made again
}

TEST_F(StellarBodyBinderTest, AMeshTheDeviceCannotMakeIsMadeAgainOnTheNextCall) {
  struct Case {
    const char* name;
    uint32_t skip;  // buffer creations that succeed before the failure
  };
  const Case cases[] = {{"the quad's first buffer", 0}, {"the sphere's index buffer", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One creation fails after skip successful ones. With 3, both quad buffers and the sphere's
    // vertex buffer are made and the fourth creation, the sphere's index buffer, fails. The fault
    // is spent after that, so the later CreateGeometry can succeed.
    recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall, c.skip);
    binder_ = std::make_unique<PlainBinder>(device, globals_);
    EXPECT_FALSE(binder_->GeometryReady());
    D3DContext()->ClearDraws();
    binder_->DrawSphere(context_, oMatrix44::Identity(), {surface_, 1});
    binder_->DrawBillboard(context_, oMatrix44::Identity(), {surface_, 1}, oVector4(0.5f, 2, 2, 2), 1.0f);
    // Both draws ask for one pass, so two complete meshes would record two draws. With the sphere
    // incomplete, the quad may still give one.
    EXPECT_LE(Draws().size(), 1u);  // only a mesh that was made draws
    ASSERT_TRUE(binder_->CreateGeometry());
    EXPECT_EQ(binder_->Quad().indexCount, 6u);
    EXPECT_EQ(binder_->Sphere().indexCount, 15876u);
  }
}

TEST_F(StellarBodyBinderTest, WithoutADeviceNothingIsReadyAndNothingIsDrawnOrWritten) {
  // No globals either: the binder has no parameters to write.
  binder_ = std::make_unique<PlainBinder>(nullptr, nullptr);
  EXPECT_FALSE(binder_->GeometryReady());
  EXPECT_FALSE(binder_->CreateGeometry());
  EXPECT_FALSE(binder_->HasBodyParameters());
  // The context is a working one, so a draw attempted without geometry would be recorded and fail
  // the check.
  D3DContext()->ClearDraws();
  binder_->DrawSphere(context_, oMatrix44::Identity(), {surface_, 2});
  binder_->DrawBillboard(context_, oMatrix44::Identity(), {surface_, 1}, oVector4(0.5f, 2.0f, 2.0f, 2.0f), 1.0f);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(StellarBodyBinderTest, EveryPassOfTheInstanceDrawsTheWholeMeshOnce) {
  binder_ = std::make_unique<PlainBinder>(device, globals_);
  ASSERT_TRUE(binder_->GeometryReady());
  struct Case {
    const char* name;
    bool sphere;
    uint32_t passes;
    uint32_t indices;
  };
  const Case cases[] = {{"sphere, two passes", true, 2, 15876}, {"billboard, one pass", false, 1, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DContext()->ClearDraws();
    if (c.sphere) {
      binder_->DrawSphere(context_, oMatrix44::Identity(), {surface_, c.passes});
    } else {
      // Only the first lane of the size vector ends up in the value read back; the other lanes are
      // fillers here.
      binder_->DrawBillboard(context_, oMatrix44::Identity(), {surface_, c.passes}, oVector4(0.19f, 2, 2, 2), 0.4f);
      EXPECT_FLOAT_EQ(Lane0("gStellarBodyBillboardSize"), 0.19f);
      EXPECT_FLOAT_EQ(Lane0("gStellarBodyBillboardAlpha"), 0.4f);
    }
    // An assertion, because the loop below would pass without checking anything if no draw had
    // been recorded.
    ASSERT_EQ(Draws().size(), c.passes);
    for (const sd3d::DrawRecord& d : Draws()) {
      EXPECT_EQ(d.call, sd3d::Call::DrawIndexed);
      EXPECT_EQ(d.count, c.indices);
    }
    // The streams are let go after the draws.
    EXPECT_EQ(context_->DeviceContext()->GetStream(0).userBuffer, nullptr);
  }
}

TEST_F(StellarBodyBinderTest, TheSphereFadesInOverItsBillboardAndIsOpaqueOutOfBillboardMode) {
  binder_ = std::make_unique<PlainBinder>(device, globals_);
  BodyGroupNode node;
  struct Case {
    uint8_t billboard;
    float projected;
    float alpha;
  };
  // Billboard size 0.4 at the star's scale 0.01: b0 = 0.004, band 0.125.
  const Case cases[] = {{1, 0.0035f, 0.0f}, {1, 0.004f, 1.0f}, {1, 0.001f, 0.0f}, {1, 0.01f, 1.0f}, {0, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.projected);
    node.billboardMode = c.billboard;
    node.projectedSize = c.projected;
    // None of the cases expects 0.5, so an alpha that was returned but not written to the global
    // would show, also for the body outside billboard mode. The fade runs from 0.875 x 0.004 =
    // 0.0035, where alpha is 0, up to 0.004, where it is 1.
    globals_->SetFloat(binder_->Handle(StellarBodyBinder::kGlobalAlpha), 0.5f);
    EXPECT_NEAR(binder_->SetSphereAlpha(node, 0.4f, 0.01f, 0.125f), c.alpha, 1e-5f);
    EXPECT_NEAR(Lane0("gStellarBodyGlobalAlpha"), c.alpha, 1e-5f);
  }
}

TEST_F(StellarBodyBinderTest, TheBillboardLawGivesTheWorkedSize) {
  binder_ = std::make_unique<PlainBinder>(device, globals_);
  stellar_body::BillboardLaw law;
  law.sizeFar = 1.0f;
  law.sizeCap = 1.0f;
  law.lawFar = 1.0f;
  binder_->SetBillboardLaw(law);
  BodyGroupNode node;
  node.position = oVector4(0.0f, 0.0f, 50.0f, 1.0f);
  const oVector4 size = binder_->ComputeBillboardSize(oMatrix44::Identity(), 60.0f, node);
  // With a law value of 1 the angle is 2 x atan(1 / 10) = 0.19934 radians; divided by the 60
  // degree field of view, 1.04720 radians, this gives 0.19035.
  EXPECT_NEAR(size.Lane(0), 0.19035f, 1e-5f);
  EXPECT_EQ(size.Lane(1), 2.0f);
}

TEST_F(StellarBodyBinderTest, TheBodyParametersAreWrittenByName) {
  binder_ = std::make_unique<PlainBinder>(device, globals_);
  // All four values differ, so a value written under another's name is caught.
  binder_->WriteBodyParameters(oVector4(7.0f, 0.0f, 0.0f, 1.0f), oVector4(0.25f, 1.0f, 0.0f, 0.0f), 3.0f, 1.0f);
  EXPECT_EQ(Lane0("gStellarBodyPosition"), 7.0f);
  EXPECT_EQ(Lane0("gStellarBodyBillboardUp"), 0.25f);
  EXPECT_EQ(Lane0("gStellarBodyRadius"), 3.0f);
  EXPECT_EQ(Lane0("gStellarBodyIsMiniature"), 1.0f);
}

TEST_F(StellarBodyBinderTest, TheInstancedBodyDrawIsOneInstanceOfTheWholeMesh) {
  binder_ = std::make_unique<PlainBinder>(device, globals_);
  const uint32_t record[StellarBodyBinder::kInstanceWords] = {1, 2, 3, 4, 5, 6, 99};
  D3DContext()->ClearDraws();
  // The effect instance offers two passes, yet this path issues one draw, unlike DrawInstances
  // below, which goes through both.
  binder_->DrawBodyInstanced(binder_->Sphere(), record, {surface_, 2}, context_, nullptr, 8);
  ASSERT_EQ(Draws().size(), 1u);  // pass 0 only
  EXPECT_EQ(Draws()[0].call, sd3d::Call::DrawIndexedInstanced);
  EXPECT_EQ(Draws()[0].count, 15876u);
  EXPECT_EQ(Draws()[0].instances, 1u);
  // 2,904 lies between 2^11 = 2,048 and 2^12 = 4,096, so the mode is the power of two one above
  // the highest set bit.
  EXPECT_EQ(context_->instancingMode, 4096u);  // 2,904 vertices: highest bit 11

  const std::vector<oMatrix44> hotspots(3, oMatrix44::Identity());
  D3DContext()->ClearDraws();
  // The instance count comes from the number of matrices, three here, and is the same in each
  // pass.
  binder_->DrawInstances(binder_->Quad(), hotspots, oMatrix44::Identity(), {surface_, 2}, context_);
  ASSERT_EQ(Draws().size(), 2u);
  for (const sd3d::DrawRecord& d : Draws()) {
    EXPECT_EQ(d.count, 6u);
    EXPECT_EQ(d.instances, 3u);
  }
}

}  // namespace
