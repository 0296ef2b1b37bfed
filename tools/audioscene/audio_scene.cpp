#include "tools/audioscene/audio_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/objects/readiness_reporter.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/audio/audio_conditions.h"
#include "game/audio/audio_emitter_set.h"
#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_reverb_manager.h"
#include "game/audio/audio_service.h"
#include "game/audio/audio_state_provider.h"
#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_engine.h"
#include "platform/sound/ssnd_log.h"
#include "src/core/memory/resource_arena.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/scene_values.h"
#include "tools/objectworld/object_world.h"
#include "tools/soundbankwriter/sound_bank_document.h"
#include "tools/standin_galaxy/arena_image.h"

namespace {

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The kinds by name: a fixed table, so that nothing of it is freed after
// the program's memory system has gone.
struct Kind {
  // Held as a bare pointer, not a copy, so a name given to RegisterAudioScene must live as long as
  // the table is used, as a string literal does.
  const char* name;
  AudioSceneMaker make;
};
constexpr size_t kMaxKinds = 16;
Kind gKinds[kMaxKinds] = {{"mix", &MakeMixScene},     {"flyby", &MakeFlybyScene},     {"station", &MakeStationScene},
                          {"ship", &MakeShipScene},   {"cockpit", &MakeCockpitScene}, {"music", &MakeMusicScene},
                          {"voice", &MakeVoiceScene}, {"stellar", &MakeStellarScene}, {"wake", &MakeWakeScene}};
// The number of entries in use, which has to match the initialiser above: nine built in, leaving
// seven of the sixteen free for registration.
size_t gKindCount = 9;

bool ReadText(const std::string& path, std::string* text) { return scene_values::ReadFile(path, text); }

// A CSV field: quoted, with its quotes doubled.
std::string Field(const std::string& text) {
  // The quotes keep commas and line breaks inside one field: say "hi" becomes "say ""hi""".
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The peak of a 16-bit WAV file's samples (0..1); -1 when unreadable.
double WavPeak(const std::string& path) {
  std::string bytes;
  // Anything shorter than the 44-byte header counts as unreadable. That differs from a silent
  // file, which gives 0.
  if (!ReadText(path, &bytes) || bytes.size() < 44) return -1.0;
  int peak = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    // Put together low byte first, as WAV stores it, so the result does not depend on the machine.
    // The bytes go through uint8_t because a negative char would otherwise spread its sign over
    // the high byte.
    const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                             (static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 1])) << 8));
    // Taken as int because 32768, the size of the lowest sample, does not fit in int16_t. Bytes 00
    // 80 are -32768 and give a peak of exactly 1.0.
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  return peak / 32768.0;
}

}  // namespace

// Opened as binary so that the bytes arrive unchanged, which WavPeak needs as much as the text
// readers do. When the file cannot be opened, *text is left as it was.
bool scene_values::ReadFile(const std::string& path, std::string* text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream bytes;
  bytes << file.rdbuf();
  *text = bytes.str();
  return true;
}

// The source is a plain file name within the folder: an empty name, a '/' or a ".." is refused
// before anything is opened. The tests stop at the first failure, so the message carries a reason
// only when the compiler gave one.
bool scene_values::CompileSource(const std::string& folder, const std::string& source,
                                 std::vector<AudioDataResource>* out, std::string* error) {
  std::string text, why;
  if (source.empty() || source.find('/') != std::string::npos || source.find("..") != std::string::npos ||
      !ReadFile(folder + "/" + source, &text) || !CompileAudioData(text, out, &why)) {
    *error = "cannot read the audio data source '" + source + "'" + (why.empty() ? "" : ": " + why);
    return false;
  }
  return true;
}

bool scene_values::ReadEmitterSet(const std::vector<AudioDataResource>& resources, const std::string& name,
                                  const std::string& source, AudioEmitterSetData* out, std::string* error) {
  const AudioDataResource* found = nullptr;
  for (const AudioDataResource& r : resources) {
    // The search does not stop at a match, so the last fitting set wins. An empty name fits every
    // emitter set and thus picks the last one in the source.
    if (r.type == "Project:AudioEmitters:emit" && (name.empty() || r.name == name)) found = &r;
  }
  if (found == nullptr) {
    *error = "no emitter set '" + name + "' in " + source;
    return false;
  }
  // The set is read out of its record; nothing reads the record after.
  ArenaImage image;
  oStringA reason;
  if (!image.Place(found->block)) {
    *error = "no room in the resource arena";
    return false;
  }
  // The cast relies on the compiler placing each record at the start of its block.
  if (!ReadAudioEmitterSet(reinterpret_cast<const AudioEmittersRecord*>(image.Data()), out, &reason)) {
    *error = "AudioEmitters '" + found->name + "': " + reason.Text();
    return false;
  }
  return true;
}

// Wants exactly three numbers: a missing attribute, two numbers or a fourth word all fail and
// leave *out alone. The fourth component is set to 1.
bool scene_values::ReadPoint(const XmlElementRef& element, const char* name, oVector4* out) {
  std::istringstream words(element.GetAttributeString(name, oStringA()).Text());
  float v[3];
  std::string extra;
  if (!(words >> v[0] >> v[1] >> v[2]) || (words >> extra)) return false;
  *out = oVector4(v[0], v[1], v[2], 1.0f);
  return true;
}

// A missing or empty attribute is no error and gives the fallback. Text that is not wholly a
// finite number, such as "0.5x", returns false, and *out then no longer holds the fallback.
bool scene_values::ReadFloat(const XmlElementRef& element, const char* name, float fallback, float* out) {
  const std::string text = element.GetAttributeString(name, oStringA()).Text();
  *out = fallback;
  if (text.empty()) return true;
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return *end == '\0' && std::isfinite(*out);
}

std::string scene_values::Number(float value) {
  // Large enough for any finite float: the longest has a sign, 39 digits, the point and 6
  // decimals, which is 47 characters and the terminator.
  char text[48];
  std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(value));
  return text;
}

// A kind that is already known gets the new maker in place, so a built-in scene can be replaced. A
// new one is appended while there is room; with sixteen in the table it is not added.
void RegisterAudioScene(const char* kind, AudioSceneMaker make) {
  for (size_t i = 0; i < gKindCount; ++i) {
    if (std::strcmp(gKinds[i].name, kind) == 0) {
      gKinds[i].make = make;
      return;
    }
  }
  if (gKindCount < kMaxKinds) gKinds[gKindCount++] = {kind, make};
}

std::unique_ptr<AudioScene> MakeAudioScene(const std::string& kind) {
  for (size_t i = 0; i < gKindCount; ++i) {
    if (kind == gKinds[i].name) return gKinds[i].make();
  }
  // An unknown kind gives null, which Run reports with the kind's name.
  return nullptr;
}

// --- AudioSceneKit ---------------------------------------------------------------

class AudioSceneKit::Rendering final : public IRenderingService {
 public:
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  uint32_t GetCurrentViewIndex() const override { return 0; }
};

bool AudioSceneKit::Cameras::GetViewWorldMatrix(uint32_t index, oMatrix44* out) const {
  if (index != 0) return false;
  *out = view;
  return true;
}

// Drops the map's own reference, the one taken when the condition was created.
AudioSceneKit::Conditions::~Conditions() {
  for (auto& [text, condition] : switches_) condition->Release();
}

// Both ways out hand the caller a reference of its own to release. A music condition is made anew
// on each call, while the switched ones are shared: the same text gives the same object.
AudioCondition* AudioSceneKit::Conditions::GetCondition(const char* text) {
  // The music's own conditions (their classes' names begin "Track" or
  // "Section") are the audio code's, asking the music engine.
  const std::string whole = text != nullptr ? text : "";
  // The first word is the class name. Without a space find gives npos and substr takes the whole
  // text, so a bare name works and is bound to an empty argument below.
  const std::string first = whole.substr(0, whole.find(' '));
  if (first.rfind("Track", 0) == 0 || first.rfind("Section", 0) == 0) {
    size_t count = 0;
    const AudioConditionFactoryEntry* factories = AudioConditionFactories(&count);
    for (size_t i = 0; i < count; ++i) {
      if (first != factories[i].name) continue;
      AudioCondition* made = factories[i].make();
      made->AddRef();
      made->SetOwner(this);
      made->Bind(oStringA(first.size() < whole.size() ? whole.substr(first.size() + 1).c_str() : ""));
      return made;
    }
  }
  // A reference to the map's slot, so the new condition lands in the map. A "Track" or "Section"
  // word that no factory knows ends up here as well.
  Switched*& condition = switches_[text != nullptr ? text : ""];
  if (condition == nullptr) {
    condition = new Switched;
    // This reference belongs to the map; the one added below belongs to the caller.
    condition->AddRef();
  }
  condition->AddRef();
  return condition;
}

void AudioSceneKit::Conditions::Set(const std::string& text, bool holds) {
  GetCondition(text.c_str())->Release();
  switches_[text]->holds = holds;
}

class AudioSceneKit::World final : public object_world::ObjectWorld {
 public:
  ServiceRegistry& Global() { return global_; }
  GameObjectHandle Make(const ObjectPrototype& prototype, const std::function<void(GameObject*)>& beforeLive,
                        const GameObjectHandle& parent);
  void Pass(float dt);
};

GameObjectHandle AudioSceneKit::World::Make(const ObjectPrototype& prototype,
                                            const std::function<void(GameObject*)>& beforeLive,
                                            const GameObjectHandle& parent) {
  const GameObjectHandle handle = factory_->CreateFromPrototype(prototype, true, parent);
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return GameObjectHandle();
  // Runs while the object exists but is not live yet, the place for a scene to fill in what the
  // object needs when it starts.
  if (beforeLive) beforeLive(object);
  object->GoLive();
  // Going live can take several passes. They run with a time step of 0, so that waiting does not
  // move the world's clock, and after 20 of them an object that is still inactive gives an empty
  // handle.
  for (int pass = 0; pass < 20 && !object->IsActive(); ++pass) Pass(0.0f);
  return object->IsActive() ? handle : GameObjectHandle();
}

// One step of the world: the context first, then the object system, then the frame update hub, all
// with the same dt.
void AudioSceneKit::World::Pass(float dt) {
  context_->Update(dt);
  system_->RunPass(dt);
  gFrameUpdateHub.Run(&dt);
}

GameObjectHandle AudioSceneKit::Create(const ObjectPrototype& prototype,
                                       const std::function<void(GameObject*)>& beforeLive,
                                       const GameObjectHandle& parent) {
  return world_->Make(prototype, beforeLive, parent);
}

AudioSceneKit::AudioSceneKit() : world_(std::make_unique<World>()), rendering_(std::make_unique<Rendering>()) {}

// Cleans up after a Start that failed halfway. After an explicit Stop this is a second call, and
// the cleared flags and null pointers keep the services from being shut down twice.
AudioSceneKit::~AudioSceneKit() { Stop(); }

// Valid only after Start has made the service and until Stop destroys it.
IAudioService& AudioSceneKit::Audio() { return *service_; }

// The order matters: the world and the audio module, the engine's output, the helpers and their
// registration, the service, the reverb, and last the banks, which need a running engine. A
// failure returns at once and leaves the rest to Stop.
bool AudioSceneKit::Start(const AudioSceneOptions& options, float step, std::string* error) {
  options_ = options;
  std::string why;
  if (!world_->Start(&why)) return Fail(error, why);
  RegisterAudioModule();
  moduleRegistered_ = true;
  AudioEngineOutput output;
  // No WAV file: the kit's null output (benchmarks).
  if (!options.wavPath.empty()) output.output = "wav:" + options.wavPath;
  output.sampleRate = options.sampleRate;
  // Makes one engine block as long as one scene step: 1/60 s at 48000 Hz is 800 frames.
  output.blockFrames = static_cast<uint32_t>(std::lround(step * static_cast<float>(options.sampleRate)));
  output.manualRender = true;
  AudioService::SetEngineOutput(output);
  // The log is shared by the whole process, so lines from before this run are dropped. What is
  // logged from here on, during start-up too, appears in the rows of frame 0.
  ssnd::log::Clear();
  callbacks_ = std::make_unique<AudioEventCallbackRegistry>(nullptr, nullptr);
  reverb_ = std::make_unique<AudioReverbManagerComponent>(nullptr, nullptr);
  // Registered twice: services_ is what the audio service and the reverb are bound to, the world's
  // registry is where game objects look.
  for (ServiceRegistry* registry : {&services_, &world_->Global()}) {
    registry->Register(InterfaceIdFor<AudioEventCallbackRegistry>(), callbacks_.get());
    registry->Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources_));
    registry->Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(rendering_.get()));
    registry->Register(InterfaceIdFor<CameraService>(), static_cast<CameraService*>(&cameras_));
    registry->Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
    registry->Register(InterfaceIdFor<IAudioStateProvider>(), static_cast<IAudioStateProvider*>(reverb_.get()));
    registry->Register(InterfaceIdFor<IAudioReverbManager>(), static_cast<IAudioReverbManager*>(reverb_.get()));
  }
  service_ = std::make_unique<AudioService>(nullptr, nullptr);
  service_->BindServices(services_);
  service_->OnAttached();
  if (!service_->EngineStarted()) return Fail(error, "the sound kit did not start: " + ssnd::engine::LastError());
  ReadinessReporter reporter(true);
  if (!service_->ReadinessPhase2(reporter)) {
    return Fail(error, std::string("the audio service is not ready: ") + reporter.Text().Text());
  }
  service_->OnActivated();
  // Stop deactivates both the service and the reverb by this one flag. That holds because nothing
  // returns between here and the reverb's activation.
  activated_ = true;
  services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
  // IAudioService, the audio update hub and the rest, where objects look.
  service_->RegisterInterfaces(world_->Global(), false);
  // Bound only now, after the audio service has been registered, so the reverb can find it.
  reverb_->BindServices(services_);
  ReadinessReporter reverbReporter(true);
  reverb_->ReadinessPhase2(reverbReporter);
  reverb_->OnActivated();

  // The banks, the initialisation bank first.
  std::vector<std::filesystem::path> banks;
  std::error_code listed;
  for (const auto& entry : std::filesystem::directory_iterator(options.bankFolder, listed)) {
    if (entry.path().extension() == ".xml") banks.push_back(entry.path());
  }
  if (listed || banks.empty()) return Fail(error, "no bank documents in " + options.bankFolder);
  // Init goes first and the others follow by path, so the order does not depend on how the folder
  // is listed.
  std::sort(banks.begin(), banks.end(), [](const auto& a, const auto& b) {
    const bool ai = a.stem() == "Init", bi = b.stem() == "Init";
    return ai != bi ? ai : a < b;
  });
  for (const auto& path : banks) {
    std::string text, bankError;
    SoundBankSource source;
    if (!ReadText(path.string(), &text) || !SoundBankDocument::Read(text, &source, &bankError)) {
      return Fail(error, path.string() + ": " + bankError);
    }
    // The XML is turned into a bank image in memory and loaded from there; no bank file is
    // written.
    const std::vector<uint8_t> image = ssnd::WriteBank(source.content);
    ssnd::BankId bank = 0;
    if (ssnd::engine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), &bank) != ssnd::kSuccess) {
      return Fail(error, "the kit refused the bank " + path.string());
    }
  }
  return true;
}

// The objects move first, so the service, the callbacks and the reverb work with this frame's
// state, not the last one's.
void AudioSceneKit::Update(float dt) {
  world_->Pass(dt);
  service_->Update(dt);
  callbacks_->Update(dt);
  reverb_->Update(dt);
}

void AudioSceneKit::Stop() {
  // The scene's objects go first, then the services they used.
  world_->Stop();
  // The reverb is deactivated before the service, the reverse of their activation. The service is
  // then destroyed before the helpers that were registered for it.
  if (reverb_ != nullptr && activated_) reverb_->OnDeactivated();
  if (service_ != nullptr && activated_) service_->OnDeactivated();
  activated_ = false;
  service_.reset();
  reverb_.reset();
  callbacks_.reset();
  // The output is a setting of the class and would outlive the kit, so it is put back to the
  // default.
  AudioService::SetEngineOutput(AudioEngineOutput());
  if (moduleRegistered_) UnregisterAudioModule();
  moduleRegistered_ = false;
}

// --- The run ---------------------------------------------------------------------

bool AudioSceneRun::Run(const AudioSceneOptions& options, std::string* report, std::string* error) {
  std::string text;
  if (!ReadText(options.scenePath, &text)) return Fail(error, "cannot read " + options.scenePath);
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(oStringA(text.c_str()), &parseError)) {
    return Fail(error, options.scenePath + ": " + parseError.Text());
  }
  const XmlElementRef root = document.GetRootRef();
  if (std::string(root.GetName().Text()) != "AudioScene") {
    return Fail(error, options.scenePath + ": the root is not <AudioScene>");
  }
  const std::string kind = root.GetAttributeString("kind", oStringA()).Text();
  float seconds = 0.0f, step = 0.0f;
  // A missing seconds reads as 0, which the range test refuses, so it has to be given; step may be
  // left out and is then 1/60.
  if (!scene_values::ReadFloat(root, "seconds", 0.0f, &seconds) ||
      !scene_values::ReadFloat(root, "step", 1.0f / 60.0f, &step) || !(seconds > 0.0f) || !(step > 0.0f) ||
      !(step <= 0.25f) || !(seconds <= 600.0f)) {
    return Fail(error, options.scenePath + ": seconds must be in (0, 600] and step in (0, 0.25]");
  }
  // Made before the CSV is opened, so a bad scene document or an unknown kind leaves an existing
  // CSV untouched.
  std::unique_ptr<AudioScene> scene = MakeAudioScene(kind);
  if (scene == nullptr) return Fail(error, options.scenePath + ": no scene of kind '" + kind + "'");
  std::vector<std::string> watched;
  // Only Watch elements are read here; the scene gets the whole root in its own Start.
  for (uint32_t i = 0; i < root.CountChildren(nullptr); ++i) {
    const XmlElementRef child = root.GetChild(i);
    if (std::string(child.GetName().Text()) == "Watch") {
      watched.push_back(child.GetAttributeString("rtpc", oStringA()).Text());
    }
  }

  std::ofstream csv(options.csvPath, std::ios::binary);
  if (!csv) return Fail(error, "cannot write " + options.csvPath);
  csv << "frame,seconds,kind,text\n";
  AudioSceneKit kit;
  std::string why;
  // No Stop is needed on this path, as the kit's destructor calls it.
  if (!kit.Start(options, step, &why)) return Fail(error, why);
  if (!scene->Start(kit, root, &why)) {
    kit.Stop();
    return Fail(error, options.scenePath + ": " + why);
  }
  // Rounded to the nearest whole frame: 10 s in steps of 1/60 is 600 frames, and 1 s in steps of
  // 0.15 is 7.
  const uint32_t frames = static_cast<uint32_t>(std::lround(seconds / step));
  uint64_t rows = 0;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    // Worked out from the frame number, not summed up, so rounding errors do not grow over a long
    // run.
    const float now = static_cast<float>(frame) * step;
    scene->Frame(kit, now, step);
    kit.Update(step);
    scene->AfterFrame(kit);
    char time[32];
    std::snprintf(time, sizeof(time), "%.4f", static_cast<double>(now));
    const std::string prefix = std::to_string(frame) + "," + time + ",";
    // Within a frame the rows come in a fixed order: the kit's lines, the watched values, the
    // scene's notes. Clearing the log afterwards keeps a line from appearing under two frames.
    for (const std::string& line : ssnd::log::Lines()) csv << prefix << "kit," << Field(line) << "\n", ++rows;
    ssnd::log::Clear();
    for (const std::string& name : watched) {
      float value = 0.0f;
      // A parameter the engine cannot give a value for gets no row in that frame, and the run goes
      // on.
      if (ssnd::engine::GetRTPCValue(ssnd::HashName(name.c_str()), ssnd::kGlobalObject, &value) != ssnd::kSuccess) {
        continue;
      }
      char row[160];
      std::snprintf(row, sizeof(row), "%s %.6f", name.c_str(), static_cast<double>(value));
      csv << prefix << "value," << Field(row) << "\n", ++rows;
    }
    for (const std::string& note : kit.TakeNotes()) csv << prefix << "scene," << Field(note) << "\n", ++rows;
  }
  // Asked for while the scene and the kit are both still up, since the scene is stopped next and
  // the kit after it.
  const std::string summary = scene->Summary();
  scene->Stop(kit);
  kit.Stop();
  csv.close();
  // A failed write leaves the stream in error, so one test after close covers every row as well as
  // the last flush.
  if (!csv) return Fail(error, "cannot write " + options.csvPath);
  // Read after the kit has stopped, when the output is closed. An empty wavPath fails here, so a
  // run needs a WAV file even though the kit itself can start without one.
  const double peak = WavPeak(options.wavPath);
  if (peak < 0.0) return Fail(error, "the WAV file " + options.wavPath + " was not written");
  char line[128];
  std::snprintf(line, sizeof(line), "%u frames, %llu rows, peak %.3f", frames, static_cast<unsigned long long>(rows),
                peak);
  if (report != nullptr) *report = summary.empty() ? std::string(line) : std::string(line) + "\n" + summary;
  return true;
}
