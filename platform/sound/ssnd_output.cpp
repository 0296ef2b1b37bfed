#include "platform/sound/ssnd_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <portaudio.h>

namespace ssnd {
namespace {

std::mutex memoryLock;
std::vector<float> memorySamples;

class NullOutput : public Output {
 public:
  bool Open(uint32_t, uint32_t, std::string*) override { return true; }
  void Write(const float*, uint32_t) override {}
  void Close() override {}
};

class MemoryOutput : public Output {
 public:
  bool Open(uint32_t, uint32_t channels, std::string*) override {
    channels_ = channels;
    ClearMemoryOutput();
    return true;
  }
  void Write(const float* samples, uint32_t frames) override {
    std::lock_guard guard(memoryLock);
    memorySamples.insert(memorySamples.end(), samples, samples + static_cast<size_t>(frames) * channels_);
  }
  void Close() override {}

 private:
  uint32_t channels_ = 2;
};

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

class WavOutput : public Output {
 public:
  explicit WavOutput(std::string path) : path_(std::move(path)) {}
  ~WavOutput() override { Close(); }
  bool Open(uint32_t sampleRate, uint32_t channels, std::string* error) override {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
      if (error) *error = "cannot write '" + path_ + "'";
      return false;
    }
    rate_ = sampleRate;
    channels_ = channels;
    uint8_t header[44] = {};
    WriteHeader(header, 0);
    std::fwrite(header, 1, sizeof header, file_);
    return true;
  }
  void Write(const float* samples, uint32_t frames) override {
    if (!file_) return;
    const size_t n = static_cast<size_t>(frames) * channels_;
    buffer_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      buffer_[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    }
    dataBytes_ += std::fwrite(buffer_.data(), 2, n, file_) * 2;
  }
  void Close() override {
    if (!file_) return;
    uint8_t header[44];
    WriteHeader(header, static_cast<uint32_t>(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFu - 36)));
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file_);
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  void WriteHeader(uint8_t* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, static_cast<uint16_t>(channels_));
    PutU32(h + 24, rate_);
    PutU32(h + 28, rate_ * channels_ * 2);
    PutU16(h + 32, static_cast<uint16_t>(channels_ * 2));
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
  }
  std::string path_;
  FILE* file_ = nullptr;
  uint32_t rate_ = 48000, channels_ = 2;
  uint64_t dataBytes_ = 0;
  std::vector<int16_t> buffer_;
};

// The default output device through PortAudio's blocking interface:
// 32-bit float interleaved samples, the device's own buffer size.
class DeviceOutput : public Output {
 public:
  ~DeviceOutput() override { Close(); }
  bool Open(uint32_t sampleRate, uint32_t channels, std::string* error) override {
    PaError result = Pa_Initialize();
    if (result != paNoError) return Fail(error, "PortAudio did not start", result, false);
    initialised_ = true;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) {
      if (error) *error = "no sound output device";
      Close();
      return false;
    }
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = static_cast<int>(channels);
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = Pa_GetDeviceInfo(device)->defaultHighOutputLatency;
    result = Pa_OpenStream(&stream_, nullptr, &parameters, sampleRate, paFramesPerBufferUnspecified, paNoFlag, nullptr,
                           nullptr);
    if (result != paNoError) return Fail(error, "the sound output device did not open", result, true);
    result = Pa_StartStream(stream_);
    if (result != paNoError) return Fail(error, "the sound output device did not start", result, true);
    return true;
  }
  void Write(const float* samples, uint32_t frames) override {
    // An underflow (the device ran dry) is not an error: the write goes on.
    if (stream_) Pa_WriteStream(stream_, samples, frames);
  }
  void Close() override {
    if (stream_) {
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
      stream_ = nullptr;
    }
    if (initialised_) Pa_Terminate();
    initialised_ = false;
  }
  bool PacesItself() const override { return true; }

 private:
  bool Fail(std::string* error, const char* what, PaError result, bool close) {
    if (error) *error = std::string(what) + ": " + Pa_GetErrorText(result);
    if (close) {
      Close();
    } else {
      initialised_ = false;
    }
    return false;
  }
  PaStream* stream_ = nullptr;
  bool initialised_ = false;
};

}  // namespace

std::string DeviceOutputDescription(std::string* deviceName) {
  deviceName->clear();
  const std::string version = Pa_GetVersionText();
  if (Pa_Initialize() != paNoError) return version;
  const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  if (device != paNoDevice) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info && info->name) *deviceName = info->name;
  }
  Pa_Terminate();
  return version;
}

std::unique_ptr<Output> MakeOutput(const std::string& text, std::string* error) {
  if (text.empty() || text == "null") return std::make_unique<NullOutput>();
  if (text == "memory") return std::make_unique<MemoryOutput>();
  if (text == "device") return std::make_unique<DeviceOutput>();
  if (text.rfind("wav:", 0) == 0 && text.size() > 4) return std::make_unique<WavOutput>(text.substr(4));
  if (error) *error = "unknown sound output '" + text + "'";
  return nullptr;
}

std::vector<float> MemoryOutputSamples() {
  std::lock_guard guard(memoryLock);
  return memorySamples;
}

void ClearMemoryOutput() {
  std::lock_guard guard(memoryLock);
  memorySamples.clear();
}

}  // namespace ssnd
