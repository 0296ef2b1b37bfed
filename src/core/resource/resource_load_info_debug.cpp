// ResourceLoadInfo, debug data: the "_DEBUG" part's load stage and the
// address descriptions read from it.
#include "src/core/resource/resource_load_info.h"

#include <cstring>
#include <new>

#include "src/core/resource/resource_manager.h"

// Reads the debug data with one read from position 0 and answers questions about addresses from
// it. The data lies as string text, 16-byte address records, 4-byte string offsets padded to 16,
// then 24-byte source records; the readers recompute these positions from the same header counts.
// FindDebugSpan turns an address into a block and its run of address records, which
// DescribeAddress and RecordedSize then walk. It refuses until debugLoaded_ and headerTaken_ are
// set, so record lookups fail while a read is pending.
StageResult ResourceLoadInfo::OpenDebugDataCompleted() {
  oStringA message;
  if (!StreamCheck(message)) return StageFail(message, 'o');
  const ResourceFileHeader& h = file_.Header();
  auto round16 = [](uint64_t v) { return (v + 15) & ~uint64_t{15}; };
  // Summed in 64 bits so large counts cannot wrap. With 100 string bytes, 2 addresses, 3 offsets
  // and 1 source: 100 + 32 + 16 + 32 = 180.
  const uint64_t size = uint64_t{h.debugStringsSize} + 16ull * h.debugAddressCount +
                        round16(4ull * h.debugStringOffsetCount) +
                        round16(24ull * file_.ExtendedHeader().debugSourceCount);
  // Dropped before the first check that can fail after it, so a failed reopen leaves debugLoaded_
  // false and no old records in use.
  FreeDebugData();
  if (size > Io().GetSize() || !Io().SetPosition(0, 0)) {
    message = "Failed to read debug data for ";
    message.Append(path_);
    message.AppendCString(" pos=0 len=");
    message.AppendUInt64(size);
    return StageFail(message, 'o');
  }
  // A size of 0 still allocates 16 bytes, so null means only that memory ran out. Memory from the
  // aligned new[] needs the matching aligned delete, which binds the deleter of debugData_.
  debugData_.reset(static_cast<uint8_t*>(::operator new[](size == 0 ? 16 : size, std::align_val_t(16), std::nothrow)));
  debugSize_ = size;
  if (debugData_ == nullptr || !IssueRead(debugData_.get(), size)) {
    message = "Failed to read debug data for ";
    message.Append(path_);
    message.AppendCString(" pos=");
    message.AppendUInt64(Io().GetPosition());
    message.AppendCString(" len=");
    message.AppendUInt64(size);
    return StageFail(message, 'o');
  }
  return SyncAndWait(LoadStage::kLoadingDebugData);
}

bool ResourceLoadInfo::HoldsAddress(const void* address) const {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (const auto& stream : streams_) {
    if (stream == nullptr || stream->blocks == nullptr || stream->state < kStreamLoaded) continue;
    for (uint32_t b = 0; b < stream->blockMemory.size(); ++b) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(stream->blockMemory[b]);
      // The end is exclusive: a block at 0x1000 of size 0x100 holds 0x10FF but not 0x1100. Testing
      // at >= start first keeps the subtraction from wrapping.
      if (start != 0 && at >= start && at - start < stream->blocks[b].size) return true;
    }
  }
  return false;
}

// Prefers the recorded size of the item starting exactly at the address; otherwise gives the bytes
// left in its block, so 0x40 into a 0x100 block yields 0xC0. On false, size is untouched.
bool ResourceLoadInfo::ReadableBytes(const void* address, uint32_t* size) const {
  if (RecordedSize(address, size)) return true;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (const auto& stream : streams_) {
    if (stream == nullptr || stream->blocks == nullptr || stream->state < kStreamLoaded) continue;
    for (uint32_t b = 0; b < stream->blockMemory.size(); ++b) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(stream->blockMemory[b]);
      if (start != 0 && at >= start && at - start < stream->blocks[b].size) {
        *size = static_cast<uint32_t>(stream->blocks[b].size - (at - start));
        return true;
      }
    }
  }
  return false;
}

bool ResourceLoadInfo::FindDebugSpan(const void* address, DebugSpan* span) const {
  if (!debugLoaded_ || !headerTaken_) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  const uint32_t records = file_.Header().debugAddressCount;
  for (const auto& stream : streams_) {
    if (stream == nullptr || stream->blocks == nullptr || stream->state < kStreamLoaded) continue;
    // Blocks store only a record count, so the start of a run is a running sum. With a first of 10
    // and counts 3 and 4, block 1 owns records 13 to 16. Blocks without memory must still add
    // their count.
    uint64_t first = file_.Streams()[stream->index].firstDebugAddress;
    for (uint32_t b = 0; b < stream->blockMemory.size(); ++b) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(stream->blockMemory[b]);
      const uint32_t count = stream->blocks[b].debugCount;
      if (start != 0 && at >= start && at - start < stream->blocks[b].size) {
        // Callers index the address table by this run without checking again, so a run that passes
        // the table's end is refused here.
        if (first + count > records) return false;
        span->stream = stream.get();
        span->block = b;
        span->offset = static_cast<uint32_t>(at - start);
        span->first = static_cast<uint32_t>(first);
        span->count = count;
        return true;
      }
      first += count;
    }
  }
  return false;
}

// The result points into debugData_ and dies with FreeDebugData. A bad offset gives an empty text,
// never null.
const char* ResourceLoadInfo::DebugString(uint32_t offset) const {
  const uint32_t size = file_.Header().debugStringsSize;
  const char* strings = reinterpret_cast<const char*>(debugData_.get());
  // A text must end inside the strings area.
  if (offset >= size || std::memchr(strings + offset, 0, size - offset) == nullptr) return "";
  return strings + offset;
}

namespace {
// A debug path completed with the root folder unless it has a drive.
oStringA RootedPath(const char* path) {
  // The first character is tested before the second so that an empty path is not read past its
  // end. An empty path comes back as the root folder alone.
  if (path[0] != 0 && path[1] == ':') return oStringA(path);
  ResourceManager* manager = ResourceManager::Get();
  oStringA out;
  if (manager != nullptr && !manager->rootFolder.IsEmpty()) {
    out = manager->rootFolder;
    if (out[static_cast<uint32_t>(out.Length() - 1)] != '\\') out.AppendChar('\\');
  }
  out.AppendCString(path);
  return out;
}
}  // namespace

// Writes out only on success.
bool ResourceLoadInfo::DescribeAddress(const void* address, ResourceAddressDescription* out) const {
  DebugSpan span;
  if (!FindDebugSpan(address, &span)) return false;
  const ResourceFileHeader& h = file_.Header();
  const uint8_t* addresses = debugData_.get() + h.debugStringsSize;
  // The last record at or before the address (offsets ascend in a block).
  uint32_t found[4] = {};
  bool any = false;
  for (uint32_t i = 0; i < span.count; ++i) {
    uint32_t record[4];
    // Copied out because debugStringsSize is not rounded, so the records after the text may be
    // unaligned.
    std::memcpy(record, addresses + 16ull * (span.first + i), 16);
    // With records at 0, 16 and 48, offset 20 stops at 48 and keeps the record at 16.
    if (record[0] > span.offset) break;
    std::memcpy(found, record, 16);
    any = true;
  }
  if (!any || found[1] >= file_.ExtendedHeader().debugSourceCount) return false;
  const uint64_t offsetsStart = uint64_t{h.debugStringsSize} + 16ull * h.debugAddressCount;
  // Must round exactly as OpenDebugDataCompleted does, or the source records are read from the
  // wrong place.
  const uint64_t sourcesStart = offsetsStart + ((4ull * h.debugStringOffsetCount + 15) & ~uint64_t{15});
  uint32_t source[6];
  std::memcpy(source, debugData_.get() + sourcesStart + 24ull * found[1], 24);
  ResourceAddressDescription d;
  d.valid = true;
  const char* description = DebugString(source[0]);
  const char* semicolon = std::strchr(description, ';');
  // "a.x;b" gives source path "a.x" and detail "b"; without a semicolon the whole text is the
  // path.
  if (semicolon != nullptr) {
    d.sourcePath =
        RootedPath(oStringA::FromCharsMax(description, static_cast<uint32_t>(semicolon - description)).Text());
    d.detail = oStringA(semicolon + 1);
  } else {
    d.sourcePath = RootedPath(description);
  }
  d.overlayPath = RootedPath(path_.Text());
  if (source[2] < h.debugStringOffsetCount) {
    uint32_t offset;
    std::memcpy(&offset, debugData_.get() + offsetsStart + 4ull * source[2], 4);
    d.dataPath = RootedPath(DebugString(offset));
  }
  d.detailPath = RootedPath(DebugString(found[2]));
  if (source[3] < itemCount_) d.itemName = file_.ItemFullName(source[3]);
  *out = d;
  return true;
}

// Needs a record at exactly this offset. The item ends at the next record, or at the block's end:
// records 0, 16 and 48 in a 64-byte block give 32 bytes at 16 and 16 bytes at 48.
bool ResourceLoadInfo::RecordedSize(const void* address, uint32_t* size) const {
  DebugSpan span;
  if (!FindDebugSpan(address, &span)) return false;
  const uint8_t* addresses = debugData_.get() + file_.Header().debugStringsSize;
  for (uint32_t i = 0; i < span.count; ++i) {
    uint32_t offset;
    std::memcpy(&offset, addresses + 16ull * (span.first + i), 4);
    if (offset != span.offset) continue;
    uint32_t end = span.stream->blocks[span.block].size;
    if (i + 1 < span.count) {
      uint32_t next;
      std::memcpy(&next, addresses + 16ull * (span.first + i + 1), 4);
      if (next > span.offset && next < end) end = next;
    }
    *size = end - span.offset;
    return true;
  }
  return false;
}

void ResourceLoadInfo::FreeDebugData() {
  debugData_.reset();
  debugSize_ = 0;
  debugLoaded_ = false;
}
