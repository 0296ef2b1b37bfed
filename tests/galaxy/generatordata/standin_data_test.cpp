// The stand-in generator data set as the build writes it, read through the
// loaders end to end.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "galaxy/generatordata/atmosphere_colours.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/compound_table.h"
#include "galaxy/generatordata/nebula_database.h"
#include "galaxy/generatordata/periodic_table.h"
#include "galaxy/generatordata/reaction_table.h"
#include "galaxy/generatordata/ring_colour_palettes.h"
#include "galaxy/generatordata/station_names.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/model/fixed_point.h"
#include "tools/standin_generator_data/standin_sources.h"

namespace standin_data_test {

// The root directory is a macro set by the build, so the tests do not depend on the working
// directory.
std::string PathOf(const char* relative) { return std::string(STANDIN_GENERATOR_DATA_ROOT) + "/" + relative; }

// Hashes the raw bytes and writes the digest as lower-case hex, the form of the pinned strings. A
// file that cannot be opened hashes as zero bytes, which matches none of the pins, so it fails
// there too.
std::string Sha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char two[3];
  for (unsigned int k = 0; k < length; ++k) {
    std::snprintf(two, sizeof two, "%02x", digest[k]);
    hex += two;
  }
  return hex;
}

// A fixed faction service for the station loaders, which resolve faction names while they build. A
// name it does not list gives kInvalid.
class Factions : public FactionLookup {
 public:
  bool IsReady() const override { return true; }
  uint64_t FactionId(const char* name) const override {
    // The map compares names case by case, so a name wanted in both spellings needs two entries
    // with the same identifier.
    static const std::map<std::string, uint64_t> ids = {{"rivirerovi", 1}, {"Rivirerovi", 1}, {"vazodo", 2},
                                                        {"Vazodo", 2},     {"Reveduze", 3},   {"Independent", 4}};
    const auto found = ids.find(name);
    return found != ids.end() ? found->second : FactionLookup::kInvalid;
  }
};

// Has to return void, because a gtest ASSERT leaves its function by a plain return. That return
// ends this helper and not the test that called it.
void Load(const char* relative, LoadedPackedFile* file) {
  oStringA error;
  ASSERT_TRUE(file->LoadFile(PathOf(relative).c_str(), &error)) << error.Text();
}

TEST(StandinGeneratorData, FilesArePinned) {
  // A change to the sources or to the writers shows here; update the digests
  // together with the change.
  struct Case {
    const char* path;
    const char* sha256;
  };
  const Case cases[] = {
      {standin::kPeriodicTablePath, "b8a049ee2585cce8d91cd81a8cb3e96adcc0b891d44069a343324a75b841b872"},
      {standin::kCompoundsPath, "8a72d4e6d70fb5bb35e9908b171fb2a4734f7d4f27cd1e8deda719c0e6dc7afa"},
      {standin::kReactionsPath, "e173619b82db5628cda1929a457cc9a0cbed6870957b61687eb2fc365106192c"},
      {standin::kStationGenerationPath, "567f0431db0adf26b9faf312c1600795ce98800849f002bcea4ec44108a3de1e"},
      {standin::kNebulaePath, "b0de5b283ea4327737ee7e13433f66ddf14505d5c0682fb3922a06df19af1e44"},
      {standin::kPlanetColoursPath, "45599c64386a87a5ef7f66b54dfccd340ad5ef06f971693f0a5b81ec35e794ff"},
      {standin::kSystemMetaDataPath, "d54464b7e0fe9996f4fe8904d9937ba674b1020a53405c89d29af18965cb2d0d"},
  };
  // The path is printed on failure, which tells which of the seven digests to update.
  for (const Case& c : cases) EXPECT_EQ(Sha256(PathOf(c.path)), c.sha256) << c.path;
}

TEST(StandinGeneratorData, PeriodicTableHasEveryNumberAndSolarAbundances) {
  LoadedPackedFile file;
  Load(standin::kPeriodicTablePath, &file);
  PeriodicTable table;
  // The builder reports its complaints about the data here, so an empty list means that it had
  // none.
  std::vector<oStringA> notes;
  table.Build(file, &notes);
  EXPECT_TRUE(notes.empty());
  // The atomic numbers must run from 1 to 118 without a gap, and 119 checks that a number past the
  // end gives null.
  for (uint32_t number = 1; number <= 118; ++number) EXPECT_NE(table.ElementByNumber(number), nullptr) << number;
  EXPECT_EQ(table.ElementByNumber(119), nullptr);
  EXPECT_EQ(table.ElementBySecondKey("He")->category, 4u);
  EXPECT_EQ(table.ElementByName("Hydrogen")->category, 2u);
  float total = 0, rest = 0;
  for (uint32_t c = 0; c < PeriodicTable::kCategories; ++c) total += table.Aggregate(c).summed;
  // Hydrogen is taken off as the whole of category 2 and helium as a single element, which leaves
  // the share of everything else: 100 - 74 - 24 = 2.
  rest = total - table.Aggregate(2).summed - table.ElementByName("Helium")->summed;
  EXPECT_NEAR(total, 100.0f, 0.01f);
  EXPECT_NEAR(table.Aggregate(2).summed, 74.0f, 0.01f);
  EXPECT_NEAR(table.ElementByName("Helium")->summed, 24.0f, 0.01f);
  EXPECT_NEAR(rest, 2.0f, 0.01f);
  EXPECT_NEAR(table.Aggregate(2).totalWeight, 1.008f, 1e-4f) << "hydrogen's molar mass";
}

// Loads the seven files, builds each table from them and then compares a few lookups with a fixed
// text. The elements must be built before the compounds, which take them as an argument. The
// station file feeds two tables and the colour file three, each reading its own part.
TEST(StandinGeneratorData, LoadsEndToEnd) {
  Factions factions;
  LoadedPackedFile elementFile, compoundFile, reactionFile, stationFile, nebulaFile, colourFile, metaFile;
  Load(standin::kPeriodicTablePath, &elementFile);
  Load(standin::kCompoundsPath, &compoundFile);
  Load(standin::kReactionsPath, &reactionFile);
  Load(standin::kStationGenerationPath, &stationFile);
  Load(standin::kNebulaePath, &nebulaFile);
  Load(standin::kPlanetColoursPath, &colourFile);
  Load(standin::kSystemMetaDataPath, &metaFile);
  // Shared by the builders below and reported only after the last of them, so one run shows the
  // complaints of every table.
  std::vector<oStringA> notes;
  PeriodicTable elements;
  elements.Build(elementFile, &notes);
  CompoundTable compounds;
  compounds.Build(compoundFile, elements, &notes);
  ReactionTable reactions;
  reactions.Build(reactionFile, &notes);
  StationQuantTable quantities;
  quantities.Build(stationFile, factions, &notes);
  StationNames names;
  names.Build(stationFile, factions, &notes);
  NebulaDatabase nebulae;
  nebulae.Build(nebulaFile, &notes);
  ColourSwatchCollection colours;
  oStringA error;
  ASSERT_TRUE(colours.ReadFrom(colourFile, "Colours", &error)) << error.Text();
  SystemMetaDataTable meta;
  EXPECT_TRUE(meta.Build(metaFile, &notes));
  // Each note becomes a failure of its own, with the loader's text as the message.
  for (const oStringA& note : notes) ADD_FAILURE() << note.Text();
  // Readiness is asked through the interfaces, so the virtual overrides are what is tested.
  const IPeriodicTable& periodic = elements;
  const ICompoundTable& compoundInterface = compounds;
  const IReactionTable& reactionInterface = reactions;
  const IStationQuantTable& quantityInterface = quantities;
  const IStationNames& nameInterface = names;
  const INebulaDatabase& nebulaInterface = nebulae;
  const ISystemMetaData& metaInterface = meta;
  for (bool ready :
       {periodic.IsReady(), compoundInterface.IsReady(), reactionInterface.IsReady(), quantityInterface.IsReady(),
        nameInterface.IsReady(), nebulaInterface.IsReady(), metaInterface.IsReady()}) {
    EXPECT_TRUE(ready);
  }
  for (uint32_t c = 0; c < NebulaDatabase::kCategories; ++c) EXPECT_EQ(nebulae.Category(c).size(), 2u) << c;
  EXPECT_EQ(reactions.Count(), 6u);
  EXPECT_EQ(colours.Count(), 6u);
  AtmosphereColours atmosphere;
  // The same packed file as the swatches, read again under another section name.
  ASSERT_TRUE(atmosphere.ReadFrom(colourFile, "AtmosphereColours", &error)) << error.Text();
  EXPECT_EQ(atmosphere.ColourCount(), 21u);
  RingColourPalettes rings;
  ASSERT_TRUE(rings.ReadFrom(colourFile, "RingPalettes", &error)) << error.Text();
  for (uint32_t family = 0; family < RingColourPalettes::kFamilies; ++family) {
    uint32_t count = 0;
    // The count starts at 0 and is filled in by the call, so a family without a palette fails both
    // checks.
    EXPECT_NE(rings.Palette(family, &count), nullptr);
    EXPECT_GE(count, 3u);
  }

  // Golden text: a "Sol" lookup, the compounds below 100 K and a seeded station name.
  std::string text;
  // The identifier needs 64 bits: it is larger than 4294967295.
  const SystemMetaData* sol = meta.FindMetaData(10477373803ull);
  // Has to stop the test here, because the next statement reads through the pointer.
  ASSERT_NE(sol, nullptr);
  text += "Sol population " + std::to_string(sol->population) + " economy " + std::to_string(sol->primaryEconomy) +
          "/" + std::to_string(sol->secondaryEconomy) + " government " + std::to_string(sol->government) +
          " stations " + std::to_string(sol->stations.size()) + (meta.HasDescription("Sol") ? " described" : "") + "\n";
  std::vector<const Compound*> cold;
  // The expected text fixes the order of this list as well as its members.
  compounds.CompoundsBelow(&cold, 100.0f);
  text += "Below 100 K:";
  for (const Compound* compound : cold) text += " " + std::string(compound->name.Text()) + ";";
  text += "\n";
  // A fixed seed makes the picked name repeatable. Both picks below are handed the same state, so
  // their order is part of the expected result.
  uint32_t state = WangHashSeed(0xC0000000ull);
  const oStringA proper = names.PickStationName(&state, 2);
  // 5 and 7 are the economies found for Sol above, and 22780871 is its population of 22780871769
  // divided by 1000 and rounded down.
  const oStringA kind = names.PickStationType(&state, 5, 7, 22780871u, false);
  text += "Station " + std::string(StationNames::JoinName(proper, kind).Text()) + "\n";
  // One comparison of the whole text, so a failure shows all the results side by side.
  EXPECT_EQ(text,
            "Sol population 22780871769 economy 5/7 government 2 stations 2 described\n"
            "Below 100 K: Methanol; Hydrogen cyanide; Hydrogen sulphide; Carbon dioxide; Ethane; Argon; Methane; "
            "Oxygen; Carbon monoxide; Nitrogen; Neon; Hydrogen; Helium;\n"
            "Station Xandra Station\n");
}

}  // namespace standin_data_test
