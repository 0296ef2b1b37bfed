// Small stand-ins for streaming tests: streams whose sizes and load
// completion the test sets, a provider of them, and a panel that records
// its lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/streaming/resource_stream.h"
#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/stream_provider.h"
#include "src/core/diagnostics/debug_panel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace streaming_test {

// A stream whose load and unload finish when the test says so (or at once
// with `instant`).
class FakeStream final : public ResourceStream {
 public:
  // The sizes are fixed here: a later AddPart under the same name affects only streams made after
  // it.
  FakeStream(const oStringA& name, StreamSizes sizes, bool instant)
      : ResourceStream(name, kOverlay), sizes_(sizes), instant_(instant) {}

  oStringA Describe() const override { return Name().PlusCString(":\nfake\n"); }
  bool ComputeSizeFigures(StreamSizes& out) const override {
    out = sizes_;
    return true;
  }
  // Setting overlaysLoaded to false holds the stream unloaded while its request stays pending.
  bool MayRequest() const override { return overlaysLoaded; }
  bool MayUnload() const override { return true; }
  // With instant_ the done flags are ignored, so a stream passes through states 1, 2 and 4 in
  // three frames without the test touching it.
  bool IsLoadFinished() const override { return instant_ || loadDone; }
  bool IsUnloadFinished() const override { return instant_ || unloadDone; }
  // Only counts the call. Completion is reported by IsLoadFinished, so a test can hold a stream in
  // flight for as many frames as it needs.
  void StartLoad() override { ++loads; }
  void StartUnload() override { ++unloads; }
  bool IsDummy() const override { return false; }

  bool overlaysLoaded = true;
  bool loadDone = false;
  bool unloadDone = false;
  int loads = 0;
  int unloads = 0;

 private:
  // Private, so a stream can't live on the stack or be deleted from outside; its lifetime runs
  // through AddRef and Release.
  ~FakeStream() override = default;
  StreamSizes sizes_;
  bool instant_;
};

// Offers FakeStreams for the parts it knows and DummyStreams otherwise.
class FakeProvider final : public StreamProvider {
 public:
  FakeProvider(const char* label, const oSymbol& group, bool instant = true)
      : label_(label), group_(group), instant_(instant) {}

  void AddPart(const std::string& name, StreamSizes sizes) { parts_[name] = sizes; }
  // The last stream made for the name.
  FakeStream* Made(const std::string& name) const {
    // made_ takes no reference, so the pointer is good only while someone else holds the stream.
    // To watch a stream after its request is dropped, AddRef it first.
    auto it = made_.find(name);
    return it != made_.end() ? it->second : nullptr;
  }

  int32_t GetTypeId() const override { return 1; }
  StreamSizes GetMemory(const oSymbol& group) override { return group == group_ ? memory : StreamSizes{}; }
  ResourceStream* GetStream(const oStringA& partName) override {
    auto it = parts_.find(partName.Text());
    // Dummies are not entered in made_, so Made returns null for an unknown part. This lookup is
    // case-sensitive, unlike the manager's own search for a stream it already has.
    if (it == parts_.end()) return new DummyStream(partName);
    FakeStream* stream = new FakeStream(partName, it->second, instant_);
    made_[partName.Text()] = stream;
    return stream;
  }
  oStringA GetLabel() const override { return label_; }
  oStringA GetDisplayName() const override { return label_.PlusCString(".ovl"); }
  bool IsReady() const override { return ready; }

  bool ready = true;
  StreamSizes memory;

 private:
  ~FakeProvider() override = default;
  oStringA label_;
  oSymbol group_;
  bool instant_;
  std::map<std::string, StreamSizes> parts_;
  std::map<std::string, FakeStream*> made_;
};

struct RecordingPanel final : DebugPanel {
  struct Line {
    uint32_t colour;
    std::string text;
  };
  std::vector<Line> lines;
  std::vector<std::pair<float, float>> editorShown;
  // What the "user" types into the two-float editor (none: unchanged).
  bool edit = false;
  float editValues[2] = {0.0f, 0.0f};
  std::string editorLabel;

  bool EditFloat2(const char* label, float values[2]) override {
    editorLabel = label;
    // Recorded before any edit is applied, so editorShown holds what the caller displayed, not
    // what the "user" typed.
    editorShown.emplace_back(values[0], values[1]);
    if (!edit) return false;
    values[0] = editValues[0];
    values[1] = editValues[1];
    return true;
  }
  void AddText(uint64_t context, const oStringA& text) override {
    // The low 32 bits of the context are kept as the line's colour.
    lines.push_back({static_cast<uint32_t>(context), text.Text()});
  }
};

// The symbol table for a test.
class SymbolScope {
 public:
  // EXPECT, not ASSERT: gtest's fatal assertions return from the function and can't be used in a
  // constructor.
  SymbolScope() { EXPECT_NE(oSymbolTable::Acquire(), nullptr); }
  ~SymbolScope() { oSymbolTable::ReleaseGlobal(); }
};

// The stored record of a native configuration, built in one block of the
// resource arena (started for the record's life), as a prototype carries it.
class StoredStreamingConfig {
 public:
  // Lays out the block as record, entry array, then for each entry its tiers followed by its group
  // name, and last the main group name. The size is summed first and the copying must use exactly
  // the same parts, or it would run past the block.
  explicit StoredStreamingConfig(const ResourceStreamingConfig& native) {
    EXPECT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    size_t bytes = sizeof(ResourceStreamingConfigData) + native.entryCount * sizeof(StreamingBudgetEntryData) + 1;
    // Names count with their terminator: "Textures" takes 9 bytes, and 18 if it is both an entry's
    // group and the main group.
    bytes += native.mainGroup != nullptr ? std::strlen(native.mainGroup) + 1 : 0;
    for (uint32_t i = 0; i < native.entryCount; ++i) {
      bytes += native.entries[i].tierCount * sizeof(StreamingGpuTier);
      bytes += native.entries[i].group != nullptr ? std::strlen(native.entries[i].group) + 1 : 0;
    }
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes));
    uint8_t* at = block_;
    auto* record = reinterpret_cast<ResourceStreamingConfigData*>(at);
    at += sizeof(*record);
    auto* entries = reinterpret_cast<StreamingBudgetEntryData*>(at);
    at += native.entryCount * sizeof(StreamingBudgetEntryData);
    // Copies a string to the write position and moves past its terminator. A null string stays
    // null and uses no space, as in the sum above.
    auto text = [&](const char* t) -> Ptr32<const char> {
      if (t == nullptr) return nullptr;
      char* copy = reinterpret_cast<char*>(at);
      std::memcpy(copy, t, std::strlen(t) + 1);
      at += std::strlen(t) + 1;
      return Ptr32<const char>(copy);
    };
    for (uint32_t i = 0; i < native.entryCount; ++i) {
      const StreamingBudgetEntry& e = native.entries[i];
      auto* tiers = reinterpret_cast<StreamingGpuTier*>(at);
      // An entry without tiers may have a null pointer, which memcpy must not be given even for
      // zero bytes.
      if (e.tierCount != 0) std::memcpy(tiers, e.tiers, e.tierCount * sizeof(StreamingGpuTier));
      // Must move on before text() runs, because text() writes at this same position and would
      // overwrite the tiers.
      at += e.tierCount * sizeof(StreamingGpuTier);
      entries[i].group = text(e.group);
      entries[i].cpuBudgetMB = e.cpuBudgetMB;
      entries[i].tierCount = e.tierCount;
      // Without tiers the position already belongs to the next item, so null is stored instead.
      entries[i].tiers = e.tierCount != 0 ? Ptr32<const StreamingGpuTier>(tiers) : nullptr;
    }
    record->entries = native.entryCount != 0 ? Ptr32<const StreamingBudgetEntryData>(entries) : nullptr;
    record->entryCount = native.entryCount;
    record->idlePriorityThreshold = native.idlePriorityThreshold;
    record->mainGroup = text(native.mainGroup);
  }
  ~StoredStreamingConfig() {
    // The block goes back before the arena that holds it is stopped.
    ResourceArena::Get()->Free(block_);
    ResourceArena::Stop();
  }
  // A copy would free the same block and stop the arena a second time.
  StoredStreamingConfig(const StoredStreamingConfig&) = delete;
  StoredStreamingConfig& operator=(const StoredStreamingConfig&) = delete;

  // The record is at the start of the block; the pointer is valid only while this object lives.
  const ResourceStreamingConfigData* Get() const {
    return reinterpret_cast<const ResourceStreamingConfigData*>(block_);
  }

 private:
  uint8_t* block_ = nullptr;
};

}  // namespace streaming_test
