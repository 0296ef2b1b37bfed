// Fuzzes the parsers of procedural names (ParseSectorName, DecodeWord) over a
// fixed set of stand-in name tables; the input is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "galaxy/data/star_data.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_galaxy/star_data_writer.h"

namespace {
StarData* gRoot = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(64);
  standin::NameTablesSource names;
  names.parts[0] = {{"Br", 3}, {"K", 2}, {"A", 2}, {"Eo", 1}};
  names.parts[1] = {{"n", 2}, {"st", 1}, {"ry", 1}};
  names.parts[2] = {{"a", 2}, {"ei", 1}};
  names.parts[3] = {{"n", 1}, {"th", 1}, {"x", 1}};
  names.parts[4] = {{"a", 1}, {"io", 1}};
  BlockBuilder block;
  standin::WriteStarData({}, names, standin::StarDataLayout(), &block);
  static ArenaImage image;
  if (image.Place(block)) gRoot = StarData::Bind(image.Data(), image.Size(), nullptr);
  if (gRoot != nullptr) gRoot->PrepareNameTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gRoot == nullptr || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint32_t length = static_cast<uint32_t>(size);
  const uint32_t sector = gRoot->ParseSectorName(text.c_str(), length);
  gRoot->DecodeWord(text.c_str(), length);
  const oStringA again = gRoot->SectorName(sector);
  if (sector != 0 && gRoot->ParseSectorName(again.Text(), again.Length()) != sector) __builtin_trap();
  return 0;
}
