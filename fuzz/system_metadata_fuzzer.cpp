// Fuzzes the system metadata reader: the table and the description list,
// behind the packed-file reader and directly over raw record bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "galaxy/generatordata/system_meta_data.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/loaded_packed_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  // Held for the whole run: each loaded file then only counts a start.
  ResourceArena::Start(64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<oStringA> notes;
  SystemMetaDataTable table;
  if (size > 0 && data[0] == 'O') {
    LoadedPackedFile file;
    if (file.LoadBytes(data, size, "fuzz", nullptr)) table.Build(file, &notes);
  } else {
    std::vector<uint8_t> contents(16 + size);
    if (size > 0) std::memcpy(contents.data() + 16, data, size);
    const RecordView view(contents.data(), static_cast<uint32_t>(contents.size()));
    table.ReadTable(view, 16, static_cast<uint32_t>(size), &notes);
    table.ReadDescriptions(view, 16, static_cast<uint32_t>(size), &notes);
  }
  uint64_t total = 0;
  table.ForEach([&total](const SystemMetaData& record) { total += record.stations.size() + record.shares.size(); });
  table.FindMetaData(total);
  table.HasDescription("Sol");
  table.TakeIdentifier();
  table.TakeIndex();
  return 0;
}
