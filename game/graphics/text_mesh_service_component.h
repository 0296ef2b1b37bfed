// TextMeshServiceComponent: the text mesh feature on the root object. It
// owns the text mesh builder and the text-mesh node and offers the builder
// to label components as ITextMeshBuilder. Its first readiness phase waits
// for the graphics manager's fragment render manager, then initialises the
// builder (font table, glyph capacity, kerning description of its data)
// and makes the node over the builder's shared buffers, the manager's
// global effect and lighting environment 0; headless (a ready rendering
// service without a device) it is ready with neither, and builds nothing.
// Deactivation deletes the node and releases the builder's GPU objects;
// so does the closing of the device (the component is one of the render
// pipeline's device object holders), which also leaves the builder without
// a renderer, so later rebuilds build nothing.
//
// Its data is the item data record TextMeshServiceRecord: the font table
// (each font's name and its two texts, the first naming the font's
// material), the glyph capacity and the kerning description, all read when
// the component is attached.
//
// Threads: the game thread. Bad input: the data comes from the object's
// prototype: tables are read only when all their records lie in the arena
// (else the table is empty), texts only when they end within 256 bytes
// (else they are absent, which the font map and kerning table treat as
// empty or skip); the builder checks the rest (see TextMeshBuilder).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/render_pass_services.h"
#include "engine/graphics/text_mesh_builder.h"
#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_node.h"
#include "engine/objects/component_base.h"
#include "src/core/memory/ptr32.h"

class IGraphicsManager;

// The item data form: arena slots of the tables and their counts.
struct TextMeshFontRecord {
  Ptr32<const char> name;
  Ptr32<const char> first;
  Ptr32<const char> second;
};
static_assert(sizeof(TextMeshFontRecord) == 12, "font record layout");

struct KerningPairRecord {
  Ptr32<const char> text;
  float value;
  float flaggedValue;
};
static_assert(sizeof(KerningPairRecord) == 12, "kerning pair record layout");

struct KerningCharacterRecord {
  Ptr32<const char> text;
  float value;
};
static_assert(sizeof(KerningCharacterRecord) == 8, "kerning character record layout");

struct KerningRecord {
  float offset;
  Ptr32<const KerningPairRecord> pairs;
  uint32_t pairCount;
  Ptr32<const KerningCharacterRecord> characters;
  uint32_t characterCount;
};
static_assert(sizeof(KerningRecord) == 20, "kerning record layout");

struct TextMeshServiceRecord {
  Ptr32<const TextMeshFontRecord> fonts;
  uint32_t fontCount;
  uint32_t glyphCapacity;
  Ptr32<const KerningRecord> kerning;  // none: no kerning table
};
static_assert(sizeof(TextMeshServiceRecord) == 16, "text mesh service record layout");

// The construction data the record gives, with the tables it points into.
struct TextMeshServiceData {
  static constexpr uint32_t kMaxTextBytes = 256;

  // Decodes the record (see the header's bad input).
  void Decode(const TextMeshServiceRecord& record);

  std::vector<StringTriple> fonts;
  uint32_t glyphCapacity = 0;
  bool hasKerning = false;
  KerningDescription kerning;
  std::vector<KerningPair> pairs;
  std::vector<KerningCharacter> characters;
};

class TextMeshServiceComponent final : public ComponentBase, public ITextMeshBuilder, public IDeviceObjectHolder {
 public:
  static constexpr const char* kClassName = "TextMeshServiceComponent";

  TextMeshServiceComponent(GameObject* owner, const void* data);
  ~TextMeshServiceComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the item data record (nothing without a whole one).
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnDeactivated() override;

  // The initialisation with a graphics manager; false (nothing made) while
  // it has no fragment render manager.
  bool Initialise(IGraphicsManager* graphics);
  // Deletes the node and releases the builder's GPU objects.
  void Shutdown();
  // The device closes: Shutdown, and the builder left without a renderer.
  void ReleaseDeviceObjects() override;

  SingleTextMesh* BuildSingle(const TextMeshItem& item) override { return builder_.BuildSingle(item); }
  TextMeshResult* Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots) override {
    return builder_.Rebuild(items, count, slots);
  }

  TextMeshBuilder& Builder() { return builder_; }
  TextMeshNode* Node() const { return node_.get(); }
  const TextMeshServiceData& Tables() const { return data_; }

 private:
  TextMeshServiceData data_;
  std::unique_ptr<TextMeshNode> node_;
  TextMeshBuilder builder_;
  IRenderPipelineService* pipeline_ = nullptr;  // while it holds this as a device object holder
};
