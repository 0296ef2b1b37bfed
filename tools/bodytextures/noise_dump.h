// bodytexdump's work: its arguments, the noise documents it reads (a file,
// or a stand-in name), a recording device with the noise effects and
// kernels, one generation of a noise graph and the PNG pictures of its
// targets (Height as 16-bit grey packed 0-1, Colour and Emissive as RGBA8,
// module previews).
//
// Single-threaded: the tool's, which is also the device thread. Bad input:
// arguments and documents are the user's; a wrong argument or a file that
// cannot be read is an error message, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodytextures/noise_document.h"
#include "galaxy/bodytextures/noise_effects.h"

class NoiseGraphTextureGenerator;
class o3dTexture;

namespace bodytexdump {

struct Options {
  std::string noise;
  uint32_t seed = 1;
  uint32_t size = 256;
  // The generation vector: the view direction (x, y, z) and the eye's
  // distance e above the surface in radii.
  float view[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // "name" or "name:output", in the order given.
  std::vector<std::string> modules;
  std::string out;
};

constexpr uint32_t kMaxSize = 4096;

const char* Usage();
// False with a message for an unknown or malformed argument, a size of 0 or
// above kMaxSize, or a missing --noise or --out.
bool ParseArguments(int argc, const char* const* argv, Options* options, std::string* error);

// The body the stand-in documents are generated for (the body-input
// modules read it): a temperate rocky world.
NoiseBodyDescription StandInBody();

// The text of a document: `nameOrPath` when it names a readable file, else
// the stand-in document "<standInFolder>/<name>.xml".
bool ReadNoiseDocument(const std::string& nameOrPath, const std::string& standInFolder, std::string* text,
                       std::string* error);

// A recording device with the noise effects loaded, a quad renderer, a
// black default texture and the noise kernels registered (for its lifetime).
class RecordingNoiseDevice {
 public:
  RecordingNoiseDevice();
  ~RecordingNoiseDevice();
  RecordingNoiseDevice(const RecordingNoiseDevice&) = delete;
  RecordingNoiseDevice& operator=(const RecordingNoiseDevice&) = delete;

  // False when the device or the effects could not be made.
  bool IsReady() const { return ready_; }
  const NoisePassDevice& Pass() const { return pass_; }

  struct State;

 private:
  std::unique_ptr<State> state_;
  NoisePassDevice pass_;
  bool ready_ = false;
};

// A generator of one document on a device: load, then generate at a size.
class NoiseDumpGenerator {
 public:
  NoiseDumpGenerator(RecordingNoiseDevice& device, uint32_t seed);
  ~NoiseDumpGenerator();
  NoiseDumpGenerator(const NoiseDumpGenerator&) = delete;
  NoiseDumpGenerator& operator=(const NoiseDumpGenerator&) = delete;

  // Loads the document for StandInBody(); the lines the loader reported go to `report`.
  void Load(const std::string& text, std::vector<std::string>* report);
  void Generate(const float view[4], uint32_t size);
  o3dTexture* Height() const;
  o3dTexture* Colour() const;
  o3dTexture* Emissive() const;
  // Renders one module output ("" for its first); null for an unknown one.
  // `colour` tells whether it is a colour output; `range` gets the output's
  // value range.
  o3dTexture* Preview(const float view[4], const std::string& module, const std::string& output, uint32_t size,
                      bool* colour, float range[2]);
  NoiseGraphTextureGenerator& Generator() { return *generator_; }

 private:
  std::unique_ptr<NoiseGraphTextureGenerator> generator_;
};

// The bytes of level 0 of a target, rows packed (no pitch padding): 4 bytes
// a texel for both float and colour targets. Empty when it cannot be read.
std::vector<uint8_t> TargetBytes(o3dTexture* texture);

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  bool grey16 = false;  // 16-bit grey (big-endian samples), else RGBA8
  std::vector<uint8_t> bytes;
};
// A float target as 16-bit grey: (v - lo) / (hi - lo) clamped to 0-1 (NaN as 0).
Picture GreyPicture(o3dTexture* texture, float lo, float hi);
// A B8G8R8A8 target as RGBA8.
Picture ColourPicture(o3dTexture* texture);
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

// The whole run; the lines it prints go to `log`. 0 on success, 1 for a
// failure (named in the log).
int Run(const Options& options, const std::string& standInFolder, std::vector<std::string>* log);

}  // namespace bodytexdump
