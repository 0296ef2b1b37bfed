// Fog volumes: the basis built from a shape axis (a zero axis included),
// the render block rebuilt from the centre offset, basis and world
// transform, the camera-inside test by the near-plane corners' sphere for
// each shape, the per-view pass's switches, handles to destroyed volumes
// and the cleanup; the fog volume activity's volume by shape (3 an
// ordinary sphere), placed on its node each frame and destroyed by the
// release pass after stop, and its refused records; the ring cells' dust
// fogs made, driven and released, also after the volumes went.
#include "game/lighting/fog_volumes.h"
#include "game/lighting/fog_volume_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/render_camera.h"
#include "game/interfaces/kinematic_rig.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// Leaves w out. Where w carries meaning, as in a sphere's size, a colour or a position, the tests
// check it on their own.
void ExpectFogVector(oVector4 v, float x, float y, float z) {
  EXPECT_NEAR(v.x(), x, 1e-5f);
  EXPECT_NEAR(v.y(), y, 1e-5f);
  EXPECT_NEAR(v.z(), z, 1e-5f);
}

// Stands in for the real renderer behind IFogVolumeRenderer. It keeps the block pointers it is
// given and does no culling, so a test sees what FogVolumes hands over, and through the same
// pointer what a later view pass makes of it.
class RecordingFogRenderer final : public IFogVolumeRenderer {
 public:
  void SetGeometryScale(float value) override { scale = value; }
  void AcceptVolume(FogVolumeRenderBlock* block, FragmentScene*, uint32_t) override { accepted.push_back(block); }
  float scale = 0.0f;
  std::vector<FogVolumeRenderBlock*> accepted;
};

// A camera at the origin looking along +Z, 90 degrees and square, near
// plane at 1: its near-plane corners lie sqrt(3) away.
void FogTestCamera(RenderCamera& camera) {
  camera.transform = oMatrix44::Identity();
  camera.nearDistance = 1.0f;
  // 90 degrees in radians. Half the angle has a tangent of 1, so at near distance 1 and aspect 1 a
  // corner lies at (1, 1, 1), and its distance from the camera is sqrt(3), about 1.732. The inside
  // cases are chosen around this number.
  camera.fieldOfView = 1.5707964f;
  camera.aspectRatio = 1.0f;
}

const oVector4 kFogZero = oVector4::Splat(0.0f);
const oVector4 kFogWhite = oVector4::Splat(1.0f);
const oVector4 kFogUp(0.0f, 1.0f, 0.0f, 0.0f);

class FogVolumesTest : public testing::Test {
 protected:
  FogVolumesTest() {
    // The data is a single float, the geometry scale. It is handed over by address in the
    // constructor, and its size follows here.
    fog.SetDataBytes(sizeof(scale));
    FogVolumes::Services services;
    services.renderer = &renderer;
    fog.UseServices(services);
    FogTestCamera(camera);
  }
  // Declared ahead of fog, so it already holds its value when fog is constructed with its address.
  float scale = 1.0f;
  FogVolumes fog{nullptr, &scale};
  RecordingFogRenderer renderer;
  RenderCamera camera;
};

// Row 2 is the normalised axis, row 1 the same vector with its components moved round by one
// place, and row 0 their cross product, row 1 x row 2. For the x axis: (0, 0, 1) x (1, 0, 0) = (0,
// 1, 0). The lengths 2, 5 and 3 show that the axis need not come in normalised.
TEST(FogBasisTest, TheAxisGivesRowsTwoAndOneAndTheirCross) {
  struct Case {
    const char* what;
    oVector4 axis;
    float rows[3][3];
  } const cases[] = {
      {"along x", oVector4(2.0f, 0.0f, 0.0f, 0.0f), {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
      {"along y", oVector4(0.0f, 5.0f, 0.0f, 0.0f), {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
      {"along z", oVector4(0.0f, 0.0f, 3.0f, 0.0f), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      // Nothing normalises: both rows fall back to +Z, their cross is zero.
      {"zero axis", oVector4(0.0f, 0.0f, 0.0f, 0.0f), {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oVector4 basis[3];
    FogBasisFromAxis(c.axis, basis);
    for (int r = 0; r < 3; ++r) ExpectFogVector(basis[r], c.rows[r][0], c.rows[r][1], c.rows[r][2]);
  }
}

// The block takes the centre offset through the basis, then the world
// transform; the batch key is shape << 16 plus the variant; the falloff
// direction is normalised at creation (a zero one becomes +Z).
TEST_F(FogVolumesTest, TheRenderBlockTakesTheOffsetThroughBasisAndWorld) {
  // The axis (0, 1, 0) gives the basis rows (0, 0, 1), (1, 0, 0), (0, 1, 0). The offset (0, 0, 2)
  // is twice row 2, hence (0, 2, 0), and the translation adds 5 along x: the centre is (5, 2, 0).
  // Applied without the basis, the offset would end at (5, 0, 2).
  FogVolumeHandle box =
      fog.CreateBox(oVector4(1.0f, 2.0f, 3.0f, 0.0f), kFogWhite, kFogWhite, oVector4(5.0f, 0.0f, 0.0f, 0.0f),
                    oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 2.0f, 0.0f),
                    oVector4(0.0f, 4.0f, 0.0f, 0.0f), kFogWhite, kFogWhite, 1);
  // A sphere has no axis, so its offset goes in unturned: (1, 0, 0) plus (0, 0, 100). Of the size,
  // x is the radius for all three extents, and y, here 0.5, moves to w.
  FogVolumeHandle sphere =
      fog.CreateSphere(oVector4(4.0f, 0.5f, 0.0f, 0.0f), kFogWhite, kFogWhite, oVector4(0.0f, 0.0f, 100.0f, 0.0f),
                       oVector4(1.0f, 0.0f, 0.0f, 0.0f), kFogZero, kFogWhite, kFogWhite, 2);
  fog.RenderView(nullptr, 1, camera);
  ASSERT_EQ(renderer.accepted.size(), 2u);
  const FogVolumeRenderBlock& b = *renderer.accepted[0];
  ExpectFogVector(b.centre, 5.0f, 2.0f, 0.0f);
  ExpectFogVector(b.orientation[2], 0.0f, 1.0f, 0.0f);
  ExpectFogVector(b.size, 1.0f, 2.0f, 3.0f);
  ExpectFogVector(b.falloff, 0.0f, 1.0f, 0.0f);
  // The box is shape 2, so the key is 2 * 65536 + 1 = 131073. The sphere is shape 0 and its key is
  // the bare variant, 2. With the shape in the high half, volumes sorted by key group by shape
  // first and by variant within it.
  EXPECT_EQ(b.batchKey, (2u << 16) + 1u);
  const FogVolumeRenderBlock& s = *renderer.accepted[1];
  ExpectFogVector(s.centre, 1.0f, 0.0f, 100.0f);
  EXPECT_FLOAT_EQ(s.size.w(), 0.5f);
  ExpectFogVector(s.falloff, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(s.batchKey, 2u);
  // A change through the handle rebuilds the block at the next view.
  sphere.SetTranslation(oVector4(0.0f, 0.0f, 50.0f, 1.0f));
  fog.RenderView(nullptr, 1, camera);
  // The reference s was taken at the first pass and still serves: the block lives in the volume
  // and is rebuilt in place. The offset is applied again to the new translation, which gives x = 1
  // and z = 50.
  ExpectFogVector(s.centre, 1.0f, 0.0f, 50.0f);
}

// The camera sphere reaches sqrt(3) from the camera: a volume it touches
// counts as inside although the camera itself is outside.
TEST_F(FogVolumesTest, TheCameraIsInsideWhenItsNearPlaneSphereTouchesTheShape) {
  struct Case {
    const char* what;
    uint32_t shape;
    oVector4 translation;
    float scale;
    bool inside;
  } const cases[] = {
      {"sphere: the corners reach it", kFogSphere, oVector4(0.0f, 0.0f, 6.5f, 0.0f), 1.0f, true},
      {"sphere: out of reach", kFogSphere, oVector4(0.0f, 0.0f, 7.0f, 0.0f), 1.0f, false},
      {"sphere: halved by the scale", kFogSphere, oVector4(0.0f, 0.0f, 6.5f, 0.0f), 0.5f, false},
      {"ring sphere", kFogPlanetRingSphere, oVector4(0.0f, 0.0f, 6.5f, 0.0f), 1.0f, true},
      {"cylinder: beside its middle", kFogCylinder, oVector4(4.0f, 0.0f, 2.5f, 0.0f), 1.0f, true},
      {"cylinder: too far off", kFogCylinder, oVector4(4.0f, 0.0f, 3.0f, 0.0f), 1.0f, false},
      {"cylinder: past its end cap", kFogCylinder, oVector4(8.0f, 0.0f, 0.0f, 0.0f), 1.0f, false},
      {"box: near face in reach", kFogBox, oVector4(0.0f, 0.0f, 2.5f, 0.0f), 1.0f, true},
      {"box: out of reach", kFogBox, oVector4(0.0f, 0.0f, 3.0f, 0.0f), 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy per round, because FogVolumes takes the scale through a non-const pointer and the
    // case table is const. It is declared before the volumes and so outlives them.
    float caseScale = c.scale;
    FogVolumes volumes(nullptr, &caseScale);
    volumes.SetDataBytes(sizeof(caseScale));
    RecordingFogRenderer seen;
    FogVolumes::Services services;
    services.renderer = &seen;
    volumes.UseServices(services);
    FogVolumeHandle handle;
    const oVector4 xAxis(1.0f, 0.0f, 0.0f, 0.0f);
    // The four create calls differ in their arguments: the cylinder takes its half length as a
    // second vector, and the cylinder and the box need an axis, which the spheres do not have. The
    // cylinder along x is at 4 for the wall cases; at 8 its near cap is 3 away and beyond the
    // reach.
    switch (c.shape) {
      case kFogSphere:
        handle = volumes.CreateSphere(oVector4(5.0f, 0.0f, 0.0f, 0.0f), kFogWhite, kFogWhite, c.translation, kFogZero,
                                      kFogUp, kFogWhite, kFogWhite, 0);
        break;
      case kFogPlanetRingSphere:
        handle = volumes.CreatePlanetRingSphere(oVector4(5.0f, 0.0f, 0.0f, 0.0f), kFogWhite, kFogWhite, c.translation,
                                                kFogZero, kFogUp, kFogWhite, kFogWhite, 0);
        break;
      case kFogCylinder:  // radius 1, half length 5 along x
        handle = volumes.CreateCylinder(oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(5.0f, 0.0f, 0.0f, 0.0f), kFogWhite,
                                        kFogWhite, c.translation, xAxis, kFogZero, kFogUp, kFogWhite, kFogWhite, 0);
        break;
      default:  // unit half extents
        handle = volumes.CreateBox(oVector4(1.0f, 1.0f, 1.0f, 0.0f), kFogWhite, kFogWhite, c.translation,
                                   oVector4(0.0f, 0.0f, 1.0f, 0.0f), kFogZero, kFogUp, kFogWhite, kFogWhite, 0);
        break;
    }
    volumes.RenderView(nullptr, 1, camera);
    ASSERT_EQ(seen.accepted.size(), 1u);
    EXPECT_EQ(seen.accepted[0]->inside != 0, c.inside);
    // The pass also hands the scale to the renderer, so the drawn geometry and the inside test
    // work with the same value.
    EXPECT_FLOAT_EQ(seen.scale, c.scale);
  }
  // Any other shape is never inside.
  FogVolumeRenderBlock other;
  // A shape number that no branch knows answers false even with the camera at the origin and a
  // reach of 100, so such a volume would be treated as seen from outside.
  other.shape = 7;
  EXPECT_FALSE(FogCameraInside(other, kFogZero, 100.0f, 1.0f));
}

// A view is taken when bit 0 is set and bit 3 is clear. 0x4003 has bit 0 among others and passes,
// 0x2 lacks it, and 0x9 has bit 0 but is shut out by bit 3. With the component disabled even a
// good view gets nothing.
TEST_F(FogVolumesTest, TheViewPassSkipsDisabledAndExcludedViews) {
  FogVolumeHandle handle = fog.CreateSphere(oVector4(1.0f, 0.0f, 0.0f, 0.0f), kFogWhite, kFogWhite, kFogZero, kFogZero,
                                            kFogUp, kFogWhite, kFogWhite, 0);
  struct Case {
    const char* what;
    uint8_t enabled;
    uint32_t flags;
    size_t accepted;
  } const cases[] = {
      {"render flag", 1, 0x1, 1},    {"render flag among others", 1, 0x4003, 1},
      {"no render flag", 1, 0x2, 0}, {"bit 3 set", 1, 0x9, 0},
      {"disabled", 0, 0x1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The renderer collects over its whole life, so the list is emptied to count one round.
    renderer.accepted.clear();
    fog.SetEnabled(c.enabled);
    EXPECT_EQ(fog.IsEnabled(), c.enabled);
    fog.RenderView(nullptr, c.flags, camera);
    EXPECT_EQ(renderer.accepted.size(), c.accepted);
  }
}

// A destroyed volume stays listed while a handle still refers to it (and
// no change through that handle applies), is not drawn, and goes at the
// cleanup after the last handle is dropped; shutdown waits for it.
TEST_F(FogVolumesTest, ADestroyedVolumeIsFreedOnceItsLastHandleIsDropped) {
  FogVolumeHandle first = fog.CreateSphere(oVector4(1.0f, 0.0f, 0.0f, 0.0f), kFogWhite, kFogWhite, kFogZero, kFogZero,
                                           kFogUp, kFogWhite, kFogWhite, 0);
  // Copying a handle adds a reference. Both now name one volume, which is why the count reads 2
  // and why Destroy through one of them affects the other.
  FogVolumeHandle second = first;
  // The raw pointer lets the test look at the volume after Destroy. It can be used as long as the
  // second handle holds a reference and must not be touched after the Drop below.
  FogVolume* volume = first.Get();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->handleCount, 2u);
  // Destroy does two things at once: it marks the volume dead for everyone and empties this
  // handle, which lowers the count to 1. Memory and list entry stay.
  first.Destroy();
  EXPECT_EQ(first.Get(), nullptr);
  EXPECT_EQ(volume->alive, 0);
  EXPECT_EQ(volume->handleCount, 1u);
  // The setters go through a handle that still refers to the volume but find it dead, so its
  // values stay as created: colour 1, position 0 and radius 1 instead of 7.
  second.SetColour(oVector4(1.0f, 0.0f, 0.0f, 1.0f));
  second.SetTranslation(oVector4(9.0f, 9.0f, 9.0f, 1.0f));
  second.SetRadius(oVector4(7.0f, 0.0f, 0.0f, 0.0f));
  ExpectFogVector(volume->colour, 1.0f, 1.0f, 1.0f);
  ExpectFogVector(volume->world.Row(3), 0.0f, 0.0f, 0.0f);
  ExpectFogVector(volume->size, 1.0f, 1.0f, 1.0f);
  fog.RenderView(nullptr, 1, camera);
  EXPECT_TRUE(renderer.accepted.empty());
  fog.Cleanup(0.016f);
  // The list and the live count part here: the entry remains for the sake of the second handle,
  // but it is no longer counted as live.
  EXPECT_EQ(fog.Volumes().size(), 1u);
  EXPECT_EQ(fog.LiveCount(), 0u);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(fog.ReadinessPhase3(reporter));
  // The whole text is compared, so the container's name and the count in it are part of what the
  // test fixes.
  EXPECT_EQ(std::string(reporter.Text().Text()), "Waiting for container 'm_volumes' with 1 element.");
  second.Drop();
  ReadinessReporter after(true);
  // No Cleanup runs between the Drop and this call, yet the list must be empty afterwards.
  // Shutdown can therefore finish without a further frame.
  EXPECT_TRUE(fog.ReadinessPhase3(after));
  EXPECT_TRUE(fog.Volumes().empty());
}

TEST_F(FogVolumesTest, ACellsDustFogIsASphereOfItsSizeThatGoesWhenTheCellReleasesIt) {
  // Goes through the interface that a ring cell uses, so the test depends on what the maker offers
  // and not on FogVolumes' own create calls.
  IRingCellFogMaker& maker = fog;
  const oVector4 tint(1.0f, 0.5f, 0.0f, 0.1f);
  IRingCellFog* dust = maker.MakeFog(oVector4(5.0f, 6.0f, 7.0f, 0.0f), 250.0f, tint, IRingCellFogMaker::kCellDustFog);
  ASSERT_NE(dust, nullptr);
  ASSERT_EQ(fog.Volumes().size(), 1u);
  // Stays usable through the changes below because the dust fog edits this one volume in place. It
  // is not read again after the release.
  const FogVolume* volume = fog.Volumes()[0];
  EXPECT_TRUE(dust->IsActive());
  EXPECT_EQ(volume->shape, static_cast<uint32_t>(kFogSphere));
  EXPECT_EQ(volume->variant, 2u);
  ExpectFogVector(volume->size, 250.0f, 250.0f, 250.0f);
  ExpectFogVector(volume->world.Row(3), 5.0f, 6.0f, 7.0f);
  // The position came in with w = 0. As the translation row of a matrix it needs w = 1, so the
  // maker, and SetPosition further down, set it themselves.
  EXPECT_EQ(volume->world.Row(3).w(), 1.0f);
  // The colour's w is checked on its own, since ExpectFogVector ignores it and a cell changes it
  // together with the tint.
  EXPECT_EQ(volume->colour.w(), 0.1f);
  EXPECT_EQ(fog.CellFogCount(), 1u);

  // The cell moves, grows and recolours it every frame.
  dust->SetPosition(oVector4(1.0f, 2.0f, 3.0f, 0.0f));
  dust->SetSize(400.0f);
  dust->SetColour(oVector4(0.0f, 1.0f, 0.0f, 0.6f));
  ExpectFogVector(volume->world.Row(3), 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(volume->world.Row(3).w(), 1.0f);
  ExpectFogVector(volume->size, 400.0f, 400.0f, 400.0f);
  ExpectFogVector(volume->colour, 0.0f, 1.0f, 0.0f);
  fog.RenderView(nullptr, 1, camera);
  EXPECT_EQ(renderer.accepted.size(), 1u);

  // Released: the volume is destroyed and freed by the next cleanup.
  dust->Release();
  // Release ends both halves: the cell fog leaves the maker's count and its volume is dead at
  // once. The pointer dust must not be used after this.
  EXPECT_EQ(fog.CellFogCount(), 0u);
  EXPECT_EQ(fog.LiveCount(), 0u);
  fog.Cleanup(0.016f);
  EXPECT_TRUE(fog.Volumes().empty());

  // The registry hands the maker out beside the volumes.
  ServiceRegistry registry;
  fog.RegisterInterfaces(registry, false);
  // The registry deals in void pointers, so the address has to be that of the IRingCellFogMaker
  // part. FogVolumes implements several interfaces and their addresses may differ, hence the inner
  // cast before the one to void.
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<IRingCellFogMaker>()),
            static_cast<void*>(static_cast<IRingCellFogMaker*>(&fog)));
  fog.RegisterInterfaces(registry, true);
}

// The cell owns its fog and may let go of it later than the volumes do. The inner scope destroys
// the volumes first; from then on the fog has to answer inactive, and its setters must not reach
// for the volume that is gone.
TEST(CellDustFogTest, AFogOutlivingItsFogVolumesIsInactiveAndStillReleases) {
  float scale = 1.0f;
  IRingCellFog* dust = nullptr;
  {
    FogVolumes volumes(nullptr, &scale);
    dust = volumes.MakeFog(oVector4(0.0f, 0.0f, 0.0f, 1.0f), 10.0f, kFogWhite, 2);
    ASSERT_NE(dust, nullptr);
  }
  EXPECT_FALSE(dust->IsActive());
  dust->SetSize(20.0f);
  dust->SetPosition(kFogWhite);
  // Still required after the volumes are gone, because Release is how the holder gives the fog up.
  dust->Release();
}

// The activity's rig: the node "Beacon" 4 m above a part placed at x = 10;
// the rig itself at z = -3.
class FogTestRig final : public IKinematicRig {
 public:
  FogTestRig() {
    // The node's place is its local matrix carried by the part it points to: (0, 4, 0) on a part
    // at (10, 0, 0) gives (10, 4, 0). The link is a pointer, so a test moves the node by writing
    // to part alone.
    beacon.local.Row(3) = oVector4(0.0f, 4.0f, 0.0f, 1.0f);
    beacon.partWorld = &part;
    part.Row(3) = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    root.Row(3) = oVector4(0.0f, 0.0f, -3.0f, 1.0f);
  }
  // The wait test turns ready off to hold the activity back from its start.
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // Matches the exact name and answers null otherwise. The name is turned into a std::string, so
    // it must not be null itself.
    return std::string(name) == "Beacon" ? &beacon : nullptr;
  }
  oMatrix44 GetWorldTransform() const override { return root; }
  bool ready = true;
  KinematicOutput beacon;
  oMatrix44 part = oMatrix44::Identity();
  oMatrix44 root = oMatrix44::Identity();
};

class FogActivityOwner final : public IActivityOwner {
 public:
  FogActivityOwner(GameObject* object, IFogVolumes* fog, IKinematicRig* rig, ActivityDataSpan span)
      : object_(object), fog_(fog), rig_(rig), span_(span) {}
  GameObject* GetGameObject() const override { return object_; }
  // Returns each member as the interface type it is stored as, so the void pointer is the address
  // of just that interface. An unknown id answers null.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IFogVolumes>()) return fog_;
    if (id == InterfaceIdFor<IKinematicRig>()) return rig_;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span_; }

 private:
  GameObject* object_;
  IFogVolumes* fog_;
  IKinematicRig* rig_;
  ActivityDataSpan span_;
};

class FogVolumeActivityTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    block_ = std::make_unique<ArenaDataBlock>();
    handle_ = Create(Prototype("FogOwner", {}));
    GameObject* object = GameObject::FromHandle(handle_);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    PassUntil([this] { return handle_.IsLive(); });
    ASSERT_TRUE(handle_.IsLive());
    // Made once the object is live, since the owner keeps its raw pointer and the activity reaches
    // the object through it.
    owner_ = std::make_unique<FogActivityOwner>(object, &fog_, &rig_, block_->Span());
  }
  // The activity holds the owner's pointer and the owner the object's, so they go in that order,
  // before the world that holds the object.
  void TearDown() override {
    activity_.reset();
    owner_.reset();
    ObjectWorld::TearDown();
  }
  void BeforeArenaStops() override { block_.reset(); }

  // A sphere of radius 3 on "Beacon"; change() edits the record first.
  template <typename Change>
  FogVolumeActivity* Make(Change change, uint32_t words = sizeof(FogVolumeActivityParams) / 4) {
    FogVolumeActivityParams p{};
    p.classKey = FogVolumeActivity::kClassKey;
    // The name is stored as an offset into the data block, not as a native pointer, so the text
    // has to lie in the block for the record to be accepted.
    p.node = Ptr32<const char>::FromOffset(block_->Text("Beacon"));
    p.size[0] = 3.0f;
    p.size[1] = 6.0f;
    p.size[2] = 9.0f;
    p.a = 0.25f;
    // Length 2 on purpose: the volume must end up with the normalised direction (0, 1, 0).
    p.falloff[1] = 2.0f;
    p.axis[2] = 1.0f;
    p.colour[0] = p.colour[1] = p.colour[2] = p.colour[3] = 0.5f;
    // Runs after the defaults are in and before the bytes are copied, so it can spoil one field
    // and leave the others good.
    change(p);
    std::vector<uint32_t> block(sizeof p / 4);
    // Copies the record into 32-bit words, the unit in which the data block places data and in
    // which its length is counted.
    std::memcpy(block.data(), &p, sizeof p);
    const uint32_t* placed = block_->Words(block);
    activity_ = std::make_unique<FogVolumeActivity>(owner_.get(), placed, words);
    return activity_.get();
  }
  static void Frame() {
    // The activities do their work from the frame hub, so nothing happens to a volume between
    // StartAll or StopAll and the next call of this.
    float dt = 0.016f;
    gFrameUpdateHub.Run(&dt);
  }

  std::unique_ptr<ArenaDataBlock> block_;
  GameObjectHandle handle_;
  // Built without data, so the component also has to work when there is no scale to read.
  FogVolumes fog_{nullptr, nullptr};
  FogTestRig rig_;
  std::unique_ptr<FogActivityOwner> owner_;
  std::unique_ptr<FogVolumeActivity> activity_;
};

// The record has three sizes and the shape decides how many count: a sphere spreads the first over
// x, y and z, a cylinder takes 3 and 6 and leaves the rest 0, a box takes 3, 6 and 9. Shape 3
// comes out as kFogSphere and not as the ring sphere.
TEST_F(FogVolumeActivityTest, TheShapeGivesTheVolumeAndShapeThreeIsAnOrdinarySphere) {
  struct Case {
    const char* what;
    uint16_t shape;
    uint32_t made;
    float size[4];
  } const cases[] = {
      {"sphere", 0, kFogSphere, {3, 3, 3, 0}},
      {"shape 3", 3, kFogSphere, {3, 3, 3, 0}},
      {"cylinder", 1, kFogCylinder, {3, 6, 0, 0}},
      {"box", 2, kFogBox, {3, 6, 9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FogVolumeActivity* activity = Make([&](FogVolumeActivityParams& p) { p.shape = c.shape; });
    ASSERT_FALSE(activity->Refused());
    ReadinessReporter reporter(true);
    ASSERT_TRUE(activity->IsReadyToStart(reporter));
    activity->StartAll();
    Frame();
    ASSERT_TRUE(activity->Volume().IsLive());
    const FogVolume& volume = *activity->Volume().Get();
    EXPECT_EQ(volume.shape, c.made);
    EXPECT_FLOAT_EQ(volume.size.x(), c.size[0]);
    EXPECT_FLOAT_EQ(volume.size.y(), c.size[1]);
    EXPECT_FLOAT_EQ(volume.size.z(), c.size[2]);
    EXPECT_FLOAT_EQ(volume.size.w(), c.size[3]);
    // The record's a is a single number and goes into x; the other components stay 0 instead of
    // repeating it.
    EXPECT_FLOAT_EQ(volume.a.x(), 0.25f);
    EXPECT_FLOAT_EQ(volume.a.y(), 0.0f);
    ExpectFogVector(volume.falloff, 0.0f, 1.0f, 0.0f);
    activity->StopAll();
    // Lets the release pass destroy the volume before the next round's Make replaces the activity.
    Frame();
  }
  fog_.Cleanup(0.016f);
  // The last activity still exists here, so an empty list also shows that it kept no handle after
  // its release.
  EXPECT_TRUE(fog_.Volumes().empty());
}

// The volume follows the node every frame; without a node it sits on the
// rig. Stop hands it to the release pass: destroyed at the next frame,
// after which the activity may go.
TEST_F(FogVolumeActivityTest, TheVolumeFollowsItsNodeAndGoesAfterStop) {
  FogVolumeActivity* activity = Make([](FogVolumeActivityParams&) {});
  activity->StartAll();
  Frame();
  ASSERT_TRUE(activity->Volume().IsLive());
  FogVolume* volume = activity->Volume().Get();
  ExpectFogVector(volume->world.Row(3), 10.0f, 4.0f, 0.0f);
  // Moves the part and leaves the node's local matrix alone. The volume's new place, (20, 4, 0),
  // shows that the two are combined afresh in the frame.
  rig_.part.Row(3) = oVector4(20.0f, 0.0f, 0.0f, 1.0f);
  Frame();
  ExpectFogVector(volume->world.Row(3), 20.0f, 4.0f, 0.0f);
  EXPECT_EQ(fog_.Volumes().size(), 1u);  // one volume, kept across frames
  activity->StopAll();
  ReadinessReporter reporter(true);
  // Between StopAll and the next frame the volume is still alive, so the activity has to refuse
  // its destruction; otherwise it would go before the release pass had dealt with the volume.
  EXPECT_FALSE(activity->IsReadyToDestroy(reporter));
  EXPECT_EQ(volume->alive, 1);
  Frame();
  // The pointer can still be read because a destroyed volume stays in memory until the Cleanup
  // below.
  EXPECT_EQ(volume->alive, 0);
  EXPECT_TRUE(activity->IsReadyToDestroy(reporter));
  fog_.Cleanup(0.016f);
  EXPECT_TRUE(fog_.Volumes().empty());

  // A null name is not an error: the volume takes the rig's own transform and so lies at z = -3,
  // and the part at x = 10 plays no role.
  FogVolumeActivity* onRig = Make([](FogVolumeActivityParams& p) { p.node = Ptr32<const char>(); });
  onRig->StartAll();
  Frame();
  ASSERT_TRUE(onRig->Volume().IsLive());
  ExpectFogVector(onRig->Volume().Get()->world.Row(3), 0.0f, 0.0f, -3.0f);
  onRig->StopAll();
  Frame();
}

TEST_F(FogVolumeActivityTest, ARefusedRecordIsLoggedAndMakesNoVolume) {
  struct Case {
    const char* what;
    // A plain function pointer is enough for the table because the lambdas capture nothing.
    void (*change)(FogVolumeActivityParams&);
    // 26 words are the full record, 25 one too few. In the messages the name between the quotes is
    // empty where the record was turned down before its name could be read, for a short record or
    // a name outside the data.
    uint32_t words;
    const char* logged;
  } const cases[] = {
      {"shape 4", [](FogVolumeActivityParams& p) { p.shape = 4; }, 26,
       "FogVolumeActivity 'Beacon': the shape is not 0 to 3"},
      {"a name outside the data", [](FogVolumeActivityParams& p) { p.node = Ptr32<const char>::FromOffset(4); }, 26,
       "FogVolumeActivity '': the node name leaves the data"},
      {"short", [](FogVolumeActivityParams&) {}, 25, "FogVolumeActivity '': the record is shorter than its layout"},
      {"not finite", [](FogVolumeActivityParams& p) { p.colour[3] = std::numeric_limits<float>::infinity(); }, 26,
       "FogVolumeActivity 'Beacon': sizes, parameters or vectors are not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each round and before Make, because the record is checked and logged in the
    // activity's constructor. The count of 1 also rules out a message logged twice.
    object_test::LogLines log;
    FogVolumeActivity* activity = Make(c.change, c.words);
    EXPECT_TRUE(activity->Refused());
    EXPECT_EQ(log.CountContaining(c.logged), 1u);
    // A refused activity may still be started, run and stopped like another one; it simply makes
    // no volume.
    activity->StartAll();
    Frame();
    EXPECT_FALSE(activity->Volume().IsLive());
    activity->StopAll();
  }
  // No Cleanup has run, so an empty list means that no volume was made in the first place, and not
  // that one was made and freed.
  EXPECT_TRUE(fog_.Volumes().empty());
}

// A rig that is not placed yet holds the start with the rig's wait text.
TEST_F(FogVolumeActivityTest, ItWaitsForTheRig) {
  FogVolumeActivity* activity = Make([](FogVolumeActivityParams&) {});
  rig_.ready = false;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity->IsReadyToStart(reporter));
  // Looks for the interface's name within the text and leaves the rest of the wording to the rig.
  EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos) << reporter.Text().Text();
  rig_.ready = true;
  // A new reporter, since the first one already holds the wait text. The activity itself is the
  // same: a refused start leaves nothing behind and can be asked for again.
  ReadinessReporter again(true);
  EXPECT_TRUE(activity->IsReadyToStart(again));
}

}  // namespace
