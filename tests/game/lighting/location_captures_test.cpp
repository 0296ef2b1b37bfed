// A lit location on its object with a recording rendering service: the
// environment map captures it asks for (when, which, with what), the maps
// it takes back, the renderer notifications that ask again, the lights it
// serves per view, the orientation it follows and the links between lit
// locations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_value_notifier.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/lighting/lighting_module.h"
#include "game/lighting/location_lighting_component.h"
#include "src/core/maths/matrix_double.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/lighting/recording_rendering.h"

namespace {

using lighting_test::RecordingRendering;

// Gives the location a real notifier to subscribe to, which the tests then drive through SetValue
// to play a change in the renderer's settings.
class NotifyingGraphics final : public graphics_test::NullGraphicsManager {
 public:
  GraphicsValueNotifier* GetValueNotifier() override { return &notifier; }
  GraphicsValueNotifier notifier;
};

// The owner's frame: a turn of 90 degrees about Y.
class TurnedFrame final : public ILocation {
 public:
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetFrame(oMatrix44d* out) const override {
    *out = oMatrix44d::Identity();
    // Each row is one axis of the frame: X points along -Z, Y stays, and Z points along +X.
    // GetTransform returns the identity instead, so a reader of the wrong method would show no
    // turn.
    const double axes[3][3] = {{0.0, 0.0, -1.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) out->rows[r][c] = axes[r][c];
    }
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  bool valid = true;
};

// The services one location sees in place of the world's own. Each location gets its own set, so
// what is recorded here comes from that location alone.
class Services final : public IInterfaceOverrides {
 public:
  void* FindOverride(InterfaceId id) const override {
    auto* self = const_cast<Services*>(this);
    // The caller turns the void pointer back into the interface it asked for, so each member is
    // first cast to exactly that interface. The rendering member answers for two interfaces, whose
    // base addresses can differ.
    if (id == InterfaceIdFor<IRenderingService>()) return static_cast<IRenderingService*>(&self->rendering);
    if (id == InterfaceIdFor<INodeTransforms>()) return static_cast<INodeTransforms*>(&self->rendering);
    if (id == InterfaceIdFor<IGraphicsManager>()) return static_cast<IGraphicsManager*>(&self->graphics);
    if (id == InterfaceIdFor<ILocation>() && withFrame) return static_cast<ILocation*>(&self->frame);
    if (id == InterfaceIdFor<GamePhaseHubG>()) return &self->viewHub;
    return nullptr;
  }
  RecordingRendering rendering;
  NotifyingGraphics graphics;
  TurnedFrame frame;
  SubscriberHub viewHub;
  // When false, the lookup for the owner's frame finds nothing here. Set it before the location is
  // made, as the turned frame test does.
  bool withFrame = false;
};

// Counts what a per-view consumer is handed.
class CountingConsumer final : public IViewLightConsumer {
 public:
  void TakePointLights(const float* records, uint32_t count) override {
    points = count;
    firstPoint = count != 0 ? records : nullptr;
  }
  void TakeSpotLights(const float*, uint32_t count) override { spots = count; }
  void TakeBeamLights(const float*, uint32_t count) override { beams = count; }
  void TakeShadowObjects(SpotLightParamObject* const*, uint32_t count) override { shadows = count; }
  void TakeDirectionalLights(LightParamObject* const*, uint32_t count) override { directional = count; }
  // 99 marks a method that was not called. A call that hands over nothing leaves 0, and the tests
  // tell the two apart.
  uint32_t points = 99, spots = 99, beams = 99, shadows = 99, directional = 99;
  // Points into the source's packed records and isn't a copy, so read it before the lights are
  // culled again.
  const float* firstPoint = nullptr;
};

class LocationCapturesTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    LightingModule::StartUp();
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    // The overrides are taken off while the objects still exist, then the world goes, then the
    // services, and the module last. Freeing the services any earlier would leave components with
    // pointers to them during their shutdown.
    for (GameObject* object : made_) object->SetOverrides(nullptr);
    ObjectWorld::TearDown();
    services_.clear();
    LightingModule::ShutDown();
  }
  // The tests count frames, not seconds: the length of 0.1 is the same for all of them and the
  // capture delays are given in calls of this function.
  static void Frame() {
    float dt = 0.1f;
    gFrameUpdateHub.Run(&dt);
  }
  // An active lit location with the data and services.
  LocationLightingComponent* MakeLocation(const LocationLightingData& data, Services* services,
                                          GameObject** objectOut = nullptr) {
    // The overrides have to be set between creating the object and GoLive, since the component
    // looks up its services on the way to becoming active. A failed creation gives null, which the
    // tests check before using the result.
    ObjectPrototype& prototype = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("LitLocation"));
    EXPECT_TRUE(prototype.AddComponentByKey(LocationLightingComponent::kClassKey, &data, sizeof(data)));
    handles_.push_back(Create(prototype));
    GameObject* object = GameObject::FromHandle(handles_.back());
    if (object == nullptr) return nullptr;
    object->SetOverrides(services);
    made_.push_back(object);
    object->GoLive();
    PassUntil([object] { return object->IsActive(); });
    EXPECT_TRUE(object->IsActive()) << object->ReadinessText().Text();
    if (objectOut != nullptr) *objectOut = object;
    // The object gives out the interface, and the dynamic cast goes from there to the component,
    // whose test accessors the interface lacks. It gives null if another class provided the
    // interface.
    return dynamic_cast<LocationLightingComponent*>(object->ProvideInterface<ILocationLighting>());
  }
  std::vector<GameObject*> made_;
  std::vector<GameObjectHandle> handles_;
  // Services outlive the objects that use them.
  Services& NewServices() { return *services_.emplace_back(std::make_unique<Services>()); }
  // Held by pointer so that the references NewServices has returned stay valid when the vector
  // grows.
  std::vector<std::unique_ptr<Services>> services_;
};

LocationLightingData CaptureData(uint32_t flags) {
  LocationLightingData data{};
  data.flags = flags;
  data.maxStarLights = 1;
  // A value other than 1, so that the object map's request can be told from the body map's and
  // from one made during the brightness test.
  data.captureBrightness = 0.25f;
  return data;
}

TEST_F(LocationCapturesTest, TheFlaggedRequestsGoOutOnTheThirdActiveFrameAfterActivation) {
  struct Case {
    uint32_t flags;
    bool brightnessTest;
    size_t objectRequests, bodyRequests;
    // The value expected in the object map's request: the data's 0.25, or 1 while the brightness
    // test is on. Rows without an object request leave it at 0 and it isn't compared.
    float objectValue;
  } cases[] = {
      {0, false, 0, 0, 0.0f},
      {LocationLightingComponent::kCaptureObjectMap, false, 1, 0, 0.25f},
      {LocationLightingComponent::kCaptureBodyMap, false, 0, 1, 0.0f},
      {LocationLightingComponent::kCaptureObjectMap | LocationLightingComponent::kCaptureBodyMap, true, 1, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    // Locations of earlier rows are still alive and also run in each frame. Fresh services keep
    // their requests out of this row's counts.
    Services& services = NewServices();
    LocationLightingComponent* location = MakeLocation(CaptureData(c.flags), &services);
    ASSERT_NE(location, nullptr);
    // The accessor is const, so the test casts that away to switch the helper. This must come
    // before the third frame, when the value is read into the request.
    const_cast<BackgroundBrightnessHelper&>(location->BackgroundBrightness()).SetBrightnessTest(c.brightnessTest);
    EnvmapCaptureRequestBase* object = location->CaptureRequest(0);
    EnvmapCaptureRequestBase* body = location->CaptureRequest(1);
    Frame();
    Frame();
    EXPECT_TRUE(services.rendering.submissions.empty()) << "not before the third frame";
    Frame();
    EXPECT_EQ(services.rendering.SubmissionsTo(object), c.objectRequests);
    EXPECT_EQ(services.rendering.SubmissionsTo(body), c.bodyRequests);
    // With both flags set this covers two requests, and the target decides which value is due; the
    // body map's is 1 in every row.
    for (const RecordingRendering::Submission& s : services.rendering.submissions) {
      EXPECT_EQ(s.size, 256u);
      EXPECT_EQ(s.flags, 0x1A);
      EXPECT_TRUE(s.emptyViewName);
      EXPECT_EQ(s.source, nullptr);
      EXPECT_FLOAT_EQ(s.value, s.target == object ? c.objectValue : 1.0f);
    }
    Frame();
    // Five frames in all by now: the countdown ends with its first requests and doesn't start over
    // by itself.
    Frame();
    EXPECT_EQ(services.rendering.submissions.size(), c.objectRequests + c.bodyRequests) << "sent once";
  }
}

TEST_F(LocationCapturesTest, DeliveredMapsAreBoundAndOnlyEmptySlotsAreAskedForAgain) {
  Services& services = NewServices();
  // The test keeps its own reference to both records, so that their addresses stay valid for
  // comparison whatever the location and the service do with theirs.
  auto* fallback = new LightingRecord();
  fallback->AddRef();
  services.rendering.defaultBodyMap = fallback;
  {
    LocationLightingComponent* location = MakeLocation(
        CaptureData(LocationLightingComponent::kCaptureObjectMap | LocationLightingComponent::kCaptureBodyMap),
        &services);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->BodyEnvironment()->frame.record, fallback) << "no body map yet: the service's default";
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(services.rendering.submissions.size(), 2u);
    EnvmapCaptureRequestBase* object = location->CaptureRequest(0);
    EnvmapCaptureRequestBase* body = location->CaptureRequest(1);

    auto* captured = new LightingRecord();
    captured->AddRef();
    // Delivery only leaves the map in the request. The location collects it when its next frame
    // runs, so the slot is still empty right after this.
    RecordingRendering::Deliver(object, captured);
    EXPECT_EQ(location->ObjectMapSlot(), nullptr) << "taken on the next active frame";
    Frame();
    // One delivered object map has to reach the slot, the environment, the root node and the
    // service. The service has it in both entries, although no body map has arrived.
    EXPECT_EQ(location->ObjectMapSlot(), captured);
    EXPECT_EQ(location->GetObjectEnvironment()->frame.record, captured);
    EXPECT_EQ(location->GetRootLightingNode()->Record(), captured);
    EXPECT_EQ(services.rendering.maps[0], captured);
    EXPECT_EQ(services.rendering.maps[1], captured);

    // A recapture asks again only for the body map, still empty; its first
    // request, never answered, is cancelled before it goes again.
    location->RequestEnvmapRecapture();
    // A recapture waits three frames, like the requests after activation. Two requests went out
    // before, so the third is the only new one.
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(services.rendering.submissions.size(), 3u);
    EXPECT_EQ(services.rendering.submissions.back().target, body);
    // The object map's request was answered, so it is neither cancelled nor sent again.
    ASSERT_EQ(services.rendering.cancels.size(), 1u);
    EXPECT_EQ(services.rendering.cancels[0], body);
    captured->Release();
  }
  fallback->Release();
}

TEST_F(LocationCapturesTest, ARendererNotificationClearsTheFlaggedMapsAndAsksOnTheSecondFrame) {
  // Both routes must have the same effect, so the steps are run once for each, on a new location
  // with its own services.
  for (const bool fromNotifier : {false, true}) {
    SCOPED_TRACE(fromNotifier ? "graphics value notifier" : "rendering service");
    Services& services = NewServices();
    LocationLightingComponent* location = MakeLocation(
        CaptureData(LocationLightingComponent::kCaptureObjectMap | LocationLightingComponent::kCaptureBodyMap),
        &services);
    ASSERT_NE(location, nullptr);
    for (int i = 0; i < 3; ++i) Frame();
    // No AddRef here: the records are left to the location, which may free them when it clears its
    // slots. After the notification the test no longer uses these pointers.
    auto* objectMap = new LightingRecord();
    auto* bodyMap = new LightingRecord();
    RecordingRendering::Deliver(location->CaptureRequest(0), objectMap);
    RecordingRendering::Deliver(location->CaptureRequest(1), bodyMap);
    Frame();
    ASSERT_EQ(location->BodyMapSlot(), bodyMap);
    // Drops the two requests made after activation, so the counts below are of new requests only.
    services.rendering.submissions.clear();

    if (fromNotifier) {
      services.graphics.notifier.SetValue(7);
    } else {
      services.rendering.NotifyChange();
    }
    // No frame has run since the notification, so the maps are dropped within the call itself.
    EXPECT_EQ(location->ObjectMapSlot(), nullptr);
    EXPECT_EQ(location->BodyMapSlot(), nullptr);
    EXPECT_EQ(location->BoundObjectMap(), nullptr);
    // The wait is two frames here, against three after activation, so the first frame must still
    // send nothing.
    Frame();
    EXPECT_TRUE(services.rendering.submissions.empty());
    Frame();
    EXPECT_EQ(services.rendering.submissions.size(), 2u) << "both again on the second frame";
  }
}

TEST_F(LocationCapturesTest, ShutdownCancelsAPendingCaptureAndLeavesItsListeners) {
  Services& services = NewServices();
  GameObject* object = nullptr;
  LocationLightingComponent* location =
      MakeLocation(CaptureData(LocationLightingComponent::kCaptureBodyMap), &services, &object);
  ASSERT_NE(location, nullptr);
  for (int i = 0; i < 3; ++i) Frame();
  // Kept for comparing addresses only. The location lets its requests go in shutdown, so the
  // pointer must not be followed after that.
  EnvmapCaptureRequestBase* body = location->CaptureRequest(1);
  ASSERT_EQ(services.rendering.SubmissionsTo(body), 1u);
  EXPECT_EQ(services.rendering.listeners.size(), 1u);
  EXPECT_EQ(services.rendering.GetPerViewLightSource(), location);

  object->Deactivate();
  // Deactivation runs over several passes. The per-view source is already withdrawn at its end,
  // while the pending capture is cancelled only in the step below.
  PassUntil([object] { return !object->IsActive(); });
  EXPECT_EQ(services.rendering.GetPerViewLightSource(), nullptr) << "deactivation lets the renderer's source go";
  ReadinessReporter reporter;
  // Called directly, to run this one step of the shutdown without destroying the object, so its
  // effects can be read from the component. True means that it has nothing left to wait for.
  EXPECT_TRUE(location->ReadinessPhase3(reporter));
  ASSERT_EQ(services.rendering.cancels.size(), 1u);
  EXPECT_EQ(services.rendering.cancels[0], body);
  EXPECT_TRUE(services.rendering.listeners.empty());
  EXPECT_EQ(location->CaptureRequest(0), nullptr);
  // A subscription left behind would call into the location here, after it has shut down its
  // captures.
  services.graphics.notifier.SetValue(3);  // told to nobody
}

TEST_F(LocationCapturesTest, EachFrameViewGetsItsCulledLightsThroughThePerViewSource) {
  Services& services = NewServices();
  LocationLightingComponent* location = MakeLocation(CaptureData(0), &services);
  ASSERT_NE(location, nullptr);
  ILocationLighting* lighting = location;
  // The handles stay in scope to the end of the test, as a light is in use only while something
  // holds its handle.
  LightHandle<PointLightEntry> near = lighting->AddPointLight(nullptr);
  LightHandle<PointLightEntry> far = lighting->AddPointLight(nullptr);
  LightHandle<PointLightEntry> unlimited = lighting->AddPointLight(nullptr);
  LightHandle<SpotLightEntry> spot = lighting->AddSpotLight();
  LightHandle<BeamLightEntry> beam = lighting->AddBeamLight();
  LightHandle<DirectionalLightEntry> sun = lighting->AddDirectionalLight(false, 0.0f);
  near->position[0] = 50.0f;
  far->position[0] = 150.0f;
  unlimited->position[0] = 5000.0f;
  // At 5000 m this light is far outside the limit of 100, but with its range limit off the
  // distance isn't applied to it. View 0 therefore counts two point lights: this one and the one
  // at 50.
  unlimited->rangeLimited = 0;
  beam->end[0] = 10.0f;

  // View 0 takes light lists within 100 m, view 1 takes none, view 2 has
  // no distance limit.
  FrameViewList views;
  struct View {
    uint32_t flags;
    float distance;
    // View 1 has the same distance as view 0 but no flag, so its zeros come from the flag alone.
    // View 2 adds the light at 150 and reaches three.
    uint32_t points, spots, beams;
  } table[] = {{1, 100.0f, 2, 1, 1}, {0, 100.0f, 0, 0, 0}, {1, ViewRegistration::kNoLightDistance, 3, 1, 1}};
  for (const View& v : table) {
    ViewRegistration registration;
    registration.position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    registration.lightingFlags = v.flags;
    registration.lightDistance = v.distance;
    ASSERT_TRUE(views.Append(registration));
  }
  const void* list = &views;
  // The hub passes on a pointer to the list pointer, hence the extra address. The location culls
  // its lights for each view in this run, and the Give calls below hand out the results.
  services.viewHub.Run(&list);

  const IPerViewLightSource* source = services.rendering.GetPerViewLightSource();
  ASSERT_EQ(source, location);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("view " + std::to_string(i));
    CountingConsumer consumer;
    const LightSourceView view{i, 0};
    source->GivePointLights(consumer, view);
    source->GiveSpotLights(consumer, view);
    source->GiveBeamLights(consumer, view);
    source->GiveDirectionalLights(consumer, view);
    EXPECT_EQ(consumer.points, table[i].points);
    EXPECT_EQ(consumer.spots, table[i].spots);
    EXPECT_EQ(consumer.beams, table[i].beams);
    // Directional lights have no position to cull by, and the view without light lists gets the
    // sun as well.
    EXPECT_EQ(consumer.directional, 1u);
    if (i == 0) {
      ASSERT_NE(consumer.firstPoint, nullptr);
      // The records are packed floats that begin with the position, and the nearest light comes
      // first here.
      EXPECT_EQ(consumer.firstPoint[0], 50.0f) << "the packed record's position";
    }
  }
  // A view whose mask bits meet the location's view mask (a capture of the
  // location) sees none of its object lights; a view never culled nothing.
  lighting->SetViewMask(0x4u, false);
  CountingConsumer masked;
  // The mask 0x4 meets the location's 0x4, so the sun is withheld. The consumer is still called,
  // with a count of 0 in place of its initial 99.
  source->GiveDirectionalLights(masked, LightSourceView{0, 0x4u});
  EXPECT_EQ(masked.directional, 0u);
  // Three views were culled, with indices 0 to 2. Index 9 has no results and must give an empty
  // list; its mask of 0 rules out the view mask as the cause.
  source->GivePointLights(masked, LightSourceView{9, 0});
  EXPECT_EQ(masked.points, 0u);
  source->GiveShadowData(masked, LightSourceView{0, 0});
  EXPECT_EQ(masked.shadows, 99u) << "no assigner serves this location: no shadow data";
}

TEST_F(LocationCapturesTest, TheEnvironmentRotationAndCapturesFollowTheOwnersFrame) {
  for (const bool withFrame : {false, true}) {
    SCOPED_TRACE(withFrame ? "turned frame" : "no frame");
    Services& services = NewServices();
    services.withFrame = withFrame;
    // The turned frame has no translation of its own, so the 10 and 30 found in the capture below
    // can come only from the main view.
    services.rendering.mainView.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
    LocationLightingComponent* location = MakeLocation(CaptureData(0), &services);
    ASSERT_NE(location, nullptr);
    Frame();
    // Transposed: row i holds the i-th components of the three axes, the
    // third repeated.
    const float turned[3][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}};
    // Without a frame the fourth column is zero, while the turned matrix repeats its third column
    // there. In the turned case row 0 collects the x components of the axes, 0, 0 and 1, and ends
    // with a second 1.
    const float identity[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    const float(*expected)[4] = withFrame ? turned : identity;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(location->GetRootLightingNode()->transform[r][c], expected[r][c]) << r << "," << c;
        // The same rotation has to reach the root node and both of the service's entries, or
        // lighting and reflections would be turned differently.
        EXPECT_EQ(services.rendering.rotations[0][r][c], expected[r][c]);
        EXPECT_EQ(services.rendering.rotations[1][r][c], expected[r][c]);
      }
    }
    // The capture takes its position from the main view and its orientation from the owner's
    // frame. Its rows are the axes themselves, not transposed as above, so row 0 is X = (0, 0,
    // -1).
    const oMatrix44 capture = location->CaptureRequest(0)->GetTransform();
    float x[4];
    capture.translation.Store(x);
    EXPECT_EQ(x[0], 10.0f);
    EXPECT_EQ(x[2], 30.0f);
    float axis[4];
    capture.rows[0].Store(axis);
    EXPECT_EQ(axis[2], withFrame ? -1.0f : 0.0f) << "the frame's X axis";
  }
}

TEST_F(LocationCapturesTest, AnItemSourceIsKeptAndMarksTheLocationChangedUntilItsNextActiveFrame) {
  Services& services = NewServices();
  LocationLightingComponent* location = MakeLocation(CaptureData(0), &services);
  ASSERT_NE(location, nullptr);
  const float first[3] = {1.0f, 2.0f, 3.0f};
  const float second[3] = {-4.0f, 5.0f, 0.5f};
  // The item handle is empty; the mark and the two vectors are kept all the same, and the mark is
  // set within the call.
  location->SetItemSource(ItemHandle(), "HangarLights", first, second);
  EXPECT_TRUE(location->ItemSourceChanged());
  EXPECT_EQ(location->SourceVector(0)[2], 3.0f);
  EXPECT_EQ(location->SourceVector(1)[0], -4.0f);
  // One frame takes the mark away, so whoever reacts to the change has to look at it before the
  // location's next update.
  Frame();
  EXPECT_FALSE(location->ItemSourceChanged());
  EXPECT_EQ(location->SourceVector(1)[2], 0.5f) << "the source itself stays";
}

TEST_F(LocationCapturesTest, ALinkSetsTheOtherLocationsLinkedBitOnlyBetweenLinkableLocationsWithABodyMap) {
  struct Case {
    const char* name;
    bool sourceLinkable, targetLinkable, sourceHasBodyMap;
    bool linked;
  } cases[] = {
      {"both linkable with a body map", true, true, true, true},
      {"source not linkable", false, true, true, false},
      {"target not linkable", true, false, true, false},
      {"no body map", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Services& sourceServices = NewServices();
    Services& targetServices = NewServices();
    LocationLightingData sourceData = CaptureData(0);
    sourceData.linkable = c.sourceLinkable ? 1 : 0;
    LocationLightingData targetData = CaptureData(0);
    targetData.linkable = c.targetLinkable ? 1 : 0;
    LocationLightingComponent* source = MakeLocation(sourceData, &sourceServices);
    LocationLightingComponent* target = MakeLocation(targetData, &targetServices);
    // MakeLocation appends its handle, so this is the target's only because the target was made
    // last. Keep the order of the two calls.
    const GameObjectHandle targetHandle = handles_.back();
    ASSERT_TRUE(source != nullptr && target != nullptr);
    // The only difference between the first row and the last. The record is handed over without a
    // reference of the test's own.
    if (c.sourceHasBodyMap) source->SetBodyEnvmap(new LightingRecord());
    // The location code's visit as the source of the link.
    static_cast<ILocationTransitionListener*>(source)->PreparedAsSource(targetHandle);
    // No frame is needed, as the link is made within the visit. The bit lands on the target; the
    // source's own flags stay at zero even when the link succeeds.
    EXPECT_EQ((target->LinkFlags() & LocationLightingComponent::kLinkedBit) != 0, c.linked);
    EXPECT_EQ(source->LinkFlags(), 0u);
  }
}

}  // namespace
