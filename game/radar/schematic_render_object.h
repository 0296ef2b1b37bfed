// SchematicRenderObject: a game object as the schematic renderers see it
// (the impact view, the panel and item renderers and the target marker):
// its shown flag (bit 0 of `flags`), its renderer mask (bit s for the
// renderer of table slot s), its own visibility, whether its schematic is
// enabled, and the scene of the view it is shown in. The location
// schematic display owns the objects and keeps these fields current.
//
// Game thread; the renderers read the fields in their frame calls.
#pragma once

#include <cstdint>

class FragmentRenderer;
class FragmentScene;

struct SchematicRenderObject {
  uint32_t flags = 1;
  uint32_t rendererMask = 0;
  bool visible = true;
  bool schematicEnabled = true;
  FragmentScene* scene = nullptr;
};

// The visibility rule shared by every schematic renderer: shown, the
// renderer's bit in the mask (a renderer the manager refused, slot -1, or
// past bit 31, has none), visible and its schematic enabled.
inline bool IsSchematicObjectVisible(const SchematicRenderObject& object, int32_t rendererSlot) {
  if ((object.flags & 1u) == 0 || rendererSlot < 0 || rendererSlot > 31) return false;
  if ((object.rendererMask & (1u << rendererSlot)) == 0) return false;
  return object.visible && object.schematicEnabled;
}
