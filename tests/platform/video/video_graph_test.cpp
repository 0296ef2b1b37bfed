// The video filters over a stand-in WebM made here: the container's tracks
// and frames, refused streams, decoded pictures against the stripes that
// were encoded, the sound's tone, and the graph: filters from their
// libraries, the renderer's connection, cueing, playing to the end with the
// sound on a sound kit voice, seeking and volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/ssnd_engine.h"
#include "platform/sound/ssnd_memory.h"
#include "platform/sound/ssnd_output.h"
#include "platform/video/svid_container.h"
#include "platform/video/svid_decoders.h"
#include "platform/video/svid_graph.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_video/webm_writer.h"

namespace {

// Ten frames of 100 ms each. Times in the tests are in units of 100 ns, so frame i starts at i *
// 1000000 and the whole lasts 10000000.
StandInVideoParams SmallVideo() {
  StandInVideoParams p;
  p.width = 64;
  p.height = 48;
  p.framesPerSecond = 10;
  p.seconds = 1;
  p.stripeWidth = 8;
  p.stripeSpeed = 2;
  p.bitrateKbps = 2000;
  return p;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns one.
std::vector<uint8_t> Webm(const StandInVideoParams& p) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WebmWriter::Write(p, &bytes, &error)) << error;
  return bytes;
}

// Walks the container's frames in stored order and hands each to the decoder of its track, so both
// decoders see their packets in sequence, as their state requires.
TEST(VideoContainer, TheStandInVideoReadsAndDecodesToItsStripesAndTone) {
  const StandInVideoParams p = SmallVideo();
  const auto bytes = Webm(p);
  svid::Container c;
  std::string error;
  ASSERT_TRUE(svid::ReadContainer(bytes.data(), bytes.size(), &c, &error)) << error;
  const svid::ContainerTrack* video = c.Video();
  const svid::ContainerTrack* sound = c.Sound();
  ASSERT_NE(video, nullptr);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(video->width, 64u);
  EXPECT_EQ(video->height, 48u);
  EXPECT_EQ(sound->sampleRate, 48000);
  EXPECT_EQ(sound->channels, 1u);
  EXPECT_EQ(c.duration100ns, 10000000);
  svid::Vp8Decoder vp8;
  ASSERT_TRUE(vp8.Open(&error));
  svid::VorbisDecoder vorbis;
  ASSERT_TRUE(vorbis.Open(sound->codecPrivate, &error)) << error;
  uint32_t pictures = 0;
  std::vector<uint8_t> yv12;
  std::vector<float> pcm;
  for (const svid::ContainerFrame& f : c.frames) {
    // A frame carries an offset and a size into the container's data, not bytes of its own, so the
    // container must outlive the pointer.
    const uint8_t* data = c.data.data() + f.offset;
    if (f.track == video->number) {
      EXPECT_EQ(f.time100ns, pictures * 1000000ll);  // 10 frames a second
      bool shown = false;
      ASSERT_TRUE(vp8.Decode(data, f.size, 64, 48, &yv12, &shown));
      ASSERT_TRUE(shown);
      ASSERT_EQ(yv12.size(), svid::Yv12Bytes(64, 48));
      // Away from the stripes' edges the luma is the encoded one; chroma neutral.
      for (uint32_t x = 2; x < 64; x += 8) {
        SCOPED_TRACE(testing::Message() << "frame " << pictures << " x " << x);
        // For x = 2 the sampled column is 4 and the columns compared with it are 0 and 8; if
        // either has another luma, the position is skipped.
        const int expected = StandInStripeLuma(p, x + 2, pictures);
        if (expected != StandInStripeLuma(p, x - 2, pictures) || expected != StandInStripeLuma(p, x + 6, pictures)) {
          continue;
        }
        // Row 24 is halfway down the picture, so x = 2 reads byte 24 * 64 + 4 = 1540. The margin
        // of 24 allows for lossy coding.
        EXPECT_NEAR(yv12[24 * 64 + x + 2], expected, 24);
      }
      // The luma plane fills the first 64 * 48 = 3072 bytes, so this reads the sixth byte of the
      // first chroma plane.
      EXPECT_NEAR(yv12[64 * 48 + 5], 128, 8);
      ++pictures;
    } else {
      // Each call adds its samples to pcm, which is why the length can be checked after the loop;
      // yv12 instead holds one picture at a time.
      ASSERT_TRUE(vorbis.Decode(data, f.size, &pcm));
    }
  }
  EXPECT_EQ(pictures, 10u);
  // A second of a 440 Hz tone at half scale.
  ASSERT_GE(pcm.size(), 44000u);
  // The root mean square of a sine is its peak divided by the square root of 2, here about 0.354.
  // The window leaves out the first and last tenth of a second, where the codec starts and ends;
  // its 38400 samples are 0.8 s, or 352 whole cycles.
  double sum = 0;
  for (size_t i = 4800; i < 43200; ++i) sum += double{pcm[i]} * pcm[i];
  EXPECT_NEAR(std::sqrt(sum / 38400), 0.5 / std::sqrt(2.0), 0.02);
}

// The stream with its segment of unknown size (as a live stream's) and its
// track list claiming 0x45DFA30101 bytes: the reader must not take them on
// trust.
std::vector<uint8_t> HugeTracks(std::vector<uint8_t> bytes) {
  // The four ID bytes are followed by 0x01, the first byte of an eight-byte size. Matching it as
  // well ensures that the new sizes replace fields of the same width and nothing after them moves.
  const uint8_t segment[] = {0x18, 0x53, 0x80, 0x67, 0x01};
  const uint8_t tracks[] = {0x16, 0x54, 0xAE, 0x6B, 0x01};
  const auto s = std::search(bytes.begin(), bytes.end(), std::begin(segment), std::end(segment));
  const auto t = std::search(bytes.begin(), bytes.end(), std::begin(tracks), std::end(tracks));
  // An empty result still fails the calling test, whose expected message names the huge size.
  if (s == bytes.end() || t == bytes.end()) return {};
  // All value bits set is the EBML mark for an unknown size. The segment then sets no bound of its
  // own, and the track list's claim is measured against the end of the stream.
  const uint8_t unknown[] = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t huge[] = {0x01, 0x00, 0x00, 0x45, 0xDF, 0xA3, 0x01, 0x01};
  std::copy(std::begin(unknown), std::end(unknown), s + 4);
  std::copy(std::begin(huge), std::end(huge), t + 4);
  return bytes;
}

// Expected errors are compared as prefixes, so a case can name the whole message or just its
// "WebM: " start.
TEST(VideoContainer, RefusedStreamsSayWhyAndKeepNothing) {
  const auto good = Webm(SmallVideo());
  std::vector<WebmTrack> huge(1);
  huge[0].codec = "V_VP8";
  huge[0].width = 9000;
  huge[0].height = 16;
  std::vector<WebmTrack> soundOnly(1);
  soundOnly[0].video = false;
  soundOnly[0].codec = "A_VORBIS";
  soundOnly[0].sampleRate = 48000;
  soundOnly[0].channels = 1;
  std::vector<WebmTrack> small(1);
  small[0].codec = "V_VP8";
  small[0].width = small[0].height = 16;
  // A frame whose size runs past its cluster.
  auto overrun = WebmWriter::Mux(small, {{1, 0, true, std::vector<uint8_t>(40, 7)}}, 100);
  // The size is 44: the 40 bytes of payload plus 4 of block header (track number, two bytes of
  // time, flags). Writing 0xF0 over its last byte claims 240 bytes, more than the cluster holds.
  const uint8_t frameSize[] = {0xA3, 0x01, 0, 0, 0, 0, 0, 0, 44};
  const auto at = std::search(overrun.begin(), overrun.end(), std::begin(frameSize), std::end(frameSize));
  ASSERT_NE(at, overrun.end());
  at[8] = 0xF0;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "WebM: "},
      {"garbage", std::vector<uint8_t>(100, 0x42), "WebM: "},
      {"cut inside a frame", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2)),
       "WebM: an element of "},
      {"picture over 8192", WebmWriter::Mux(huge, {}, 100), "WebM: picture of 9000 x 16 pixels"},
      {"no video", WebmWriter::Mux(soundOnly, {}, 100), "WebM: no VP8 video track"},
      {"frame past its cluster", overrun, "WebM: "},
      {"element past the stream", HugeTracks(good), "WebM: an element of 300104745217 bytes past the stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svid::Container out;
    // Filled beforehand so that the check below proves a refused read clears what the container
    // held, not just that it adds nothing.
    out.frames.resize(3);
    std::string error;
    EXPECT_FALSE(svid::ReadContainer(c.bytes.data(), c.bytes.size(), &out, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_TRUE(out.frames.empty());
    EXPECT_TRUE(out.tracks.empty());
  }
  // A key frame naming a picture size other than its track's is refused
  // before decoding (a stream could name 16383 x 16383).
  svid::Container c;
  std::string readError;
  ASSERT_TRUE(svid::ReadContainer(good.data(), good.size(), &c, &readError)) << readError;
  const svid::ContainerFrame& key = c.frames[0];
  ASSERT_TRUE(key.key);
  std::vector<uint8_t> frame(c.data.begin() + static_cast<ptrdiff_t>(key.offset),
                             c.data.begin() + static_cast<ptrdiff_t>(key.offset + key.size));
  // An offset of 0 stands for the unchanged frame, the one case that must decode. A VP8 key frame
  // has its start code in bytes 3 to 5 and its width in bytes 6 and 7, low byte first.
  const struct {
    const char* name;
    size_t at;
    uint8_t value;
  } keyFrames[] = {{"as it is", 0, 0}, {"16383 wide", 7, 0x3F}, {"no start code", 4, 0x02}};
  for (const auto& k : keyFrames) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> bytes = frame;
    if (k.at != 0) bytes[k.at] = k.value;
    // The width needs both bytes: 0xFF then 0x3F give 0x3FFF = 16383. The top two bits of byte 7
    // are a scale and stay zero.
    if (k.at == 7) bytes[6] = 0xFF;
    svid::Vp8Decoder vp8;
    std::string error;
    ASSERT_TRUE(vp8.Open(&error));
    std::vector<uint8_t> picture;
    bool shown = false;
    EXPECT_EQ(vp8.Decode(bytes.data(), bytes.size(), 64, 48, &picture, &shown), k.at == 0);
    EXPECT_EQ(shown, k.at == 0);
  }
  // Bad codec data of the sound.
  const struct {
    const char* name;
    std::vector<uint8_t> data;
  } privates[] = {{"empty", {}},
                  {"one header", {1, 5, 0, 0}},
                  {"lace past the end", {2, 255, 255}},
                  {"headers past the end", {2, 200, 10, 1, 2, 3}}};
  for (const auto& p : privates) {
    SCOPED_TRACE(p.name);
    svid::VorbisDecoder vorbis;
    std::string error;
    EXPECT_FALSE(vorbis.Open(p.data, &error));
    EXPECT_EQ(error.rfind("Vorbis: ", 0), 0u) << error;
  }
}

// Records what the graph hands it.
class Recorder : public svid::BaseVideoRenderer {
 public:
  Recorder() : BaseVideoRenderer(ClassOf()) {}
  static svid::Guid ClassOf() {
    svid::Guid g;
    svid::ParseGuid("{11111111-2222-3333-4444-555555555555}", &g);
    return g;
  }
  // Accepting YV12 alone means the compressed track cannot be connected directly; the graph has to
  // put a decoder in between.
  svid::Result CheckMediaType(const svid::MediaType* type) override {
    return type->subtype == svid::kSubtypeYV12 ? svid::kOk : svid::kFail;
  }
  svid::Result SetMediaType(const svid::MediaType* type) override {
    width = type->bitmap.width;
    height = type->bitmap.height;
    return svid::kOk;
  }
  svid::Result DoRenderSample(const svid::Sample* sample) override {
    // Samples can arrive on a thread of the graph while the test reads the times, so both sides
    // take the lock.
    std::lock_guard guard(lock);
    times.push_back(sample->start);
    bytes = sample->size;
    return svid::kOk;
  }
  // Returns a copy made under the lock, so the caller can go through it while more samples arrive.
  std::vector<int64_t> Times() {
    std::lock_guard guard(lock);
    return times;
  }
  int32_t width = 0, height = 0;
  size_t bytes = 0;
  std::mutex lock;
  std::vector<int64_t> times;
};

class VideoGraphTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    const auto bytes = Webm(SmallVideo());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a test opens it.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Must stay declared before path_, whose initialiser calls it; members are initialised in
  // declaration order.
  test_support::TempFolder temp_{"svid_"};
  const std::string path_ = temp_.PathOf("stand-in.webm");
};

TEST_F(VideoGraphTest, FiltersComeFromTheirLibrariesByClass) {
  // Two failures are told apart: a library that exists but lacks the class gives kNoClass, and an
  // unknown library gives kNotFound. On either the filter pointer stays null, and on success the
  // caller holds a reference to release.
  const struct {
    const char* library;
    svid::Guid classId;
    svid::Result result;
  } cases[] = {
      {"webmsplit.dll", svid::kClassWebmSplitter, svid::kOk},
      {"vp8decoder.dll", svid::kClassVp8Decoder, svid::kOk},
      {"dsfVorbisDecoder.dll", svid::kClassVorbisDecoder, svid::kOk},
      {"vp8decoder.dll", svid::kClassWebmSplitter, svid::kNoClass},
      {"missing.dll", svid::kClassVp8Decoder, svid::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    svid::Filter* filter = nullptr;
    EXPECT_EQ(svid::LoadFilter(c.library, c.classId, &filter), c.result);
    EXPECT_EQ(filter != nullptr, c.result == svid::kOk);
    if (filter) {
      EXPECT_EQ(filter->ClassId(), c.classId);
      filter->Release();
    }
  }
  svid::Guid parsed;
  EXPECT_TRUE(svid::ParseGuid("{ED3110F3-5211-11DF-94AF-0026B977EEAA}", &parsed));
  EXPECT_EQ(svid::GuidText(parsed), "{ED3110F3-5211-11DF-94AF-0026B977EEAA}");
  // The last group is one digit short here; the next text has no braces and a stray letter at the
  // end.
  EXPECT_FALSE(svid::ParseGuid("{ED3110F3-5211-11DF-94AF-0026B977EEA}", &parsed));
  EXPECT_FALSE(svid::ParseGuid("ED3110F3-5211-11DF-94AF-0026B977EEAAx", &parsed));
  // No renderer in the graph: the picture cannot be rendered.
  std::unique_ptr<svid::FilterGraph> graph(svid::FilterGraph::Create());
  EXPECT_EQ(graph->RenderFile(path_.c_str()), svid::kCannotConnect);
  std::unique_ptr<svid::FilterGraph> other(svid::FilterGraph::Create());
  EXPECT_EQ(other->RenderFile(temp_.PathOf("missing.webm").c_str()), svid::kNotFound);
}

TEST_F(VideoGraphTest, AGraphCuesPlaysToTheEndWithItsSoundAndSeeks) {
  // The sound kit's memory must be up before its engine, and is taken down after it. The "memory"
  // output keeps the mix so that the test can measure it.
  ASSERT_EQ(ssnd::memory::Init(32), ssnd::kSuccess);
  ssnd::InitSettings init;
  init.output = "memory";
  ssnd::PlatformSettings platform;
  ASSERT_EQ(ssnd::engine::Init(init, platform), ssnd::kSuccess);

  std::unique_ptr<svid::FilterGraph> graph(svid::FilterGraph::Create());
  // The test holds its own reference until the Release on the last line, as it reads the recorder
  // throughout.
  auto* recorder = new Recorder;
  // The renderer has to be in the graph before RenderFile; without one the picture has nothing to
  // connect to and the call returns kCannotConnect.
  ASSERT_EQ(graph->AddFilter(recorder, "Recorder"), svid::kOk);
  ASSERT_EQ(graph->RenderFile(path_.c_str()), svid::kOk) << graph->LastError();
  EXPECT_EQ(recorder->width, 64);
  EXPECT_EQ(recorder->height, 48);
  int64_t duration = 0;
  ASSERT_EQ(graph->GetDuration(&duration), svid::kOk);
  EXPECT_EQ(duration, 10000000);
  // Pausing first cues the first picture.
  ASSERT_EQ(graph->Pause(), svid::kOk);
  EXPECT_EQ(recorder->Times(), std::vector<int64_t>{0});
  EXPECT_EQ(recorder->bytes, svid::Yv12Bytes(64, 48));
  // Volume is in hundredths of a decibel, from -10000 to 0. The two bad values lie just outside
  // each end, and the read below shows that refusing them leaves -602 in place.
  EXPECT_EQ(graph->PutVolume(-602), svid::kOk);
  for (int32_t bad : {1, -10001}) EXPECT_EQ(graph->PutVolume(bad), svid::kInvalidArgument);
  int32_t volume = 0;
  ASSERT_EQ(graph->GetVolume(&volume), svid::kOk);
  EXPECT_EQ(volume, -602);

  ASSERT_EQ(graph->Run(), svid::kOk);
  int32_t code = 0;
  intptr_t p1 = 0, p2 = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  svid::Result got = svid::kTimeout;
  // GetEvent waits up to 50 ms and returns kTimeout if nothing came. The deadline of 60 s keeps a
  // graph that never finishes from hanging the test.
  while (got == svid::kTimeout && std::chrono::steady_clock::now() < deadline) {
    got = graph->GetEvent(&code, &p1, &p2, 50);
  }
  ASSERT_EQ(got, svid::kOk);
  EXPECT_EQ(code, svid::kEventComplete);
  const auto times = recorder->Times();
  // Ten and not eleven: running after the cue does not deliver the picture at time 0 again.
  ASSERT_EQ(times.size(), 10u);  // the cued picture, then the other nine
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], static_cast<int64_t>(i) * 1000000);
  int64_t position = 0;
  ASSERT_EQ(graph->GetCurrentPosition(&position), svid::kOk);
  EXPECT_EQ(position, duration);
  // The sound went to a stream voice: the tone at -6.02 dB is in the mix.
  ssnd::engine::Term();
  // Read after the engine has ended, when the mix no longer changes.
  const auto mixed = ssnd::MemoryOutputSamples();
  double peak = 0;
  for (float v : mixed) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  // -6.02 dB is a factor of 0.5, so the tone peaks at 0.5 * 0.5 = 0.25 before panning. A sound
  // track that never reached the mix would fail the lower bound.
  EXPECT_GT(peak, 0.1);
  EXPECT_LT(peak, 0.5);  // the tone's 0.5, halved by the volume, shared by the pan law
  ssnd::memory::Term();

  // Seeking: inside the stream only; a seek while paused cues there.
  EXPECT_EQ(graph->SetPositions(duration + 1), svid::kInvalidArgument);
  EXPECT_EQ(graph->SetPositions(-1), svid::kInvalidArgument);
  // Half a second is exactly where frame 5 starts, so the last recorded time equals the requested
  // position.
  ASSERT_EQ(graph->SetPositions(5000000), svid::kOk);
  EXPECT_EQ(recorder->Times().back(), 5000000);
  ASSERT_EQ(graph->Stop(), svid::kOk);
  // Preset to another state, so kStopped can only come from the call.
  svid::FilterState state = svid::kRunning;
  ASSERT_EQ(graph->GetState(0, &state), svid::kOk);
  EXPECT_EQ(state, svid::kStopped);
  recorder->Release();
}

}  // namespace
