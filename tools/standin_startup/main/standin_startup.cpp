// standin_startup <folder> [strings [banks...]]: writes the stand-in start-up
// set under folder at the fixed overlay paths the start-up resource manager
// mounts: the "Main" resource (its language list) in "Win32/Global/Global",
// the "English/UK" localised overlay (the localised strings of the strings
// document, else a filler item) and the audio overlays (the sound banks of
// the bank documents, each in the overlay its document names, with their
// auxiliary files; a filler item where no bank goes); particlec writes the
// particle overlay beside them. The global overlay also holds one table
// of each module kind (default prototypes, a loadout, a hit layout) and the
// stand-in physical surfaces, the stand-in chatter table "chatterstandin"
// and the computer pilots' tables ("chattergeneric<role>" and
// "ChatterGenericPolice"). Exit code 0 on success.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/memory/early_setup.h"
#include "tools/standin_startup/startup_pack.h"

namespace {

StartupItem Module(const char* name, const char* typeName, const char* tag) {
  StartupItem item;
  item.name = name;
  item.group = "Project";
  item.typeName = typeName;
  item.tag = tag;
  item.version = 1;
  item.block.AddWord(0);  // no entries
  item.block.AddWord(0);
  return item;
}

// The default module prototypes: the stand-in ships' frame shift drive
// (category 0x100) is made from "StandInFrameShiftDriveModule".
StartupItem ModuleDefaults() {
  StartupItem item = Module("StandInModuleDefaults", "ModuleDefaultPrototypes", "moduleDefaultPrototypes");
  item.block = StartupPack::ModuleDefaults({{1, "StandInChild"}, {0x100, "StandInFrameShiftDriveModule"}});
  return item;
}

// A loadout without entries: its record runs to byte 36.
StartupItem Loadout() {
  StartupItem item = Module("StandInLoadout", "ModuleLoadout", "ModuleLoadout");
  for (int i = 2; i < 9; ++i) item.block.AddWord(0);
  return item;
}

// Stand-in physical surfaces: {count, records} of 16-byte records {material
// word, name, chance, parameter}; classes 3 and 6 (fixed meanings in the
// impact rules) are left out.
StartupItem Surfaces() {
  StartupItem item = Module("PhysicsSurfacesDatabase", "PhysicsSurfacesDatabase", "psurfdata");
  struct Surface {
    uint32_t word;
    const char* name;
    float chance;
  };
  const Surface surfaces[] = {
      {1u, "StandInMetal", 1.0f}, {2u, "StandInRock", 0.5f}, {(1u << 16) | 4u, "StandInIce", 0.25f}};
  const uint32_t count = static_cast<uint32_t>(std::size(surfaces));
  StartupBlock block;
  block.AddWord(count);
  block.Point(block.AddWord(0), 8);
  for (const Surface& surface : surfaces) {
    block.AddWord(surface.word);
    block.AddWord(0);  // the name's slot
    uint32_t chance = 0;
    std::memcpy(&chance, &surface.chance, 4);
    block.AddWord(chance);
    block.AddWord(0);
  }
  for (uint32_t i = 0; i < count; ++i) block.Point(8 + i * 16 + 4, block.AddString(surfaces[i].name));
  item.block = block;
  return item;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: standin_startup <folder> [strings [banks...]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  StartupItem filler = StartupPack::MainItem({});
  filler.name = "StandInFiller";
  std::vector<StartupItem> localised = {filler};
  if (argc >= 3) {
    std::ifstream file(argv[2], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    localised.clear();
    const bool read = file && StartupPack::LocalisedStrings(text.str(), &localised, &error);
    if (read && localised.empty()) error = "no <String> in the document";
    if (!read || localised.empty()) {
      std::fprintf(stderr, "standin_startup: %s: %s\n", argv[2], file ? error.c_str() : "cannot be read");
      return 1;
    }
  }
  struct Overlay {
    std::string path;
    std::vector<StartupItem> items;
  };
  std::vector<Overlay> overlays = {
      {"Win32/Global/Global",
       {StartupPack::MainItem({{"English (stand-in)", "English/UK"}}), ModuleDefaults(), Loadout(),
        Module("StandInHitLayout", "ModuleHitLayout", "ModuleHitLayout"), Surfaces(), StartupPack::StandInChatter()}},
      {"Win32/Audio/AudioInit", {filler}},
      {"Win32/Audio/AudioGlobal", {filler}},
      {"Win32/Audio/AudioFrameshiftDrive", {filler}},
      {"Win32/Audio/AudioGUI", {filler}},
      {"Win32/Audio/AudioPhysics", {filler}},
      {"Win32/Audio/AudioAmbientEnvironment", {filler}},
      {"Win32/Audio/AudioMusic", {filler}},
      {"Win32/Global/Localised/English/UK", localised},
  };
  // The computer pilots' chatter tables beside the stand-in one.
  for (StartupItem& table : StartupPack::StandInAIChatter()) overlays[0].items.push_back(table);
  for (int i = 3; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string error, name;
    std::vector<StartupItem> items;
    if (!file || !StartupPack::SoundBankItems(text.str(), &name, &items, &error)) {
      std::fprintf(stderr, "standin_startup: %s: %s\n", argv[i], file ? error.c_str() : "cannot be read");
      return 1;
    }
    const std::string path = "Win32/Audio/" + name;
    Overlay* into = nullptr;
    for (Overlay& overlay : overlays) {
      if (overlay.path == path) into = &overlay;
    }
    if (into == nullptr) {
      std::fprintf(stderr, "standin_startup: %s: \"%s\" is not an audio overlay\n", argv[i], name.c_str());
      return 1;
    }
    // The first bank takes the filler's place.
    if (into->items.size() == 1 && into->items[0].name == filler.name) into->items.clear();
    for (StartupItem& item : items) into->items.push_back(std::move(item));
  }
  for (const Overlay& overlay : overlays) {
    const std::string base = folder + "/" + overlay.path;
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(base).parent_path(), made);
    std::string error;
    if (!StartupPack::WriteOverlay(base, overlay.items, &error)) {
      std::fprintf(stderr, "standin_startup: %s: %s\n", overlay.path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  FrameworkEarlySetUp();  // the XML reader takes the engine heap
  const int result = Run(argc, argv);
  FrameworkFinalShutDown();
  return result;
}
