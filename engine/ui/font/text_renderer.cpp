/*
 * Draws single lines of overlay text through the FontDebugDraw base and holds one process-wide
 * renderer pointer. SetGlobal only stores that pointer and deletes nothing, so the owner must
 * reset it before destroying the renderer.
 */
#include "engine/ui/font/text_renderer.h"

#include <cstring>

namespace {
TextRenderer* gGlobal = nullptr;
}  // namespace

TextRenderer::TextRenderer(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity,
                           uint32_t width, uint32_t height)
    : FontDebugDraw(effectSystem, screenCapacity, worldCapacity, width, height) {}

TextRenderer* TextRenderer::Global() { return gGlobal; }
void TextRenderer::SetGlobal(TextRenderer* renderer) { gGlobal = renderer; }

// A new renderer starts disabled, so nothing is drawn until SetEnabled(true). The text must be
// null-terminated, since its length comes from strlen.
void TextRenderer::DrawLine(float x, float y, float height, uint32_t colour, const char* text) {
  if (!enabled_ || text == nullptr) return;
  DrawText(text, static_cast<uint32_t>(std::strlen(text)), height, DebugVector{x, y, 0, 1}, colour);
}

DebugTextRenderer::DebugTextRenderer(o3dxEffectSystem* effectSystem, uint32_t capacity, uint32_t width, uint32_t height)
    : TextRenderer(effectSystem, capacity, 0, width, height) {}

void DebugTextRenderer::SetCamera(const float viewProjection[16]) {
  std::memcpy(camera_, viewProjection, sizeof(camera_));
}

bool DebugTextRenderer::EndFrame() {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Flush();
  return Render(kIdentity);
}
