/*
 * Turns a command line into options, then plays one event with them and reports what was heard.
 * Run brings up the file, symbol and resource systems and the sound engine, loads the audio
 * overlays, posts the event and steps the object along its path once per block. Each start is
 * noted in a Session, whose destructor undoes whatever had been started when a step fails. Bank
 * results come in through OnBankRequest on another thread and wait in a locked list until Run
 * copies them into the report. A WAV render is measured from the finished file after the engine
 * has shut down.
 */
#include "tools/audiorender/audio_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/audio/bank_loader.h"
#include "engine/audio/low_level_io.h"
#include "engine/audio/pool_registry.h"
#include "engine/audio/sound_engine.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

namespace {

namespace fs = std::filesystem;

// The one game object of a run: registered, placed, given its switches and game parameters, and
// posted on under this id.
constexpr ssnd::GameObjectId kObject = 100;

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Splits at the first '=', so the value may hold more of them: "a=b=c" gives "a" and "b=c". An
// empty name or an empty value is refused, and the outputs are then left alone.
bool SplitPair(const std::string& text, std::string* a, std::string* b) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  *a = text.substr(0, eq);
  *b = text.substr(eq + 1);
  return true;
}

// The whole text has to be the number: strtod must stop at the terminator, so "12x" and "" fail.
// strtod also reads "nan" and "inf", which the isfinite test turns away; the range checks in
// ParseArguments therefore see finite values only.
bool ParseNumber(const std::string& text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == 0 && std::isfinite(*out);
}

// "x,y,z"
bool ParsePoint(const std::string& text, std::vector<float>* out) {
  std::stringstream in(text);
  std::string part;
  out->clear();
  while (std::getline(in, part, ',')) {
    double v = 0;
    // An empty part, as in "1,,2", fails here too, so a coordinate cannot be left out.
    if (!ParseNumber(part, &v)) return false;
    out->push_back(static_cast<float>(v));
  }
  return out->size() == 3;
}

// Bank lines from the loader thread.
std::mutex& BankLock() {
  // Allocated once and never deleted, so no destructor runs at program exit while another thread
  // could still be reporting a bank.
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<std::string>& BankLines() {
  static auto* lines = new std::vector<std::string>;
  return *lines;
}

// Keeps one line per finished load request; other kinds of request and the "starting" notice are
// dropped. The text is formatted before the lock is taken, so the lock covers only the append.
void OnBankRequest(const oSymbol& name, int32_t kind, int32_t result, int32_t state) {
  if (kind != kBankRequestLoad || result == kBankMonitorStarting) return;
  char line[256];
  if (state == kBankLoaded) {
    std::snprintf(line, sizeof line, "AudioBank '%s' loaded", name.Text());
  } else {
    std::snprintf(line, sizeof line, "AudioBank '%s' did not load (result %d)", name.Text(), result);
  }
  std::lock_guard guard(BankLock());
  BankLines().push_back(line);
}

// Everything the run starts, stopped in reverse order.
struct Session {
  // Each flag is set once its system has been started. Run can return from any point and the
  // destructor stops just those systems.
  bool files = false, symbols = false, resources = false, engine = false;
  std::vector<ResourceOverlay*> overlays;

  ~Session() {
    for (ResourceOverlay* o : overlays) o->Release();
    if (resources) {
      // The queue is run after the overlays are released and before the engine goes down, since
      // the resource system and the sound engine are both still up here.
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    }
    if (engine) omWiseSoundEngine::ShutDown();
    if (resources) ResourceSystem::Shutdown();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (files) oFileSystem::ShutDown();
  }
};

// Position at t, 0 to 1, with each leg given an equal share of the time whatever its length. Three
// points and t = 0.75: span is 1.5, so i = 1 and f = 0.5, halfway between the second and third
// points.
ssnd::Vector3 PointAt(const std::vector<std::vector<float>>& path, double t) {
  if (path.empty()) return {0, 0, 0};
  if (path.size() == 1 || t <= 0) return {path[0][0], path[0][1], path[0][2]};
  const double span = t * static_cast<double>(path.size() - 1);
  // Capped at the last leg: with three points t = 1 gives span 2, i stays 1 and f becomes 1, which
  // is the last point and never reads path[i + 1] past the end.
  const size_t i = std::min(path.size() - 2, static_cast<size_t>(span));
  const double f = std::min(1.0, span - static_cast<double>(i));
  const auto mix = [&](int k) { return static_cast<float>(path[i][k] + (path[i + 1][k] - path[i][k]) * f); };
  return {mix(0), mix(1), mix(2)};
}

// The peak and RMS of a 16-bit WAV file's samples (0..1).
bool MeasureWav(const std::string& path, double* peak, double* rms, uint64_t* frames, uint32_t channels) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44) return false;
  // Takes the samples to start right after a 44-byte header. A file of 4140 bytes has 2048
  // samples, which is 1024 frames in stereo. With no samples the RMS is 0 instead of a division by
  // zero; channels must not be 0.
  const size_t count = (bytes.size() - 44) / 2;
  double sum = 0;
  *peak = 0;
  for (size_t i = 0; i < count; ++i) {
    int16_t v = 0;
    // Copied bytewise because a char buffer may not be read through an int16_t pointer.
    std::memcpy(&v, bytes.data() + 44 + i * 2, 2);
    const double x = v / 32768.0;
    sum += x * x;
    *peak = std::max(*peak, std::fabs(x));
  }
  *rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0;
  *frames = count / channels;
  return true;
}

}  // namespace

bool AudioRender::ParseArguments(int argc, char** argv, AudioRenderOptions* out, std::string* error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i past it. The word is taken as it stands, so a value may
    // begin with '-', as in "--path -1,0,0".
    const auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v, x, y;
    double number = 0;
    if (a == "--device") {
      out->device = true;
    } else if (a == "--seconds" || a == "--rate" || a == "--channels") {
      if (!value(&v) || !ParseNumber(v, &number)) return Fail(error, a + " needs a number");
      if (a == "--seconds") {
        if (!(number > 0 && number <= 600)) return Fail(error, "--seconds out of (0, 600]");
        out->seconds = number;
      } else if (a == "--rate") {
        if (!(number >= 8000 && number <= 192000)) return Fail(error, "--rate out of 8000-192000");
        out->sampleRate = static_cast<uint32_t>(number);
      } else {
        if (number != 1 && number != 2) return Fail(error, "--channels must be 1 or 2");
        out->channels = static_cast<uint32_t>(number);
      }
    } else if (a == "--path") {
      if (!value(&v)) return Fail(error, "--path needs points");
      std::stringstream in(v);
      std::string point;
      // A second --path replaces the first, whereas --rtpc, --switch, --state and --external add
      // to their lists.
      out->path.clear();
      while (std::getline(in, point, ':')) {
        std::vector<float> p;
        if (!ParsePoint(point, &p)) return Fail(error, "--path takes x,y,z points separated by ':'");
        out->path.push_back(p);
      }
      if (out->path.empty()) return Fail(error, "--path needs points");
    } else if (a == "--rtpc") {
      if (!value(&v) || !SplitPair(v, &x, &y) || !ParseNumber(y, &number)) {
        return Fail(error, "--rtpc takes name=value");
      }
      out->rtpcs.emplace_back(x, static_cast<float>(number));
    } else if (a == "--switch" || a == "--state" || a == "--external") {
      if (!value(&v) || !SplitPair(v, &x, &y)) return Fail(error, a + " takes name=value");
      auto& list = a == "--switch" ? out->switches : a == "--state" ? out->states : out->externals;
      list.emplace_back(x, y);
    } else if (!a.empty() && a[0] == '-') {
      return Fail(error, "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  // Counted after the loop, because --device may stand anywhere on the line and decides whether a
  // WAV path is expected.
  if (positional.size() != (out->device ? 2u : 3u)) {
    return Fail(error, out->device ? "--device takes <folder> <event>" : "needs <folder> <event> <out.wav>");
  }
  out->folder = positional[0];
  out->event = positional[1];
  if (!out->device) out->wavPath = positional[2];
  return true;
}

// The report is written only on success; on failure the caller gets just the error text. Every
// return before the normal shutdown leaves the cleaning up to the Session.
bool AudioRender::Run(const AudioRenderOptions& options, std::string* report, std::string* error) {
  Session s;
  {
    std::lock_guard guard(BankLock());
    // The list outlives a run, so lines of an earlier one would otherwise show up in this report.
    BankLines().clear();
  }
  s.files = oFileSystem::StartUp(true);
  s.symbols = oSymbolTable::Acquire() != nullptr;
  s.resources = ResourceSystem::Init(64);
  // Tested after all three starts, so the Session knows which of them succeeded and undoes those.
  if (!s.files || !s.symbols || !s.resources) return Fail(error, "the resource system did not start");
  const fs::path root = fs::absolute(options.folder).lexically_normal();
  oStringA rootText;
  NormalisePath(rootText, oStringA((root.generic_string() + "/").c_str()));
  ResourceManager::Get()->rootFolder = rootText;

  // The sound engine as the audio service starts it.
  omWiseSoundEngineSettings settings;
  settings.maxPoolCount = 16;
  settings.init.maxVoices = 64;
  settings.init.output = options.device ? "device" : "wav:" + options.wavPath;
  settings.init.sampleRate = options.sampleRate;
  settings.init.channels = options.channels;
  settings.init.blockFrames = options.blockFrames;
  // For a WAV the loop below drives the mixing with RenderAudio, as fast as it goes; for a device
  // the mixing is left to the device's thread.
  settings.init.manualRender = !options.device;
  settings.monitorHook = OnBankRequest;
  auto* registry = new omWisePoolRegistry;
  registry->SetLimit(settings.maxPoolCount);
  if (!omWiseSoundEngine::InitMemory(&settings, registry)) {
    // The registry has not reached settings.poolRegistry yet, so this path has to delete it.
    delete registry;
    return Fail(error, "the sound engine's memory manager did not start");
  }
  omWisePoolSpec main;
  main.poolSize = 16u << 20;
  main.index = 1;
  omWisePoolSpec small;
  // A pool of fixed blocks: 4 MiB in pieces of 64 KiB makes 64 blocks. Its index, 2, is what
  // GetPoolId is asked for below to get the prepare pool.
  small.fixedSizeBlocks = 1;
  small.blockSize = 64u << 10;
  small.poolSize = 4u << 20;
  small.index = 2;
  registry->CreatePool(main, nullptr);
  registry->CreatePool(small, nullptr);
  settings.init.preparePoolId = registry->GetPoolId(2);
  settings.poolRegistry = registry;
  settings.fileIo = new omWiseLowLevelIO;
  omWiseSoundEngine::StartUp(&settings);
  // Set before the state is checked, so the engine is also shut down when it came up only in part.
  s.engine = true;
  const omWiseSoundEngineSettings* current = omWiseSoundEngine::Settings();
  if ((SoundStateFlags(current) & kSoundEngineUp) == 0) {
    return Fail(error, "the sound engine did not start: " + ssnd::engine::LastError());
  }
  std::ostringstream out;
  out << "Sound engine started: output " << settings.init.output << ", " << options.sampleRate << " Hz, "
      << options.channels << " channels\n";

  // The audio overlays, the initialisation bank's first.
  std::vector<fs::path> files;
  std::error_code listed;
  for (const auto& entry : fs::directory_iterator(root / "Win32" / "Audio", listed)) {
    if (entry.path().extension() == ".ovl") files.push_back(entry.path());
  }
  if (listed || files.empty()) return Fail(error, "no audio overlays in " + (root / "Win32" / "Audio").string());
  // Directory order is unspecified, so the list is sorted: AudioInit before everything, the rest
  // by path. This gives the same load order on each run.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const bool ai = a.stem() == "AudioInit", bi = b.stem() == "AudioInit";
    return ai != bi ? ai : a < b;
  });
  for (const fs::path& file : files) {
    fs::path relative = fs::relative(file, root);
    // Overlays are opened by their path under the root without extension:
    // "Win32/Audio/AudioInit.ovl" becomes "Win32/Audio/AudioInit".
    relative.replace_extension();
    ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA(relative.generic_string().c_str()), nullptr);
    if (overlay == nullptr || !overlay->RequestLoad(-1.0f)) {
      // This overlay is not in the Session's list yet, so it is released here; once pushed, the
      // Session does it.
      if (overlay != nullptr) overlay->Release();
      return Fail(error, "cannot open " + file.string());
    }
    s.overlays.push_back(overlay);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // State 1 is waited out and only state 2 is accepted afterwards. The queue has to be run from
    // this loop for the load to move on, and each overlay gets 60 seconds of its own.
    while (overlay->GetLoadState() == 1 && std::chrono::steady_clock::now() < deadline) {
      ResourceManager::Get()->ProcessQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (overlay->GetLoadState() != 2) return Fail(error, "cannot load " + file.string());
  }
  {
    std::lock_guard guard(BankLock());
    for (const std::string& line : BankLines()) out << line << "\n";
  }

  // The object is registered before anything is set on it, and position, states, switches and
  // parameters are set before the post, so the event starts with them in force.
  ssnd::engine::RegisterGameObj(kObject, "AudioRender");
  ssnd::Transform listener;
  ssnd::engine::SetListenerPosition(listener);
  ssnd::Transform place;
  place.position = PointAt(options.path, 0);
  ssnd::engine::SetPosition(kObject, place);
  for (const auto& [group, state] : options.states) ssnd::engine::SetState(group.c_str(), state.c_str());
  for (const auto& [group, state] : options.switches) ssnd::engine::SetSwitch(group.c_str(), state.c_str(), kObject);
  for (const auto& [name, value] : options.rtpcs) ssnd::engine::SetRTPCValue(name.c_str(), value, kObject);
  std::vector<ssnd::ExternalSource> externals;
  for (const auto& [sound, file] : options.externals) {
    ssnd::ExternalSource x;
    x.cookie = ssnd::HashName(sound.c_str());
    // Points into the options' own string, which stays alive for the whole of Run.
    x.file = file.c_str();
    externals.push_back(x);
  }
  const ssnd::PlayingId playing =
      ssnd::engine::PostEvent(options.event.c_str(), kObject, 0, nullptr, nullptr,
                              static_cast<uint32_t>(externals.size()), externals.empty() ? nullptr : externals.data());
  if (playing == ssnd::kInvalidPlayingId) return Fail(error, "event \"" + options.event + "\" was refused");
  out << "Posted " << options.event << " on AudioRender (playing id " << playing << ")\n";

  // Rounded up so that the render is never shorter than asked: 2 s at 48000 Hz in blocks of 1024
  // is 93.75, so 94 blocks.
  const auto blocks = static_cast<uint64_t>(std::ceil(options.seconds * options.sampleRate / options.blockFrames));
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t b = 0; b < blocks; ++b) {
    place.position = PointAt(options.path, static_cast<double>(b) / static_cast<double>(blocks));
    ssnd::engine::SetPosition(kObject, place);
    // Each wake-up time is counted from the fixed start, not from the last wake-up, so late
    // wake-ups do not add up. At 48000 Hz a block of 1024 frames lasts about 21.3 ms.
    if (options.device) {
      // The device's own thread mixes; keep the object moving on time.
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(
                                                (b + 1) * 1e6 * options.blockFrames / options.sampleRate)));
    } else {
      ssnd::engine::RenderAudio();
    }
  }
  // Both figures are read while the engine is still up, for use after the shutdown.
  const uint32_t voices = ssnd::engine::MaxVoices();
  const uint64_t rendered = ssnd::engine::BlocksRendered();
  ssnd::engine::StopAll();
  // The engine closes the output; the WAV header is complete after this.
  for (ResourceOverlay* o : s.overlays) o->Release();
  // The list is emptied here and the engine flag cleared below, so the Session's destructor does
  // not release or shut down the same things twice.
  s.overlays.clear();
  ResourceManager::Get()->ProcessQueue();
  omWiseSoundEngine::ShutDown();
  s.engine = false;
  out << "Rendered " << rendered << " blocks, " << voices << " voices at most";
  if (!options.device) {
    double peak = 0, rms = 0;
    uint64_t frames = 0;
    if (!MeasureWav(options.wavPath, &peak, &rms, &frames, options.channels)) {
      return Fail(error, "cannot read back " + options.wavPath);
    }
    char figures[128];
    std::snprintf(figures, sizeof figures, ", %llu frames, peak %.4f, RMS %.4f",
                  static_cast<unsigned long long>(frames), peak, rms);
    out << figures;
  }
  out << "\n";
  *report = out.str();
  return true;
}
