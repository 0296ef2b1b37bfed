// libFuzzer target for 3D text from item data: a kerning description (any
// texts, values and counts), a glyph capacity and a list of text items
// (font names, texts of any bytes, sizes, spacings, widths, alignments,
// flags, layout kinds and arc values) through the text mesh builder's
// initialisation and rebuild on the recording device; then text label
// descriptions of any values (fonts, texts with line breaks, missing
// names, sizes, offsets, kinds, modes, groups, arcs) through the rebuild
// of a label component's text mesh set. No label may hold more glyphs
// than the capacity, every slot word must name a label of the result, a
// set holds at most one entry a group, and nothing may crash or write
// outside its buffers.
//
// Built and run as the README's fuzz section shows, for example:
//   cmake --build build-fuzz --target text_mesh_fuzzer
//   build-fuzz/fuzz/text_mesh_fuzzer -max_total_time=30 corpus/text_mesh
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/text_mesh_builder.h"
#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_item.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/graphics/text_mesh_set.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/file/file_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/resource/resource_object.h"
#include "src/core/text/symbol.h"

namespace {

class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class Scope final : public ResourceObject {};

// The builder as the label components reach it.
class BuilderService final : public ITextMeshBuilder {
 public:
  explicit BuilderService(TextMeshBuilder* builder) : builder_(builder) {}
  SingleTextMesh* BuildSingle(const TextMeshItem& item) override { return builder_->BuildSingle(item); }
  TextMeshResult* Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots) override {
    return builder_->Rebuild(items, count, slots);
  }

 private:
  TextMeshBuilder* builder_;
};

class Anchor final : public TextMeshAnchor {
 public:
  oMatrix44 OwnTransform() const override { return oMatrix44::Identity(); }
  oMatrix44 ParentTransform() const override { return oMatrix44::Identity(); }
};

o3dDevice* gDevice = nullptr;
oFragmentRenderManager* gManager = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(256);
  oFileSystem::StartUp(true);
  oSymbolTable::Acquire();
  ThreadRegistry::RegisterCurrent(-1);
  auto* recorder = new sd3d::Recorder();
  recorder->SetCountersOnly(true);
  recorder->AddAdapter(sd3d::MakeAdapter("Fuzz", {sd3d::MakeOutput("D", 0, {{64, 64}})}));
  sd3d::Install(recorder);
  o3dSystem* system = o3dSystem::Create();
  o3dDisplayDesc desc{};
  desc.window = reinterpret_cast<void*>(uintptr_t{1});
  desc.windowed = 1;
  desc.format = o3dFormat_B8G8R8A8un_In8;
  desc.width = desc.height = 64;
  gDevice = o3dDevice::Create(system, 0, desc.window, desc);
  if (gDevice != nullptr) {
    o3dxEffectSystem* effects = o3dxEffectSystem::Create(gDevice, 4096);
    static NoScenes host;
    gManager = new oFragmentRenderManager(&host, gDevice, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gManager == nullptr) return 0;
  FuzzedDataProvider in(data, size);
  const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 20000);
  // The kerning description: texts of any length, any values.
  std::vector<std::string> texts;
  std::vector<KerningPair> pairs;
  std::vector<KerningCharacter> characters;
  const size_t pairCount = in.ConsumeIntegralInRange<size_t>(0, 16);
  const size_t characterCount = in.ConsumeIntegralInRange<size_t>(0, 8);
  texts.reserve(pairCount + characterCount);
  for (size_t i = 0; i < pairCount; ++i) {
    texts.push_back(in.ConsumeRandomLengthString(4));
    const bool nullText = in.ConsumeBool();
    pairs.push_back({nullText ? nullptr : texts.back().c_str(), in.ConsumeFloatingPoint<float>(),
                     in.ConsumeFloatingPoint<float>()});
  }
  for (size_t i = 0; i < characterCount; ++i) {
    texts.push_back(in.ConsumeRandomLengthString(3));
    characters.push_back({texts.back().c_str(), in.ConsumeFloatingPoint<float>()});
  }
  KerningDescription kerning;
  kerning.offset = in.ConsumeFloatingPoint<float>();
  kerning.pairs = pairs.data();
  kerning.pairCount = static_cast<uint32_t>(pairs.size());
  kerning.characters = characters.data();
  kerning.characterCount = static_cast<uint32_t>(characters.size());
  static const StringTriple fonts[] = {{"StandInFont", "StandInFont", "StandInGlyphs"}, {nullptr, nullptr, nullptr}};
  TextMeshBuilder builder;
  TextMeshBuilderDescription description;
  description.renderer = gManager;
  description.fonts = fonts;
  description.fontCount = 2;
  description.glyphCapacity = capacity;
  description.kerning = in.ConsumeBool() ? &kerning : nullptr;
  builder.Init(description);

  const size_t count = in.ConsumeIntegralInRange<size_t>(0, 24);
  std::vector<TextMeshItem> items(count);
  static const char* const kFonts[] = {"StandInFont", "standinfont", "Other", ""};
  for (TextMeshItem& item : items) {
    item.font = kFonts[in.ConsumeIntegralInRange<int>(0, 3)];
    item.text = in.ConsumeRandomLengthString(64).c_str();
    item.size = in.ConsumeFloatingPoint<float>();
    item.spacing = in.ConsumeFloatingPoint<float>();
    item.maxWidth = in.ConsumeFloatingPoint<float>();
    item.layoutValue = in.ConsumeFloatingPoint<float>();
    item.flags = in.ConsumeIntegral<uint8_t>();
    item.kind = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    for (float& a : item.arc) a = in.ConsumeFloatingPoint<float>();
  }
  std::vector<uint32_t> slots(count + 1, 0);
  TextMeshResult* result = builder.Rebuild(items.data(), static_cast<uint32_t>(count), slots.data());
  if (result != nullptr) {
    for (size_t i = 0; i < count; ++i) {
      TextBounds bounds;
      if (slots[i] != TextMeshSlot::kNoMesh && !result->LabelBounds(slots[i], &bounds)) std::abort();
    }
    for (uint32_t kind = 0; kind < 3; ++kind) {
      for (const TextMeshDrawable* d : result->List(kind)) {
        const uint32_t elements = d->Buffer() != nullptr ? d->Buffer()->Count() : 0;
        const uint32_t glyphs = kind == TextMeshDrawable::kInstancedBatch ? elements : elements / 4;
        if (glyphs > builder.GlyphCapacity()) std::abort();
      }
    }
    result->Release();
  }

  // Label descriptions through a text mesh set.
  static Scope* scope = new Scope;
  static const char* const kLabelFonts[] = {"StandInFont", "STANDINFONT", "Other", "", nullptr};
  const size_t labelCount = in.ConsumeIntegralInRange<size_t>(0, 24);
  std::vector<std::string> labelTexts(labelCount);
  std::vector<TextLabelDescription> labels(labelCount);
  for (size_t i = 0; i < labelCount; ++i) {
    TextLabelDescription& d = labels[i];
    d.font = kLabelFonts[in.ConsumeIntegralInRange<int>(0, 4)];
    labelTexts[i] = in.ConsumeRandomLengthString(48);
    d.text = in.ConsumeBool() ? labelTexts[i].c_str() : nullptr;
    d.name = in.ConsumeBool() ? "label" : nullptr;
    for (float& v : d.size) v = in.ConsumeFloatingPoint<float>();
    for (float& v : d.offset) v = in.ConsumeFloatingPoint<float>();
    d.kind = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    d.mode[0] = in.ConsumeIntegral<uint8_t>();
    d.mode[1] = in.ConsumeIntegralInRange<uint8_t>(0, 4);
    d.group = in.ConsumeIntegralInRange<uint8_t>(0, 10);
    for (float& v : d.arc) v = in.ConsumeFloatingPoint<float>();
  }
  BuilderService service(&builder);
  const Anchor anchor;
  TextMeshSet set;
  TextMeshSet::Rebuild(&set, &service, labels.data(), static_cast<uint32_t>(labelCount), scope, &anchor);
  if (set.Entries().Count() > TextLabel::kGroupCount) std::abort();
  for (const TextMeshSetEntry& entry : set.Entries()) {
    if (entry.result == nullptr) std::abort();
    for (const TextMeshLabelPair& pair : entry.pairs) {
      TextBounds bounds;
      if (!entry.result->LabelBounds(pair.slot, &bounds)) std::abort();
    }
  }
  set.UpdateBounds();
  set.Clear();

  // The rest as label records laid out in the arena: their slots point
  // anywhere in the copy (texts may run to its zeroed end), and decoding
  // must stay inside.
  const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
  const size_t recordCount = rest.size() / sizeof(TextLabelRecord);
  if (recordCount != 0) {
    ResourceArena* arena = ResourceArena::Get();
    auto* copy = static_cast<uint8_t*>(arena->Allocate(rest.size() + 16, 16));
    if (copy != nullptr) {
      std::memcpy(copy, rest.data(), rest.size());
      std::memset(copy + rest.size(), 0, 16);
      const uint32_t base = arena->OffsetOf(copy);
      std::vector<TextLabelDescription> decoded(recordCount);
      for (size_t i = 0; i < recordCount; ++i) {
        auto* record = reinterpret_cast<TextLabelRecord*>(copy + i * sizeof(TextLabelRecord));
        for (Ptr32<const char>* slot : {&record->font, &record->text, &record->name}) {
          *slot = Ptr32<const char>::FromOffset(slot->Offset() == 0 ? 0 : base + slot->Offset() % (rest.size() + 1));
        }
        record->arc = Ptr32<const float>::FromOffset(base + record->arc.Offset() % (rest.size() + 1));
        decoded[i] = DecodeTextLabelRecord(*record);
      }
      TextMeshSet::Rebuild(&set, &service, decoded.data(), static_cast<uint32_t>(recordCount), scope, &anchor);
      if (set.Entries().Count() > TextLabel::kGroupCount) std::abort();
      set.Clear();
      arena->Free(copy);
    }
  }
  gDevice->BeginFrame();
  gDevice->EndFrame();
  return 0;
}
