// Where the mixer's blocks go, chosen by text: "null" (the default: nothing
// is written; the render thread keeps the clock), "wav:<path>" (16-bit PCM
// WAV, its header completed when the output closes), "memory" (kept for
// tests, read with MemoryOutputSamples). The render thread paces all three
// at the sample rate; manual rendering writes each block at once.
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
};

// Null for an unknown text, with a message.
std::unique_ptr<Output> MakeOutput(const std::string& text, std::string* error);

// The samples the memory output has received since it was opened (interleaved).
std::vector<float> MemoryOutputSamples();
void ClearMemoryOutput();

}  // namespace ssnd
