// The video path's cost a picture over a 720p30 stand-in stream (two
// seconds, moving stripes): the filters' VP8 decoding into packed YV12 and
// the texture renderer's hand-over, beside bare libvpx decoding of the same
// frames.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target video_decode_benchmark && build-bench/benchmarks/video_decode_benchmark
#include <benchmark/benchmark.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <string>
#include <vector>

#include "engine/video/video_player.h"
#include "platform/video/svid_container.h"
#include "platform/video/svid_decoders.h"
#include "tools/standin_video/webm_writer.h"

namespace {

// Built on the first call and kept for the life of the process, so both benchmarks decode the same
// bytes. Each calls it before its timing loop, which keeps the encoding out of the measured time.
const svid::Container& Stream() {
  static svid::Container* container = [] {
    StandInVideoParams p;
    p.width = 1280;
    p.height = 720;
    p.framesPerSecond = 30;
    p.seconds = 2;
    p.stripeWidth = 32;
    p.stripeSpeed = 8;
    p.bitrateKbps = 4000;
    // Both loops hand every entry of the container's frames to a VP8 decoder without checking its
    // track, so the stream must hold video only.
    p.sound = false;
    std::vector<uint8_t> bytes;
    std::string error;
    auto* c = new svid::Container;
    if (WebmWriter::Write(p, &bytes, &error)) svid::ReadContainer(bytes.data(), bytes.size(), c, &error);
    return c;
  }();
  return *container;
}

void BM_BareLibvpx(benchmark::State& state) {
  const svid::Container& c = Stream();
  for (auto _ : state) {
    // A new decoder for each pass, since later frames build on earlier ones and the stream
    // restarts at its first frame. Set-up and teardown are therefore timed, here and in the
    // filters' loop.
    vpx_codec_ctx_t codec;
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = 1;
    vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &cfg, 0);
    for (const svid::ContainerFrame& f : c.frames) {
      vpx_codec_decode(&codec, c.data.data() + f.offset, static_cast<unsigned int>(f.size), nullptr, 0);
      // A null iterator starts the picture list afresh for each decoded frame. The image stays in
      // the decoder's own memory, so no packing is counted here.
      vpx_codec_iter_t iter = nullptr;
      benchmark::DoNotOptimize(vpx_codec_get_frame(&codec, &iter));
    }
    vpx_codec_destroy(&codec);
  }
  // Items are frames, while the reported time is for a whole pass: with 60 frames, 120 ms a pass
  // means 2 ms a picture.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.frames.size()));
}
BENCHMARK(BM_BareLibvpx)->Unit(benchmark::kMillisecond);

void BM_FiltersAndTextureRenderer(benchmark::State& state) {
  const svid::Container& c = Stream();
  const svid::ContainerTrack* video = c.Video();
  auto* renderer = new VideoTextureRenderer;
  svid::MediaType type;
  type.major = svid::kMediaTypeVideo;
  type.subtype = svid::kSubtypeYV12;
  type.format = svid::kFormatVideoInfo;
  type.bitmap.width = static_cast<int32_t>(video->width);
  type.bitmap.height = static_cast<int32_t>(video->height);
  renderer->SetMediaType(&type);
  std::vector<uint8_t> picture;
  for (auto _ : state) {
    svid::Vp8Decoder vp8;
    std::string error;
    vp8.Open(&error);
    for (const svid::ContainerFrame& f : c.frames) {
      bool shown = false;
      vp8.Decode(c.data.data() + f.offset, f.size, video->width, video->height, &picture, &shown);
      // The sample only points into the picture buffer, which the next Decode writes again, so it
      // is rendered before the loop moves on.
      svid::Sample sample;
      sample.data = picture.data();
      sample.size = picture.size();
      renderer->DoRenderSample(&sample);
      renderer->ClearFrameReady();  // the player's upload takes it
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.frames.size()));
  renderer->Release();
}
BENCHMARK(BM_FiltersAndTextureRenderer)->Unit(benchmark::kMillisecond);

}  // namespace
