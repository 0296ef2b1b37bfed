// The block codec against libsquish's single-thread CompressImage: serial
// BC1 and BC3 of 1024 x 1024 generated images (throughput, and the decoded
// error as counters), and the parallel loop on 2048 x 2048.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "src/core/blockcodec/block_compressor.h"
#include "test_images.h"

#ifdef ENGINE_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

using blockcodec_test::MakeTestImage;
using blockcodec_test::TestImage;

// Compresses generated images with both codecs and, where libsquish is built in, decodes the
// blocks of either with the same squish decoder to compare their error. Ours and Squish take four
// arguments: format, image kind, edge length, and a last one that means parallel for Ours but the
// fit flag for Squish. The images are square and cached by name and width, so generating them
// stays outside the timed loops. Error is worked out after the loop, from the last pass's blocks.
const TestImage& Image(int kind, uint32_t size) {
  static std::vector<TestImage> images;
  for (const TestImage& i : images) {
    if (i.width == size && i.name == MakeTestImage(kind, 4, 4).name) return i;
  }
  // Adding an image may move the vector's elements, so a reference returned earlier holds only
  // until the next image is added. Each benchmark fetches one image and uses it to its end.
  images.push_back(MakeTestImage(kind, size, size));
  return images.back();
}

#ifdef ENGINE_HAVE_SQUISH
// Root mean square error over the compared bytes. Without alpha every fourth byte is left out of
// both the sum and the count, so an error of 2 in each colour byte still gives 2.
double DecodedRmse(const TestImage& image, const std::vector<uint8_t>& blocks, int flags, bool alpha) {
  std::vector<uint8_t> decoded(image.rgba.size());
  squish::DecompressImage(decoded.data(), static_cast<int>(image.width), static_cast<int>(image.height), blocks.data(),
                          flags);
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    if (i % 4 == 3 && !alpha) continue;
    const double d = double(decoded[i]) - double(image.rgba[i]);
    sum += d * d;
    ++n;
  }
  return std::sqrt(sum / double(n));
}
#endif

void Ours(benchmark::State& state) {
  const uint32_t format = static_cast<uint32_t>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const uint32_t size = static_cast<uint32_t>(state.range(2));
  const bool parallel = state.range(3) != 0;
  const TestImage& image = Image(kind, size);
  // The last two sizes are bytes per row and bytes in all: 4,096 and 4,194,304 at an edge of 1024.
  // The const_cast is needed because the struct's pixel pointer is not const.
  const blockcodec::o3dImage source{size, size, 28, size * 4, size * size * 4, const_cast<uint8_t*>(image.rgba.data())};
  blockcodec::o3dImageSet out;
  for (auto _ : state) {
    if (blockcodec::CompressImage(source, format, parallel ? blockcodec::kCompressParallel : 0, 0.5f, &out) != 0) {
      state.SkipWithError("compression failed");
    }
  }
  // Items are pixels, here and in Squish, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * size * size);
#ifdef ENGINE_HAVE_SQUISH
  const int flags = format == 71 ? squish::kDxt1 : squish::kDxt5;
  // Only formats 71 and 77 get an error figure; for others the flags above go unused.
  if (format == 71 || format == 77) {
    state.counters["rmse"] =
        DecodedRmse(image, std::vector<uint8_t>(out.Pixels(), out.Pixels() + out.PixelBytes()), flags, format != 71);
  }
#endif
  state.SetLabel(image.name);
}

#ifdef ENGINE_HAVE_SQUISH
void Squish(benchmark::State& state) {
  const int flags = static_cast<int>(state.range(0)) | static_cast<int>(state.range(3));
  const int kind = static_cast<int>(state.range(1));
  const uint32_t size = static_cast<uint32_t>(state.range(2));
  const TestImage& image = Image(kind, size);
  std::vector<uint8_t> blocks(static_cast<size_t>(squish::GetStorageRequirements(int(size), int(size), flags)));
  for (auto _ : state) {
    squish::CompressImage(image.rgba.data(), int(size), int(size), blocks.data(), flags);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
  state.counters["rmse"] = DecodedRmse(image, blocks, flags, (flags & squish::kDxt1) == 0);
  state.SetLabel(image.name);
}
#endif

void OursArgs(benchmark::internal::Benchmark* b) {
  for (int format : {71, 77}) {
    for (int kind = 0; kind < blockcodec_test::kTestImageKinds; ++kind) b->Args({format, kind, 1024, 0});
  }
  // The same large image serial and then parallel, so the pair shows the gain from the parallel
  // loop.
  for (int format : {71, 77}) b->Args({format, 3, 2048, 0})->Args({format, 3, 2048, 1});
}

// Wall-clock time is used because the main thread's CPU time would not include work done on other
// threads.
BENCHMARK(Ours)->Apply(OursArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// BC6H (unsigned, signed) and BC7, serial, reported only: no run-time caller
// asks for them.
void BptcArgs(benchmark::internal::Benchmark* b) {
  for (int format : {95, 96, 98}) {
    for (int kind = 0; kind < blockcodec_test::kTestImageKinds; ++kind) b->Args({format, kind, 64, 0});
  }
}
// Registers the same function again under its own name, with small images of edge 64.
BENCHMARK(Ours)->Name("OursBptc")->Apply(BptcArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ENGINE_HAVE_SQUISH
void SquishArgs(benchmark::internal::Benchmark* b) {
  for (int format : {squish::kDxt1, squish::kDxt5}) {
    for (int fit : {squish::kColourClusterFit, squish::kColourRangeFit}) {
      for (int kind = 0; kind < blockcodec_test::kTestImageKinds; ++kind) b->Args({format, kind, 1024, fit});
    }
  }
}
BENCHMARK(Squish)->Apply(SquishArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
