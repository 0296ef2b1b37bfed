// Video playback into textures: VideoPlayer plays a WebM file (VP8
// picture, Vorbis sound) through the video filter graph (platform/video)
// and turns its pictures into textures of the device layer. Its own
// renderer filter, VideoTextureRenderer ("Corvane Texture Renderer"),
// receives the decoded YV12 frames; the player uploads the three planes
// into three single-channel textures and either converts them into an RGBA
// texture of its own (RenderToTexture) or lets a VideoQuad draw them,
// letterboxed, into any render target with the effect "YUVRGBA". The sound
// plays through the graph's audio renderer with a volume control in 0..1.
//
// States: 0 closed, 1 opened (graph built, paused on the first frame), 2
// ready (textures made; also after a rewind or a stop), 3 paused, 4
// playing, 6 stopped on request, 7 error (any failed graph call; it stays
// there until closed). Close returns to 0 from any state.
//
// Threads: the renderer's sample callback runs on the graph's streaming
// thread and shares only the frame buffer and the frame-ready flag with the
// player (written only while the flag is clear; the player clears it after
// copying). Everything else runs on the thread that drives the player.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/video/svid_graph.h"
#include "src/core/text/string.h"

class o3dDevice;
class o3dDeviceContext;
class o3dSurface;
class o3dTexture;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
class o3dxEffectSystem;
struct o3dxEffectParam;

// The BT.601 studio-range conversion of the "YUVRGBA" effect (all 0..1):
// R = 1.164 (Y - 0.0625) + 1.596 (V - 0.5), G = 1.164 (Y - 0.0625) -
// 0.813 (V - 0.5) - 0.391 (U - 0.5), B = 1.164 (Y - 0.0625) + 2.018 (U - 0.5),
// A = 1.
void YuvToRgba(float y, float u, float v, float rgba[4]);
// Registers the effect's pixel kernel "yuvrgba" with the recording device
// (once; any thread).
void RegisterVideoKernels();

// Three single-channel textures ("L8un_In8", one level, flag 32): Y at the
// video size, U and V at half width and height, rounded down.
struct VideoPlaneSet {
  o3dTexture* textures[3] = {nullptr, nullptr, nullptr};  // Y, U, V
  o3dSurface* surfaces[3] = {nullptr, nullptr, nullptr};

  bool Create(o3dDevice* device, uint32_t width, uint32_t height);
  void Release();
  bool HasResource() const;
  void ReleaseResources();
};

class VideoTextureRenderer : public svid::BaseVideoRenderer {
 public:
  static const char* const kFilterName;  // "Corvane Texture Renderer"
  static const svid::Guid kClassId;      // {BEA971C9-1483-42CF-93C0-3E8135F03D41}

  VideoTextureRenderer();
  // Only video of the VideoInfo format and the YV12 subtype: a null type is
  // the pointer error, another format the invalid-argument error, anything
  // else the generic failure.
  svid::Result CheckMediaType(const svid::MediaType* type) override;
  // Width, |height| and a zeroed frame buffer of width x height x 1.5 bytes.
  svid::Result SetMediaType(const svid::MediaType* type) override;
  // Dropped while a frame waits; else copied (never more than the sample
  // holds) and the frame-ready flag set. Never blocks.
  svid::Result DoRenderSample(const svid::Sample* sample) override;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  const std::vector<uint8_t>& Frame() const { return frame_; }
  bool FrameReady() const { return ready_.load(std::memory_order_acquire); }
  void ClearFrameReady() { ready_.exchange(false, std::memory_order_acq_rel); }
  uint64_t Dropped() const { return dropped_.load(); }

 private:
  std::vector<uint8_t> frame_;
  uint32_t width_ = 0, height_ = 0;
  std::atomic<bool> ready_{false};
  std::atomic<uint64_t> dropped_{0};
};

// The volume in the 0..1 range over the graph's volume in hundredths of a
// decibel.
class VideoVolumeControl {
 public:
  void Bind(svid::FilterGraph* graph) { graph_ = graph; }
  // -10000 for v <= 0.001, 0 for v >= 1, else trunc(2000 log10 v).
  static int32_t ToHundredths(float volume);
  // -10000 gives 0, 0 gives 1, else 10^(0.0005 value).
  static float FromHundredths(int32_t value);
  void SetVolume(float volume);
  // 0 without the graph or when the call fails.
  float GetVolume() const;

 private:
  svid::FilterGraph* graph_ = nullptr;
};

class VideoPlayer {
 public:
  enum State : uint32_t {
    kClosed = 0,
    kOpened = 1,
    kReady = 2,
    kPaused = 3,
    kPlaying = 4,
    kStopped = 6,
    kError = 7,
  };

  // The file by its path; the device and effect system are the caller's.
  VideoPlayer(const char* fileName, o3dDevice* device, o3dxEffectSystem* effects);
  // 0: Close, then the name and the volume control go.
  virtual ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // 1: builds the graph; state 1.
  virtual bool Open();
  // 2: in state 1 with the size known and no textures: textures, surface,
  // declaration and effect; state 2.
  virtual bool CreateTextures();
  // 3: the front set into the output texture (also when nothing new came).
  virtual o3dTexture* RenderToTexture();
  // 4: graph events, a new frame uploaded, the sets swapped.
  virtual const VideoPlaneSet* Update();
  // 5, 6: placeholders.
  virtual uint32_t Reserved5() { return 0; }
  virtual int32_t Reserved6() { return -1; }
  // 7, 8.
  virtual void SetVolume(float volume);
  virtual float GetVolume();
  // 9: milliseconds; -1 without seeking or on failure.
  virtual int64_t GetPosition();
  // 10: states 2-5 only.
  virtual bool Seek(int64_t milliseconds);
  // 11: everything released; state 0.
  virtual bool Close();
  // 12: states 2-5 only: stops when playing; state 6.
  virtual bool RequestStop();
  // 13 and 15: state 4, or 7 on failure.
  virtual bool Play();
  // 14: state 3, or 7.
  virtual bool Pause();
  virtual bool Resume() { return Play(); }
  // 16: Stop until stopped, then a seek to 0; state 2, or 7.
  virtual bool Stop();
  // 17.
  virtual uint32_t GetState() { return state_; }
  // 18, 19: no-ops.
  virtual void Reserved18() {}
  virtual void Reserved19() {}

  // Set once by the creator.
  void SetLooping(bool looping) { looping_ = looping; }

  uint64_t DurationMs() const { return durationMs_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  const VideoPlaneSet& FrontSet() const { return sets_[front_]; }
  o3dxEffect* Effect() const { return effect_; }
  o3dVertexDeclaration* Declaration() const { return declaration_; }
  const VideoTextureRenderer* Renderer() const { return renderer_; }
  const oStringA& FileName() const { return fileName_; }

 private:
  void ReleaseGraph();
  bool Fail();
  void Upload(VideoPlaneSet& set);

  oStringA fileName_;
  uint64_t durationMs_ = 0;
  uint32_t width_ = 0, height_ = 0;
  o3dDevice* device_;
  VideoVolumeControl* volume_;
  o3dxEffectSystem* effects_;
  o3dTexture* output_ = nullptr;
  uint32_t state_ = kClosed;
  bool looping_ = false;
  svid::FilterGraph* graph_ = nullptr;
  VideoTextureRenderer* renderer_ = nullptr;
  VideoPlaneSet sets_[2];
  uint32_t front_ = 0;
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dSurface* target_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  // The effect's three plane parameters, looked up when it is loaded.
  const o3dxEffectParam* params_[3] = {nullptr, nullptr, nullptr};
};

// Draws a player's front set into the current render target, letterboxed.
class VideoQuad {
 public:
  VideoQuad(o3dDevice* device, o3dxEffectSystem* effects);
  ~VideoQuad();
  VideoQuad(const VideoQuad&) = delete;
  VideoQuad& operator=(const VideoQuad&) = delete;

  void SetTargetSize(uint32_t width, uint32_t height);
  // Nothing without a set or when a plane has no device resource.
  void Draw(o3dDeviceContext* context, const VideoPlaneSet* set);
  // The half extents of the letterbox quad for a target and a video size:
  // with a = tw·vh and b = th·vw, (b/a, 1) when a > b, else (1, a/b).
  static void HalfExtents(uint32_t targetWidth, uint32_t targetHeight, uint32_t videoWidth, uint32_t videoHeight,
                          float* w, float* h);
  bool Dirty() const { return dirty_; }
  o3dVertexBuffer* VertexBuffer() const { return vertices_; }

 private:
  o3dxEffectSystem* effects_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* params_[3] = {nullptr, nullptr, nullptr};
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexBuffer* vertices_ = nullptr;
  uint32_t width_ = 1, height_ = 1;
  bool dirty_ = false;
};
