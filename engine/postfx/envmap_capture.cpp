/*
 * Runs environment captures one at a time as a state machine that Tick advances once a frame.
 * RequestCapture starts or queues work, PrepareFaceCamera aims the camera, and TakeFace stores
 * each arriving picture and moves on the face counter by which Tick knows that all six are in.
 * Filtering or direct delivery follows, and Complete resets the shared state before StartNext
 * takes the next request. Tick has to run before a frame's pictures arrive, since it sets the GPU
 * index they are counted under.
 */
#include "engine/postfx/envmap_capture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/postfx/envmap_filters.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/screenshot.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

// --- GPU progress ---------------------------------------------------------------

void GpuProgressMask::Update(uint32_t index, uint32_t count, bool resetNow) {
  gpuIndex = index;
  // The mask holds 8 bits, so the count stops at 8. A count of 0 becomes 1, because AllBits would
  // otherwise be 0 and no marked step could match it.
  gpuCount = count < 1 ? 1 : (count > 8 ? 8 : count);
  reset = resetNow ? 1 : 0;
  doneMask &= AllBits();
  if (resetNow) doneMask &= static_cast<uint8_t>(~(1u << (gpuIndex & 7)));
}

uint8_t GpuProgressMask::AllBits() const { return static_cast<uint8_t>((1u << gpuCount) - 1u); }

bool GpuProgressMask::WouldComplete() const {
  return static_cast<uint8_t>(doneMask | (1u << (gpuIndex & 7))) == AllBits();
}

bool GpuProgressMask::MarkDone() {
  // With two GPUs, GPU 0 leaves the mask at 1 and gets false; GPU 1 makes it 3, which equals
  // AllBits, so the mask clears for the next step.
  doneMask = static_cast<uint8_t>(doneMask | (1u << (gpuIndex & 7)));
  if (doneMask != AllBits()) return false;
  Clear();
  return true;
}

// --- the service ------------------------------------------------------------------

namespace {

const char* const kEnvmapFaceName = "EnvmapSample_BlendToTexture";
const char* const kEnvmapCubeName = "EnvmapSample_NonFilteredCubemap";
// Surface lock for writing the whole surface.
constexpr uint32_t kCrossWriteLock = 3;

// Nulls the pointer and zeroes the charge together, so a second call does nothing more and no
// charge outlives its texture.
void ReleaseCaptureTexture(o3dTexture** texture, MemoryCharge* charge) {
  if (*texture != nullptr) (*texture)->Release();
  *texture = nullptr;
  charge->Set(0);
}

}  // namespace

namespace {
EnvmapFilter* MakeBuiltInEnvmapFilter(uint32_t kind, const EnvmapFilterSize& size, const PipelineDrawTools& tools) {
  return HighDynamicRange::MakeEnvmapFilter(kind, size, tools);
}
EnvmapFilterMaker gEnvmapFilterMaker = &MakeBuiltInEnvmapFilter;
}  // namespace

void SetEnvmapFilterMaker(EnvmapFilterMaker maker) {
  gEnvmapFilterMaker = maker != nullptr ? maker : &MakeBuiltInEnvmapFilter;
}

EnvmapFilter* CreateEnvmapFilter(uint32_t kind, const EnvmapFilterSize& size, const PipelineDrawTools& tools) {
  if (kind > 4) return nullptr;
  return gEnvmapFilterMaker(kind, size, tools);
}

const char* const EnvmapCaptureService::kFaceSuffixes[6] = {"_PX", "_NX", "_PY", "_NY", "_PZ", "_NZ"};

EnvmapCaptureService::EnvmapCaptureService(o3dDevice* device, QuadRenderer* quads) : device_(device), quads_(quads) {}

EnvmapCaptureService::~EnvmapCaptureService() {
  ReleaseTargets();
  if (crossSurface_ != nullptr) crossSurface_->Release();
  crossSurface_ = nullptr;
  ReleaseCaptureTexture(&cross_, &crossCharge_);
  // Queued cubes still carry the reference RequestCapture took; their requests are not told
  // anything here.
  for (Request& r : queue_) {
    if (r.cube != nullptr) r.cube->Release();
  }
  queue_.clear();
}

uint64_t EnvmapCaptureService::ChargedBytes() const {
  uint64_t total = cubeCharge_.Amount();
  for (const MemoryCharge& c : faceCharges_) total += c.Amount();
  return total;
}

void EnvmapCaptureService::Status(uint32_t status) const {
  if (current_.request != nullptr) current_.request->OnStatus(status, current_.a, current_.b);
}

void EnvmapCaptureService::RequestCapture(const oVector4& position, const oVector4& a, const oVector4& b,
                                          float nearDistance, float farDistance, EnvmapCaptureRequestBase* request,
                                          o3dTexture* cube, uint32_t saveFlags, const EnvmapCaptureSettings& settings) {
  if (request != nullptr) request->OnStatus(EnvmapCaptureRequestBase::kAccepted, a, b);
  Request r;
  r.position = position;
  r.a = a;
  r.b = b;
  r.nearDistance = nearDistance;
  r.farDistance = farDistance;
  r.request = request;
  r.cube = cube;
  r.saveFlags = saveFlags;
  r.settings = settings;
  if (queue_.empty() && state_ == kIdle) {
    StartCapture(r);
    return;
  }
  // The caller may drop its cube before the capture starts, so the queue holds a reference until
  // the entry leaves it.
  if (cube != nullptr) cube->AddRef();
  queue_.push_back(r);
}

void EnvmapCaptureService::StartCapture(const Request& r) {
  current_ = r;
  current_.cube = nullptr;  // the queue's reference, not the capture's
  Status(EnvmapCaptureRequestBase::kAccepted);
  if (r.cube != nullptr) {
    state_ = kFiltering;
    if (filter_ != nullptr && RequestWantsFiltering()) filter_->FilterCube(r.cube);
    return;
  }
  near_ = r.nearDistance;
  far_ = r.farDistance;
  faceCounter_ = 0;
  cameraFace_ = 0;
  // A request with its own transform is asked for it in PrepareFaceCamera; others get an unrotated
  // cube of views at the requested position.
  if (r.request == nullptr || !r.request->HasTransform()) {
    transform_ = oMatrix44::Identity();
    transform_.translation = oVector4(r.position.x(), r.position.y(), r.position.z(), 1.0f);
  }
  char name[32];
  std::snprintf(name, sizeof(name), "CrossCapture-%d", static_cast<int>(captureCounter_));
  ++captureCounter_;
  captureName_ = oStringA(name);
  state_ = kTargetsMade;
  wait_ = 0;
  saveFlags_ = r.saveFlags;
  if (observer_ != nullptr) observer_->CaptureStarted(r.settings);
  captureSize_ = r.settings.faceSize;
  targetsReady_ = CreateTargets() ? 1 : 0;
}

bool EnvmapCaptureService::CreateTargets() {
  if (device_ == nullptr || captureSize_ == 0) return false;
  const bool hdr = current_.request == nullptr || current_.request->WantsHdr();
  if (RequestWantsFiltering()) {
    const uint32_t format = hdr ? o3dFormat_R16G16B16A16f_In16 : o3dFormat_B8G8R8A8un_In8;
    bool all = true;
    for (uint32_t i = 0; i < 6; ++i) {
      // Matching faces are kept, so a retry after a partial failure makes only the missing ones.
      if (faces_[i] != nullptr && (faces_[i]->Width() != captureSize_ || faces_[i]->Format() != format)) {
        ReleaseCaptureTexture(&faces_[i], &faceCharges_[i]);
      }
      if (faces_[i] == nullptr) {
        faces_[i] = device_->CreateTexture(format, captureSize_, captureSize_, 1, kTargetFlags, kEnvmapFaceName);
        faceCharges_[i].Set(faces_[i] != nullptr ? o3dSurfaceSize(format, captureSize_, captureSize_) : 0);
      }
      all = all && faces_[i] != nullptr;
    }
    return all;
  }
  // The request is non-null from here on, because RequestWantsFiltering is true without one.
  const bool compressed = !hdr && current_.request->WantsCompressed();
  const uint32_t format =
      hdr ? o3dFormat_R16G16B16A16f_In16 : (compressed ? o3dFormat_BC_DXT5 : o3dFormat_B8G8R8A8un_In8);
  if (cube_ == nullptr) {
    const char* name = current_.request->GetTextureName();
    cube_ = device_->CreateCubeTexture(format, captureSize_, 1, kTargetFlags, name != nullptr ? name : kEnvmapCubeName);
    cubeCharge_.Set(cube_ != nullptr ? 6 * o3dSurfaceSize(format, captureSize_, captureSize_) : 0);
  }
  return cube_ != nullptr;
}

void EnvmapCaptureService::ReleaseTargets() {
  for (uint32_t i = 0; i < 6; ++i) ReleaseCaptureTexture(&faces_[i], &faceCharges_[i]);
  ReleaseCaptureTexture(&cube_, &cubeCharge_);
  targetsReady_ = 0;
}

void EnvmapCaptureService::ChooseNextCameraFace() {
  // Chosen before this frame's picture has moved faceCounter_. For face 0 with two GPUs, GPU 0
  // keeps 0 so that GPU 1 renders the same face, and GPU 1 would complete the mask and so picks 1.
  // After face 5 the index wraps to 0.
  cameraFace_ = progress_.WouldComplete() ? (faceCounter_ + 1) % 6 : faceCounter_;
}

bool EnvmapCaptureService::Tick(EnvmapCaptureContext* context) {
  if (context == nullptr) return false;
  progress_.Update(context->GpuIndex(), context->GpuCount(), context->GpuReset());
  // Kept so that OnCaptureViewRendered can recognise its pipeline and Cancel can clear the capture
  // flag outside a tick.
  context_ = context;
  switch (state_) {
    case kTargetsMade:
      if (targetsReady_ == 0) {
        targetsReady_ = CreateTargets() ? 1 : 0;
        return true;
      }
      // The first tick that finds the targets ready only waits; rendering starts on the second.
      if (++wait_ < 2) return true;
      wait_ = 0;
      state_ = kRenderingFaces;
      context->SetCaptureFlag(true);
      context->RenderCaptureView(&camera_);
      ChooseNextCameraFace();
      return true;
    case kRenderingFaces:
      // TakeFace moves the counter as pictures arrive, so the end is noticed on a later tick,
      // which requests no capture view.
      if (faceCounter_ > 5) {
        context->SetCaptureFlag(false);
        FacesDone();
        return false;
      }
      context->SetCaptureFlag(true);
      context->RenderCaptureView(&camera_);
      ChooseNextCameraFace();
      return true;
    case kFiltering:
      if (current_.request != nullptr && !current_.request->WantsFiltering()) {
        Complete();
        StartNext();
      } else if (filter_ == nullptr) {
        // Nothing to deliver: the capture ends here, its targets with it.
        ReleaseTargets();
        current_ = Request();
        state_ = kIdle;
        StartNext();
      } else if (filter_->IsFinished()) {
        // Tested before stepping, so the result goes out on a tick after the last step, not in the
        // same one.
        Complete();
        StartNext();
      } else {
        filter_->Step(o3dDeviceContext::Current(), &progress_);
      }
      return false;
    default:
      return false;
  }
}

void EnvmapCaptureService::PrepareFaceCamera() {
  if (current_.request != nullptr && current_.request->HasTransform()) transform_ = current_.request->GetTransform();
  // Forward and up of each face as rows of the capture transform: +X, -X,
  // +Y, -Y, +Z, -Z with up +Y but -Z looking up and +Z looking down.
  static const int kForward[6][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
  static const int kUp[6][2] = {{1, 1}, {1, 1}, {2, -1}, {2, 1}, {1, 1}, {1, 1}};
  const uint32_t f = cameraFace_ % 6;
  // Picks a row of the transform and its sign, so the faces turn with the request. Face 1 looks
  // along minus row 0 with row 1 up; face 2 looks along row 1 with minus row 2 up. W is 0 because
  // these are directions.
  auto axis = [&](const int(&pick)[2]) {
    const oVector4& row = transform_.Row(pick[0]);
    const float s = static_cast<float>(pick[1]);
    return oVector4(s * row.x(), s * row.y(), s * row.z(), 0.0f);
  };
  const oVector4 forward = axis(kForward[f]);
  const oVector4 up = axis(kUp[f]);
  // Z along the forward axis, Y towards the up axis.
  camera_.transform.SetBasisZX(forward, up);
  const oVector4& p = transform_.translation;
  camera_.transform.translation = oVector4(p.x(), p.y(), p.z(), 1.0f);
  // A quarter turn (pi / 2) with a square aspect makes the six views meet at their edges and cover
  // all directions.
  camera_.fieldOfView = 1.5707964f;
  camera_.aspectRatio = 1.0f;
  camera_.nearDistance = near_;
  camera_.farDistance = far_;
  camera_.projectionKind = RenderCamera::kPerspective;
  camera_.dirty = RenderCamera::kDirtyAll;
}

void EnvmapCaptureService::OnViewRendered(o3dSurface* picture) {
  // For a given request this is the opposite of the test in OnCaptureViewRendered, so only one of
  // the two paths takes its pictures.
  if (current_.request == nullptr || current_.request->UsesViewListener()) TakeFace(picture);
}

void EnvmapCaptureService::OnCaptureViewRendered(EnvmapCaptureContext* context, o3dSurface* picture) {
  if (context == nullptr || context != context_) return;
  if (current_.request == nullptr || !current_.request->UsesViewListener()) TakeFace(picture);
}

void EnvmapCaptureService::TakeFace(o3dSurface* picture) {
  // A picture may still arrive after a cancel or after the sixth face; it must neither be counted
  // nor index past faces_.
  if (state_ != kRenderingFaces || faceCounter_ > 5) return;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dTexture* target = RequestWantsFiltering() ? faces_[faceCounter_] : cube_;
  if (picture != nullptr && (saveFlags_ & (kSaveFaces | kSaveCross)) != 0) {
    SaveFaceAndCross(picture, faceCounter_, progress_.gpuIndex);
  }
  if (context != nullptr && picture != nullptr && target != nullptr) {
    o3dSurface* surface = RequestWantsFiltering() ? target->GetSurface(0, 0) : target->GetSurface(faceCounter_, 0);
    if (surface != nullptr) {
      context->CopySurface(picture, nullptr, surface, nullptr);
      surface->Release();
    }
  }
  // The step counts even when nothing was copied, so a missing picture does not hold up the
  // capture. Every GPU must have its turn before the counter moves: two GPUs need 12 pictures for
  // six faces.
  if (progress_.MarkDone()) ++faceCounter_;
}

void EnvmapCaptureService::FacesDone() {
  state_ = kFiltering;
  if (filter_ == nullptr || !RequestWantsFiltering()) return;
  filter_->BeginFaces(faces_);
}

void EnvmapCaptureService::Complete() {
  LightingRecord* made = nullptr;
  if (!RequestWantsFiltering()) {
    made = new LightingRecord();
    made->AddRef();
    made->SetTextureA(cube_, 1);
    made->SetTextureB(cube_, 0);
  }
  static LightingRecord* const kNone = nullptr;
  // This can refer to the filter's own pointer, so SetResult has to run before the filter's Reset
  // drops the result. kNone is static to give the null case an object to refer to.
  LightingRecord* const& result = made != nullptr ? made : (filter_ != nullptr ? filter_->GetResult() : kNone);
  // The state is still filtering during these callbacks, so a capture requested from inside them
  // is queued and left for StartNext.
  if (current_.request != nullptr) {
    current_.request->SetResult(result);
    Status(EnvmapCaptureRequestBase::kDelivered);
  }
  // The request holds its own reference when it keeps the record.
  if (made != nullptr) made->Release();
  if (filter_ != nullptr) filter_->Reset();
  current_ = Request();
  state_ = kIdle;
  // The cross texture outlives the capture, so the old faces are wiped before another capture
  // draws into it.
  ClearCross();
  ReleaseTargets();
  if (observer_ != nullptr) observer_->CaptureFinished();
}

void EnvmapCaptureService::ClearCross() {
  if (crossSurface_ == nullptr) return;
  const o3dLockedRect locked = crossSurface_->Lock(nullptr, kCrossWriteLock);
  if (locked.bits == nullptr) return;
  // The pitch may be wider than a row's pixels, so whole pitches are cleared; size_t keeps the
  // product from wrapping at 32 bits.
  std::memset(locked.bits, 0, size_t{locked.pitch} * crossSurface_->Height());
  crossSurface_->Unlock();
}

void EnvmapCaptureService::SaveFaceAndCross(o3dSurface* rendered, uint32_t face, uint32_t gpu) {
  if (rendered == nullptr || face > 5) return;
  const uint32_t d = rendered->Width();
  const uint32_t kind = RequestWantsHdr() ? Screenshot::kHdr : Screenshot::kBmp;
  char gpuName[16];
  std::snprintf(gpuName, sizeof(gpuName), "_GPU%u", gpu);
  if ((saveFlags_ & kSaveFaces) != 0) {
    // No separator is added, so the output folder must end with its own. Face 0 on GPU 0 of the
    // first capture gets the name CrossCapture-0_PX_GPU0.
    std::string path = std::string(outputFolder_.Text()) + captureName_.Text() + kFaceSuffixes[face] + gpuName;
    Screenshot::WriteImage(rendered, oStringA(path.c_str()), kind, true);
  }
  if ((saveFlags_ & kSaveCross) == 0) return;
  const uint32_t format = RequestWantsHdr() ? o3dFormat_R16G16B16A16f_In16 : o3dFormat_B8G8R8A8un_In8;
  // Faces 256 wide need a cross of 768 by 1024. The height follows from the width, so comparing
  // format and width is enough to tell that the kept cross no longer fits.
  if (cross_ != nullptr && (cross_->Format() != format || cross_->Width() != 3 * d)) {
    if (crossSurface_ != nullptr) crossSurface_->Release();
    crossSurface_ = nullptr;
    ReleaseCaptureTexture(&cross_, &crossCharge_);
  }
  if (cross_ == nullptr && device_ != nullptr) {
    cross_ = device_->CreateTexture(format, 3 * d, 4 * d, 1, kCrossFlags, "EnvmapSample_CrossTexture");
    if (cross_ == nullptr) return;
    crossCharge_.Set(o3dSurfaceSize(format, 3 * d, 4 * d));
    crossSurface_ = cross_->GetSurface(0, 0);
    ClearCross();
  }
  if (crossSurface_ == nullptr) return;
  DrawFaceIntoCross(face, rendered);
  // The cross is written once face 5 is drawn, so the faces have to come in order, as TakeFace's
  // counter gives them.
  if (face == 5) {
    std::string path = std::string(outputFolder_.Text()) + captureName_.Text() + gpuName;
    Screenshot::WriteImage(crossSurface_, oStringA(path.c_str()), kind, true);
  }
}

void EnvmapCaptureService::DrawFaceIntoCross(uint32_t face, o3dSurface* rendered) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr || quads_ == nullptr || crossSurface_ == nullptr || rendered == nullptr || face > 5) return;
  // Column and row of each face's cell.
  static const uint32_t kCells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};
  // A cell is a third of the width and a quarter of the height of clip space, which runs from -1
  // to 1. Face 0 sits at column 2, row 1, and so spans x from 1/3 to 1 and y from 0 to 0.5.
  const float col = static_cast<float>(kCells[face][0]), row = static_cast<float>(kCells[face][1]);
  // The pipeline binds its next node's targets itself: only the colour
  // target is put back, and the depth target stays unbound.
  o3dSurface* colour = context->GetRenderTarget(0);
  // Unbinding may drop the last reference, so one is held until the target is bound again.
  if (colour != nullptr) colour->AddRef();
  context->SetRenderTarget(0, crossSurface_);
  context->SetDepthStencil(nullptr);
  // Corners (left, bottom) and (right, top); v runs from 0 at the top.
  quads_->BlitDefaultUV(oVector4(-1.0f + 2.0f * col / 3.0f, 1.0f - (row + 1.0f) / 2.0f, 0.0f, 0.0f),
                        oVector4(-1.0f + 2.0f * (col + 1.0f) / 3.0f, 1.0f - row / 2.0f, 0.0f, 0.0f),
                        oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f), rendered->Texture());
  context->SetRenderTarget(0, colour);
  if (colour != nullptr) colour->Release();
}

void EnvmapCaptureService::StartNext() {
  if (queue_.empty()) return;
  // Copied and popped first, because callbacks run by StartCapture may change the queue. The
  // queue's cube reference is given back only after StartCapture has passed the cube on.
  const Request next = queue_.front();
  queue_.pop_front();
  StartCapture(next);
  if (next.cube != nullptr) next.cube->Release();
}

void EnvmapCaptureService::Cancel(EnvmapCaptureRequestBase* request) {
  // A request that is not current is looked up in the queue, and one call removes only its oldest
  // entry.
  if (state_ == kIdle || request != current_.request) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->request != request) continue;
      if (it->cube != nullptr) it->cube->Release();
      const oVector4 a = it->a, b = it->b;
      queue_.erase(it);
      if (request != nullptr) request->OnStatus(EnvmapCaptureRequestBase::kCancelled, a, b);
      return;
    }
    return;
  }
  if (state_ == kFiltering && filter_ != nullptr) filter_->Reset();
  ReleaseTargets();
  if (context_ != nullptr) context_->SetCaptureFlag(false);
  // Sent before current_ is cleared, as Status takes the request and its two vectors from there.
  Status(EnvmapCaptureRequestBase::kCancelled);
  current_ = Request();
  state_ = kIdle;
  // GPU bits left from a half-finished face would otherwise count towards the first face of the
  // next capture.
  progress_.Clear();
  if (observer_ != nullptr) observer_->CaptureCancelled();
  StartNext();
}

void EnvmapCaptureService::CancelAll() {
  // The queue is emptied first; otherwise Cancel would go on to start the next queued capture.
  while (!queue_.empty()) {
    Request r = queue_.front();
    queue_.pop_front();
    if (r.cube != nullptr) r.cube->Release();
    if (r.request != nullptr) r.request->OnStatus(EnvmapCaptureRequestBase::kCancelled, r.a, r.b);
  }
  if (state_ != kIdle) Cancel(current_.request);
}
