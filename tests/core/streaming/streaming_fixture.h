// Small stand-ins for streaming tests: streams whose sizes and load
// completion the test sets, a provider of them, and a panel that records
// its lines.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/core/diagnostics/debug_panel.h"
#include "src/core/streaming/resource_stream.h"
#include "src/core/streaming/stream_provider.h"
#include "src/core/text/symbol.h"

namespace streaming_test {

// A stream whose load and unload finish when the test says so (or at once
// with `instant`).
class FakeStream final : public ResourceStream {
 public:
  FakeStream(const oStringA& name, StreamSizes sizes, bool instant)
      : ResourceStream(name, kOverlay), sizes_(sizes), instant_(instant) {}

  oStringA Describe() const override { return Name().PlusCString(":\nfake\n"); }
  bool ComputeSizeFigures(StreamSizes& out) const override {
    out = sizes_;
    return true;
  }
  bool MayRequest() const override { return overlaysLoaded; }
  bool MayUnload() const override { return true; }
  bool IsLoadFinished() const override { return instant_ || loadDone; }
  bool IsUnloadFinished() const override { return instant_ || unloadDone; }
  void StartLoad() override { ++loads; }
  void StartUnload() override { ++unloads; }
  bool IsDummy() const override { return false; }

  bool overlaysLoaded = true;
  bool loadDone = false;
  bool unloadDone = false;
  int loads = 0;
  int unloads = 0;

 private:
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
    auto it = made_.find(name);
    return it != made_.end() ? it->second : nullptr;
  }

  int32_t GetTypeId() const override { return 1; }
  StreamSizes GetMemory(const oSymbol& group) override { return group == group_ ? memory : StreamSizes{}; }
  ResourceStream* GetStream(const oStringA& partName) override {
    auto it = parts_.find(partName.Text());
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
    editorShown.emplace_back(values[0], values[1]);
    if (!edit) return false;
    values[0] = editValues[0];
    values[1] = editValues[1];
    return true;
  }
  void AddText(uint64_t context, const oStringA& text) override {
    lines.push_back({static_cast<uint32_t>(context), text.Text()});
  }
};

// The symbol table for a test.
class SymbolScope {
 public:
  SymbolScope() { EXPECT_NE(oSymbolTable::Acquire(), nullptr); }
  ~SymbolScope() { oSymbolTable::ReleaseGlobal(); }
};

}  // namespace streaming_test
