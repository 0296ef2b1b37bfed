// Fuzzes the generator data readers: the packed-file reader and the element,
// compound, reaction, station quantity, station name and nebula visitors,
// both behind the file reader and directly over raw record bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "galaxy/generatordata/compound_table.h"
#include "galaxy/generatordata/nebula_database.h"
#include "galaxy/generatordata/periodic_table.h"
#include "galaxy/generatordata/reaction_table.h"
#include "galaxy/generatordata/station_names.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/loaded_packed_file.h"

namespace {

// Fills one set of tables from the input and then queries them. An input that starts with 'O' goes
// through the packed-file loader and the tables' Build methods; other inputs are laid out as one
// raw record that all six visitors read in turn. Either way the elements come before the
// compounds, which take the element table as an argument. Exercise runs at the end in both cases,
// even over empty tables after a refused load.
class Factions : public FactionLookup {
 public:
  bool IsReady() const override { return true; }
  uint64_t FactionId(const char* name) const override { return name[0] == 'R' ? 1 : name[0] == 'V' ? 2 : kInvalid; }
};

// Results are dropped, as the calls only have to survive whatever the readers accepted. The state
// starts at 7 in each run, so that picks drawn from it can be repeated for the same input.
void Exercise(const StationNames& names, const StationQuantTable& quantities, const CompoundTable& compounds,
              const ReactionTable& reactions, const NebulaDatabase& nebulae) {
  MersenneTwister generator;
  uint32_t state = 7;
  names.PickStationName(&state, 1);
  names.PickStationType(&state, 3, 4, 20000, false);
  names.BuildName(generator, 1, 2, 2, 5, false);
  StationQuantTable::List list;
  quantities.EntriesFor(1, 2, 100, true, &list);
  quantities.FactionEntriesFor(1, 1, 2, 0, false, &list);
  quantities.RandomEntry(generator);
  std::vector<const Compound*> below;
  compounds.CompoundsBelow(&below, 300.0f);
  std::vector<const Reaction*> running;
  reactions.ReactionsAt(&running, 300.0f, generator);
  for (uint32_t c = 0; c < 7; ++c) nebulae.Pick(c, c);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  // Held for the whole run: each loaded file then only counts a start.
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Factions factions;
  std::vector<oStringA> notes;
  PeriodicTable elements;
  CompoundTable compounds;
  ReactionTable reactions;
  StationQuantTable quantities;
  StationNames names;
  NebulaDatabase nebulae;
  // The size test comes first because an empty input has no first byte; it takes the raw path with
  // a length of 0. The 'O' is not stripped, so the loader sees the whole input.
  if (size > 0 && data[0] == 'O') {
    // Lives only in this branch, so the file is gone when Exercise runs and the tables must not
    // depend on its bytes by then.
    LoadedPackedFile file;
    if (file.LoadBytes(data, size, "fuzz", nullptr)) {
      elements.Build(file, &notes);
      compounds.Build(file, elements, &notes);
      reactions.Build(file, &notes);
      quantities.Build(file, factions, &notes);
      names.Build(file, factions, &notes);
      nebulae.Build(file, &notes);
    }
  } else {
    // Raw contents: 16 reserved bytes, then the record at offset 16.
    std::vector<uint8_t> contents(16 + size);
    if (size > 0) std::memcpy(contents.data() + 16, data, size);
    // The view includes the 16 zeroed bytes in front: a 3-byte input gives a view of 19 bytes,
    // with the record at offset 16 and length 3.
    const RecordView view(contents.data(), static_cast<uint32_t>(contents.size()));
    const uint32_t length = static_cast<uint32_t>(size);
    elements.VisitElement("Hydrogen", view, 16, length, &notes);
    compounds.VisitCompound(view, 16, length, elements, &notes);
    // Needed here because this path calls the visitor itself instead of Build.
    compounds.SortList();
    reactions.VisitReaction("r", view, 16, length, &notes);
    quantities.VisitTable("q", view, 16, length, factions, &notes);
    names.VisitNames("n", view, 16, length, &notes);
    nebulae.VisitDatabase("b", view, 16, length, &notes);
  }
  Exercise(names, quantities, compounds, reactions, nebulae);
  return 0;
}
