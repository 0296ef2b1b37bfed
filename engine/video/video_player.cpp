/*
 * Plays a movie through a filter graph and brings its decoded pictures to textures. Open builds
 * the graph and cues it, CreateTextures makes the device objects, and Play, Pause, Stop and Seek
 * steer the graph while state_ records the outcome. The graph hands each sample to
 * VideoTextureRenderer, which keeps one frame behind a ready flag; Update copies that frame into
 * the back plane set and swaps the two sets. RenderToTexture or VideoQuad then draws the front set
 * with the shared effect. Update must be called regularly, since it also handles the end of the
 * movie and looping.
 */
#include "engine/video/video_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

constexpr const char* kEffectName = "YUVRGBA";
// In the order of VideoPlaneSet::textures and of the kernel's sampler slots: Y, U, V.
constexpr const char* const kPlaneParams[3] = {"t_Y", "t_U", "t_V"};
constexpr uint16_t kPlaneFlags = 32;  // CPU-written
constexpr uint16_t kOutputFlags = 4;  // a copy target
constexpr uint32_t kTargetUsage = 2;  // a render target
constexpr uint32_t kClearAll = 0x1 | 0x100 | 0x200;

// Must match MakeDeclaration: two floats of position, then two of texture coordinates, 16 bytes in
// all.
struct QuadVertex {
  float x, y, u, v;
};

o3dVertexDeclaration* MakeDeclaration(o3dDevice* device) {
  const o3dVertexElement elements[2] = {{o3dFormat_R32G32f_In32, "position", 0},
                                        {o3dFormat_R32G32f_In32, "texcoord", 0}};
  return device != nullptr ? device->GetVertexDeclaration(elements, 2, 1, -1) : nullptr;
}

// Returns null when the effect system or the built-in image is missing. Callers accept that and
// then draw nothing. The kernel is registered before the effect is fetched.
o3dxEffect* LoadEffect(o3dxEffectSystem* effects) {
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage(kEffectName);
  if (effects == nullptr || image == nullptr) return nullptr;
  RegisterVideoKernels();
  return effects->GetEffect(image->bytes, image->size);
}

// Binds the three planes and draws a strip of four vertices once per pass
// (the effect has one).
void DrawPlanes(o3dDeviceContext* context, o3dxEffectSystem* effects, o3dxEffect* effect,
                const o3dxEffectParam* const* params, const VideoPlaneSet& set) {
  if (effect == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    if (params[i] != nullptr) effect->SetTexture(params[i], set.textures[i]);
  }
  if (effects != nullptr) effects->SetCurrentTechnique(0);
  // Two triangles from the four vertices of the strip.
  if (effect->Apply()) context->DrawPrimitive(5, 2, 0);
}

}  // namespace

// Expands studio-range values and does not clamp. Y 0.0625 with U and V at 0.5 gives 0 for all
// three colours, and Y 0.9216 (235/255) gives about 1. Values outside the studio range can leave
// 0..1, so the kernel clamps afterwards.
void YuvToRgba(float y, float u, float v, float rgba[4]) {
  const float luma = 1.164f * (y - 0.0625f);
  rgba[0] = luma + 1.596f * (v - 0.5f);
  rgba[1] = luma - 0.813f * (v - 0.5f) - 0.391f * (u - 0.5f);
  rgba[2] = luma + 2.018f * (u - 0.5f);
  rgba[3] = 1.0f;
}

void RegisterVideoKernels() {
  static std::once_flag once;
  std::call_once(once, [] {
    sd3d::RegisterPixelKernel("yuvrgba", [](const sd3d::KernelInputs& inputs, const float(*in)[4], float(*out)[4]) {
      float planes[3][4];
      for (uint32_t slot = 0; slot < 3; ++slot) inputs.Sample(slot, slot, in[0][0], in[0][1], planes[slot]);
      // Each plane has a single channel, so only the first component of each sample is used.
      YuvToRgba(planes[0][0], planes[1][0], planes[2][0], out[0]);
      for (int c = 0; c < 3; ++c) out[0][c] = std::clamp(out[0][c], 0.0f, 1.0f);
      return true;
    });
  });
}

// Stops at the first plane that fails and leaves the earlier ones in place for Release to free.
bool VideoPlaneSet::Create(o3dDevice* device, uint32_t width, uint32_t height) {
  const uint32_t sizes[3][2] = {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
  for (int i = 0; i < 3; ++i) {
    textures[i] =
        device->CreateTexture(o3dFormat_L8un_In8, std::max(1u, sizes[i][0]), std::max(1u, sizes[i][1]), 1, kPlaneFlags);
    surfaces[i] = textures[i] != nullptr ? textures[i]->GetSurface(0, 0) : nullptr;
    if (surfaces[i] == nullptr) return false;
  }
  return true;
}

void VideoPlaneSet::Release() {
  for (int i = 0; i < 3; ++i) {
    if (surfaces[i] != nullptr) surfaces[i]->Release();
    if (textures[i] != nullptr) textures[i]->Release();
    surfaces[i] = nullptr;
    textures[i] = nullptr;
  }
}

// Looks at the Y plane alone and lets it stand for the whole set.
bool VideoPlaneSet::HasResource() const { return surfaces[0] != nullptr && surfaces[0]->HasResource(); }

// Gives up the device resources but keeps the texture and surface objects, so the set can be
// filled again.
void VideoPlaneSet::ReleaseResources() {
  for (o3dTexture* texture : textures) {
    if (texture != nullptr) texture->ReleaseResource();
  }
}

const char* const VideoTextureRenderer::kFilterName = "Corvane Texture Renderer";

namespace {
svid::Guid RendererClass() {
  svid::Guid g;
  svid::ParseGuid("{BEA971C9-1483-42CF-93C0-3E8135F03D41}", &g);
  return g;
}
}  // namespace

const svid::Guid VideoTextureRenderer::kClassId = RendererClass();

// Calls RendererClass() rather than reading kClassId, so a renderer built during static
// initialisation does not depend on kClassId being set already.
VideoTextureRenderer::VideoTextureRenderer() : BaseVideoRenderer(RendererClass()) {}

svid::Result VideoTextureRenderer::CheckMediaType(const svid::MediaType* type) {
  if (type == nullptr) return svid::kPointer;
  if (type->format != svid::kFormatVideoInfo) return svid::kInvalidArgument;
  if (type->major != svid::kMediaTypeVideo || type->subtype != svid::kSubtypeYV12) return svid::kFail;
  return svid::kOk;
}

svid::Result VideoTextureRenderer::SetMediaType(const svid::MediaType* type) {
  if (type == nullptr) return svid::kPointer;
  // Widened to 64 bits so that the absolute value of the most negative 32-bit height still fits.
  // The sign, which in bitmap headers tells the row order, is dropped.
  const int64_t height = type->bitmap.height;
  if (type->bitmap.width <= 0 || height == 0 || type->bitmap.width > 8192 || std::llabs(height) > 8192) {
    return svid::kInvalidArgument;
  }
  width_ = static_cast<uint32_t>(type->bitmap.width);
  height_ = static_cast<uint32_t>(std::llabs(height));
  // One full plane and two quarter planes: 640 x 360 gives 230400 + 2 x 57600 = 345600 bytes. The
  // 8192 limit on each side keeps this at or below 100663296.
  frame_.assign(static_cast<size_t>(width_) * height_ * 3 / 2, 0);
  return svid::kOk;
}

// Runs on the graph's streaming thread. While ready_ is set, frame_ belongs to the player, so a
// new sample is counted as dropped and still reported as a success.
svid::Result VideoTextureRenderer::DoRenderSample(const svid::Sample* sample) {
  if (sample == nullptr) return svid::kPointer;
  if (ready_.load(std::memory_order_acquire)) {
    dropped_.fetch_add(1);
    return svid::kOk;  // the previous frame is not uploaded yet
  }
  // A short sample overwrites only the start of the buffer; the rest keeps what the previous frame
  // left there.
  const size_t n = std::min(frame_.size(), sample->data != nullptr ? sample->size : 0);
  if (n > 0) std::memcpy(frame_.data(), sample->data, n);
  // Set after the copy with release ordering, so a player that sees the flag also sees the whole
  // frame.
  ready_.exchange(true, std::memory_order_acq_rel);
  return svid::kOk;
}

// Half volume gives 2000 x log10(0.5) = -602.06, cut to -602. The test is written as a negated
// comparison so that a NaN also ends up as silence.
int32_t VideoVolumeControl::ToHundredths(float volume) {
  if (!(volume > 0.001f)) return -10000;
  if (volume >= 1.0f) return 0;
  return static_cast<int32_t>(std::trunc(2000.0 * std::log10(static_cast<double>(volume))));
}

// The inverse of ToHundredths: -602 gives 10^-0.301, about 0.5. The cut to whole hundredths makes
// a round trip slightly inexact.
float VideoVolumeControl::FromHundredths(int32_t value) {
  if (value <= -10000) return 0.0f;
  if (value >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, 0.0005 * value));
}

void VideoVolumeControl::SetVolume(float volume) {
  if (graph_ != nullptr) graph_->PutVolume(ToHundredths(volume));
}

float VideoVolumeControl::GetVolume() const {
  int32_t value = 0;
  if (graph_ == nullptr || !svid::Succeeded(graph_->GetVolume(&value))) return 0.0f;
  return FromHundredths(value);
}

VideoPlayer::VideoPlayer(const char* fileName, o3dDevice* device, o3dxEffectSystem* effects)
    : fileName_(fileName != nullptr ? fileName : ""),
      device_(device),
      volume_(new VideoVolumeControl),
      effects_(effects) {}

// volume_ is deleted last because Close reaches it through ReleaseGraph.
VideoPlayer::~VideoPlayer() {
  Close();
  delete volume_;
}

// Stops the graph before deleting it, and drops the player's own renderer reference only
// afterwards. The volume control is unbound so that it does not keep a pointer to the deleted
// graph. Harmless to call when nothing is built.
void VideoPlayer::ReleaseGraph() {
  if (graph_ != nullptr) {
    graph_->Stop();
    delete graph_;
    graph_ = nullptr;
  }
  if (renderer_ != nullptr) renderer_->Release();
  renderer_ = nullptr;
  volume_->Bind(nullptr);
}

bool VideoPlayer::Fail() {
  state_ = kError;
  return false;
}

// First connects reader, splitter and output pins by hand, then falls back to letting the graph
// render the file. On failure the graph is torn down and the state stays closed, so Open can be
// called again.
bool VideoPlayer::Open() {
  if (state_ != kClosed) return false;
  ReleaseGraph();
  graph_ = svid::FilterGraph::Create();
  renderer_ = new VideoTextureRenderer;
  bool ok = svid::Succeeded(graph_->AddFilter(renderer_, VideoTextureRenderer::kFilterName));
  // The filters from their own libraries; one that fails is skipped.
  struct Wanted {
    const char* library;
    const svid::Guid* classId;
    bool add;
  };
  const Wanted wanted[] = {{"dsfVorbisDecoder.dll", &svid::kClassVorbisDecoder, true},
                           {"vp8decoder.dll", &svid::kClassVp8Decoder, true},
                           {"webmsplit.dll", &svid::kClassWebmSplitter, false}};
  svid::Filter* splitter = nullptr;
  for (const Wanted& w : wanted) {
    svid::Filter* filter = nullptr;
    if (!svid::Succeeded(svid::LoadFilter(w.library, *w.classId, &filter)) || filter == nullptr) continue;
    // The splitter is held back here because the manual build below adds and connects it itself.
    if (!w.add) {
      splitter = filter;
      continue;
    }
    graph_->AddFilter(filter, w.library);
    filter->Release();
  }
  graph_->SetPreferredClsid(svid::kSubtypeVP80, svid::kClassVp8Decoder);
  svid::Guid pcm;
  svid::ParseGuid("{00000001-0000-0010-8000-00AA00389B71}", &pcm);
  graph_->SetPreferredClsid(pcm, svid::kClassVorbisDecoder);
  bool built = false;
  if (ok && splitter != nullptr) {
    svid::AsyncReader* reader = svid::CreateAsyncReader();
    bool manual = svid::Succeeded(reader->Load(fileName_.Text())) &&
                  svid::Succeeded(graph_->AddFilter(reader, "File Source")) &&
                  svid::Succeeded(graph_->AddFilter(splitter, "WebM Splitter"));
    if (manual) {
      manual = svid::Succeeded(graph_->ConnectReaderToSplitter(reader, splitter));
      // Every output pin has to render; one that fails makes the whole manual build fail.
      for (uint32_t pin = 0; manual && pin < graph_->OutputPinCount(splitter); ++pin) {
        manual = svid::Succeeded(graph_->RenderPin(splitter, pin));
      }
      if (!manual) {
        // Both filters are taken out again so that the graph's own build does not meet a
        // half-connected chain.
        graph_->RemoveFilter(splitter);
        graph_->RemoveFilter(reader);
      }
    }
    reader->Release();
    built = manual;
    // The graph has no filter cache: the splitter is offered by adding it
    // plainly, for the graph's own build to find.
    if (!manual) graph_->AddFilter(splitter, "WebM Splitter");
  }
  // Drops the reference from LoadFilter.
  if (splitter != nullptr) splitter->Release();
  // Without a splitter, or when the manual build failed: the graph renders
  // the file by itself.
  if (ok && !built) built = svid::Succeeded(graph_->RenderFile(fileName_.Text()));
  ok = ok && built && graph_->HasSeeking();
  int64_t duration = 0;
  // The width is set only by SetMediaType, so a zero width means that no picture stream reached
  // the renderer.
  ok = ok && svid::Succeeded(graph_->GetDuration(&duration)) && renderer_->Width() > 0;
  ok = ok && svid::Succeeded(graph_->Pause());  // the first frame is cued
  if (!ok) {
    ReleaseGraph();
    return false;
  }
  volume_->Bind(graph_);
  width_ = renderer_->Width();
  height_ = renderer_->Height();
  // Graph times are in units of 100 ns, so 10000 of them make a millisecond.
  durationMs_ = static_cast<uint64_t>(duration / 10000);
  state_ = kOpened;
  return true;
}

// The check on output_ makes this a one-time step until Close has released the textures.
bool VideoPlayer::CreateTextures() {
  if (state_ != kOpened || width_ == 0 || height_ == 0 || output_ != nullptr || device_ == nullptr) return false;
  declaration_ = MakeDeclaration(device_);
  output_ = device_->CreateTexture(o3dFormat_B8G8R8A8un_In32, width_, height_, 1, kOutputFlags);
  const bool sets = sets_[0].Create(device_, width_, height_) && sets_[1].Create(device_, width_, height_);
  target_ = device_->CreateSurface(o3dFormat_B8G8R8A8un_In32, 0, width_, height_, kTargetUsage);
  effect_ = LoadEffect(effects_);
  if (effect_ != nullptr) {
    for (int i = 0; i < 3; ++i) params_[i] = effect_->FindParameter(kPlaneParams[i]);
  }
  // A missing effect is not a failure: RenderToTexture then clears the target and copies it
  // without drawing a picture.
  if (declaration_ == nullptr || output_ == nullptr || !sets || target_ == nullptr) return false;
  state_ = kReady;
  return true;
}

// Copies row by row because a locked surface's pitch may be larger than the plane's width.
void VideoPlayer::Upload(VideoPlaneSet& set) {
  const std::vector<uint8_t>& frame = renderer_->Frame();
  const uint32_t w[3] = {width_, width_ / 2, width_ / 2};
  const uint32_t h[3] = {height_, height_ / 2, height_ / 2};
  // YV12: the Y plane, then V, then U.
  const size_t offsets[3] = {0, static_cast<size_t>(width_) * height_ + static_cast<size_t>(w[1]) * h[1],
                             static_cast<size_t>(width_) * height_};
  for (int plane = 0; plane < 3; ++plane) {
    o3dSurface* surface = set.surfaces[plane];
    if (surface == nullptr) return;
    const o3dLockedRect locked = surface->Lock(nullptr, 3);
    if (locked.bits == nullptr) return;  // a surface that does not lock ends the upload
    for (uint32_t y = 0; y < h[plane]; ++y) {
      const size_t from = offsets[plane] + static_cast<size_t>(y) * w[plane];
      // Ends the plane when the next row would read past the frame buffer.
      if (from + w[plane] > frame.size()) break;
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch, frame.data() + from,
                  w[plane]);
    }
    surface->Unlock();
  }
}

const VideoPlaneSet* VideoPlayer::Update() {
  if (graph_ != nullptr && state_ != kError) {
    int32_t code = 0;
    intptr_t p1 = 0, p2 = 0;
    // A timeout of 0 makes this a poll, so at most one event is handled per call and kTimeout only
    // means that none is waiting.
    const svid::Result got = graph_->GetEvent(&code, &p1, &p2, 0);
    if (got == svid::kOk) {
      if (code == svid::kEventComplete) {
        // At the end the movie is rewound and becomes ready again. When looping, Play moves it on
        // to playing, or to the error state if the graph does not run.
        if (svid::Succeeded(graph_->SetPositions(0))) {
          state_ = kReady;
          if (looping_) Play();
        } else {
          state_ = kError;
        }
      }
      // Each event that was fetched has its parameters freed, whatever its code.
      graph_->FreeEventParams(code, p1, p2);
    } else if (got != svid::kTimeout) {
      state_ = kError;
    }
  } else if (graph_ == nullptr && state_ != kClosed) {
    state_ = kError;
  }
  // front_ is 0 or 1, so the exclusive or picks the other set.
  VideoPlaneSet& back = sets_[front_ ^ 1];
  if (renderer_ != nullptr && renderer_->FrameReady() && back.surfaces[0] != nullptr) {
    Upload(back);
    // Cleared only after the upload; earlier, the streaming thread could write into the frame
    // while it is being copied.
    renderer_->ClearFrameReady();
  }
  // A resource on the back set marks a new picture. The first frame goes into sets_[1] and front_
  // becomes 1; the next goes into sets_[0] and front_ returns to 0. Without a new frame the back
  // set stays empty and the front set is kept.
  if (back.HasResource()) {
    front_ ^= 1;
    // The new back set starts its next upload on new resources.
    if (sets_[front_ ^ 1].HasResource()) sets_[front_ ^ 1].ReleaseResources();
  }
  return &sets_[front_];
}

// Draws into target_ and then copies to output_. Until a first frame has arrived, the output
// texture is returned without being drawn.
o3dTexture* VideoPlayer::RenderToTexture() {
  const VideoPlaneSet* front = Update();
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (front != nullptr && front->HasResource() && context != nullptr && target_ != nullptr && output_ != nullptr &&
      declaration_ != nullptr) {
    context->SetRenderTarget(0, target_);
    context->SetDepthStencil(nullptr);
    context->Clear(kClearAll, 0, 1.0f, 0);
    auto* v = static_cast<QuadVertex*>(context->LockTransientVertices(0, declaration_, 4));
    if (v != nullptr) {
      const float w = static_cast<float>(width_), h = static_cast<float>(height_);
      // A full-target strip with the half-pixel offset.
      v[0] = {-1 - 1 / w, 1 + 1 / h, 0, 0};
      v[1] = {1 - 1 / w, 1 + 1 / h, 1, 0};
      v[2] = {-1 - 1 / w, -1 + 1 / h, 0, 1};
      v[3] = {1 - 1 / w, -1 + 1 / h, 1, 1};
      context->UnlockTransientVertices(0);
      if (effect_ != nullptr) DrawPlanes(context, effects_, effect_, params_, *front);
    }
    o3dSurface* out = output_->GetSurface(0, 0);
    if (out != nullptr) {
      context->CopySurface(target_, nullptr, out, nullptr);
      // Gives back the reference taken by GetSurface; the texture itself remains.
      out->Release();
    }
  }
  return output_;
}

void VideoPlayer::SetVolume(float volume) { volume_->SetVolume(volume); }

float VideoPlayer::GetVolume() { return volume_->GetVolume(); }

int64_t VideoPlayer::GetPosition() {
  int64_t position = 0;
  if (graph_ == nullptr || !graph_->HasSeeking() || !svid::Succeeded(graph_->GetCurrentPosition(&position))) return -1;
  return position / 10000;
}

// Refused without a change of state when nothing is ready to seek, but a seek that the graph
// rejects puts the player in the error state. 1500 ms becomes 15000000 graph units.
bool VideoPlayer::Seek(int64_t milliseconds) {
  if (state_ < kReady || state_ > 5 || graph_ == nullptr) return false;
  if (!svid::Succeeded(graph_->SetPositions(milliseconds * 10000))) return Fail();
  return true;
}

// Each pointer is nulled after its release, so a second Close, such as the destructor's after an
// explicit one, finds nothing left to free.
bool VideoPlayer::Close() {
  ReleaseGraph();
  sets_[0].Release();
  sets_[1].Release();
  front_ = 0;
  if (output_ != nullptr) output_->Release();
  if (target_ != nullptr) target_->Release();
  if (effect_ != nullptr) effect_->Release();
  if (declaration_ != nullptr) declaration_->Release();
  output_ = nullptr;
  target_ = nullptr;
  effect_ = nullptr;
  // These were looked up in effect_, so they are cleared along with it.
  for (const o3dxEffectParam*& param : params_) param = nullptr;
  declaration_ = nullptr;
  state_ = kClosed;
  return true;
}

bool VideoPlayer::RequestStop() {
  if (state_ < kReady || state_ > 5) return false;
  // Stop leaves the state at ready, or at error when it fails, and the next line then turns ready
  // into stopped. A ready or paused player changes only its state here.
  if (state_ == kPlaying && !Stop()) return false;
  state_ = kStopped;
  return true;
}

bool VideoPlayer::Play() {
  if (graph_ == nullptr || !svid::Succeeded(graph_->Run())) return Fail();
  state_ = kPlaying;
  return true;
}

bool VideoPlayer::Pause() {
  if (graph_ == nullptr || !svid::Succeeded(graph_->Pause())) return Fail();
  state_ = kPaused;
  return true;
}

bool VideoPlayer::Stop() {
  if (graph_ == nullptr) return Fail();
  // Stop may finish later, so the state is polled with a wait of up to 100 ms per round until the
  // graph reports stopped. This blocks the calling thread.
  for (;;) {
    if (!svid::Succeeded(graph_->Stop())) return Fail();
    svid::FilterState state = svid::kRunning;
    if (!svid::Succeeded(graph_->GetState(100, &state))) return Fail();
    if (state == svid::kStopped) break;
  }
  if (!svid::Succeeded(graph_->SetPositions(0))) return Fail();
  state_ = kReady;
  return true;
}

VideoQuad::VideoQuad(o3dDevice* device, o3dxEffectSystem* effects) : effects_(effects) {
  effect_ = LoadEffect(effects);
  if (effect_ != nullptr) {
    for (int i = 0; i < 3; ++i) params_[i] = effect_->FindParameter(kPlaneParams[i]);
  }
  declaration_ = MakeDeclaration(device);
  if (device != nullptr && declaration_ != nullptr) vertices_ = device->CreateVertexBuffer(declaration_, 4, 32);
}

VideoQuad::~VideoQuad() {
  if (effect_ != nullptr) effect_->Release();
  if (vertices_ != nullptr) vertices_->Release();
  if (declaration_ != nullptr) declaration_->Release();
}

// Only marks the quad as outdated; Draw rewrites the vertices when it next has a complete set.
void VideoQuad::SetTargetSize(uint32_t width, uint32_t height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  dirty_ = true;
}

// A 640 x 480 video on a 1920 x 1080 target gives a = 921600 and b = 691200, so the half width is
// 0.75 and the picture has bars at the sides. A 1280 x 720 video on 1024 x 768 gives 737280 and
// 983040, so the half height is 0.75.
void VideoQuad::HalfExtents(uint32_t tw, uint32_t th, uint32_t vw, uint32_t vh, float* w, float* h) {
  // Computed in double, since the product of two large 32-bit sizes may not fit in 32 bits.
  const double a = static_cast<double>(tw) * vh, b = static_cast<double>(th) * vw;
  if (a > b) {
    *w = static_cast<float>(b / a);
    *h = 1;
  } else {
    *w = 1;
    *h = b > 0 ? static_cast<float>(a / b) : 1;
  }
}

void VideoQuad::Draw(o3dDeviceContext* context, const VideoPlaneSet* set) {
  if (context == nullptr || set == nullptr) return;
  for (o3dSurface* surface : set->surfaces) {
    // All three planes are needed, so nothing is drawn until a full frame has been uploaded.
    if (surface == nullptr || !surface->HasResource()) return;
  }
  if (dirty_ && vertices_ != nullptr) {
    auto* v = static_cast<QuadVertex*>(vertices_->Lock(0, 4, 3));
    if (v != nullptr) {
      float w = 1, h = 1;
      HalfExtents(width_, height_, set->surfaces[0]->Width(), set->surfaces[0]->Height(), &w, &h);
      // The four corners in strip order: top left, top right, bottom left,
      // bottom right.
      v[0] = {-w, h, 0, 0};
      v[1] = {w, h, 1, 0};
      v[2] = {-w, -h, 0, 1};
      v[3] = {w, -h, 1, 1};
      o3dStreamBuffer::Unlock(vertices_, 4);
      // Cleared only after a successful lock, so a failed one is tried again at the next draw.
      dirty_ = false;
    }
  }
  if (vertices_ == nullptr || !vertices_->EnsureResource()) return;
  context->SetStreamSource(0, vertices_, 0, declaration_);
  DrawPlanes(context, effects_, effect_, params_, *set);
  // Unbinds the buffer so that the context does not keep it as a stream source after the draw.
  context->SetStreamSource(0, nullptr, 0, nullptr);
}
