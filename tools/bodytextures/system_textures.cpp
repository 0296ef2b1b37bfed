/*
 * Turns the stars and planets of one star system into PNG pictures and a tab-separated index.
 * RunSystem builds the galaxy, the generation world and the look data, then walks the system's
 * body table and works out a class name, a parameter block and a seed per body. A BodyWriter takes
 * these, prepares a generator, draws its maps and view, and records the files in the body's entry.
 * The recording device and the effect cache are shared by the bodies of a run. Failures go to the
 * log as text and end the run with 1, before the index is written.
 */
#include "tools/bodytextures/system_textures.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "galaxy/bodydata/planet_render_params.h"
#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_class_generator.h"
#include "galaxy/bodytextures/body_texture_services.h"
#include "galaxy/bodytextures/noise_effects.h"
#include "galaxy/model/fixed_point.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/bodytextures/noise_dump.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_celestial/celestial_looks.h"
#include "tools/standin_galaxy/standin_world.h"

namespace bodytexdump {
namespace {

using standin_celestial::LookData;

// The first star entry listing the kind; "Star" for a kind none lists.
std::string StarClass(const LookData& looks, int32_t kind) {
  for (const auto& star : looks.starSources) {
    // The "Default" entry is passed over even if it lists the kind, so a kind found only there
    // ends as "Star".
    if (star.name == "Default") continue;
    for (uint32_t k : star.kinds) {
      if (static_cast<int32_t>(k) == kind) return star.name;
    }
  }
  return "Star";
}

// Makes a file stem byte by byte: ASCII letters, digits and '-' stay, other bytes become '_'.
// "Alpha Centauri A" gives "Alpha_Centauri_A", and an empty name gives "body". Stems therefore
// hold no blanks or slashes, which the space-separated file column of the index relies on.
std::string FileNameOf(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(plain ? c : '_');
  }
  return out.empty() ? std::string("body") : out;
}

// An R8G8B8A8 texture (the colour curves) as RGBA8.
Picture RgbaPicture(o3dTexture* texture) {
  Picture p;
  if (texture == nullptr) return p;
  p.width = texture->Width();
  p.height = texture->Height();
  p.bytes = TargetBytes(texture);
  return p;
}

// Keeps references and plain pointers to the device, cache, items and log without owning them, so
// they must outlive the writer.
class BodyWriter {
 public:
  BodyWriter(RecordingNoiseDevice& device, AstroEffectCache& cache, const std::string& out, uint32_t size,
             IBodyTextureItems* items, std::vector<std::string>* log)
      : device_(device), cache_(cache), out_(out), size_(size), items_(items), log_(log) {}

  // Generates and writes one body; false (logged) when its generator never
  // got ready or a file could not be written.
  bool Write(const std::string& name, const std::string& className, const BodyTextureParams& params, uint32_t seed,
             SystemBodyEntry* entry) {
    std::unique_ptr<AstroTextureGenerator> made(AstroTextureGenerator::GetOrFallback(className.c_str(), &params, seed));
    // The cast is unchecked: whatever GetOrFallback returns here has to be a BodyClassGenerator.
    auto* generator = static_cast<BodyClassGenerator*>(made.get());
    if (generator == nullptr) return Fail(name + ": no generator");
    // The device, items, cache and output size are set before the first Prepare call, which is the
    // first point where the generator works with them.
    generator->SetPassDevice(device_.Pass());
    generator->SetItemDatabase(items_);
    generator->SetEffectCache(&cache_);
    generator->SetOutputSize(size_);
    // One cache step a frame while the generator prepares.
    for (int frame = 0; frame < 64 && !generator->IsReady(); ++frame) {
      generator->Prepare();
      cache_.Step(device_.Pass());
    }
    if (!generator->IsReady()) return Fail(name + ": the generator of " + className + " never got ready");
    entry->name = name;
    // This is the key of the generator actually obtained, which may be a fallback. RunSystem
    // compares it with the requested class to write its note.
    entry->className = generator->Info().key;
    entry->seed = seed;
    const std::string stem = FileNameOf(name);
    // The spherical maps.
    const uint32_t formats[3] = {o3dFormat_R32f_In32, o3dFormat_B8G8R8A8un_In8, o3dFormat_B8G8R8A8un_In8};
    const char* const kinds[3] = {"height", "colour", "emissive"};
    for (uint32_t kind = 0; kind < 3; ++kind) {
      if (!generator->HasOutput(kind)) continue;
      // The lower bound matters for a size of 1, where 1 / 2 would give a height of 0.
      Texture map(Make(formats[kind], size_, std::max<uint32_t>(1, size_ / 2)));
      if (map.t == nullptr || !generator->RenderTexture(map.t, kind)) return Fail(name + ": the map did not draw");
      if (!Save(stem + "_map_" + kinds[kind], map.t, kind == 0, entry)) return false;
    }
    // The vertical composite view, four strips from the bottom.
    Texture view[3] = {Texture(Make(formats[0], size_, size_)), Texture(Make(formats[1], size_, size_)),
                       Texture(Make(formats[2], size_, size_))};
    for (const Texture& v : view) {
      if (v.t == nullptr) return Fail(name + ": no view target");
    }
    // These surfaces are released by hand below, apart from the textures, which their wrappers
    // release.
    o3dSurface* surfaces[3] = {view[0].t->GetSurface(0, 0), view[1].t->GetSurface(0, 0), view[2].t->GetSurface(0, 0)};
    const float camera[4] = {0.0f, 0.0f, 1.0f, 1.0f},
                scale[4] = {params.entries[1][0], params.entries[1][1], params.entries[1][2], params.entries[1][3]};
    // A size of 256 gives strips of 64 rows at 0, 64, 128 and 192. A size of 255 gives 63, so a
    // fifth strip at 252 is cut to 3 rows. Without the lower bound a size under 4 would give a
    // step of 0, and the loop would not advance.
    const uint32_t strip = std::max<uint32_t>(1, size_ / 4);
    bool drawn = true;
    for (uint32_t y = 0; y < size_ && drawn; y += strip) {
      const uint32_t h = std::min(strip, size_ - y);
      // Height, colour and emissive are drawn in one call. A class without the emissive output
      // gets a null third target, and its emissive view is not saved below.
      drawn = generator->RenderTileMultiTarget(
          camera, scale, nullptr, surfaces[0], surfaces[1], generator->HasOutput(2) ? surfaces[2] : nullptr, 0,
          static_cast<int32_t>(y), static_cast<int32_t>(size_), static_cast<int32_t>(h), static_cast<int32_t>(size_),
          static_cast<int32_t>(size_), static_cast<float>(size_), BodyClassGenerator::kCompositeTechnique, 0);
    }
    // Released before the result is tested, so a failed draw gives the surfaces back too.
    for (o3dSurface* s : surfaces) {
      if (s != nullptr) s->Release();
    }
    if (!drawn) return Fail(name + ": the view did not draw");
    for (uint32_t kind = 0; kind < 3; ++kind) {
      if (!generator->HasOutput(kind)) continue;
      if (!Save(stem + "_view_" + kinds[kind], view[kind].t, kind == 0, entry)) return false;
    }
    // Derived from the finished height view with the same camera, so it must come after the
    // strips.
    Texture normal(NoisePass::NormalMapToNewTexture(camera, device_.Pass(), view[0].t, 4.0f, size_, size_));
    if (normal.t == nullptr) return Fail(name + ": no normal map");
    if (!Save(stem + "_view_normal", normal.t, false, entry)) return false;
    // Black hole classes get no curve picture even when they have a curve texture.
    if (generator->ColourCurves() != nullptr && generator->Info().family != BodyClassFamily::kBlackHole) {
      if (!SavePicture(stem + "_curves", RgbaPicture(generator->ColourCurves()), entry)) return false;
    }
    return true;
  }

 private:
  // Owns one reference to a texture and releases it on whichever return leaves the scope. Copying
  // is deleted because two owners would release the same reference twice.
  struct Texture {
    explicit Texture(o3dTexture* texture) : t(texture) {}
    ~Texture() {
      if (t != nullptr) t->Release();
    }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    o3dTexture* t;
  };
  // The texture is both a render target and readable by the CPU, since it is drawn to and then
  // turned into a picture. The result may be null, and callers test it.
  o3dTexture* Make(uint32_t format, uint32_t w, uint32_t h) {
    o3dDevice* device = device_.Pass().device;
    return device != nullptr ? device->CreateTexture(format, w, h, 1, kO3dTextureRenderTarget | kO3dTextureCpuRead)
                             : nullptr;
  }
  // Height pictures use the same limits, -1.5 and 1.5, for whichever body is drawn, so their grey
  // levels can be compared between bodies.
  bool Save(const std::string& file, o3dTexture* texture, bool grey, SystemBodyEntry* entry) {
    return SavePicture(file, grey ? GreyPicture(texture, -1.5f, 1.5f) : ColourPicture(texture), entry);
  }
  bool SavePicture(const std::string& file, const Picture& picture, SystemBodyEntry* entry) {
    std::string error;
    const std::string name = file + ".png";
    if (!WritePng(out_ + "/" + name, picture, &error)) return Fail(error);
    // Added only after the write succeeded, so the entry names no file that failed.
    entry->files.push_back(name);
    return true;
  }
  // The constant false lets callers log and leave in one return statement.
  bool Fail(const std::string& text) {
    log_->push_back(text);
    return false;
  }

  RecordingNoiseDevice& device_;
  AstroEffectCache& cache_;
  std::string out_;
  uint32_t size_;
  IBodyTextureItems* items_;
  std::vector<std::string>* log_;
};

bool IsReferenceBody(const std::string& name) { return name == "Earth" || name == "Mars" || name == "Moon"; }

// The reference class of Earth, Mars or Moon when the items hold its texture.
bool HasReferenceTexture(IBodyTextureItems* items, const std::string& name) {
  if (items == nullptr || !IsReferenceBody(name)) return false;
  // The texture is acquired only to learn whether it exists, and the reference goes back at once.
  o3dTexture* texture = items->AcquireItemTexture(name.c_str());
  if (texture == nullptr) return false;
  texture->Release();
  return true;
}

}  // namespace

bool IsSystemMode(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--system") == 0) return true;
  }
  return false;
}

bool ParseSystemArguments(int argc, const char* const* argv, SystemOptions* options, std::string* error) {
  // Arguments are read in pairs. The value is tested before the name, so an unknown name at the
  // very end is reported as needing a value.
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) {
      *error = a + " needs a value";
      return false;
    }
    if (a == "--system") {
      options->system = value;
    } else if (a == "--body") {
      options->body = value;
    } else if (a == "--size") {
      char* end = nullptr;
      const unsigned long v = std::strtoul(value, &end, 10);
      // strtoul accepts leading blanks and a sign, hence the test of the first character. The end
      // test refuses "256px", and a number too large for the type comes back as the largest value,
      // which the upper limit refuses.
      if (*value < '0' || *value > '9' || *end != '\0' || v == 0 || v > kMaxSize) {
        *error = std::string("--size: not a size from 1 to ") + std::to_string(kMaxSize) + ": " + value;
        return false;
      }
      options->size = static_cast<uint32_t>(v);
    } else if (a == "--out") {
      options->out = value;
    } else {
      *error = "unknown argument: " + a;
      return false;
    }
  }
  if (options->system.empty() || options->out.empty()) {
    *error = options->system.empty() ? "--system needs a value" : "--out is required";
    return false;
  }
  return true;
}

int RunSystem(const SystemOptions& options, std::vector<std::string>* log, std::vector<SystemBodyEntry>* entries,
              RecordingNoiseDevice* givenDevice) {
  std::string error;
  // Logs the text and yields the exit code 1, so a step can fail in one return statement.
  auto fail = [log](const std::string& text) {
    log->push_back(text);
    return 1;
  };
  standin::StandInWorld galaxy;
  if (!galaxy.Build(options.galaxySource, {}, &error)) return fail(error);
  GenerationWorld generation;
  if (!generation.Start(galaxy, options.generatorData, &error)) return fail(error);
  // "Sol" from its authored records, as the client's galaxy has it.
  if (!generation.InstallAuthoredSol(&error)) return fail(error);
  SystemAddress address;
  if (!galaxy.FindSystem(options.system, &address)) return fail("\"" + options.system + "\": not found");
  LookData looks;
  if (!looks.Load(options.celestialSource, &error)) return fail(error);

  // The looks' overrides are registered before the system is made, because ReadySystem receives
  // this finder. The finder holds a pointer into looks, which is declared earlier and so outlives
  // it.
  LayeredFinder finder(generation.Services());
  finder.Own().Register(InterfaceIdFor<IPlanetOverrides>(), static_cast<IPlanetOverrides*>(&looks.overrides));
  std::unique_ptr<StarSystem> system = generation.ReadySystem(address, 2, &finder);
  if (system == nullptr) return fail("system " + options.system + ": not ready at level 2");

  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  // The folder test decides, not the error code above, so a folder that already exists is
  // accepted.
  if (!std::filesystem::is_directory(options.out, ec)) return fail("cannot make the folder " + options.out);
  // Declared before the cache and the writer, so a device made here is destroyed after both.
  std::unique_ptr<RecordingNoiseDevice> ownDevice;
  if (givenDevice == nullptr) ownDevice = std::make_unique<RecordingNoiseDevice>();
  RecordingNoiseDevice& device = givenDevice != nullptr ? *givenDevice : *ownDevice;
  if (!device.IsReady()) return fail("the recording device could not be made");
  AstroEffectCache cache;
  BodyWriter writer(device, cache, options.out, options.size, options.items, log);

  std::vector<SystemBodyEntry> written;
  // True from the start when no body was asked for, so a system without stars or planets still
  // gives an index with just its heading.
  bool found = options.body.empty();
  for (const StarSystem::TableEntry& row : system->BodyTable()) {
    const SystemBody* body = row.body;
    // Other kinds are skipped before names are compared, so asking for one by name ends as "not in
    // the system".
    if (body == nullptr || (body->Kind() != kBodyStar && body->Kind() != kBodyPlanet)) continue;
    const std::string name = body->name.Text() != nullptr ? body->name.Text() : "";
    if (!options.body.empty() && name != options.body) continue;
    found = true;
    const uint64_t bodyAddress = body->Address().Value();
    BodyTextureParams params;
    std::string className;
    if (body->Kind() == kBodyStar) {
      className = StarClass(looks, static_cast<const StarBody*>(body)->starKind);
      // BodyWriter passes this row as the scale of the composite view.
      params.entries[1][0] = params.entries[1][1] = params.entries[1][2] = 1.0f;
    } else {
      const auto* planet = static_cast<const PlanetBody*>(body);
      const PlanetPhysicalRecord physical = PhysicalRecordOf(*planet);
      PlanetSurfaceDescription description;
      // If the description cannot be made or names no generator, the class stays empty and
      // GetOrFallback chooses.
      if (MakePlanetSurfaceDescription(looks.mapping.View(),
                                       looks.mapping.SelectSurfaceGenerator(physical, bodyAddress),
                                       looks.mapping.SelectThicknessProfile(physical, bodyAddress),
                                       looks.mapping.SelectCloudProfile(physical, bodyAddress), &description) &&
          description.generatorName.Text() != nullptr) {
        className = description.generatorName.Text();
      }
      PlanetRenderParams block;
      BuildPlanetRenderParams(&block, planet->render, 0.0);
      static_assert(sizeof(block.slots) == sizeof(params.entries), "the same 52 slots");
      std::memcpy(params.entries, block.slots, sizeof(params.entries));
    }
    const bool reference = HasReferenceTexture(options.items, name);
    // Replaces just the class, "Mars" giving "Mars_Master". The parameters built from the planet's
    // record stay.
    if (reference) className = name + "_Master";
    SystemBodyEntry entry;
    // One failing body ends the whole run. Pictures already written stay in the folder, but there
    // is no index for them.
    if (!writer.Write(name, className, params, WangHash64To32(bodyAddress), &entry)) return 1;
    if (IsReferenceBody(name)) {
      entry.note = reference ? "reference class" : "generic class: the reference class needs an item database";
    }
    // Tested last, so this note replaces the reference note when both apply.
    if (entry.className != className) entry.note = "\"" + className + "\" has no generator";
    log->push_back(name + ": " + entry.className + ", " + std::to_string(entry.files.size()) + " pictures");
    written.push_back(entry);
  }
  if (!found) return fail("body \"" + options.body + "\": not in the system");

  std::ofstream index(options.out + "/index.txt");
  index << "# body\tclass\tseed\tfiles\tnote\n";
  for (const SystemBodyEntry& e : written) {
    index << e.name << '\t' << e.className << '\t' << e.seed << '\t';
    for (size_t i = 0; i < e.files.size(); ++i) index << (i != 0 ? " " : "") << e.files[i];
    index << '\t' << e.note << '\n';
  }
  if (!index) return fail("cannot write " + options.out + "/index.txt");
  // Filled only on success; after a failure the caller's list is as it was.
  if (entries != nullptr) *entries = written;
  return 0;
}

}  // namespace bodytexdump
