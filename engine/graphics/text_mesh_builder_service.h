// ITextMeshBuilder: the text mesh feature's builder as a service of the
// game object that owns the feature (offered by its text mesh service
// component); label components build their meshes through it.
//
// Threads: the RunLoop thread. Bad input: what the builder makes of bad
// items (texts cut to the glyph capacity, invalid layouts dropped) is the
// builder's rule; a null item list builds nothing.
#pragma once

#include <cstdint>

class SingleTextMesh;
class TextMeshResult;
struct TextMeshItem;

class ITextMeshBuilder {
 public:
  static constexpr const char* kInterfaceName = "ITextMeshBuilder";

  // One label's own mesh (a counted reference for the caller), or null.
  virtual SingleTextMesh* BuildSingle(const TextMeshItem& item) = 0;
  // The meshes of `count` labels (a counted reference for the caller, or
  // null when nothing was built); `slots` gets one slot word a label
  // (TextMeshSlot, kNoMesh for a label without a mesh).
  virtual TextMeshResult* Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots) = 0;

 protected:
  ~ITextMeshBuilder() = default;
};
