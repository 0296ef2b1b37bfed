// The environment map capture service on the recording device with a fake
// pipeline context, request, filter and observer: the frame sequence of one
// capture (targets, the wait, one face a frame copied into its texture, the
// filter stepped until finished, the result delivered) with a second request
// queued behind it; the face sequence with one and two GPUs; the face
// cameras; unfiltered captures into one cube; a given cube; cancelling;
// targets that cannot be made; no filter.
#include "engine/postfx/envmap_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/quad_renderer.h"
#include "platform/d3d11/sd3d_renderer_kernels.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/postfx/device_images.h"
#include "tests/support/temp_folder.h"

namespace {

using postfx_test::DeviceImage;

// Small enough to compare each texel, and easy to charge by hand: one half-float face is 8 * 8
// texels of 8 bytes, 512 bytes.
constexpr uint32_t kFaceEdge = 8;

// Stands in for the pipeline. It renders nothing and only counts the views asked for; the fixture
// watches that count to know when to hand a picture back. It never reports a GPU reset.
class FakeContext : public EnvmapCaptureContext {
 public:
  uint32_t GpuIndex() const override { return gpu; }
  uint32_t GpuCount() const override { return gpus; }
  bool GpuReset() const override { return false; }
  void SetCaptureFlag(bool on) override { captureFlag = on; }
  void RenderCaptureView(RenderCamera*) override { ++viewsAsked; }

  uint32_t gpu = 0, gpus = 1;
  bool captureFlag = false;
  uint32_t viewsAsked = 0;
};

// Records what the service tells it and answers the service's questions from plain fields, which a
// test sets before it makes the request.
class FakeRequest : public EnvmapCaptureRequestBase {
 public:
  ~FakeRequest() override {
    if (result != nullptr) result->Release();
  }
  // Takes the new reference before dropping the old one, so being given the same record twice
  // cannot destroy it in between. The request owns one reference until its destructor.
  void SetResult(LightingRecord* const& r) override {
    if (r != nullptr) r->AddRef();
    if (result != nullptr) result->Release();
    result = r;
    ++results;
  }
  void OnStatus(uint32_t status, const oVector4& a, const oVector4&) override {
    statuses.push_back(status);
    // Keeps one lane of the first vector, enough to show that the vector passed with the request
    // comes back.
    lastA = a.x();
  }
  bool HasTransform() override { return ownTransform; }
  oMatrix44 GetTransform() override { return transform; }
  bool WantsFiltering() override { return filtering; }
  bool WantsHdr() override { return hdr; }
  bool WantsCompressed() override { return compressed; }

  std::vector<uint32_t> statuses;
  LightingRecord* result = nullptr;
  uint32_t results = 0;
  float lastA = 0.0f;
  bool ownTransform = false, filtering = true, hdr = true, compressed = false;
  oMatrix44 transform = oMatrix44::Identity();
};

// A filter that finishes after a set number of steps. It holds its own reference to the record, so
// the record outlives the requests that receive it.
class FakeFilter : public EnvmapFilter {
 public:
  FakeFilter() {
    record = new LightingRecord();
    record->AddRef();
  }
  ~FakeFilter() override { record->Release(); }
  void FilterCube(o3dTexture* cube) override { given = cube; }
  void BeginFaces(o3dTexture* const f[6]) override {
    for (int i = 0; i < 6; ++i) faces[i] = f[i];
    began = true;
  }
  void Step(o3dDeviceContext*, GpuProgressMask*) override { ++steps; }
  LightingRecord* const& GetResult() override { return record; }
  // Only counts. The steps are not set back, so a later job on the same fake starts with the steps
  // already made.
  void Reset() override { ++resets; }
  bool IsFinished() override { return steps >= stepsNeeded; }

  LightingRecord* record;
  o3dTexture* given = nullptr;
  o3dTexture* faces[6] = {};
  bool began = false;
  uint32_t steps = 0, stepsNeeded = 2, resets = 0;
};

// Collects the events in one string, so a single comparison checks their order as well as their
// number.
class FakeObserver : public EnvmapCaptureObserver {
 public:
  void CaptureStarted(const EnvmapCaptureSettings& s) override {
    events += "started " + std::to_string(s.faceSize) + ";";
  }
  void CaptureFinished() override { events += "finished;"; }
  void CaptureCancelled() override { events += "cancelled;"; }
  std::string events;
};

// Drives the service frame by frame without a renderer: the context counts the views asked for,
// and prepared pictures take the place of rendered ones.
class EnvmapCaptureTest : public postfx_test::DeviceImageTest {
 protected:
  void SetUp() override {
    DeviceImageTest::SetUp();
    // The service gets plain pointers to the filter and observer members. TearDown destroys the
    // service before those members go.
    service = std::make_unique<EnvmapCaptureService>(device);
    service->SetFilter(&filter);
    service->SetObserver(&observer);
    MakePictures(o3dFormat_R16G16B16A16f_In16);
  }
  // The capture view's six pictures, one colour each, in the faces' format
  // (a rendered view is copied as it is).
  void MakePictures(uint32_t format, uint32_t edge = kFaceEdge) {
    o3dDeviceContext* device3d = o3dDeviceContext::Current();
    for (uint32_t f = 0; f < 6; ++f) {
      // Red climbs from 0.125 to 0.75 while green falls from 0.875 to 0.25, so a face copied to
      // the wrong place shows up in two channels.
      const float v = 0.125f * static_cast<float>(f + 1);
      const float colour[4] = {v, 1.0f - v, 0.5f, 1.0f};
      pictures[f] = Keep(device->CreateTexture(format, edge, edge, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead));
      o3dSurface* s = pictures[f]->GetSurface(0, 0);
      device3d->SetRenderTarget(0, s);
      device3d->ClearTargets(1, colour, 1.0f, 0);
      // The target is unbound before its surface is released, so the context does not keep a
      // picture bound that is later read as a copy source.
      device3d->SetRenderTarget(0, nullptr);
      s->Release();
    }
  }
  // The service goes first, while the device it was made with still exists.
  void TearDown() override {
    service.reset();
    DeviceImageTest::TearDown();
  }
  void Request(FakeRequest* request, uint32_t size = kFaceEdge, o3dTexture* cube = nullptr) {
    EnvmapCaptureSettings settings;
    settings.faceSize = size;
    // The 7 in the second vector is what the request later finds in lastA. The near and far
    // distances, 0.5 and 900, are checked on the face cameras. The 0 after the cube is the save
    // flags: nothing is written to disk.
    service->RequestCapture(oVector4(1, 2, 3, 1), oVector4(7, 0, 0, 0), oVector4(), 0.5f, 900.0f, request, cube, 0,
                            settings);
  }
  // One frame: the pipeline prepares the camera, the manager ticks, and an
  // asked-for capture view renders the picture of the face being looked at.
  bool Frame() {
    // The camera has to be prepared before the tick. The face is then read before the tick too, so
    // it names the face the camera was set up for even if the tick moves on.
    service->PrepareFaceCamera();
    const uint32_t asked = context.viewsAsked;
    const uint32_t face = service->CameraFace();
    const bool busy = service->Tick(&context);
    // Waiting, hand-over and filter frames ask for no view. Only a rise in the count brings a
    // picture and an entry in the list of rendered faces.
    if (context.viewsAsked != asked) {
      rendered.push_back(face);
      o3dSurface* s = pictures[face]->GetSurface(0, 0);
      service->OnCaptureViewRendered(&context, s);
      s->Release();
    }
    return busy;
  }
  // A readable float copy of one face of a texture.
  DeviceImage ReadFace(o3dTexture* texture, uint32_t face) {
    // Copying into a float target lets half-float and byte textures be read and compared in the
    // same way.
    o3dTexture* copy = FloatTarget(texture->Width(), texture->Height());
    o3dSurface* from = texture->GetSurface(face, 0);
    o3dSurface* to = copy->GetSurface(0, 0);
    o3dDeviceContext::Current()->CopySurface(from, nullptr, to, nullptr);
    from->Release();
    to->Release();
    return ReadImage(copy);
  }
  // Both sides go through the same conversion to float, so rounding in a byte format affects them
  // alike and the small tolerance holds.
  void ExpectFace(o3dTexture* texture, uint32_t face, uint32_t picture) {
    const DeviceImage got = ReadFace(texture, face);
    const DeviceImage want = ReadFace(pictures[picture], 0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(got[i][c], want[i][c], 1e-3f) << "face " << face << " texel " << i;
    }
  }

  FakeContext context;
  FakeFilter filter;
  FakeObserver observer;
  std::unique_ptr<EnvmapCaptureService> service;
  o3dTexture* pictures[6] = {};
  // One entry for each view handed back, in order. With two GPUs a face appears twice.
  std::vector<uint32_t> rendered;
};

// The first capture takes eleven frames: one wait, six faces, one hand-over, two filter steps and
// one delivery. States seen on the way are 2 while waiting, 4 while filtering and, in other tests,
// 3 while rendering and 0 when idle.
TEST_F(EnvmapCaptureTest, ACaptureWaitsRendersSixFacesFiltersAndDeliversThenStartsTheQueuedOne) {
  FakeRequest first, second;
  Request(&first);
  EXPECT_EQ(first.statuses, (std::vector<uint32_t>{1, 1})) << "accepted, then started";
  EXPECT_EQ(first.lastA, 7.0f) << "the request's vectors come back with its status";
  EXPECT_EQ(observer.events, "started 8;");
  EXPECT_EQ(service->GetState(), 2u);
  EXPECT_STREQ(service->CaptureName(), "CrossCapture-0");
  ASSERT_TRUE(service->TargetsReady());
  for (uint32_t i = 0; i < 6; ++i) {
    ASSERT_NE(service->Face(i), nullptr);
    EXPECT_EQ(service->Face(i)->Width(), kFaceEdge);
    EXPECT_EQ(service->Face(i)->Format(), static_cast<uint32_t>(o3dFormat_R16G16B16A16f_In16));
  }
  // Six faces of 64 texels at 8 bytes each: 3072 bytes.
  EXPECT_EQ(service->ChargedBytes(), 6u * 8 * kFaceEdge * kFaceEdge);
  // The second request of the frame waits.
  Request(&second);
  // A single 1 means accepted but not started; the second 1 comes when the request becomes the
  // current one.
  EXPECT_EQ(second.statuses, (std::vector<uint32_t>{1}));
  EXPECT_EQ(service->QueuedCount(), 1u);

  EXPECT_TRUE(Frame());
  EXPECT_EQ(context.viewsAsked, 0u) << "the first tick waits";
  // Then one face a frame: six frames ask for views, the next hands over.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Frame()) << i;
  EXPECT_TRUE(context.captureFlag);
  EXPECT_EQ(rendered, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(filter.began);
  // The tick reports busy while waiting and rendering only. From the hand-over on it returns
  // false, although the capture is not yet delivered.
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(context.captureFlag);
  EXPECT_EQ(service->GetState(), 4u);
  ASSERT_TRUE(filter.began);
  for (uint32_t f = 0; f < 6; ++f) {
    // The filter is given the service's own face textures and not copies, so the service has to
    // keep them until the filter has finished.
    EXPECT_EQ(filter.faces[f], service->Face(f));
    ExpectFace(service->Face(f), 0, f);
  }

  // One filter step a frame until it is finished; then the result.
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(Frame());
  EXPECT_EQ(filter.steps, 2u);
  EXPECT_EQ(first.results, 0u);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(first.results, 1u);
  EXPECT_EQ(first.result, filter.record);
  // Status 2 follows the two 1s once the result has been delivered.
  EXPECT_EQ(first.statuses, (std::vector<uint32_t>{1, 1, 2}));
  EXPECT_EQ(filter.resets, 1u);
  EXPECT_EQ(observer.events, "started 8;finished;started 8;");
  // The queued request started on the same tick, with targets of its own.
  EXPECT_EQ(second.statuses, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(service->CurrentRequest(), &second);
  EXPECT_EQ(service->GetState(), 2u);
  EXPECT_STREQ(service->CaptureName(), "CrossCapture-1");
  EXPECT_EQ(service->QueuedCount(), 0u);
}

// Each GPU has to render a face itself, so with two GPUs taking turns the face list doubles and
// the counter moves only after both have drawn the face.
TEST_F(EnvmapCaptureTest, WithTwoGpusEveryFaceIsRenderedOncePerGpuBeforeTheCounterMoves) {
  struct Case {
    uint32_t gpus;
    std::vector<uint32_t> faces;
  };
  const Case cases[] = {
      {1, {0, 1, 2, 3, 4, 5}},
      {2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gpus);
    // A new service for each case starts its face counter and queue afresh. The filter is shared
    // by the cases, so its began flag has to be cleared by hand.
    service = std::make_unique<EnvmapCaptureService>(device);
    service->SetFilter(&filter);
    filter.began = false;
    rendered.clear();
    context.gpus = c.gpus;
    FakeRequest request;
    Request(&request);
    uint32_t frame = 0;
    std::vector<uint32_t> counters;
    // The bound ends the loop if filtering is never reached. Two GPUs need about 14 frames: one
    // wait, twelve views and the hand-over.
    while (service->GetState() != 4u && frame < 40) {
      // Frames alternate between the GPUs: with two, frame 0 runs on GPU 0, frame 1 on GPU 1,
      // frame 2 on GPU 0 again.
      context.gpu = frame++ % c.gpus;
      Frame();
      counters.push_back(service->FaceCounter());
    }
    EXPECT_EQ(rendered, c.faces);
    EXPECT_TRUE(filter.began);
    if (c.gpus == 2) {
      // After the wait, the counter moves every second frame.
      EXPECT_EQ(counters[1], 0u);
      // Frame 0 is the wait. Frames 1 and 2 both render face 0, on GPU 1 and then GPU 0, and the
      // second of them moves the counter to 1.
      EXPECT_EQ(counters[2], 1u);
      EXPECT_EQ(counters[3], 1u);
      EXPECT_EQ(counters[4], 2u);
    }
    for (uint32_t f = 0; f < 6; ++f) ExpectFace(service->Face(f), 0, f);
    // The request lives in this pass of the loop, so the service has to let go of it before it is
    // destroyed.
    service->CancelAll();
  }
}

TEST_F(EnvmapCaptureTest, EachFaceCameraLooksAlongItsAxisOfTheCaptureTransform) {
  FakeRequest request;
  // With its own transform the request decides both axes and place: the cameras stand at (5, 6, 7)
  // and not at the (1, 2, 3) passed to RequestCapture.
  request.ownTransform = true;
  // Axes rotated a quarter turn about Z: X' = +Y, Y' = -X, Z' = Z.
  request.transform.rows[0] = oVector4(0, 1, 0, 0);
  request.transform.rows[1] = oVector4(-1, 0, 0, 0);
  request.transform.rows[2] = oVector4(0, 0, 1, 0);
  request.transform.translation = oVector4(5, 6, 7, 1);
  Request(&request);
  struct Case {
    float forward[3], up[3];
  };
  // Faces look along +X', -X', +Y', -Y', +Z' and -Z'. Face 0 looks along X' = (0, 1, 0) with Y' =
  // (-1, 0, 0) as up. Faces 2 and 3 look along Y' itself and so need another up: -Z' and +Z'.
  const Case cases[6] = {
      {{0, 1, 0}, {-1, 0, 0}}, {{0, -1, 0}, {-1, 0, 0}}, {{-1, 0, 0}, {0, 0, -1}},
      {{1, 0, 0}, {0, 0, 1}},  {{0, 0, 1}, {-1, 0, 0}},  {{0, 0, -1}, {-1, 0, 0}},
  };
  std::vector<uint32_t> seen;
  while (service->GetState() != 4u && seen.size() < 20) {
    service->PrepareFaceCamera();
    const uint32_t face = service->CameraFace();
    const uint32_t asked = context.viewsAsked;
    service->Tick(&context);
    // The wait and the hand-over ask for no view and have no camera to check.
    if (context.viewsAsked == asked) continue;
    seen.push_back(face);
    SCOPED_TRACE(face);
    RenderCamera& cam = service->Camera();
    for (int i = 0; i < 3; ++i) {
      // Row 2 of the camera's transform is its view direction and row 1 its up direction.
      EXPECT_NEAR(cam.transform.rows[2].Lane(i), cases[face].forward[i], 1e-6f);
      EXPECT_NEAR(cam.transform.rows[1].Lane(i), cases[face].up[i], 1e-6f);
    }
    EXPECT_EQ(cam.transform.translation.x(), 5.0f);
    EXPECT_EQ(cam.transform.translation.z(), 7.0f);
    // A quarter turn, pi / 2, with a square aspect: six such views cover the cube without gaps or
    // overlap.
    EXPECT_FLOAT_EQ(cam.fieldOfView, 1.5707964f);
    EXPECT_EQ(cam.aspectRatio, 1.0f);
    EXPECT_EQ(cam.nearDistance, 0.5f);
    EXPECT_EQ(cam.farDistance, 900.0f);
    EXPECT_EQ(cam.dirty, static_cast<uint32_t>(RenderCamera::kDirtyAll));
    o3dSurface* s = pictures[face]->GetSurface(0, 0);
    // The steps of Frame are written out here because the camera has to be checked between the
    // tick and the hand-back of the rendered view.
    service->OnCaptureViewRendered(&context, s);
    s->Release();
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

// Without filtering the six views go into the faces of one cube, and that cube is the result. A
// filter is set all the same, to show that it is not used.
TEST_F(EnvmapCaptureTest, AnUnfilteredCaptureFillsOneCubeAndDeliversItAsBothTextures) {
  struct Case {
    const char* name;
    bool hdr, compressed;
    uint32_t format;
  };
  const Case cases[] = {
      {"half float", true, false, o3dFormat_R16G16B16A16f_In16},
      {"bytes", false, false, o3dFormat_B8G8R8A8un_In8},
      {"compressed", false, true, o3dFormat_BC_DXT5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A block-compressed texture cannot be a render target, so the pictures for that case are
    // plain bytes.
    MakePictures(c.compressed ? uint32_t{o3dFormat_B8G8R8A8un_In8} : c.format);
    FakeRequest request;
    request.filtering = false;
    request.hdr = c.hdr;
    request.compressed = c.compressed;
    Request(&request);
    ASSERT_TRUE(service->TargetsReady());
    EXPECT_EQ(service->Face(0), nullptr);
    o3dTexture* cube = service->Cube();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->Faces(), 6u);
    EXPECT_EQ(cube->Format(), c.format);
    rendered.clear();
    while (service->GetState() != 4u && rendered.size() < 10) Frame();
    EXPECT_EQ(rendered.size(), 6u);
    // The compressed cube is checked by format and number of faces only, since block compression
    // does not keep colours within the tolerance of ExpectFace.
    if (!c.compressed) {
      for (uint32_t f = 0; f < 6; ++f) ExpectFace(cube, f, f);
    }
    // An extra reference keeps the cube alive for the comparisons below whatever the service and
    // the record do with theirs; it is given back at the end of the case.
    cube->AddRef();
    Frame();
    // One frame leads from state 4 straight to idle, as there are no filter steps to wait for.
    EXPECT_EQ(service->GetState(), 0u);
    ASSERT_NE(request.result, nullptr);
    EXPECT_EQ(request.result->textureA, cube);
    EXPECT_EQ(request.result->textureB, cube);
    EXPECT_EQ(request.result->modeA, 1u);
    EXPECT_EQ(request.result->modeB, 0u);
    EXPECT_EQ(request.result->refCount, 1) << "the request's reference only";
    EXPECT_EQ(request.statuses, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_FALSE(filter.began);
    EXPECT_EQ(service->Cube(), nullptr);
    EXPECT_EQ(service->ChargedBytes(), 0u);
    cube->Release();
  }
}

// A cube that already exists needs no targets, wait or views: the request enters state 4 at once
// and the observer hears nothing.
TEST_F(EnvmapCaptureTest, AGivenCubeGoesStraightToTheFilterAndQueuedCubesAreCounted) {
  o3dTexture* cube = Keep(device->CreateCubeTexture(o3dFormat_R16G16B16A16f_In16, kFaceEdge, 1, 0));
  ASSERT_NE(cube, nullptr);
  const int32_t refs = cube->RefCount();
  FakeRequest first, second;
  Request(&first, kFaceEdge, cube);
  EXPECT_EQ(service->GetState(), 4u);
  EXPECT_EQ(filter.given, cube);
  EXPECT_EQ(observer.events, "") << "no capture starts";
  Request(&second, kFaceEdge, cube);
  // The current job adds no reference to the cube. Only the queued request does, so that the cube
  // lasts until its turn.
  EXPECT_EQ(cube->RefCount(), refs + 1) << "the queue holds one";
  while (first.results == 0 && filter.steps < 10) Frame();
  EXPECT_EQ(first.result, filter.record);
  // The second starts with the filter given its cube, and its reference drops.
  EXPECT_EQ(service->CurrentRequest(), &second);
  // The queue's reference ends when the request starts, which brings the count back to where it
  // began.
  EXPECT_EQ(cube->RefCount(), refs);
}

TEST_F(EnvmapCaptureTest, CancellingResetsTheFilterOrDropsTheQueuedRequestAndStartsTheNext) {
  o3dTexture* cube = Keep(device->CreateCubeTexture(o3dFormat_R16G16B16A16f_In16, kFaceEdge, 1, 0));
  const int32_t refs = cube->RefCount();
  FakeRequest current, queuedCube, last;
  // Far more steps than the test makes, so the capture is still being filtered when it is
  // cancelled.
  filter.stepsNeeded = 100;
  Request(&current);
  Request(&queuedCube, kFaceEdge, cube);
  Request(&last);
  while (service->GetState() != 4u) Frame();
  Frame();
  EXPECT_EQ(filter.steps, 1u);

  // A queued one: removed, its cube reference dropped.
  service->Cancel(&queuedCube);
  // Status 3 means cancelled. There is only one 1 before it because this request never started.
  EXPECT_EQ(queuedCube.statuses, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(cube->RefCount(), refs);
  EXPECT_EQ(service->QueuedCount(), 1u);
  EXPECT_EQ(service->GetState(), 4u);

  // The current one while filtering: the filter is reset and the next starts.
  service->Cancel(&current);
  EXPECT_EQ(current.statuses, (std::vector<uint32_t>{1, 1, 3}));
  EXPECT_EQ(current.results, 0u);
  EXPECT_EQ(filter.resets, 1u);
  EXPECT_FALSE(context.captureFlag);
  // The observer hears of the current capture only: the cancelled queued request leaves no event.
  // The next capture starts inside Cancel, without waiting for a frame.
  EXPECT_EQ(observer.events, "started 8;cancelled;started 8;");
  EXPECT_EQ(service->CurrentRequest(), &last);
  EXPECT_EQ(service->GetState(), 2u);
  EXPECT_EQ(last.statuses, (std::vector<uint32_t>{1, 1}));

  // Everything, mid-capture.
  Frame();
  Frame();
  // The first frame was the wait and the second rendered a face, so the cancel now falls in the
  // middle of rendering.
  EXPECT_EQ(service->GetState(), 3u);
  FakeRequest waiting;
  Request(&waiting);
  service->CancelAll();
  EXPECT_EQ(waiting.statuses, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(last.statuses, (std::vector<uint32_t>{1, 1, 3}));
  EXPECT_EQ(service->GetState(), 0u);
  EXPECT_EQ(service->CurrentRequest(), nullptr);
  EXPECT_EQ(service->ChargedBytes(), 0u);
  // The count of 1 comes from the earlier cancel during filtering.
  EXPECT_EQ(filter.resets, 1u) << "no filter reset outside filtering";
}

TEST_F(EnvmapCaptureTest, TargetsThatCannotBeMadeAreTriedAgainAndNoFilterEndsWithoutAResult) {
  FakeRequest big;
  // Beyond the device's 16-bit sizes: no faces.
  Request(&big, 70000);
  EXPECT_EQ(service->GetState(), 2u);
  EXPECT_FALSE(service->TargetsReady());
  // While the targets are missing the service stays in state 2 and keeps reporting busy, without
  // asking for a view.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame());
  EXPECT_EQ(context.viewsAsked, 0u);
  EXPECT_EQ(service->GetState(), 2u);
  // Clears the way for the next request, which would otherwise be queued behind one that cannot
  // proceed.
  service->Cancel(&big);

  service->SetFilter(nullptr);
  FakeRequest plain;
  Request(&plain);
  while (service->GetState() != 4u) Frame();
  Frame();
  // Without a filter the six faces are still rendered and state 4 is reached; the frame after that
  // ends the job, frees the targets and delivers nothing.
  EXPECT_EQ(service->GetState(), 0u);
  EXPECT_EQ(plain.results, 0u);
  EXPECT_EQ(service->CurrentRequest(), nullptr);
  EXPECT_EQ(service->ChargedBytes(), 0u);
}

// Face and cross images: a renderer's quads with the built-in blit.
class EnvmapCaptureImagesTest : public EnvmapCaptureTest {
 protected:
  // The service made by the base fixture has no quad renderer, so it is replaced by one that has.
  // The filter has to be set again on the new service; the observer is left out.
  void SetUp() override {
    EnvmapCaptureTest::SetUp();
    sd3d::RegisterRendererKernels();
    // The effect is loaded without parameters, so this only gives the loader a place to point at.
    const o3dxEffectParam* none = nullptr;
    blit = std::make_unique<QuadRenderer>(device, effects,
                                          LoadBuiltinEffect(effects, "oFragmentUtils", nullptr, 0, &none));
    service = std::make_unique<EnvmapCaptureService>(device, blit.get());
    service->SetFilter(&filter);
    ASSERT_TRUE(temp.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    // The folder as the graphics manager gives it, ending in its separator.
    oStringA name;
    NormalisePath(name, oStringA((temp.Path() + "/shots").c_str()));
    service->SetOutputFolder((std::string(name.Text()) + "\\").c_str());
    folder = temp.Path() + "/shots/";
  }
  void TearDown() override {
    // The service holds a plain pointer to the quad renderer and so has to go before it. The reset
    // in the base TearDown then finds an empty pointer, which is harmless.
    service.reset();
    blit.reset();
    oFileSystem::ShutDown();
    EnvmapCaptureTest::TearDown();
  }
  // One capture of `edge` with save flags 3 on one GPU.
  void Capture(FakeRequest* request, uint32_t edge) {
    EnvmapCaptureSettings settings;
    settings.faceSize = edge;
    service->RequestCapture(oVector4(0, 0, 0, 1), oVector4(), oVector4(), 1.0f, 100.0f, request, nullptr, 3, settings);
    while (service->GetState() != 4u) Frame();
  }
  test_support::TempFolder temp{"engine_envmap_capture_test_"};
  std::unique_ptr<QuadRenderer> blit;
  std::string folder;  // the same on the platform's side
};

TEST_F(EnvmapCaptureImagesTest, SaveFlagsWriteSixFacesAndAVerticalCrossNamedByGpu) {
  struct Case {
    const char* name;
    bool hdr;
    uint32_t format;
    const char* extension;
  };
  const Case cases[] = {
      {"half float", true, o3dFormat_R16G16B16A16f_In16, ".hdr"},
      {"then bytes of the same size", false, o3dFormat_B8G8R8A8un_In8, ".bmp"},
  };
  constexpr uint32_t d = 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use the same size and differ in format only, so a cross kept from the first case
    // by size alone would fail the format check.
    MakePictures(c.format, d);
    FakeRequest request;
    request.hdr = c.hdr;
    Capture(&request, d);
    // Files are named after the capture, then the face, then the GPU. The cross has no face part.
    const std::string base = folder + service->CaptureName();
    for (const char* suffix : {"_PX", "_NX", "_PY", "_NY", "_PZ", "_NZ"}) {
      EXPECT_TRUE(std::filesystem::exists(base + suffix + "_GPU0" + c.extension)) << suffix;
    }
    EXPECT_TRUE(std::filesystem::exists(base + "_GPU0" + c.extension));
    EXPECT_FALSE(std::filesystem::exists(base + "_GPU1" + c.extension));

    o3dTexture* cross = service->CrossTexture();
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->Width(), 3 * d);
    EXPECT_EQ(cross->Height(), 4 * d);
    EXPECT_EQ(cross->Format(), c.format) << "rebuilt in the request's format";
    // Each face upright in its cell; the other cells empty.
    const DeviceImage texels = ReadFace(cross, 0);
    // Column and row of each face in a cross three cells wide and four high: +X at (2, 1), -X at
    // (0, 1), +Y on top, -Y, +Z and -Z in the middle column.
    const uint32_t cells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};
    auto texel = [&](uint32_t x, uint32_t y) { return texels[size_t{y} * 3 * d + x]; };
    for (uint32_t f = 0; f < 6; ++f) {
      const DeviceImage want = ReadFace(pictures[f], 0);
      // The first and last texel on the cell's diagonal: a face drawn one texel off would show a
      // neighbouring cell or the empty ground at one of them.
      for (const uint32_t corner : {0u, d - 1}) {
        // With d = 256, face 0 is read at (512, 256) and (767, 511). The first texel of the
        // picture is enough to compare with, since a picture has a single colour.
        const auto got = texel(cells[f][0] * d + corner, cells[f][1] * d + corner);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[0][ch], 2e-3f) << "face " << f;
      }
    }
    EXPECT_EQ(texel(d / 2, d / 2)[0], 0.0f) << "the top-left cell";
    EXPECT_EQ(texel(2 * d + d / 2, 3 * d + d / 2)[0], 0.0f) << "the bottom-right cell";

    // The next cross starts empty.
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(service->GetState(), 0u);
    // Row 384, column 640 is the middle of the +X cell, which held red 0.125 before. Reading 0
    // there shows that the cross was cleared.
    EXPECT_EQ(ReadFace(cross, 0)[size_t{d + d / 2} * 3 * d + 2 * d + d / 2][0], 0.0f);
  }
}

// Update names the current GPU, the number of GPUs and whether that GPU was reset. MarkDone then
// sets its bit and returns true, clearing the mask, once the bits of all GPUs are set.
TEST(GpuProgressMaskTest, AStepCompletesOnceEveryGpuHasDoneItAndAResetUndoesTheCurrentGpus) {
  GpuProgressMask m;
  m.Update(0, 1, false);
  EXPECT_TRUE(m.WouldComplete());
  EXPECT_TRUE(m.MarkDone()) << "one GPU completes at once";

  m.Update(0, 2, false);
  EXPECT_FALSE(m.WouldComplete());
  EXPECT_FALSE(m.MarkDone());
  // A reset on GPU 0 takes its bit back.
  m.Update(0, 2, true);
  EXPECT_EQ(m.doneMask, 0u);
  EXPECT_FALSE(m.MarkDone());
  m.Update(1, 2, false);
  // Asks whether marking the current GPU would finish the step, without marking it: GPU 0 is done,
  // so GPU 1 is the last one.
  EXPECT_TRUE(m.WouldComplete());
  EXPECT_TRUE(m.MarkDone());
  EXPECT_EQ(m.doneMask, 0u);

  // Done bits of GPUs that are gone are dropped.
  m.Update(1, 2, false);
  m.MarkDone();
  // GPU 1 had set its bit. With the count down to one that bit no longer belongs to a GPU and must
  // not count towards a later step.
  m.Update(0, 1, false);
  EXPECT_EQ(m.doneMask, 0u);

  // Eight GPUs: all eight bits.
  for (uint32_t gpu = 0; gpu < 8; ++gpu) {
    m.Update(gpu, 8, false);
    // GPUs 0 to 6 each return false; the eighth completes the step.
    EXPECT_EQ(m.MarkDone(), gpu == 7) << gpu;
  }
}

// A registered maker is asked for kinds 0 to 4 only, with the caller's
// tools; clearing it puts back the built-in one, which makes nothing
// without a device to draw with.
uint32_t gMakerCalls = 0;
// Kept only to compare addresses: it shows that the maker receives the caller's own tools object.
const PipelineDrawTools* gMakerTools = nullptr;
EnvmapFilter* MakeFakeFilterOfKind(uint32_t, const EnvmapFilterSize&, const PipelineDrawTools& tools) {
  ++gMakerCalls;
  gMakerTools = &tools;
  return new FakeFilter();
}

// The built-in maker is tried before and after the fake one, both times with tools that have no
// device. Kind 5 must be turned away before a maker is called, so both the call count and the
// tools pointer stay empty.
TEST(EnvmapFilterMakerTest, KindsAboveFourGiveNoFilterAndTheBuiltInMakerNeedsADevice) {
  const PipelineDrawTools none;
  EXPECT_EQ(CreateEnvmapFilter(0, EnvmapFilterSize(), none), nullptr);
  SetEnvmapFilterMaker(&MakeFakeFilterOfKind);
  for (uint32_t kind = 0; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    gMakerCalls = 0;
    gMakerTools = nullptr;
    // The caller owns the filter it is given, so each fake is deleted at the end of its pass.
    std::unique_ptr<EnvmapFilter> filter(CreateEnvmapFilter(kind, EnvmapFilterSize(), none));
    EXPECT_EQ(filter != nullptr, kind <= 4);
    EXPECT_EQ(gMakerCalls, kind <= 4 ? 1u : 0u);
    EXPECT_EQ(gMakerTools, kind <= 4 ? &none : nullptr);
  }
  // The maker is shared by the whole process, so the fake has to be taken out again or it would
  // also serve later tests.
  SetEnvmapFilterMaker(nullptr);
  gMakerCalls = 0;
  EXPECT_EQ(CreateEnvmapFilter(1, EnvmapFilterSize(), none), nullptr);
  EXPECT_EQ(gMakerCalls, 0u);
}

}  // namespace
