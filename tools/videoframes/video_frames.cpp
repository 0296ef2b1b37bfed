/*
 * Turns a video into numbered pictures and a WAV file by playing it on a recording device.
 * ParseArguments fills the options; Run then starts the display, the sound memory and the sound
 * engine in that order, held in a Session, and polls the player. Each new picture is read back
 * from its surface with Rgba and stored with WritePng, until the player stops playing, the frame
 * limit or the deadline is reached, or a write fails.
 */
#include "tools/videoframes/video_frames.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/video/video_player.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/sound/ssnd_engine.h"
#include "platform/sound/ssnd_memory.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tools/viewkit/fixed_window.h"
#include "tools/viewkit/png_picture.h"
#include "tools/viewkit/recording_display.h"

namespace {

constexpr uint32_t kClearColour = 0xFF204060;

// Writes through error without a null test, so each caller has to pass a string.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// A B8G8R8A8 surface as RGBA rows; empty when it does not lock.
std::vector<uint8_t> Rgba(o3dSurface* surface) {
  std::vector<uint8_t> out;
  if (surface == nullptr) return out;
  const o3dLockedRect r = surface->Lock(nullptr, 0);
  if (r.bits == nullptr) return out;
  const uint32_t w = surface->Width(), h = surface->Height();
  out.resize(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    // The pitch is the surface's own row distance in bytes and may exceed width x 4, while the
    // output rows are packed without gaps.
    const uint8_t* row = static_cast<const uint8_t*>(r.bits) + static_cast<size_t>(y) * r.pitch;
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
      // Swaps blue and red: the bytes 10 20 30 FF become 30 20 10 FF.
      o[0] = row[4 * x + 2];
      o[1] = row[4 * x + 1];
      o[2] = row[4 * x];
      o[3] = row[4 * x + 3];
    }
  }
  surface->Unlock();
  return out;
}

// Pads to three digits at least: "frame" and 7 give frame_007.png, while 1000 gives
// frame_1000.png.
std::string Numbered(const std::string& folder, const char* prefix, uint32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s_%03u.png", prefix, n);
  return folder + "/" + name;
}

// Everything the run starts, stopped in reverse order.
struct Session {
  RecordingDisplay display;
  // Each flag is set only once its part has started, so an early return from Run stops just what
  // is running.
  bool memory = false, sound = false;

  ~Session() {
    // The engine ends before the memory it was started on.
    if (sound) ssnd::engine::Term();
    if (memory) ssnd::memory::Term();
    display.Close();
  }
};

}  // namespace

bool VideoFrames::WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                           std::string* error) {
  // The PNG writer gets a bare pointer and cannot check the length, so a mismatch is refused
  // before the file is created. The empty result of a surface that did not lock ends here too.
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
    return Fail(error, path + ": no picture");
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Fail(error, "cannot write " + path);
  const bool ok = WriteRgbaPng(file, width, height, rgba.data());
  // Closing flushes the buffered bytes, so a full disk may show up only now.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) return Fail(error, path + ": the picture was not written");
  return true;
}

bool VideoFrames::ParseArguments(int argc, char** argv, VideoFramesOptions* out, std::string* error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, without its value, fails this test and ends as an unknown option
    // below.
    if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[++i], &end, 10);
      // For "12x" the parse stops at the x and is refused; "-1" wraps to a huge number and fails
      // the upper limit.
      if (*end != 0 || n > 100000) return Fail(error, "--frames takes a count up to 100000");
      out->maxFrames = static_cast<uint32_t>(n);
    } else if (a == "--target" && i + 1 < argc) {
      unsigned w = 0, h = 0;
      char tail = 0;
      // The %c catches trailing text: "640x360" converts two items and passes, "640x360p" converts
      // three and is refused.
      if (std::sscanf(argv[++i], "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 8192 || h > 8192) {
        return Fail(error, "--target takes WIDTHxHEIGHT, 1-8192 each");
      }
      out->targetWidth = w;
      out->targetHeight = h;
    } else if (!a.empty() && a[0] == '-') {
      return Fail(error, "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Fail(error, "needs <video.webm> <folder>");
  out->video = positional[0];
  out->folder = positional[1];
  return true;
}

bool VideoFrames::Run(const VideoFramesOptions& options, VideoFramesResult* result, std::string* report,
                      std::string* error) {
  // Declared first so that it is destroyed last: on every return the player and the quad, made
  // with the display's device, go before the display closes.
  Session s;
  if (!s.display.Open(options.targetWidth, options.targetHeight)) return Fail(error, "no recording device");

  // The sound into a WAV file, mixed in real time beside the pictures.
  s.memory = ssnd::memory::Init(8) == ssnd::kSuccess;
  ssnd::InitSettings init;
  init.output = "wav:" + options.folder + "/sound.wav";
  ssnd::PlatformSettings platform;
  // The engine is tried only when the sound memory started.
  s.sound = s.memory && ssnd::engine::Init(init, platform) == ssnd::kSuccess;
  if (!s.sound) return Fail(error, "the sound kit did not start: " + ssnd::engine::LastError());

  VideoPlayer player(options.video.c_str(), s.display.device, s.display.effects);
  if (!player.Open()) return Fail(error, "cannot open " + options.video);
  if (!player.CreateTextures()) return Fail(error, "no textures for " + options.video);
  VideoQuad quad(s.display.device, s.display.effects);
  o3dSurface* target =
      s.display.device->CreateSurface(o3dFormat_B8G8R8A8un_In32, 0, options.targetWidth, options.targetHeight, 2);
  if (target == nullptr) return Fail(error, "no quad target");
  quad.SetTargetSize(options.targetWidth, options.targetHeight);
  o3dDeviceContext* context = s.display.device->GetImmediateContext();
  result->width = player.Width();
  result->height = player.Height();
  result->durationMs = player.DurationMs();
  bool ok = player.Play();
  // Four times the length plus ten seconds, so a stalled player cannot hold the loop for ever: a
  // 10000 ms video gets 50000 ms.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(player.DurationMs()) * 4 + 10000);
  while (ok && player.GetState() == VideoPlayer::kPlaying && std::chrono::steady_clock::now() < deadline &&
         (options.maxFrames == 0 || result->frames < options.maxFrames)) {
    // A new picture shows as a change in the front set's address, so the old one is noted before
    // RenderToTexture can move it on.
    const VideoPlaneSet* before = &player.FrontSet();
    o3dTexture* output = player.RenderToTexture();
    if (player.GetState() != VideoPlayer::kPlaying) break;  // the end: rewound to the first picture
    if (&player.FrontSet() == before) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;  // no new picture
    }
    o3dSurface* level = output != nullptr ? output->GetSurface(0, 0) : nullptr;
    const std::vector<uint8_t> frame = Rgba(level);
    // The pixels are already copied, so the level from GetSurface can be given back.
    if (level != nullptr) level->Release();
    context->SetRenderTarget(0, target);
    context->SetDepthStencil(nullptr);
    context->Clear(0x1, kClearColour, 1.0f, 0);
    quad.Draw(context, &player.FrontSet());
    const std::vector<uint8_t> boxed = Rgba(target);
    // A failed write skips the second picture and ends the loop through ok; the target, the player
    // and the sound are still closed below before Run returns false.
    ok = WritePng(Numbered(options.folder, "frame", result->frames), player.Width(), player.Height(), frame, error) &&
         WritePng(Numbered(options.folder, "quad", result->frames), options.targetWidth, options.targetHeight, boxed,
                  error);
    if (result->frames == 0) {
      result->firstFrame = frame;
      result->firstQuad = boxed;
    }
    ++result->frames;
  }
  target->Release();
  player.Close();
  ssnd::engine::Term();  // the WAV file is complete
  // Cleared so that the Session's destructor does not end the engine a second time.
  s.sound = false;
  if (!ok) return false;
  std::ostringstream out;
  out << options.video << ": " << player.Width() << " x " << player.Height() << ", " << result->durationMs << " ms; "
      << result->frames << " frames written as frame_NNN.png and quad_NNN.png (" << options.targetWidth << " x "
      << options.targetHeight << "), the sound as sound.wav\n";
  *report = out.str();
  return true;
}
