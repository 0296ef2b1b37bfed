/*
 * Builds a star system from galaxy source data, asks the game's location text code what it would
 * send to the panels for each body, and prints every token next to its translation. RunPanelTexts
 * drives it all: it generates the system, starts a private UI string environment, then walks the
 * body table. GeneratedSystem answers the text builder's questions from that same table, while
 * StandInStrings owns the engine systems and the temporary folder that translation needs. The
 * strings must be started before the blocks are built and translated, and they are torn down
 * before the generated system because they are declared after it.
 */
#include "tools/paneltexts/panel_texts.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_number_formatter.h"
#include "engine/ui/ui_translator.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/frontend/location_texts.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/standin_startup/startup_pack.h"

namespace {

// Reads the bytes unchanged, without line end conversion. A file that cannot be opened gives an
// empty string here and no error, so the caller's parser is the one to judge the content.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// An oStringA can hand out a null pointer for its text, which std::string must not be built from;
// such a string becomes "".
std::string Str(const oStringA& text) { return text.Text() != nullptr ? text.Text() : ""; }

// The generated system as the location texts read the galaxy.
class GeneratedSystem final : public ILocationTextSource {
 public:
  explicit GeneratedSystem(const StarSystem& system) : system_(system) {}
  // The address is ignored because this source knows one system. The first star in table order
  // gives the name; rows can hold a null body and are skipped. With no star the name is empty, yet
  // still reported as available.
  oStringA SystemStarName(SystemAddress, bool* available) const override {
    *available = true;
    for (const StarSystem::TableEntry& row : system_.BodyTable()) {
      if (row.body != nullptr && row.body->Kind() == kBodyStar) return row.body->name;
    }
    return oStringA();
  }
  bool FindBody(BodyAddress body, LocationBodyFacts* out) const override {
    for (const StarSystem::TableEntry& row : system_.BodyTable()) {
      // Bodies are matched by the whole packed 64-bit address, so a body number from another
      // system does not match here. On no match *out is left as it was.
      if (row.body != nullptr && row.body->Address().Value() == body.Value()) {
        *out = GalaxyLocationTextSource::FactsOf(*row.body, nullptr);
        return true;
      }
    }
    return false;
  }

 private:
  // Held by reference: the generated system has to outlive this source.
  const StarSystem& system_;
};

// The stand-in strings mounted as the localised overlay of a UI kit system
// of its own, for as long as it lives, with the UI's number formatter as
// the system's services: numbers, distances and prices read as the panels
// show them.
class StandInStrings {
 public:
  // Undoes Start in reverse. Start can fail at any step, so each part is guarded by its own flag
  // or pointer and a half-started object is torn down correctly. The formatter was installed over
  // the overlay and goes before it; the queue is processed once more while the resource system is
  // still up; the folder goes last, after the file system has shut down.
  ~StandInStrings() {
    formatter_.reset();
    if (overlay_ != nullptr) {
      UIKitSystem::Get()->ReleaseResourceObject(overlay_);
      overlay_->Release();
    }
    if (kit_) UIKitSystem::Shutdown();
    if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    if (resources_) ResourceSystem::Shutdown();
    if (language_) LanguageTable::UnregisterResourceType();
    if (symbols_) oSymbolTable::ReleaseGlobal();
    if (files_) oFileSystem::ShutDown();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  bool Start(const std::string& stringsPath, std::string* error) {
    std::vector<StartupItem> items;
    if (!StartupPack::LocalisedStrings(ReadText(stringsPath), &items, error)) return false;
    std::random_device random;
    // The random number gives each run its own folder, so two runs at the same time do not
    // overwrite or delete each other's strings.
    folder_ = std::filesystem::temp_directory_path() / ("paneltexts_" + std::to_string(random()));
    const std::string relative = "Win32/Global/Localised/English/UK";
    std::error_code ec;
    // Folders are made down to "English"; the last part, "UK", is the overlay's own name and is
    // left to WriteOverlay.
    std::filesystem::create_directories(folder_ / "Win32/Global/Localised/English", ec);
    if (!StartupPack::WriteOverlay((folder_ / relative).string(), items, error)) return false;
    files_ = oFileSystem::StartUp(true);
    symbols_ = oSymbolTable::Acquire() != nullptr;
    resources_ = ResourceSystem::Init(64);
    // The three results are stored before they are tested, so that the destructor shuts down
    // whichever of them did start.
    if (!files_ || !symbols_ || !resources_) {
      *error = "the file, symbol or resource system cannot start";
      return false;
    }
    oStringA root;
    NormalisePath(root, oStringA((folder_.string() + "/").c_str()));
    // The temporary folder becomes the resource root, which is why the overlay is opened below by
    // the same relative name it was written under.
    ResourceManager::Get()->rootFolder = root;
    LanguageTable::RegisterResourceType();
    language_ = true;
    UIKitSystem::Initialise(params_);
    kit_ = UIKitSystem::Get() != nullptr;
    if (!kit_) {
      *error = "the UI kit system cannot start";
      return false;
    }
    overlay_ = ResourceSystem::OpenOverlay(oStringA(relative.c_str()), nullptr);
    if (overlay_ == nullptr || !overlay_->RequestLoad(-1.0f)) {
      *error = "the strings overlay cannot be opened";
      return false;
    }
    // Loading advances as the queue is processed on this thread. State 1 means keep going and
    // state 2 is the wanted end; the limit of 1000 passes turns a load that never ends into an
    // error instead of a hang.
    for (int i = 0; i < 1000 && overlay_->GetLoadState() == 1; ++i) ResourceManager::Get()->ProcessQueue();
    if (overlay_->GetLoadState() != 2) {
      *error = "the strings overlay does not load";
      return false;
    }
    formatter_ = std::make_unique<UINumberFormatter>();
    if (!formatter_->Install(overlay_, nullptr)) {
      *error = "the number formatter cannot be installed";
      return false;
    }
    return true;
  }
  // The token's translation as a panel shows it: a text after "&" as it
  // is, "<no text>" when the token does not translate.
  std::string Translate(const oStringA& token) const {
    if (token.IsEmpty()) return "";
    // For example "&Sol" gives "Sol" without asking the translator, and an empty token has already
    // returned "".
    if (token.Text()[0] == '&') return token.Text() + 1;
    oStringW out;
    if (!UIKitSystem::Get()->Translator()->TranslateText(oStringW::FromUtf8(token), &out)) return "<no text>";
    return Str(out.ToUtf8());
  }

 private:
  std::filesystem::path folder_;
  UIKitStartParams params_;
  ResourceOverlay* overlay_ = nullptr;
  std::unique_ptr<UINumberFormatter> formatter_;
  // Which global systems this object started, read by the destructor.
  bool files_ = false, symbols_ = false, resources_ = false, language_ = false, kit_ = false;
};

// Kinds other than star, planet and station share the word "body", so a new kind still prints.
const char* KindWord(uint32_t kind) {
  switch (kind) {
    case kBodyStar:
      return "star";
    case kBodyPlanet:
      return "planet";
    case kBodyStation:
      return "station";
    default:
      return "body";
  }
}

// One report line, with the raw token kept beside its translation so that a wrong token can be
// told from a wrong string. An empty token prints as "" -> "".
void Line(std::string* out, const StandInStrings& strings, const char* field, const oStringA& token) {
  *out += "    " + std::string(field) + ": \"" + Str(token) + "\" -> \"" + strings.Translate(token) + "\"\n";
}

}  // namespace

// Every failure returns false with the reason in *error. The report is cleared only after all the
// set-up has worked, so an earlier failure leaves the caller's text alone.
bool RunPanelTexts(const PanelTextsOptions& options, std::string* report, std::string* error) {
  standin::StandInWorld galaxy;
  if (!galaxy.Build(options.galaxySource, {}, error)) return false;
  GenerationWorld generation;
  if (!generation.Start(galaxy, options.generatorData, error)) return false;
  if (!generation.InstallAuthoredSol(error)) return false;
  SystemAddress address;
  if (!galaxy.FindSystem(options.system, &address)) {
    *error = "\"" + options.system + "\": not found";
    return false;
  }
  std::unique_ptr<StarSystem> system = generation.ReadySystem(address, 2);
  if (system == nullptr) {
    *error = "system " + options.system + ": not ready at level 2";
    return false;
  }
  // Declared after the galaxy, the generation world and the system, so it is destroyed before them
  // on every return.
  StandInStrings strings;
  if (!strings.Start(options.strings, error)) return false;

  const GeneratedSystem source(*system);
  LocationTextServices services;
  services.galaxy = &source;
  report->clear();
  for (const StarSystem::TableEntry& row : system->BodyTable()) {
    const SystemBody* body = row.body;
    if (body == nullptr) continue;
    const LocationBodyFacts facts = GalaxyLocationTextSource::FactsOf(*body, nullptr);
    char head[160];
    std::snprintf(head, sizeof head, "%s (%s, body %u)\n", Str(facts.name).c_str(), KindWord(facts.kind),
                  body->Address().BodyId());
    *report += head;
    BodyFrameLocation place;
    // The viewer stands off along the z axis alone, so the length of this offset is exactly the
    // requested distance.
    const double offset[3] = {0.0, 0.0, options.viewerDistance};
    const double still[3] = {0.0, 0.0, 0.0};
    const uint64_t bodyAddress = body->Address().Value();
    // The 64-bit address is passed as two halves, low first: 0x0000000500000007 goes in as 7 and
    // 5.
    place.Init(static_cast<uint32_t>(bodyAddress), static_cast<uint32_t>(bodyAddress >> 32), offset, still);
    LocationInfo block;
    BuildBodyLocationTexts(&block, services, place, nullptr);
    *report += "    type: " + std::to_string(block.type) + "\n";
    Line(report, strings, "locationName", block.locationName);
    Line(report, strings, "systemName", block.systemName);
    Line(report, strings, "jurisdiction", block.jurisdiction);
    Line(report, strings, "government", block.government);
    Line(report, strings, "economy", block.economy);
    Line(report, strings, "distance", block.distance);
    Line(report, strings, "detailOne", block.detailOne);
    Line(report, strings, "detailTwo", block.detailTwo);
    // The station kind key is built from the station type and model, so the line is printed for
    // stations alone.
    if (facts.kind == kBodyStation) {
      Line(report, strings, "stationKind", StationKindKey(nullptr, facts.stationTypeIndex, facts.stationModel));
    }
  }
  return true;
}
