// TextMeshServiceComponent: the text mesh feature on the root object. It
// owns the text mesh builder and the text-mesh node and offers the builder
// to label components as ITextMeshBuilder. Its first readiness phase waits
// for the graphics manager's fragment render manager, then initialises the
// builder (font table, glyph capacity, kerning description of its data)
// and makes the node over the builder's shared buffers, the manager's
// global effect and lighting environment 0. Deactivation deletes the node
// and releases the builder's GPU objects.
//
// Threads: the game thread. Bad input: the data comes from the object's
// prototype; the builder checks what it reads (see TextMeshBuilder).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/text_mesh_builder.h"
#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_node.h"
#include "engine/objects/component_base.h"

class IGraphicsManager;

// The component's construction data.
struct TextMeshServiceData {
  const StringTriple* fonts = nullptr;
  uint32_t fontCount = 0;
  uint32_t glyphCapacity = 0;
  const KerningDescription* kerning = nullptr;
};

class TextMeshServiceComponent final : public ComponentBase, public ITextMeshBuilder {
 public:
  static constexpr const char* kClassName = "TextMeshServiceComponent";

  TextMeshServiceComponent(GameObject* owner, const void* data);
  ~TextMeshServiceComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnDeactivated() override;

  // The initialisation with a graphics manager; false (nothing made) while
  // it has no fragment render manager.
  bool Initialise(IGraphicsManager* graphics);
  // Deletes the node and releases the builder's GPU objects.
  void Shutdown();

  SingleTextMesh* BuildSingle(const TextMeshItem& item) override { return builder_.BuildSingle(item); }
  TextMeshResult* Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots) override {
    return builder_.Rebuild(items, count, slots);
  }

  TextMeshBuilder& Builder() { return builder_; }
  TextMeshNode* Node() const { return node_.get(); }

 private:
  TextMeshServiceData data_;
  std::unique_ptr<TextMeshNode> node_;
  TextMeshBuilder builder_;
};
