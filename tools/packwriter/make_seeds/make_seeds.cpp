// make_seeds: writes the starting corpora of the file-format fuzz targets
// into <output>/<target>/: packed main files of every flag and byte order,
// section tables over zlib-sectioned files, raw deflate streams, and
// container contents. Run at build time; answers 0 on success.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/file/deflate_stream.h"
#include "src/core/file/memory_stream.h"
#include "src/core/memory/early_setup.h"
#include "tools/packwriter/material_writer.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// A folder that can't be made shows up as a failed fopen, so its error code is dropped. The file
// is closed even after a short write, and a failed close counts too, since buffered bytes may be
// written only then.
bool WriteSeed(const std::filesystem::path& folder, int index, const std::vector<uint8_t>& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string path = (folder / ("seed_" + std::to_string(index))).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A material record as fragment_material_fuzzer reads it: u16 sizes of the
// record block, the texture-slot block, the values block and the names,
// then their bytes; the record's array slots name a block (the top two
// bits: 1 record, 2 slots, 3 values) and an offset in it; odd slot words are
// texture imports.
std::vector<uint8_t> MaterialSeed(const MaterialWriterDesc& d) {
  // The names are laid out first because the tables hold offsets into them. For the hull material
  // in main the four sizes are 120, 8, 88 and 79 bytes, which with the 8 bytes of sizes makes a
  // seed of 303.
  std::vector<uint32_t> textureNames, valueNames;
  const std::string names = MaterialNamesBlock(d, &textureNames, &valueNames);
  const uint32_t tp = static_cast<uint32_t>(d.textureParams.size());
  const uint32_t vp = static_cast<uint32_t>(d.valueParams.size());
  // These nine words have to fill kMaterialRecordBytes, as the tables are appended right behind
  // them while their offsets count from that constant. An empty table gets a zero word, not a
  // tagged one. Three texture parameters put the value table 36 bytes after the texture table.
  std::vector<uint32_t> record = {tp,
                                  vp,
                                  tp != 0 ? (1u << 30) | kMaterialRecordBytes : 0,
                                  vp != 0 ? (1u << 30) | (kMaterialRecordBytes + 12 * tp) : 0,
                                  d.textures.empty() ? 0 : 2u << 30,
                                  0,
                                  0,
                                  0,
                                  0};
  std::vector<uint8_t> values;
  for (uint32_t i = 0; i < tp; ++i) {
    record.insert(record.end(), {textureNames[i], d.textureParams[i].kind, d.textureParams[i].value});
  }
  for (uint32_t i = 0; i < vp; ++i) {
    // The offset is taken before the value's bytes are appended: hull's four values land at 0, 16,
    // 80 and 84.
    record.insert(record.end(), {valueNames[i], d.valueParams[i].type, static_cast<uint32_t>(values.size())});
    values.insert(values.end(), d.valueParams[i].bytes.begin(), d.valueParams[i].bytes.end());
  }
  if (!values.empty()) record[5] = 3u << 30;
  std::vector<uint32_t> slots;
  for (const std::string& t : d.textures) slots.push_back(t.empty() ? 0 : 1);
  // Sizes are cut to 16 bits, so each block has to stay below 65536 bytes for the next one to be
  // found.
  const uint16_t sizes[4] = {static_cast<uint16_t>(4 * record.size()), static_cast<uint16_t>(4 * slots.size()),
                             static_cast<uint16_t>(values.size()), static_cast<uint16_t>(names.size())};
  std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(sizes), reinterpret_cast<const uint8_t*>(sizes) + 8);
  auto append = [&out](const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  append(record.data(), 4 * record.size());
  append(slots.data(), 4 * slots.size());
  append(values.data(), values.size());
  append(names.data(), names.size());
  return out;
}

// Runs of three letters take turns with two generator bytes, which gives deflate both repeats and
// noise. The generator steps on letters too, and the same arguments give the same bytes on each
// run.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>((i % 5) < 3 ? 'a' + (i % 11) : (seed >> 16));
  }
  return out;
}

// Fills a small pack with two types, three items, three like streams, an import, a dependency and
// a cross-stream entry, so that one seed carries them together. Each stream pairs a filled block
// with an empty one. The import names its stream by number, 0 being STATIC, the first added.
PackWriter Sample(uint32_t flags, bool other, bool zlib) {
  PackWriter w;
  w.flags = flags;
  w.otherByteOrder = other;
  w.zlib = zlib;
  const uint32_t a = w.AddType("Seed:Model:mdl", 2, 1);
  const uint32_t b = w.AddType("Seed:Texture:tex", 4, 1);
  w.AddItem("ship", a);
  w.AddItem("hull", b);
  w.AddItem("rock", a);
  for (const char* name : {"STATIC", "Near", "far"}) {
    PackWriterStream s;
    s.name = name;
    PackWriterBlock block;
    block.bytes = Bytes(64, 3);
    block.pointerSlots = {0};
    s.blocks = {block, PackWriterBlock()};
    s.itemLoads.push_back({0, 0, 16, 0, {{1, {1, 2}}}});
    s.blockDefs.push_back({0, 0, 8});
    s.locals.push_back({0, 4, 0, 8});
    w.AddStream(s);
  }
  w.AddAux(0, "Mesh", 1);
  w.AddImport("other:mdl", 0, 0, 4);
  w.dependencies = {"Shared\\Common"};
  w.unnamedWords = {1, 2};
  w.AddCrossStream({0, 0, 0, 1, 0, 4, 0});
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <output folder>\n");
    return 2;
  }
  FrameworkEarlySetUp();
  const std::filesystem::path out(argv[1]);
  int index = 0;
  const uint32_t flagSets[] = {0, kPackedFirstItemWords | kPackedStreamHashIndex | kPackedStreamMemory,
                               kPackedStreamFiles | kPackedStreamFilePerStream | kPackedHashedAuxNames};
  for (uint32_t flags : flagSets) {
    for (bool other : {false, true}) {
      // Zlib is asked for just with the flag set that has kPackedStreamFiles. Three flag sets in
      // two byte orders make seed_0 to seed_5, and only the main file is kept.
      PackWriter w = Sample(flags, other, (flags & kPackedStreamFiles) != 0);
      PackWriterOutput written;
      std::string error;
      if (!w.Build(written, &error)) {
        std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
        return 1;
      }
      if (!WriteSeed(out / "packed_format_fuzzer", index++, written.main)) return 1;
    }
  }

  index = 0;
  for (uint64_t gap : {uint64_t{0}, uint64_t{40}}) {
    const ZlibSectionFile file = WriteZlibSections(Bytes(6000, 9), 2048, gap);
    std::vector<uint8_t> seed;
    seed.push_back(static_cast<uint8_t>(file.sections.size()));
    for (const FileSection& s : file.sections) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
      seed.insert(seed.end(), p, p + sizeof s);
    }
    // The count is capped at 8 and the table cut to match, so the file's bytes start at 1 + count
    // * sizeof(FileSection).
    seed[0] = static_cast<uint8_t>(std::min<size_t>(file.sections.size(), 8));
    seed.resize(1 + seed[0] * sizeof(FileSection));
    for (uint32_t i = 0; i < seed[0]; ++i) seed[1 + i * sizeof(FileSection) + 32] |= 1;  // keep the zlib tag
    seed.insert(seed.end(), file.physical.begin(), file.physical.end());
    if (!WriteSeed(out / "zlib_sections_fuzzer", index++, seed)) return 1;
  }

  index = 0;
  for (size_t n : {size_t{0}, size_t{100}, size_t{5000}}) {
    oMemoryStream sink;
    // The sink is declared before the writer that points to it, so it outlives it. Finish comes
    // before the sink is read, as a deflate stream is complete only with its final block.
    DeflateStream writer(false, false, &sink, DeflateStream::kNoLimit);
    const std::vector<uint8_t> plain = Bytes(n, 5);
    writer.Write(plain.data(), plain.size());
    writer.Finish();
    // The lead byte varies with the length: 0, 100 and 5000 bytes give 0, 100 and 8.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(n % 128)};
    seed.insert(seed.end(), sink.Data(), sink.Data() + sink.Size());
    if (!WriteSeed(out / "deflate_stream_fuzzer", index++, seed)) return 1;
  }

  index = 0;
  for (size_t n : {size_t{0}, size_t{50}, size_t{300}, size_t{20000}}) {
    std::vector<uint8_t> seed = {1};
    // For 300 content bytes the words are 0, 300, 150 and 64 in the host's byte order, and the
    // seed takes 1 + 16 + 300 = 317 bytes.
    const uint32_t words[4] = {0, static_cast<uint32_t>(n), static_cast<uint32_t>(n / 2), 64};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(words);
    seed.insert(seed.end(), p, p + sizeof words);
    const std::vector<uint8_t> plain = Bytes(n, 7);
    seed.insert(seed.end(), plain.begin(), plain.end());
    if (!WriteSeed(out / "enciphered_container_fuzzer", index++, seed)) return 1;
  }

  index = 0;
  auto floats = [](std::initializer_list<float> v) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v.begin()), reinterpret_cast<const uint8_t*>(v.end()));
  };
  MaterialWriterDesc hull;
  hull.effect = "StandInHull";
  hull.technique = "Main";
  hull.textureParams = {{"t_diffuse", 8, 0}, {"t_glow", 0, 0xFF00FF00u}, {"t_unused", 8, 1}};
  // MaterialSeed takes the bytes as given, so the lengths have to suit the types here: 16 bytes
  // for type 3, 64 for type 4, 4 for types 0 and 5.
  hull.valueParams = {{"c_tint", 3, floats({1, 0.5f, 0.25f, 1})},
                      {"c_world", 4, floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
                      {"c_gloss", 0, floats({2})},
                      {"pRenderLayer", 5, {11, 0, 0, 0}}};
  hull.textures = {"hull_d", ""};
  MaterialWriterDesc glass;
  glass.effect = "StandInGlass";
  glass.technique = "Clear";
  glass.valueParams = {{"c_rim", 2, floats({1, 2, 3})}, {"c_pair", 1, floats({4, 5})}};
  MaterialWriterDesc ghost;
  // With no technique, parameters or textures, this one covers zero counts and zero array words.
  ghost.effect = "StandInGhost";
  for (const MaterialWriterDesc& d : {hull, glass, ghost}) {
    if (!WriteSeed(out / "fragment_material_fuzzer", index++, MaterialSeed(d))) return 1;
  }
  return 0;
}
