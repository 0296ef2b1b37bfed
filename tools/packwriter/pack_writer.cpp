/*
 * Turns a described set of types, items, streams and relocations into the bytes of a packed
 * resource file and its side files. The Add calls only collect descriptions and hand back indices
 * in the order of adding; Build does the rest in one pass of stages, since sorted orders must
 * exist before addresses, addresses before relocations and stream data, and stream sizes before
 * the headers. Output goes to a PackWriterOutput, which can then be patched in place and written
 * to disk. A separate function at the end cuts plain bytes into compressed sections.
 */
#include "tools/packwriter/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "src/core/text/string.h"

namespace {

// Field widths of a record: '4' u32, '2' u16, 'x' a byte never swapped.
constexpr const char* kTypeFields = "442244";
constexpr const char* kItemFields = "4422";
constexpr const char* kStreamFields = "444422xxxx44444444444";
constexpr const char* kGroupFields = "22";
constexpr const char* kBlockFields = "44444";
constexpr const char* kItemLoadFields = "42244";

// Copies a record field by field, reversing each field's bytes when swap is set: a u32 held as 00
// 10 00 00 comes out as 00 00 10 00. The source pointer moves by the field widths alone, so the
// field string must cover the struct in order, and any padding in the struct needs its own 'x'.
void Append(std::vector<uint8_t>& out, const void* record, const char* fields, bool swap) {
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  for (const char* f = fields; *f != 0; ++f) {
    const size_t width = *f == '4' ? 4 : *f == '2' ? 2 : 1;
    if (swap) {
      for (size_t i = width; i-- > 0;) out.push_back(bytes[i]);
    } else {
      out.insert(out.end(), bytes, bytes + width);
    }
    bytes += width;
  }
}

void AppendWords(std::vector<uint8_t>& out, const uint32_t* words, size_t count, bool swap) {
  for (size_t i = 0; i < count; ++i) Append(out, &words[i], "4", swap);
}

// Only for records made wholly of 32-bit words. A pair of 16-bit fields would pass the size check
// too, but swapping it as one word would exchange the two fields; such records need Append with a
// field string.
template <typename Record>
void AppendAllWords(std::vector<uint8_t>& out, const std::vector<Record>& records, bool swap) {
  static_assert(sizeof(Record) % 4 == 0);
  for (const Record& r : records) AppendWords(out, reinterpret_cast<const uint32_t*>(&r), sizeof r / 4, swap);
}

// Folds only A-Z; other bytes compare as unsigned values. When one text is a prefix of the other
// the shorter comes first, so "AB" against "abc" gives -1.
int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : static_cast<unsigned char>(a[i]);
    const int cb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca - cb;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// NUL-terminated texts packed end to end, each distinct text stored once. Adding "ab", "c", "ab"
// answers 0, 3, 0. Offsets already handed out stay valid because bytes are only appended.
class StringArea {
 public:
  uint32_t Add(const std::string& text) {
    auto found = offsets_.find(text);
    if (found != offsets_.end()) return found->second;
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    offsets_[text] = at;
    return at;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t> offsets_;
};

// The constant false lets callers report and leave in one return statement; a null error just
// drops the text.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

// Types are written in the order added, so this index is also the type's index in the file, unlike
// those of items and streams.
uint32_t PackWriter::AddType(const std::string& qualifiedName, uint32_t key, uint16_t typeVersion) {
  types_.push_back({qualifiedName, key, typeVersion});
  return static_cast<uint32_t>(types_.size() - 1);
}

uint32_t PackWriter::AddItem(const std::string& name, uint32_t type) {
  items_.push_back({name, type});
  return static_cast<uint32_t>(items_.size() - 1);
}

// Stores a copy, so later changes to the caller's description have no effect. Imports and
// cross-stream relocations take the index answered here, not the written one.
uint32_t PackWriter::AddStream(const PackWriterStream& stream) {
  streams_.push_back(stream);
  return static_cast<uint32_t>(streams_.size() - 1);
}

void PackWriter::AddAux(uint32_t item, const std::string& name, uint32_t value) { aux_.push_back({item, name, value}); }

// The block counts within the stream; Build adds the stream's first global block index.
void PackWriter::AddImport(const std::string& name, uint32_t stream, uint32_t block, uint32_t offset) {
  imports_.push_back({name, stream, block, offset});
}

// Value bits above the width are dropped. Writing 0x1234 with width 2 gives 34 12, or 12 34 when
// otherByteOrder is set.
bool PackWriterOutput::Patch(uint64_t offset, uint32_t value, uint32_t width) {
  if (width != 1 && width != 2 && width != 4) return false;
  // Testing the offset first keeps the unsigned subtraction from wrapping. In a 100-byte file a
  // 4-byte patch fits at 96 but not at 97.
  if (offset > main.size() || main.size() - offset < width) return false;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t shift = otherByteOrder ? 8 * (width - 1 - i) : 8 * i;
    main[offset + i] = static_cast<uint8_t>(value >> shift);
  }
  return true;
}

bool PackWriterOutput::WriteFiles(const std::string& base) const {
  auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may only reach the disk there.
    return std::fclose(f) == 0 && ok;
  };
  // Files written before a failure stay on disk. Empty shared and debug parts make no file, and an
  // older file of that name is left as it was.
  if (!write(base + ".ovl", main)) return false;
  if (!shared.empty() && !write(base + ".ovs", shared)) return false;
  for (const auto& [name, bytes] : ownFiles) {
    if (!write(base + ".ovs." + name, bytes)) return false;
  }
  if (!debug.empty() && !write(base + ".ovd", debug)) return false;
  return true;
}

// Leaves the added descriptions unchanged and works on copies where indices must be translated;
// itemOrder_ is the one member it sets. On failure the output may be partly filled, so it is
// usable only after true.
bool PackWriter::Build(PackWriterOutput& out, std::string* error) {
  out = PackWriterOutput();
  out.otherByteOrder = otherByteOrder;
  const bool swap = otherByteOrder;
  // The header holds both counts in 16 bits. The type limit also makes the later narrowing of each
  // item's type index lossless, as the next loop requires that index to be below the type count.
  if (types_.size() > 0xFFFF || dependencies.size() > 0xFFFF) return Fail(error, "too many types or dependencies");
  for (const Item& item : items_) {
    if (item.type >= types_.size()) return Fail(error, "item of an unknown type: " + item.name);
  }

  // Items: grouped by type, each run sorted by name hash.
  std::vector<uint32_t> sorted(items_.size());
  for (uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  // A type record can name its items only as a first index and a count, so the items of one type
  // must be adjacent. Items with equal hashes keep the order they were added in.
  std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
    if (items_[a].type != items_[b].type) return items_[a].type < items_[b].type;
    return PackedNameHash(items_[a].name.c_str()) < PackedNameHash(items_[b].name.c_str());
  });
  itemOrder_.assign(items_.size(), 0);
  // Inverts the sort: sorted maps written to added, itemOrder_ added to written. With sorted {2,
  // 0, 1}, itemOrder_ becomes {1, 2, 0}.
  for (uint32_t w = 0; w < sorted.size(); ++w) itemOrder_[sorted[w]] = w;
  // An index that was not added passes through unchanged, so it reaches the file as given instead
  // of failing the build.
  auto item = [&](uint32_t added) { return added < itemOrder_.size() ? itemOrder_[added] : added; };

  // Streams: by name unless the hash index is written; the main stream named.
  std::vector<uint32_t> streamOrder(streams_.size());
  for (uint32_t i = 0; i < streamOrder.size(); ++i) streamOrder[i] = i;
  if ((flags & kPackedStreamHashIndex) == 0) {
    std::stable_sort(streamOrder.begin(), streamOrder.end(),
                     [&](uint32_t a, uint32_t b) { return CompareNoCase(streams_[a].name, streams_[b].name) < 0; });
  }
  // The inverse of the local streamOrder, which maps written to added. Below, addresses and
  // firstBlock are indexed by added stream, while records and data are indexed by written stream;
  // mixing them up goes unnoticed until sorting moves a stream.
  out.streamOrder.assign(streams_.size(), 0);
  for (uint32_t w = 0; w < streamOrder.size(); ++w) out.streamOrder[streamOrder[w]] = w;
  uint32_t mainIndex = ~0u;
  for (uint32_t w = 0; w < streamOrder.size(); ++w) {
    // The match is exact, unlike the sort, which ignores case. Of several streams with the same
    // name the last in written order is taken.
    if (streams_[streamOrder[w]].name == mainStream) mainIndex = w;
  }
  if (mainIndex == ~0u) return Fail(error, "no stream named " + mainStream);

  // Global block indices and file addresses, streams in written order.
  std::vector<std::vector<uint32_t>> addresses(streams_.size());
  std::vector<uint32_t> firstBlock(streams_.size());
  std::vector<ResourceStreamRecord> records(streams_.size());
  uint32_t blockCount = 0;
  uint64_t address = baseAddress;
  for (uint32_t w = 0; w < streamOrder.size(); ++w) {
    const PackWriterStream& s = streams_[streamOrder[w]];
    ResourceStreamRecord& r = records[w];
    std::memset(&r, 0, sizeof r);
    r.firstBlock = blockCount;
    firstBlock[streamOrder[w]] = blockCount;
    r.blockCount = static_cast<uint32_t>(s.blocks.size());
    r.lowAddress = static_cast<uint32_t>(address);
    for (const PackWriterBlock& b : s.blocks) {
      // Alignment 0 counts as 1, which avoids a division by zero. A 10-byte block at 0x1000 ends
      // at 0x100A, so a following block with alignment 16 starts at 0x1010.
      const uint64_t align = b.alignment == 0 ? 1 : b.alignment;
      address = (address + align - 1) / align * align;
      addresses[streamOrder[w]].push_back(static_cast<uint32_t>(address));
      address += b.bytes.size();
    }
    // The value set before the loop ignores the first block's alignment and stands only for a
    // stream without blocks, whose low and high addresses are then equal.
    if (!s.blocks.empty()) r.lowAddress = addresses[streamOrder[w]].front();
    r.highAddress = static_cast<uint32_t>(address);
    // The gap keeps one stream's end address from being the next one's start: a stream ending at
    // 0x1010 is followed by one starting no lower than 0x1020.
    address += 16;
    // The address is 64 bits wide and only grows, so testing once per stream also catches block
    // addresses already cut to 32 bits above.
    if (address > 0xFFFFFFF0u) return Fail(error, "file addresses beyond 32 bits");
    blockCount += r.blockCount;
  }

  // Cross-stream relocations by owning stream, then target address.
  struct Cross {
    uint32_t stream;
    CrossStreamRelocation record;
  };
  std::vector<Cross> cross;
  for (const PackWriterCrossStream& c : crossStream_) {
    // The stream numbers are tested first because the block tests use them as indices into
    // addresses.
    if (c.fromStream >= streams_.size() || c.toStream >= streams_.size() ||
        c.fromBlock >= addresses[c.fromStream].size() || c.toBlock >= addresses[c.toStream].size()) {
      return Fail(error, "cross-stream relocation names a missing block");
    }
    // The sort key is the written stream number, while the addresses are looked up by the added
    // one.
    cross.push_back({out.streamOrder[c.fromStream],
                     {addresses[c.fromStream][c.fromBlock] + c.fromOffset,
                      addresses[c.toStream][c.toBlock] + c.toOffset, c.addend}});
  }
  std::stable_sort(cross.begin(), cross.end(), [](const Cross& a, const Cross& b) {
    if (a.stream != b.stream) return a.stream < b.stream;
    return a.record.targetAddress < b.record.targetAddress;
  });
  {
    // Each stream records where its run of sorted relocations begins. A stream without any gets
    // the start of the next run: owners 0, 0, 2 give the three streams 0, 2, 2.
    uint32_t at = 0;
    for (uint32_t w = 0; w < records.size(); ++w) {
      while (at < cross.size() && cross[at].stream < w) ++at;
      records[w].firstCrossStream = at;
    }
  }

  // Strings.
  StringArea strings;
  std::vector<ResourceItemRecord> itemRecords(items_.size());
  for (uint32_t w = 0; w < sorted.size(); ++w) {
    const Item& it = items_[sorted[w]];
    itemRecords[w] = {strings.Add(it.name), PackedNameHash(it.name.c_str()), 0, static_cast<uint16_t>(it.type)};
  }
  std::vector<ResourceTypeRecord> typeRecords(types_.size());
  for (uint32_t t = 0; t < types_.size(); ++t) {
    // A type without items gets a count of 0 and the position where its run would have been. Both
    // scans rely on the items being ordered by type.
    uint32_t first = 0;
    while (first < itemRecords.size() && itemRecords[first].typeIndex < t) ++first;
    uint32_t count = 0;
    while (first + count < itemRecords.size() && itemRecords[first + count].typeIndex == t) ++count;
    typeRecords[t] = {strings.Add(types_[t].name), types_[t].key, types_[t].version, 0, first, count};
  }
  std::vector<uint32_t> dependencyRecords;
  for (const std::string& d : dependencies) dependencyRecords.push_back(strings.Add(d));
  std::vector<ResourceAuxRecord> auxRecords;
  // Item numbers are translated before the sort, so records are grouped by written item; those of
  // one item keep the order they were added in.
  for (const Aux& a : aux_) auxRecords.push_back({item(a.item), strings.Add(a.name), a.value});
  std::stable_sort(auxRecords.begin(), auxRecords.end(),
                   [](const ResourceAuxRecord& a, const ResourceAuxRecord& b) { return a.itemIndex < b.itemIndex; });
  std::vector<ResourceImportRecord> importRecords;
  for (const Import& i : imports_) {
    if (i.stream >= streams_.size()) return Fail(error, "import in a missing stream");
    // A reference's hash: the name before the tag (0 without a colon).
    const size_t colon = i.name.rfind(':');
    // "a:b:tex" hashes only "a:b", because the last colon is the one that counts, while the stored
    // string keeps the tag.
    const uint32_t hash = colon == std::string::npos ? 0 : PackedNameHash(i.name.substr(0, colon).c_str());
    importRecords.push_back({hash, strings.Add(i.name), 0, firstBlock[i.stream] + i.block, i.offset});
  }

  // Stream names and the hash index.
  std::vector<uint8_t> streamNames;
  std::vector<StreamNameHashRecord> hashes;
  for (uint32_t w = 0; w < streamOrder.size(); ++w) {
    const std::string& name = streams_[streamOrder[w]].name;
    records[w].nameOffset = static_cast<uint32_t>(streamNames.size());
    streamNames.insert(streamNames.end(), name.begin(), name.end());
    streamNames.push_back(0);
    // Pairs the hash with the written stream number, so the entry still finds its stream after the
    // table is sorted by hash.
    hashes.push_back({HashStringNoCase(name.c_str()), w});
  }
  std::stable_sort(hashes.begin(), hashes.end(),
                   [](const StreamNameHashRecord& a, const StreamNameHashRecord& b) { return a.hash < b.hash; });

  // Stream data.
  std::vector<std::vector<uint8_t>> data(streams_.size());
  for (uint32_t w = 0; w < streamOrder.size(); ++w) {
    const PackWriterStream& s = streams_[streamOrder[w]];
    ResourceStreamRecord& r = records[w];
    std::vector<uint8_t>& d = data[w];
    std::vector<BlockGroupRecord> groups = s.groups;
    // With no groups given, two blocks of alignment 16 and 4 yield the groups {16, 1} and {4, 1}.
    if (groups.empty()) {
      for (const PackWriterBlock& b : s.blocks) groups.push_back({b.alignment, 1});
    }
    for (const BlockGroupRecord& g : groups) Append(d, &g, kGroupFields, swap);
    for (uint32_t b = 0; b < s.blocks.size(); ++b) {
      const BlockRecord block{0, static_cast<uint32_t>(s.blocks[b].bytes.size()), addresses[streamOrder[w]][b], 0,
                              s.blocks[b].debugCount};
      Append(d, &block, kBlockFields, swap);
    }
    uint32_t steps = 0;
    size_t passes = 0;
    // All load records come before all step records, hence two loops. The first also finds the
    // longest step list, which sets the number of passes for the contents further down.
    for (const PackWriterItemLoad& l : s.itemLoads) {
      const ItemLoadRecord load{item(l.item), l.symbolRange, static_cast<uint16_t>(l.steps.size()), l.mainMemory,
                                l.secondMemory};
      Append(d, &load, kItemLoadFields, swap);
      passes = std::max(passes, l.steps.size());
    }
    for (const PackWriterItemLoad& l : s.itemLoads) {
      for (const auto& step : l.steps) {
        const LoadStepRecord record{step.first, static_cast<uint32_t>(step.second.size())};
        // Reads two words starting at argument, so the contents size must directly follow it in
        // LoadStepRecord.
        AppendWords(d, &record.argument, 2, swap);
        ++steps;
      }
    }
    std::vector<SymbolRelocation> symbols = s.symbolRelocations;
    for (SymbolRelocation& x : symbols) x.itemIndex = item(x.itemIndex);
    const size_t symbolStart = d.size();
    AppendAllWords(d, symbols, swap);
    // This table is measured in bytes, whereas locals and block definitions are recorded as
    // counts.
    r.symbolRelocationBytes = static_cast<uint32_t>(d.size() - symbolStart);
    std::vector<BlockDefRelocation> defs = s.blockDefs;
    // Only the item number is translated; block indices stay relative to the stream.
    for (BlockDefRelocation& x : defs) x.itemIndex = item(x.itemIndex);
    AppendAllWords(d, defs, swap);
    AppendAllWords(d, s.locals, swap);
    AppendWords(d, s.symbolSet.data(), s.symbolSet.size(), swap);
    for (const PackWriterBlock& b : s.blocks) {
      // Block contents are copied as they are, with no swapping, so the caller supplies them in
      // the file's byte order.
      std::vector<uint8_t> bytes = b.bytes;
      for (uint32_t slot : b.pointerSlots) {
        // The first test guards the subtraction against wrapping. A 16-byte block accepts a slot
        // at 12 and refuses one at 13. The fill repeats one byte, so it reads the same in both
        // byte orders.
        if (slot > bytes.size() || bytes.size() - slot < 4) return Fail(error, "pointer slot outside its block");
        std::memset(bytes.data() + slot, 0xA5, 4);
      }
      d.insert(d.end(), bytes.begin(), bytes.end());
    }
    // Contents are ordered by pass, unlike the step records, which are ordered by item. With two
    // steps for A and one for B, the records run A0, A1, B0 but the contents A0, B0, A1.
    for (size_t pass = 0; pass < passes; ++pass) {
      for (const PackWriterItemLoad& l : s.itemLoads) {
        if (pass < l.steps.size()) d.insert(d.end(), l.steps[pass].second.begin(), l.steps[pass].second.end());
      }
    }
    if (s.itemLoads.size() > 0xFFFF || groups.size() > 0xFFFF) return Fail(error, "stream index too large");
    r.itemLoadCount = static_cast<uint16_t>(s.itemLoads.size());
    r.blockGroupCount = static_cast<uint16_t>(groups.size());
    r.loadStepCount = steps;
    r.localRelocationCount = static_cast<uint32_t>(s.locals.size());
    r.blockDefRelocationCount = static_cast<uint32_t>(s.blockDefs.size());
    // An absent set is marked by its own constant rather than by size 0; three words give 12.
    r.symbolSetSize = s.symbolSet.empty() ? kPackedNoSymbolSet : static_cast<uint32_t>(s.symbolSet.size() * 4);
    // Must be taken before compression: dataSize keeps the unpacked length, while storedSize is
    // replaced by the packed length when zlib is on.
    r.dataSize = static_cast<uint32_t>(d.size());
    r.storedSize = r.dataSize;
    r.firstDebugAddress = s.firstDebugAddress;
    if (zlib) {
      // packedSize goes in as the buffer's capacity and comes back as the length used, which is
      // why the buffer is cut to it afterwards.
      uLongf packedSize = compressBound(static_cast<uLong>(d.size()));
      std::vector<uint8_t> packed(packedSize);
      if (compress2(packed.data(), &packedSize, d.data(), static_cast<uLong>(d.size()), 9) != Z_OK) {
        return Fail(error, "zlib failed");
      }
      packed.resize(packedSize);
      d.swap(packed);
      r.storedSize = static_cast<uint32_t>(d.size());
    }
  }

  // Places of the streams' data.
  const bool streamFiles = (flags & kPackedStreamFiles) != 0;
  const bool ownFiles = streamFiles && (flags & kPackedStreamFilePerStream) != 0;
  // The main stream's data always leads the main file's data area, whatever its written index.
  // Without stream files the others follow it, so after 100 bytes of main data the next offset is
  // 100. In a shared file offsets start again from 0, and in a file per stream each is 0.
  std::vector<uint8_t> mainTail = data[mainIndex];
  records[mainIndex].dataOffset = 0;
  for (uint32_t w = 0; w < records.size(); ++w) {
    if (w == mainIndex) continue;
    if (!streamFiles) {
      records[w].dataOffset = static_cast<uint32_t>(mainTail.size());
      mainTail.insert(mainTail.end(), data[w].begin(), data[w].end());
    } else if (ownFiles) {
      records[w].dataOffset = 0;
      out.ownFiles[streams_[streamOrder[w]].name] = data[w];
    } else {
      records[w].dataOffset = static_cast<uint32_t>(out.shared.size());
      out.shared.insert(out.shared.end(), data[w].begin(), data[w].end());
    }
  }
  std::vector<StreamMemoryRecord> memory;
  for (uint32_t w = 0; w < records.size(); ++w) {
    memory.push_back({streams_[streamOrder[w]].mainMemory, streams_[streamOrder[w]].secondMemory});
  }

  // Headers.
  ResourceFileHeader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic, "ORES", 4);
  h.version = version;
  h.otherByteOrder = otherByteOrder ? 1 : 0;
  h.noItemExtraWords = noItemExtraWords ? 1 : 0;
  // Processor bits in the caller's flags are discarded; the zlib member alone decides them.
  h.flags = (flags & ~kPackedProcessorMask) | (zlib ? (1u << kPackedProcessorShift) : 0);
  h.mainStream = mainIndex;
  h.stringsSize = static_cast<uint32_t>(strings.Bytes().size());
  h.unnamedWordCount = static_cast<uint32_t>(unnamedWords.size());
  h.auxCount = static_cast<uint32_t>(auxRecords.size());
  h.dependencyCount = static_cast<uint16_t>(dependencyRecords.size());
  h.typeCount = static_cast<uint16_t>(typeRecords.size());
  h.itemCount = static_cast<uint32_t>(itemRecords.size());
  h.importCount = static_cast<uint32_t>(importRecords.size());
  h.streamCount = static_cast<uint32_t>(records.size());
  h.blockCount = blockCount;
  h.crossStreamCount = static_cast<uint32_t>(cross.size());
  h.debugStringsSize = static_cast<uint32_t>(debugStrings.size());
  h.debugAddressCount = static_cast<uint32_t>(debugAddresses.size());
  h.debugStringOffsetCount = static_cast<uint32_t>(debugStringOffsets.size());
  ResourceFileHeaderExt e;
  std::memset(&e, 0, sizeof e);
  e.streamNamesSize = static_cast<uint32_t>(streamNames.size());
  e.debugSourceCount = static_cast<uint32_t>(debugSources.size());

  std::vector<uint8_t>& m = out.main;
  // The first 8 bytes are single-byte fields and stay unswapped. This header comes to 8 + 20 + 4 +
  // 48 = 80 bytes and the extension to 12 + 52 = 64; the 144 together must match
  // kPackedHeaderBytes.
  Append(m, &h, (std::string(8, 'x') + "44444" + "22" + std::string(12, '4')).c_str(), swap);
  Append(m, &e, ("444" + std::string(52, 'x')).c_str(), swap);
  if (m.size() != kPackedHeaderBytes) return Fail(error, "header size");
  m.insert(m.end(), strings.Bytes().begin(), strings.Bytes().end());
  // FieldOffset adds table offsets to this position, so it must be taken after the strings and
  // before the first table.
  out.headerDataStart = m.size();
  const size_t dataStart = m.size();
  for (const ResourceTypeRecord& t : typeRecords) Append(m, &t, kTypeFields, swap);
  for (const ResourceItemRecord& i : itemRecords) Append(m, &i, kItemFields, swap);
  if ((flags & kPackedFirstItemWords) != 0) {
    // Each item's word is its own written index. This table and the next have the same contents
    // but are switched separately, so a file may hold both, either or neither.
    for (uint32_t i = 0; i < itemRecords.size(); ++i) AppendWords(m, &i, 1, swap);
  }
  if (!noItemExtraWords) {
    for (uint32_t i = 0; i < itemRecords.size(); ++i) AppendWords(m, &i, 1, swap);
  }
  m.insert(m.end(), streamNames.begin(), streamNames.end());
  for (const ResourceStreamRecord& r : records) Append(m, &r, kStreamFields, swap);
  if ((flags & kPackedStreamHashIndex) != 0) AppendAllWords(m, hashes, swap);
  AppendWords(m, unnamedWords.data(), unnamedWords.size(), swap);
  AppendWords(m, dependencyRecords.data(), dependencyRecords.size(), swap);
  while ((m.size() - dataStart) % 4 != 0) m.push_back(0);
  // The padding just before this counts from the start of the header data, not of the file. Only
  // the stream names can break the 4-byte step: "STATIC" with its NUL takes 7 bytes, so one zero
  // is added.
  AppendAllWords(m, auxRecords, swap);
  AppendAllWords(m, importRecords, swap);
  std::vector<CrossStreamRelocation> crossRecords;
  for (const Cross& c : cross) crossRecords.push_back(c.record);
  AppendAllWords(m, crossRecords, swap);
  if ((flags & kPackedStreamMemory) != 0) AppendAllWords(m, memory, swap);

  // The reader's own layout of what was written must agree.
  PackedResourceFile check(oStringA("check"));
  oStringA message;
  check.CheckHeader(m.data(), m.data() + kPackedMainHeaderBytes, 0, message);
  out.layout = check.Layout(false);
  // A table written here but not counted by the reader, or the reverse, shows up as a size
  // difference. The stream data may be appended only after this test, as m must still end with the
  // header data.
  if (out.layout.headerDataBytes != m.size() - dataStart) return Fail(error, "header data layout disagrees");
  m.insert(m.end(), mainTail.begin(), mainTail.end());

  // One non-empty part is enough to make the debug data. Padding to 16 is counted from the start
  // of each table, not of the file: three string offsets take 12 bytes and get 4 zeros, one source
  // record takes 24 and gets 8.
  if (!debugStrings.empty() || !debugAddresses.empty() || !debugSources.empty() || !debugStringOffsets.empty()) {
    std::vector<uint8_t>& dbg = out.debug;
    dbg.insert(dbg.end(), debugStrings.begin(), debugStrings.end());
    for (const auto& a : debugAddresses) AppendWords(dbg, a.data(), 4, swap);
    const size_t offsetsStart = dbg.size();
    AppendWords(dbg, debugStringOffsets.data(), debugStringOffsets.size(), swap);
    while ((dbg.size() - offsetsStart) % 16 != 0) dbg.push_back(0);
    const size_t sourcesStart = dbg.size();
    for (const auto& s : debugSources) AppendWords(dbg, s.data(), 6, swap);
    while ((dbg.size() - sourcesStart) % 16 != 0) dbg.push_back(0);
  }
  return true;
}

// Gaps and sections alternate, starting with a gap. 250 bytes with sections of 100 and gaps of 20
// give sections at logical 20 and 140, and a last gap of 10. Gaps are copied plainly and get no
// table entry; empty input gives an empty result.
ZlibSectionFile WriteZlibSections(const std::vector<uint8_t>& logical, uint64_t sectionBytes, uint64_t gapBytes) {
  ZlibSectionFile file;
  uint64_t at = 0;
  // With a section size of 0 and no gap, the loop would never advance.
  if (sectionBytes == 0) sectionBytes = 65536;
  while (at < logical.size()) {
    // A stored gap, then a section.
    const uint64_t gap = std::min<uint64_t>(gapBytes, logical.size() - at);
    file.physical.insert(file.physical.end(), logical.begin() + static_cast<long>(at),
                         logical.begin() + static_cast<long>(at + gap));
    at += gap;
    // The gap may have used up the remaining bytes; without this exit an empty section would be
    // added.
    if (at >= logical.size()) break;
    const uint64_t n = std::min<uint64_t>(sectionBytes, logical.size() - at);
    uLongf packedSize = compressBound(static_cast<uLong>(n));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, logical.data() + at, static_cast<uLong>(n), 6);
    packed.resize(packedSize);
    // Takes the physical position before the section's bytes are appended. Physical and logical
    // positions drift apart as soon as one section is compressed.
    FileSection s{file.physical.size(), 0, at, n, 0, 0};
    // Compression must save at least one byte; a tie is stored plainly with the tag left at 0.
    // Very short sections end up stored, because the zlib header and checksum alone take 6 bytes.
    if (packed.size() < n) {
      s.storedSize = packed.size();
      s.processorTag = 0x5A4C4942u;
      file.physical.insert(file.physical.end(), packed.begin(), packed.end());
    } else {
      s.storedSize = n;
      file.physical.insert(file.physical.end(), logical.begin() + static_cast<long>(at),
                           logical.begin() + static_cast<long>(at + n));
    }
    file.sections.push_back(s);
    at += n;
  }
  return file;
}
