// EnvmapCaptureService: turns requests to capture the surroundings of a
// point into environment maps. Requests queue oldest first; the current
// one gets six face textures (or, when it wants the capture unfiltered, one
// cube), the pipeline renders one capture view a frame through the
// service's cube camera, each rendered face is copied into its texture, the
// six faces go to the EnvmapFilter, which is stepped once a frame until it
// is finished, and the filter's LightingRecord (or a record of the
// unfiltered cube) is delivered to the request. With alternate-frame GPUs
// every step is repeated until each GPU has done it (GpuProgressMask).
//
// States: 0 idle, 2 capture targets made and waiting, 3 rendering faces, 4
// filtering; a request that brings its own cube goes 0 -> 4 -> 0.
//
// A request may also ask for image files (save flag bit 0: each rendered
// face, bit 1: the six faces as a vertical cross 3 faces wide and 4 tall),
// written into the output folder under the capture name, once for every
// GPU that renders the face: Radiance HDR, or BMP for a request that does
// not want HDR.
//
// Threads: the RunLoop thread (the graphics manager's render phase).
// Bad input: a target that cannot be made leaves the targets not ready and
// the next tick tries again; without a filter a captured request ends
// without a result; a cancelled request always hears status 3; without a
// cross texture no cross is drawn or written.
#pragma once

#include <cstdint>
#include <list>

#include "engine/renderer/render_camera.h"
#include "engine/streaming/memory_charge.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class LightingRecord;
class QuadRenderer;
struct PipelineDrawTools;
class o3dDevice;
class o3dDeviceContext;
class o3dSurface;
class o3dTexture;

// What a request carries for the graphics manager; the service reads only
// the face size.
struct EnvmapCaptureSettings {
  uint8_t flags = 0;
  uint32_t value = 0;
  uint32_t faceSize = 256;
};

// One bit a GPU: a step that must reach every GPU sets the bit of the GPU
// rendering this frame; the step is complete when all `gpuCount` low bits
// are set (then the mask starts again).
struct GpuProgressMask {
  uint32_t gpuIndex = 0;
  uint32_t gpuCount = 1;
  uint8_t reset = 0;
  uint8_t doneMask = 0;
  uint32_t pending = 0;

  // This frame's GPU: done bits at or above the count are dropped, and a
  // reset clears the current GPU's bit.
  void Update(uint32_t index, uint32_t count, bool resetNow);
  uint8_t AllBits() const;
  // Whether setting the current GPU's bit would complete the step.
  bool WouldComplete() const;
  // Sets the current GPU's bit; true (the mask cleared) when that completes
  // the step.
  bool MarkDone();
  void Clear() { doneMask = 0, pending = 0; }
};

// The object a request belongs to. `a` and `b` are the two vectors given
// with the request, passed back with every status.
class EnvmapCaptureRequestBase {
 public:
  enum Status : uint32_t { kAccepted = 1, kDelivered = 2, kCancelled = 3 };

  virtual ~EnvmapCaptureRequestBase() = default;
  // The result (a counted record, or null); the request adds its own
  // reference when it keeps it.
  virtual void SetResult(LightingRecord* const& result) = 0;
  // 1 when accepted and again when its capture starts, 2 when the result
  // was delivered, 3 when cancelled.
  virtual void OnStatus(uint32_t status, const oVector4& a, const oVector4& b) = 0;
  virtual bool HasTransform() { return false; }
  // Rows X, Y, Z and the position; asked every frame while current.
  virtual oMatrix44 GetTransform() { return oMatrix44::Identity(); }
  // False: the request wants the unfiltered capture cube.
  virtual bool WantsFiltering() { return true; }
  // True: its faces arrive through the service's own view listener rather
  // than the graphics manager's hook.
  virtual bool UsesViewListener() { return false; }
  // Half-float faces, cube and images.
  virtual bool WantsHdr() { return false; }
  // A block-compressed unfiltered cube (asked only without HDR).
  virtual bool WantsCompressed() { return false; }
  // The unfiltered cube's debug name, or null.
  virtual const char* GetTextureName() { return nullptr; }
};

class EnvmapCaptureObserver {
 public:
  virtual ~EnvmapCaptureObserver() = default;
  virtual void CaptureStarted(const EnvmapCaptureSettings& settings) = 0;
  virtual void CaptureFinished() = 0;
  virtual void CaptureCancelled() = 0;
};

// A filter of captured faces or of a given cube into a lighting record.
class EnvmapFilter {
 public:
  virtual ~EnvmapFilter() = default;
  virtual void FilterCube(o3dTexture* cube) = 0;
  // +X, -X, +Y, -Y, +Z, -Z.
  virtual void BeginFaces(o3dTexture* const faces[6]) = 0;
  virtual void Step(o3dDeviceContext* context, GpuProgressMask* progress) = 0;
  virtual LightingRecord* const& GetResult() = 0;
  // Drops inputs, temporaries and the result reference: idle again.
  virtual void Reset() = 0;
  virtual bool IsFinished() = 0;
};

// The size entry a filter is made for: its output edge and filtered mips.
struct EnvmapFilterSize {
  uint32_t edge = 256;
  uint32_t mips = 8;
};
// Makes the filter of a kind (0 to 4; none above 4), owned by the caller,
// drawing with the device, effect system and quads of `tools`. The built-in
// maker is MakeEnvmapFilter (envmap_filters.h), which makes none without a
// device or an effect system; a registered maker replaces it and null puts
// it back.
using EnvmapFilterMaker = EnvmapFilter* (*)(uint32_t kind, const EnvmapFilterSize& size,
                                            const PipelineDrawTools& tools);
void SetEnvmapFilterMaker(EnvmapFilterMaker maker);
EnvmapFilter* CreateEnvmapFilter(uint32_t kind, const EnvmapFilterSize& size, const PipelineDrawTools& tools);

// What the service asks of the render pipeline it captures through (the
// render context of its tick).
class EnvmapCaptureContext {
 public:
  virtual ~EnvmapCaptureContext() = default;
  // The GPU rendering this frame, the GPU count (1 to 8) and whether the
  // pipeline reset its GPU progress this frame.
  virtual uint32_t GpuIndex() const = 0;
  virtual uint32_t GpuCount() const = 0;
  virtual bool GpuReset() const = 0;
  // Marks the frame as rendering a capture view.
  virtual void SetCaptureFlag(bool on) = 0;
  // Renders the capture view with the camera this frame; the pipeline
  // calls PrepareFaceCamera before its views.
  virtual void RenderCaptureView(RenderCamera* camera) = 0;
};

class EnvmapCaptureService {
 public:
  enum State : uint32_t { kIdle = 0, kTargetsMade = 2, kRenderingFaces = 3, kFiltering = 4 };
  // Texture creation flags of the capture targets (CPU-readable: faces can
  // be saved).
  static constexpr uint16_t kTargetFlags = 64;
  // The cross texture's: a render target.
  static constexpr uint16_t kCrossFlags = 2;

  enum SaveFlags : uint32_t { kSaveFaces = 1, kSaveCross = 2 };
  // Face name suffixes: +X, -X, +Y, -Y, +Z, -Z.
  static const char* const kFaceSuffixes[6];

  // `quads` draws the faces into the cross (none: no cross is drawn).
  explicit EnvmapCaptureService(o3dDevice* device, QuadRenderer* quads = nullptr);
  ~EnvmapCaptureService();
  EnvmapCaptureService(const EnvmapCaptureService&) = delete;
  EnvmapCaptureService& operator=(const EnvmapCaptureService&) = delete;

  // Tells the request status 1; starts at once when idle with an empty
  // queue, else queues it (a cube given gets one more reference).
  void RequestCapture(const oVector4& position, const oVector4& a, const oVector4& b, float nearDistance,
                      float farDistance, EnvmapCaptureRequestBase* request, o3dTexture* cube, uint32_t saveFlags,
                      const EnvmapCaptureSettings& settings);
  // Once a frame; true while capture views are being requested.
  bool Tick(EnvmapCaptureContext* context);
  // Before the pipeline renders its views: the request's transform, then
  // the camera of the camera face.
  void PrepareFaceCamera();
  // A rendered capture view's picture, through the service's own view
  // listener: taken when there is no request or it uses the listener.
  void OnViewRendered(o3dSurface* picture);
  // The graphics manager's hook after a capture view of `context`: taken
  // when it is this service's context and there is no request or it does
  // not use the listener.
  void OnCaptureViewRendered(EnvmapCaptureContext* context, o3dSurface* picture);
  void Cancel(EnvmapCaptureRequestBase* request);
  void CancelAll();

  void SetFilter(EnvmapFilter* filter) { filter_ = filter; }
  void SetObserver(EnvmapCaptureObserver* observer) { observer_ = observer; }
  void SetOutputFolder(const char* folder) { outputFolder_ = oStringA(folder); }

  uint32_t GetState() const { return state_; }
  EnvmapCaptureRequestBase* CurrentRequest() const { return current_.request; }
  size_t QueuedCount() const { return queue_.size(); }
  uint32_t FaceCounter() const { return faceCounter_; }
  uint32_t CameraFace() const { return cameraFace_; }
  uint32_t CaptureSize() const { return captureSize_; }
  bool TargetsReady() const { return targetsReady_ != 0; }
  const char* CaptureName() const { return captureName_.Text(); }
  const char* OutputFolder() const { return outputFolder_.Text(); }
  uint32_t SaveFlags() const { return saveFlags_; }
  o3dTexture* Face(uint32_t i) const { return i < 6 ? faces_[i] : nullptr; }
  o3dTexture* Cube() const { return cube_; }
  // The cross texture (kept from one capture to the next).
  o3dTexture* CrossTexture() const { return cross_; }
  // The image files of a rendered face `face` on GPU `gpu` as the save flags
  // ask: the face itself, and the face drawn into its cell of the cross,
  // which is written after face 5.
  void SaveFaceAndCross(o3dSurface* rendered, uint32_t face, uint32_t gpu);
  // The face's texture into its cell of the cross (u right, v down), with
  // no depth target; the previous colour target is bound again.
  void DrawFaceIntoCross(uint32_t face, o3dSurface* rendered);
  uint64_t ChargedBytes() const;
  const oMatrix44& CaptureTransform() const { return transform_; }
  RenderCamera& Camera() { return camera_; }
  const GpuProgressMask& Progress() const { return progress_; }

 private:
  struct Request {
    oVector4 position, a, b;
    float nearDistance = 1.0f, farDistance = 1000.0f;
    EnvmapCaptureRequestBase* request = nullptr;
    o3dTexture* cube = nullptr;  // counted while queued
    uint32_t saveFlags = 0;
    EnvmapCaptureSettings settings;
  };

  void StartCapture(const Request& r);
  bool CreateTargets();
  void ChooseNextCameraFace();
  void FacesDone();
  void TakeFace(o3dSurface* picture);
  void Complete();
  void StartNext();
  void ReleaseTargets();
  bool RequestWantsFiltering() const { return current_.request == nullptr || current_.request->WantsFiltering(); }
  void Status(uint32_t status) const;
  void ClearCross();
  bool RequestWantsHdr() const { return current_.request == nullptr || current_.request->WantsHdr(); }

  o3dDevice* device_;
  QuadRenderer* quads_;
  EnvmapCaptureContext* context_ = nullptr;
  RenderCamera camera_;
  oMatrix44 transform_ = oMatrix44::Identity();
  float near_ = 1.0f;
  float far_ = 1000.0f;
  oStringA outputFolder_;
  oStringA captureName_;
  o3dTexture* faces_[6] = {};
  MemoryCharge faceCharges_[6];
  o3dTexture* cube_ = nullptr;
  MemoryCharge cubeCharge_;
  o3dTexture* cross_ = nullptr;
  o3dSurface* crossSurface_ = nullptr;
  MemoryCharge crossCharge_;
  uint32_t captureSize_ = 0;
  uint8_t targetsReady_ = 0;
  uint32_t faceCounter_ = 0;
  uint32_t cameraFace_ = 0;
  uint32_t wait_ = 0;
  uint32_t saveFlags_ = 0;
  EnvmapFilter* filter_ = nullptr;
  Request current_;
  EnvmapCaptureObserver* observer_ = nullptr;
  std::list<Request> queue_;
  GpuProgressMask progress_;
  uint32_t state_ = kIdle;
  uint32_t captureCounter_ = 0;
};
