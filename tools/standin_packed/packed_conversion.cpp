/*
 * Turns generator resource files, or items given in memory, into packed files. ConvertStandInSet
 * picks the sources that exist and hands each group to ConvertFiles, which loads them into a list
 * of blocks and a list of items; WriteItems makes the same two lists from its caller's items. Both
 * end in WriteBlocks, which drives the PackWriter. Items name their block by its index in the
 * block list, so the two lists have to be built in step. The first failure ends the run, and
 * packed files written before it stay on disk.
 */
#include "tools/standin_packed/packed_conversion.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "galaxy/generatordata/generator_resource_file.h"
#include "src/core/resource/resource_type_info.h"
#include "tools/packwriter/pack_writer.h"

namespace standin_packed {

uint16_t TypeVersion(const std::string& group, const std::string& typeName) {
  (void)group;
  // The type name alone decides. The version also goes into the type key in WriteBlocks, so
  // changing a number here changes the key as well.
  return typeName == "Galaxy density map" ? 3 : 1;
}

namespace {

// The block field is an index into the block list passed to WriteBlocks beside the items; offset
// counts bytes from the start of that block.
struct SourceItem {
  std::string name;
  std::string group;
  std::string typeName;
  std::string tag;
  uint32_t block;
  uint32_t offset;
};

}  // namespace

namespace {

// Both numbers of a slot pair, position and target, are offsets in this same block, so a pointer
// cannot lead into another block.
struct SourceBlock {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> slots;
};

bool WriteBlocks(const std::vector<SourceBlock>& blocks, const std::vector<SourceItem>& items, const std::string& base,
                 std::string* error) {
  PackWriter w;
  std::map<std::string, uint32_t> types;
  PackWriterStream main;
  main.name = "STATIC";
  for (uint32_t b = 0; b < blocks.size(); ++b) {
    PackWriterBlock block;
    block.bytes = blocks[b].bytes;
    // A block without bytes gets one zero word, so the writer is not handed an empty block.
    if (block.bytes.empty()) block.bytes.resize(4, 0);
    for (const auto& [at, target] : blocks[b].slots) {
      block.pointerSlots.push_back(at);
      // The block index stands twice because the slot and its target lie in the same block.
      main.locals.push_back({b, at, b, target});
    }
    main.blocks.push_back(block);
  }
  for (uint32_t n = 0; n < items.size(); ++n) {
    const SourceItem& item = items[n];
    const std::string qualified = item.group + ":" + item.typeName + ":" + item.tag;
    // Each qualified type is added to the writer once; later items of that type reuse the index
    // kept in the map.
    auto found = types.find(qualified);
    if (found == types.end()) {
      const uint16_t version = TypeVersion(item.group, item.typeName);
      const uint32_t key = ResourceTypeInfo::TypeKey(oStringA(item.group.c_str()), oStringA(item.typeName.c_str()),
                                                     oStringA(item.tag.c_str()), version);
      found = types.emplace(qualified, w.AddType(qualified, key, version)).first;
    }
    w.AddItem(item.name, found->second);
    // Added indices: the writer renumbers them with the items it sorts.
    main.blockDefs.push_back({n, item.block, item.offset});
  }
  w.AddStream(main);
  PackWriterOutput out;
  if (!w.Build(out, error)) return false;
  // A failure to make the folders is not reported here: WriteFiles then has nowhere to write, and
  // its failure gives the message.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(base).parent_path(), ignored);
  if (!out.WriteFiles(base)) {
    *error = "cannot write " + base;
    return false;
  }
  return true;
}

}  // namespace

// The sources become blocks 0, 1, 2 and so on in the order given. Nothing is written until every
// source has loaded. The error pointer must not be null, since failures write through it
// unchecked.
bool ConvertFiles(const std::vector<std::string>& sources, const std::string& base, std::string* error) {
  std::vector<SourceBlock> blocks;
  std::vector<SourceItem> items;
  for (const std::string& source : sources) {
    GeneratorResourceFile file;
    oStringA message;
    if (!file.LoadFile(source.c_str(), &message)) {
      *error = std::string(message.Text());
      return false;
    }
    // WriteBlocks can express pointers within a block only, so a file that still has unbound
    // imports is refused.
    if (file.UnboundImports() != 0) {
      *error = source + ": imports cannot be converted";
      return false;
    }
    // Taken before the push below, this is the index the new block will have: with one block
    // already stored, this source and its items get 1.
    const uint32_t block = static_cast<uint32_t>(blocks.size());
    const RecordView contents = file.Contents();
    SourceBlock bytes;
    bytes.bytes.assign(contents.Bytes(), contents.Bytes() + contents.Size());
    for (uint32_t at : file.SlotPositions()) {
      uint32_t target = 0;
      // The word stored at a slot is the target's offset in the contents. It is copied out
      // bytewise, so the position need not be aligned.
      std::memcpy(&target, contents.Bytes() + at, 4);
      bytes.slots.emplace_back(at, target);
    }
    blocks.push_back(std::move(bytes));
    for (uint32_t i = 0; i < file.ItemCount(); ++i) {
      const GeneratorResourceFile::Item& item = file.ItemAt(i);
      // Names are copied into strings, as the contents were into a vector, because the loaded file
      // is destroyed at the end of this turn.
      items.push_back({item.name.Text(), item.group.Text(), item.typeName.Text(), item.tag.Text(), block,
                       item.dataOffset});
    }
  }
  return WriteBlocks(blocks, items, base, error);
}

bool WriteItems(const std::vector<PackedItem>& items, const std::string& base, std::string* error) {
  std::vector<SourceBlock> blocks;
  std::vector<SourceItem> sourceItems;
  for (const PackedItem& item : items) {
    // The size is read before the block is pushed, so item i refers to block i.
    sourceItems.push_back({item.name, item.group, item.typeName, item.tag, static_cast<uint32_t>(blocks.size()),
                           item.offset});
    blocks.push_back({item.bytes, item.slots});
  }
  return WriteBlocks(blocks, sourceItems, base, error);
}

// Both roots are joined directly to paths that begin with a slash. Each target is a base path
// without an extension.
bool ConvertStandInSet(const std::string& root, const std::string& packedRoot, std::string* error) {
  const std::string kilnstar = "/Win32/Shared/Kilnstar/";
  const std::string galaxies = kilnstar + "Galaxies/";
  const struct {
    std::vector<std::string> sources;
    std::string target;
  } sets[] = {
      {{galaxies + "StandInGalaxy.ovl", galaxies + "SystemMetaData.ovl"}, galaxies + "StandInGalaxy/StandInGalaxy"},
      {{galaxies + "StandInGalaxy/GalaxyRegions/GalaxyRegions.ovl"}, galaxies + "StandInGalaxy/GalaxyRegions/GalaxyRegions"},
      {{galaxies + "StandInGalaxy/Overrides/Overrides.ovl"}, galaxies + "StandInGalaxy/Overrides/Overrides"},
      {{galaxies + "StandInGalaxy/StarSystems/StarSystems.ovl"}, galaxies + "StandInGalaxy/StarSystems/StarSystems"},
      {{kilnstar + "PeriodicTable/PeriodicTable.ovl"}, kilnstar + "PeriodicTable/PeriodicTable"},
      {{kilnstar + "Compounds/Compounds.ovl"}, kilnstar + "Compounds/Compounds"},
      {{kilnstar + "Reactions/Reactions.ovl"}, kilnstar + "Reactions/Reactions"},
      {{kilnstar + "StationGeneration/StationGeneration.ovl"}, kilnstar + "StationGeneration/StationGeneration"},
      {{kilnstar + "Nebulae/Nebulae.ovl"}, kilnstar + "Nebulae/Nebulae"},
      {{kilnstar + "PlanetColours/PlanetColours.ovl"}, kilnstar + "PlanetColours/PlanetColours"},
  };
  for (const auto& set : sets) {
    std::vector<std::string> sources;
    // Missing sources are dropped one by one: a galaxy file without its metadata file still gives
    // a packed file, with one block instead of two.
    for (const std::string& source : set.sources) {
      if (std::filesystem::exists(root + source)) sources.push_back(root + source);
    }
    if (sources.empty()) continue;  // a file the set does not have
    if (!ConvertFiles(sources, packedRoot + set.target, error)) return false;
  }
  return true;
}

}  // namespace standin_packed
