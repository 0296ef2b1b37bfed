/*
 * Turns a noise document into PNG pictures by running its graph on a recording device. Run drives
 * the whole path: it reads the text, opens the device, loads and generates the graph, then copies
 * each target's texels out, converts them to a Picture and writes the file. The generator works
 * through pointers the device owns, so the device must be made first and destroyed last. Failures
 * travel as false, null or empty values, and Run turns them into log lines and a status.
 */
#include "tools/bodytextures/noise_dump.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "engine/renderer/quad_renderer.h"
#include "galaxy/bodytextures/kernels/kernel_support.h"
#include "galaxy/bodytextures/noise_graph_texture_generator.h"
#include "galaxy/bodytextures/noise_report.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_display_desc.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tools/viewkit/recording_display.h"

namespace bodytexdump {

// One text for both modes, as main prints it after a parse failure in either.
const char* Usage() {
  return "usage: bodytexdump --noise <file or stand-in name> [--seed n] [--size w] [--view x,y,z,e]\n"
         "                   [--module name[:output]] --out <folder>\n"
         "       bodytexdump --system <name> [--body name] [--size w] --out <folder>";
}

namespace {

// Requires a leading digit because strtoull by itself skips spaces and accepts a sign, so "-1"
// would wrap to a huge value. The output is left untouched on failure.
bool ParseUnsigned(const char* text, uint32_t* out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The parse is 64 bits wide so that 4294967296 is seen as too large rather than cut to 0; "12x"
  // fails because the parse stops at the x.
  if (errno != 0 || *end != '\0' || v > 0xffffffffull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Peels one number off the front per turn. "0,0,1,1.5" fills all four; "0,0,1" fails on the third
// for want of a comma, and "0,0,1,1," fails on the fourth for having one. Numbers read before a
// failure stay in the output, so it is meaningful only when the result is true.
bool ParseView(const char* text, float out[4]) {
  std::string s(text);
  for (int i = 0; i < 4; ++i) {
    const size_t comma = s.find(',');
    const std::string part = s.substr(0, comma);
    // strtod on an empty string stops at its terminator and gives 0, so "0,,1,1" would otherwise
    // be accepted.
    if (part.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    // strtod also understands "inf" and "nan", which the finite test turns away.
    if (*end != '\0' || !std::isfinite(v)) return false;
    out[i] = static_cast<float>(v);
    if (i < 3) {
      // Must come before the substr: npos + 1 wraps to 0, which would read the same text again as
      // the next number.
      if (comma == std::string::npos) return false;
      s = s.substr(comma + 1);
    } else if (comma != std::string::npos) {
      return false;
    }
  }
  // The direction needs only a nonzero length; it is not normalised here.
  const float length2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
  return length2 > 0.0f && out[3] > 0.0f;
}

}  // namespace

// Writes straight into the options, so they may be half filled when it returns false. A repeated
// option replaces the earlier value, except --module, which adds to the list.
bool ParseArguments(int argc, const char* const* argv, Options* options, std::string* error) {
  // Every option takes one value: the loop steps over both.
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    // Null when the option is the last argument. Each known option asks need() itself, so an
    // unknown last argument is reported as unknown, not as lacking a value.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto need = [&]() {
      if (value == nullptr) *error = a + " needs a value";
      return value != nullptr;
    };
    if (a == "--noise") {
      if (!need()) return false;
      options->noise = value;
    } else if (a == "--seed") {
      if (!need()) return false;
      if (!ParseUnsigned(value, &options->seed)) {
        *error = std::string("--seed: not an unsigned number: ") + value;
        return false;
      }
    } else if (a == "--size") {
      if (!need()) return false;
      if (!ParseUnsigned(value, &options->size) || options->size == 0 || options->size > kMaxSize) {
        *error = std::string("--size: not a size from 1 to ") + std::to_string(kMaxSize) + ": " + value;
        return false;
      }
    } else if (a == "--view") {
      if (!need()) return false;
      if (!ParseView(value, options->view)) {
        *error = std::string("--view: not x,y,z,e with a nonzero direction and e > 0: ") + value;
        return false;
      }
    } else if (a == "--module") {
      if (!need()) return false;
      // Only the module part must be present: ":out" is refused, while "name:" passes and later
      // selects the module's first output, as "name" does.
      if (*value == '\0' || *value == ':') {
        *error = "--module: no module name";
        return false;
      }
      options->modules.push_back(value);
    } else if (a == "--out") {
      if (!need()) return false;
      options->out = value;
    } else {
      *error = "unknown argument: " + a;
      return false;
    }
  }
  // Checked after the loop so the options may come in any order; when both are missing, only
  // --noise is named.
  if (options->noise.empty() || options->out.empty()) {
    *error = options->noise.empty() ? "--noise is required" : "--out is required";
    return false;
  }
  return true;
}

NoiseBodyDescription StandInBody() {
  NoiseBodyDescription body;
  body.liquidMaterial = 1.0f;
  body.liquidCoverage = -0.1f;
  body.iceCoverage = 0.1f;
  body.cloudCoverage = 0.4f;
  body.atmosphereClass = 2;
  body.hasAtmosphere = true;
  return body;
}

bool ReadNoiseDocument(const std::string& nameOrPath, const std::string& standInFolder, std::string* text,
                       std::string* error) {
  std::error_code ec;
  std::string path = nameOrPath;
  if (!std::filesystem::is_regular_file(path, ec)) {
    const bool plainName = nameOrPath.find_first_of("/\\.") == std::string::npos && !nameOrPath.empty();
    if (!plainName) {
      *error = "no such document: " + nameOrPath;
      return false;
    }
    path = standInFolder + "/" + nameOrPath + ".xml";
  }
  // Binary mode keeps the bytes as they are, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream s;
  // An empty file inserts nothing, which leaves the text empty; the call still succeeds.
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// --- The recording device ---------------------------------------------------------------------------

struct RecordingNoiseDevice::State {
  RecordingDisplay display;  // 64 x 64, never shown
  // Built on the display's device, so it has to go before the display closes.
  std::unique_ptr<QuadRenderer> quads;
  o3dTexture* defaultTexture = nullptr;
};

// ready_ is set last, so any early return leaves IsReady() false and the pass incomplete. The
// kernels are registered before the display's result is tested because the destructor unregisters
// them in every case.
RecordingNoiseDevice::RecordingNoiseDevice() : state_(std::make_unique<State>()) {
  State& s = *state_;
  const bool opened = s.display.Open(64, 64);
  noise_kernels::RegisterNoiseKernels();
  if (!opened) return;
  s.quads = std::make_unique<QuadRenderer>(s.display.device, s.display.effects, nullptr);
  s.defaultTexture = s.display.device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 8, 8, 1, kO3dTextureRenderTarget);
  if (s.defaultTexture == nullptr) return;
  pass_.device = s.display.device;
  pass_.effects = s.display.effects;
  pass_.quads = s.quads.get();
  pass_.defaultTexture = s.defaultTexture;
  ready_ = true;
}

// Also runs after a constructor that stopped early, hence the null test. The effects, quad
// renderer and texture are let go while the display is still open; closing it first would take
// their device away.
RecordingNoiseDevice::~RecordingNoiseDevice() {
  State& s = *state_;
  NoiseEffects::Release();
  s.quads.reset();
  if (s.defaultTexture != nullptr) s.defaultTexture->Release();
  s.display.Close();
  noise_kernels::UnregisterNoiseKernels();
}

// --- The generator ----------------------------------------------------------------------------------

NoiseDumpGenerator::NoiseDumpGenerator(RecordingNoiseDevice& device, uint32_t seed)
    : generator_(std::make_unique<NoiseGraphTextureGenerator>(seed)) {
  // The pass holds raw pointers to things the device's State owns, so the generator must not be
  // used after the device is gone.
  generator_->SetPassDevice(device.Pass());
}

// Defined here, where the generator's type is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
NoiseDumpGenerator::~NoiseDumpGenerator() = default;

namespace {

// Appends each reported line to a vector it does not own; with a null vector the lines are
// dropped.
class LineSink : public NoiseReportSink {
 public:
  explicit LineSink(std::vector<std::string>* lines) : lines_(lines) {}
  virtual ~LineSink() = default;
  void Report(const std::string& text) override {
    if (lines_ != nullptr) lines_->push_back(text);
  }

 private:
  std::vector<std::string>* lines_;
};

}  // namespace

// Returns no status: what the loader has to say arrives as lines in the report. The sink is
// declared before the scope, so the scope ends first and does not outlast the sink it points at.
void NoiseDumpGenerator::Load(const std::string& text, std::vector<std::string>* report) {
  LineSink sink(report);
  ScopedNoiseReportSink scope(&sink);
  const NoiseBodyDescription body = StandInBody();
  LoadNoiseGenerator(*generator_, text.data(), text.size(), &body);
}

// The two vectors after the view are passed as zeros, and the size is used for both width and
// height.
void NoiseDumpGenerator::Generate(const float view[4], uint32_t size) {
  const float zero[4] = {};
  generator_->Generate(view, zero, zero, size, size);
}

// These three give borrowed pointers; a null one is taken by Run as a graph without that output.
o3dTexture* NoiseDumpGenerator::Height() const { return generator_->GetHeightTarget(); }
o3dTexture* NoiseDumpGenerator::Colour() const { return generator_->GetColourTarget(); }
o3dTexture* NoiseDumpGenerator::Emissive() const { return generator_->GetEmissiveTarget(); }

// Finds the module by name, then turns the output name into an index that selects its kind, range
// and name. The colour flag and range are written only once the output is found, so a caller's
// initial values survive an unknown module or output.
o3dTexture* NoiseDumpGenerator::Preview(const float view[4], const std::string& module, const std::string& output,
                                        uint32_t size, bool* colour, float range[2]) {
  const NoiseGraphNode* node = generator_->Graph().Find(module);
  if (node == nullptr || node->Module() == nullptr || node->Module()->GetOutputCount() == 0) return nullptr;
  NoiseModule* m = node->Module();
  const int32_t index = output.empty() ? 0 : m->FindOutput(output.c_str());
  if (index < 0) return nullptr;
  const uint32_t j = static_cast<uint32_t>(index);
  *colour = m->GetOutputKinds()[j] == kNoiseColourOutput;
  range[0] = m->GetMinValue(j);
  range[1] = m->GetMaxValue(j);
  // Passes the name looked up by index, so an empty request reaches the generator as the first
  // output's real name.
  return generator_->PreviewModule(view, module, m->GetOutputNames()[j], size, size);
}

// --- Pictures ---------------------------------------------------------------------------------------

std::vector<uint8_t> TargetBytes(o3dTexture* texture) {
  std::vector<uint8_t> out;
  if (texture == nullptr) return out;
  o3dSurface* s = texture->GetSurface(0, 0);
  if (s == nullptr) return out;
  const o3dLockedRect r = s->Lock(nullptr, 1);
  if (r.bits != nullptr) {
    // Assumes four bytes a texel, which fits one 32-bit float or four 8-bit channels; another
    // texel size would be copied wrongly.
    const size_t row = 4u * texture->Width();
    out.resize(row * texture->Height());
    for (uint32_t y = 0; y < texture->Height(); ++y) {
      // The source steps by pitch, the copy by row. At width 100 with a pitch of 512, row 2 is
      // read from byte 1024 and stored at byte 800.
      std::memcpy(out.data() + y * row, static_cast<const uint8_t*>(r.bits) + static_cast<size_t>(y) * r.pitch, row);
    }
    s->Unlock();
  }
  // Drops the surface reference whether or not the lock gave any bits.
  s->Release();
  return out;
}

// Reads each texel as one 32-bit float. A target that cannot be read gives a Picture of zero size,
// which WritePng refuses.
Picture GreyPicture(o3dTexture* texture, float lo, float hi) {
  Picture p;
  const std::vector<uint8_t> bytes = TargetBytes(texture);
  if (bytes.empty()) return p;
  p.width = texture->Width();
  p.height = texture->Height();
  p.grey16 = true;
  p.bytes.resize(2u * p.width * p.height);
  // An empty or reversed range divides by 1 instead of zero or a negative span.
  const float span = hi > lo ? hi - lo : 1.0f;
  for (size_t i = 0; i < static_cast<size_t>(p.width) * p.height; ++i) {
    float v;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    float t = (v - lo) / span;
    // Written as a negated test because NaN fails every comparison; "t < 0" would let it through
    // to lround.
    if (!(t >= 0.0f)) t = 0.0f;  // NaN too
    if (t > 1.0f) t = 1.0f;
    // With a range of -1 to 1, a value of 0 gives t = 0.5, then 32767.5, rounded to 32768 and
    // stored as the bytes 0x80, 0x00.
    const uint32_t q = static_cast<uint32_t>(std::lround(t * 65535.0f));
    p.bytes[2 * i] = static_cast<uint8_t>(q >> 8);
    p.bytes[2 * i + 1] = static_cast<uint8_t>(q & 0xff);
  }
  return p;
}

// Swaps the first and third byte of each texel and keeps green and alpha: 10, 20, 30, 255 becomes
// 30, 20, 10, 255.
Picture ColourPicture(o3dTexture* texture) {
  Picture p;
  const std::vector<uint8_t> bytes = TargetBytes(texture);
  if (bytes.empty()) return p;
  p.width = texture->Width();
  p.height = texture->Height();
  p.bytes.resize(bytes.size());
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    p.bytes[i] = bytes[i + 2];
    p.bytes[i + 1] = bytes[i + 1];
    p.bytes[i + 2] = bytes[i];
    p.bytes[i + 3] = bytes[i + 3];
  }
  return p;
}

namespace {

// libpng reports errors by long jump; nothing with a destructor lives in
// the frame between setjmp and the calls that may jump.
bool WritePngFile(FILE* file, const Picture& picture, const char** message) {
  // Null handlers leave libpng's default error handling, which jumps to the setjmp below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    *message = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *message = "out of memory";
    return false;
  }
  // Returns 0 when first called; a later libpng error comes back here with a nonzero value, and
  // both structs are freed. Neither pointer changes after this point, so their values still hold
  // after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *message = "libpng failed";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, picture.grey16 ? 16 : 8,
               picture.grey16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Must agree with the size WritePng checks, since that check is what keeps the last row inside
  // the bytes.
  const size_t stride = static_cast<size_t>(picture.width) * (picture.grey16 ? 2 : 4);
  for (uint32_t y = 0; y < picture.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.bytes.data() + y * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Checks the byte count before opening, so a missing picture does not truncate a file already at
// the path. A 256 by 256 grey picture needs 131072 bytes, a colour one 262144.
bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  const size_t expected = static_cast<size_t>(picture.width) * picture.height * (picture.grey16 ? 2 : 4);
  if (picture.width == 0 || picture.height == 0 || picture.bytes.size() != expected) {
    *error = path + ": no picture";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* message = nullptr;
  const bool ok = WritePngFile(file, picture, &message);
  // Closing flushes buffered data, so a full disk may show only here. In that case no libpng
  // message is set and the text falls back to "write failed".
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    *error = path + ": " + (message != nullptr ? message : "write failed");
    return false;
  }
  return true;
}

// --- The run ----------------------------------------------------------------------------------------

int Run(const Options& options, const std::string& standInFolder, std::vector<std::string>* log) {
  // The document is read first, so a wrong name fails before a folder or device is made.
  std::string text, error;
  if (!ReadNoiseDocument(options.noise, standInFolder, &text, &error)) {
    log->push_back(error);
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // whether the folder is there.
  if (!std::filesystem::is_directory(options.out, ec)) {
    log->push_back("cannot make the folder " + options.out);
    return 1;
  }
  RecordingNoiseDevice device;
  if (!device.IsReady()) {
    log->push_back("the recording device could not be made");
    return 1;
  }
  // Declared after the device, and therefore destroyed before it.
  NoiseDumpGenerator generator(device, options.seed);
  generator.Load(text, log);
  generator.Generate(options.view, options.size);
  int result = 0;
  // A failed write is logged and makes the final status 1, but the remaining pictures are still
  // attempted.
  auto write = [&](const std::string& name, const Picture& picture) {
    const std::string path = options.out + "/" + name + ".png";
    if (WritePng(path, picture, &error)) {
      log->push_back("wrote " + path);
    } else {
      log->push_back(error);
      result = 1;
    }
  };
  const struct {
    const char* name;
    o3dTexture* target;
    bool grey;
  } outputs[] = {
      {"Height", generator.Height(), true},
      {"Colour", generator.Colour(), false},
      {"Emissive", generator.Emissive(), false},
  };
  for (const auto& o : outputs) {
    // A graph without one of the three outputs is logged and leaves the status at 0; a preview
    // asked for by name and not found sets it to 1.
    if (o.target == nullptr) {
      log->push_back(std::string("no ") + o.name + " output");
      continue;
    }
    write(o.name, o.grey ? GreyPicture(o.target, 0.0f, 1.0f) : ColourPicture(o.target));
  }
  for (const std::string& spec : options.modules) {
    // "rock:height" splits into "rock" and "height"; without a colon, substr takes the whole text
    // and the output stays empty.
    const size_t colon = spec.find(':');
    const std::string module = spec.substr(0, colon);
    const std::string output = colon == std::string::npos ? "" : spec.substr(colon + 1);
    bool colour = false;
    float range[2] = {-1.0f, 1.0f};
    o3dTexture* target = generator.Preview(options.view, module, output, options.size, &colour, range);
    if (target == nullptr) {
      log->push_back("no module output " + spec);
      result = 1;
      continue;
    }
    // An infinite, NaN or empty range cannot scale a grey picture, so -1 to 1 is used instead.
    if (!std::isfinite(range[0]) || !std::isfinite(range[1]) || !(range[1] > range[0])) {
      range[0] = -1.0f;
      range[1] = 1.0f;
    }
    std::string file = "module_" + module + (output.empty() ? "" : "_" + output);
    for (char& c : file) {
      // Keeps the name a single plain file name: module "rock.base" with output "h" becomes
      // "module_rock_base_h". The cast matters because isalnum is undefined for negative char
      // values.
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
    }
    write(file, colour ? ColourPicture(target) : GreyPicture(target, range[0], range[1]));
  }
  return result;
}

}  // namespace bodytexdump
