/*
 * Runs speech through the voice chat's sending and receiving sides in one process and writes what
 * the listener hears to a WAV file. RunVoiceLoop checks the input, starts the audio kit and calls
 * Loop, which feeds a capture stream from the file's samples or from the default input device.
 * Deliver moves the queued packets to the Listener's output stream and renders a block for each.
 * Time is counted in blocks of 960 samples, and the report collects the counts on the way. The
 * listener has to stop before the kit does.
 */
#include "tools/voiceloop/voice_loop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "engine/audio/portaudio_stream.h"
#include "engine/net/voice_codec_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_output_stream.h"
#include "game/audio/voice_capture.h"
#include "tools/audioscene/audio_scene.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_generator_data/pack_writer.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBuffer = 960;  // one capture buffer, one packet, one output block
// 960 / 48000 = 0.02 seconds a block.
constexpr float kStep = static_cast<float>(kBuffer) / static_cast<float>(kRate);
constexpr int32_t kBitRate = 24000;
// Blocks run after the speech so that what is queued plays out.
constexpr uint32_t kTailBlocks = 25;

// A null error is allowed here; the reason is then dropped.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Reads a little-endian word: 80 BB 00 00 gives 0xBB80, which is 48000. The caller makes sure that
// four bytes follow at.
uint32_t U32(const std::vector<char>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The casts to uint8_t matter where char is signed: without them a byte of 0x80 or more would
// spread its sign into the high byte.
uint16_t U16(const std::vector<char>& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

VoiceCaptureSettings CaptureSettings() {
  VoiceCaptureSettings settings;
  settings.sampleRate = kRate;
  // Must stay equal to the length Loop passes to the callback.
  settings.framesPerBuffer = kBuffer;
  settings.threshold = 0.05f;
  settings.attackTime = 0.0f;
  settings.releaseTime = 0.25f;
  settings.lowPassCutoff = 3400.0f;
  // Together with the low pass this leaves the band from 300 to 3400 Hz.
  settings.highPassCutoff = 300.0f;
  return settings;
}

// The listener's side: the output stream manager's record over the stand-in
// voice bank's events, its texts in the arena.
class Listener {
 public:
  // The order matters: the texts are placed before the data points at them, the data is complete
  // before the manager takes it, and the services are bound before the readiness check that
  // precedes the stream.
  bool Start(AudioSceneKit& kit, std::string* error) {
    BlockBuilder texts;
    const uint32_t stream = texts.AppendText("VoiceChat_Stream");
    const uint32_t prefix = texts.AppendText("VoiceChat_");
    const uint32_t start = texts.AppendText("VoiceChat_Start");
    const uint32_t active = texts.AppendText("VoiceChat_Active");
    const uint32_t first = texts.AppendText("VoiceChat_First");
    const uint32_t rate = texts.AppendText("VoiceChat_Rate");
    if (!texts_.Place(texts)) return Fail(error, "no room in the resource arena");
    // AppendText gives offsets, which become addresses only once the block is placed; hence the
    // lambda is used after Place.
    const auto text = [this](uint32_t at) { return Ptr32<const char>(reinterpret_cast<const char*>(texts_.At(at))); };
    data_.streamEvent = text(stream);
    data_.namePrefix = text(prefix);
    data_.startEvent = text(start);
    data_.activeEvent = text(active);
    data_.firstActivationEvent = text(first);
    data_.rateRtpc = text(rate);
    data_.lingerTime = 2.0f;
    data_.sampleRate = kRate;
    data_.channels = 1;
    // One block holds as many samples as one capture buffer, so a frame of the kit matches a
    // packet in length.
    data_.blockLength = kBuffer;
    data_.targetBlocks = 4;
    data_.lowBlocks = 1;
    data_.highBlocks = 8;
    data_.slowestRate = -0.3f;
    data_.fastestRate = 0.5f;
    manager_ = std::make_unique<AudioOutputStreamManager>(nullptr, &data_);
    manager_->SetDataBytes(sizeof(data_));
    manager_->BindServices(kit.Services());
    ReadinessReporter reporter(true);
    if (!manager_->ReadinessPhase2(reporter) || !manager_->IsReady()) {
      return Fail(error, std::string("the voice output streams are not ready: ") + reporter.Text().Text());
    }
    stream_ = manager_->CreateOutputStream();
    if (!stream_) return Fail(error, "no voice output stream");
    stream_->Start(true);
    return true;
  }
  // One frame: the manager's pass, then the kit's (which renders a block).
  void Frame(AudioSceneKit& kit) {
    manager_->Update(kStep);
    kit.Update(kStep);
  }
  void Stop(AudioSceneKit& kit, VoiceLoopReport* report) {
    if (stream_) {
      // The counters are read while the stream still exists, since it is released below.
      report->decodeErrors = stream_->DecodeErrors();
      report->droppedBlocks = stream_->DroppedBlocks();
      stream_->Stop();
      // One more pass lets the kit act on the stop before the stream goes.
      kit.Update(kStep);
    }
    // The stream is let go before the manager that made it.
    stream_.Reset();
    manager_.reset();
  }
  AudioOutputStream& Stream() { return *stream_; }

 private:
  // Members are destroyed in reverse order, so the texts outlive the data that points into them,
  // and the data outlives the manager that was given its address.
  ArenaImage texts_;
  AudioOutputStreamData data_{};
  std::unique_ptr<AudioOutputStreamManager> manager_;
  AudioOutputStreamRef stream_;
};

// The packets the capture queued since the last call, each pushed to the
// listener's stream followed by one block; `atLeastOne` renders a block when
// none came. The number of blocks rendered.
uint32_t Deliver(VoiceCaptureStream& capture, Listener& listener, AudioSceneKit& kit, bool atLeastOne,
                 VoiceLoopReport* report) {
  uint32_t blocks = 0;
  // A block follows each packet rather than the whole batch: three queued packets give three
  // pushes and three blocks, so the stream is drained at the pace it is filled.
  for (const VoicePacket& packet : capture.TakeSendQueue()) {
    listener.Stream().PushPacket(packet);
    ++report->packets;
    listener.Frame(kit);
    ++blocks;
  }
  // Keeps the output's time running while the closed gate sends nothing.
  if (blocks == 0 && atLeastOne) {
    listener.Frame(kit);
    ++blocks;
  }
  return blocks;
}

bool Loop(const VoiceLoopOptions& options, const std::vector<float>& speech, AudioSceneKit& kit,
          VoiceLoopReport* report, std::string* error) {
  Listener listener;
  if (!listener.Start(kit, error)) return false;
  // The kit's first block asks the stream's format and pulls: it plays.
  listener.Frame(kit);
  ++report->blocks;
  oNet2::VoiceCodecFactory codecs;
  oNet2::VoiceEncoderRef encoder;
  // One channel, as in the capture and the stream. The encoder is then moved into the single
  // capture that the chosen branch makes.
  codecs.CreateEncoder(encoder, 1, static_cast<int32_t>(kRate), kBitRate, VoiceCaptureService::kVoiceApplication);
  if (!options.device) {
    // The WAV's buffers, each handed to the capture as the device would.
    VoiceCaptureStream capture(CaptureSettings(), PortAudioDevice(), std::move(encoder));
    std::vector<float> buffer(kBuffer);
    // The last buffer may be partly filled: 2000 samples give three buffers, of 960, 960 and 80
    // samples.
    for (size_t at = 0; at < speech.size(); at += kBuffer) {
      const size_t n = std::min<size_t>(kBuffer, speech.size() - at);
      // Cleared each time so that a short last buffer ends in silence and not in the samples of
      // the one before.
      std::fill(buffer.begin(), buffer.end(), 0.0f);
      std::copy_n(speech.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
      // Called directly from this loop, with no device behind it, so the gate and the send queue
      // are looked at once after each buffer.
      capture.OnPortAudioCallback(buffer.data(), kBuffer);
      ++report->buffers;
      if (capture.Gate().IsOpen()) ++report->openBuffers;
      // Passing true gives each buffer at least one block. One second of speech is 50 buffers;
      // with at most one packet a buffer that makes 1 + 50 + 25 = 76 blocks, counting the opening
      // block and the tail.
      report->blocks += Deliver(capture, listener, kit, true, report);
    }
  } else {
    PortAudioSystem system;
    system.SetState(PortAudioSystem::kInitialiseRequested);
    system.Initialise();
    const PortAudioDevice device = PortAudioDevice::DefaultInput();
    bool ok = system.IsReady() && device.IsValid();
    if (ok) {
      // Lives only in this scope, so the capture is gone before the audio system is terminated
      // below.
      VoiceCaptureStream capture(CaptureSettings(), device, std::move(encoder));
      ok = capture.IsOpen() && capture.Start() == 0;
      if (ok) {
        // A block a packet as the packets come; a block of silence for each
        // buffer's time that brings none. A minute past the length guards a
        // device that stops.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60) +
                           std::chrono::milliseconds(static_cast<int64_t>(options.seconds * 1000.0f));
        const auto buffer = std::chrono::microseconds(static_cast<int64_t>(kStep * 1e6f));
        // Adding 0.5 rounds to the nearest block: 5 seconds give 250. The opening block is already
        // in report->blocks and counts towards this total.
        const auto total = static_cast<uint32_t>(options.seconds / kStep + 0.5f);
        auto last = std::chrono::steady_clock::now();
        while (report->blocks < total && std::chrono::steady_clock::now() < guard) {
          // True once 20 ms have passed since the last rendered block; until then an empty queue
          // renders nothing.
          const bool due = std::chrono::steady_clock::now() - last >= buffer;
          const uint32_t blocks = Deliver(capture, listener, kit, due, report);
          if (blocks != 0) {
            report->blocks += blocks;
            // The device fills its buffers out of this loop's sight, so the blocks rendered stand
            // in for them in the report.
            report->buffers += blocks;
            // The gate is read once, and its state is counted for all blocks of this delivery.
            if (capture.Gate().IsOpen()) report->openBuffers += blocks;
            last = std::chrono::steady_clock::now();
          } else {
            // Nothing came and nothing is due: a short sleep keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        capture.Stop();
      }
    }
    // Reached on failure as well, so the audio system is ended whether or not a device opened.
    system.SetState(PortAudioSystem::kTerminateRequested);
    system.Terminate();
    if (!ok) {
      // The listener needs the kit for its last pass, so it is stopped here while the kit still
      // runs.
      listener.Stop(kit, report);
      return Fail(error, "no input device could be opened");
    }
  }
  // 25 blocks of 0.02 seconds are half a second of output after the last input.
  for (uint32_t i = 0; i < kTailBlocks; ++i) {
    listener.Frame(kit);
    ++report->blocks;
  }
  listener.Stop(kit, report);
  return true;
}

}  // namespace

bool ReadMonoWav(const std::string& path, uint32_t rate, std::vector<float>* samples, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(error, "cannot read " + path);
  const std::vector<char> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return Fail(error, path + ": not a WAV file");
  }
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t fileRate = 0;
  bool haveFormat = false;
  // Walks the chunks, each an 8-byte header of name and size followed by its body. Unknown chunks
  // are stepped over.
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = U32(b, at + 4);
    const size_t body = at + 8;
    // Subtracting avoids an overflow that body + size could have where size_t is 32 bits; the loop
    // condition keeps body within the file.
    if (size > b.size() - body) return Fail(error, path + ": a chunk runs past the end");
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
      format = U16(b, body);
      channels = U16(b, body + 2);
      fileRate = U32(b, body + 4);
      bits = U16(b, body + 14);
      // WAVE_FORMAT_EXTENSIBLE: the sub-format's first word is the format.
      if (format == 0xFFFE && size >= 26) format = U16(b, body + 24);
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      // Without the format the sample width and the channel count are unknown, so the order in the
      // file matters.
      if (!haveFormat) return Fail(error, path + ": the samples come before their format");
      const bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
      if (!pcm16 && !float32) return Fail(error, path + ": 16-bit PCM or 32-bit float samples expected");
      if (channels != 1 && channels != 2) return Fail(error, path + ": one or two channels expected");
      if (fileRate != rate) {
        return Fail(error, path + ": " + std::to_string(rate) + " Hz expected, not " + std::to_string(fileRate));
      }
      // The checks above leave no zero divisor. A partial last frame is dropped: 10 bytes of
      // 16-bit stereo give 10 / 4 = 2 frames.
      const size_t width = bits / 8u, frames = size / (width * channels);
      samples->assign(frames, 0.0f);
      for (size_t f = 0; f < frames; ++f) {
        // The channels are averaged, not just added, so stereo stays in range: 0.5 and -0.25 give
        // 0.125.
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c) {
          const size_t p = body + (f * channels + c) * width;
          if (pcm16) {
            // The cast to int16_t restores the sign: 0x8000 becomes -32768 and then -1.0, while
            // 32767 stays just below 1.0.
            sum += static_cast<float>(static_cast<int16_t>(U16(b, p))) / 32768.0f;
          } else {
            const uint32_t word = U32(b, p);
            float x;
            // Copies the bit pattern into the float; a cast would convert the number instead.
            std::memcpy(&x, &word, sizeof(x));
            sum += x;
          }
        }
        (*samples)[f] = sum / static_cast<float>(channels);
      }
      return true;
    }
    // Chunks start at even offsets, so an odd size is followed by a pad byte: a body at 20 with
    // size 5 puts the next chunk at 26.
    at = body + size + (size & 1);
  }
  // Reached when the walk ends without a data chunk.
  return Fail(error, path + ": no samples");
}

bool RunVoiceLoop(const VoiceLoopOptions& options, VoiceLoopReport* report, std::string* error) {
  *report = VoiceLoopReport();
  // The input is read and checked before the kit starts, so a bad input file does not touch the
  // output.
  std::vector<float> speech;
  if (options.device) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(options.seconds > 0.0f && options.seconds <= 600.0f)) {
      return Fail(error, "a capture lasts more than 0 and at most 600 seconds");
    }
  } else if (!ReadMonoWav(options.input, kRate, &speech, error)) {
    return false;
  } else if (speech.size() > static_cast<size_t>(kRate) * 600) {
    return Fail(error, options.input + ": longer than 600 seconds");
  }
  AudioSceneOptions kitOptions;
  kitOptions.wavPath = options.output;
  kitOptions.bankFolder = options.bankFolder;
  kitOptions.sampleRate = kRate;
  AudioSceneKit kit;
  std::string why;
  if (!kit.Start(kitOptions, kStep, &why)) {
    // The kit is stopped before the removal, as Windows does not normally delete a file that is
    // still open.
    kit.Stop();
    // Nothing half-written is left behind.
    std::error_code ignored;
    std::filesystem::remove(options.output, ignored);
    return Fail(error, why);
  }
  const bool ok = Loop(options, speech, kit, report, error);
  // Loop's listener is already destroyed here, so nothing of it refers to the kit any more.
  kit.Stop();
  return ok;
}

std::string DescribeVoiceLoop(const VoiceLoopReport& report) {
  return std::to_string(report.buffers) + " buffers (" + std::to_string(report.openBuffers) + " with the gate open), " +
         std::to_string(report.packets) + " packets, " + std::to_string(report.blocks) + " blocks written; " +
         std::to_string(report.decodeErrors) + " decode errors, " + std::to_string(report.droppedBlocks) +
         " blocks dropped";
}
