// Where the mixer's blocks go, chosen by text: "null" (the default: nothing
// is written; the render thread keeps the clock), "wav:<path>" (16-bit PCM
// WAV, its header completed when the output closes), "memory" (kept for
// tests, read with MemoryOutputSamples), "device" (the default output
// device through PortAudio, opened only when chosen). The render thread
// paces the first three at the sample rate; the device paces itself (each
// write waits for room in the device's buffer). Manual rendering writes
// each block at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ssnd {

class Output {
 public:
  virtual ~Output() = default;
  virtual bool Open(uint32_t sampleRate, uint32_t channels, std::string* error) = 0;
  virtual void Write(const float* samples, uint32_t frames) = 0;
  virtual void Close() = 0;
  // True when Write waits for the output itself (no clock pacing).
  virtual bool PacesItself() const { return false; }
};

// Null for an unknown text, with a message.
std::unique_ptr<Output> MakeOutput(const std::string& text, std::string* error);

// The samples the memory output has received since it was opened (interleaved).
std::vector<float> MemoryOutputSamples();
void ClearMemoryOutput();

// PortAudio's version text and the name of its default output device ("" when
// there is none), with the library initialised for the call only.
std::string DeviceOutputDescription(std::string* deviceName);

}  // namespace ssnd
