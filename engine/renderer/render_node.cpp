/*
 * Keeps a render node's port connections, its target and clear settings, and the references to its
 * target surfaces. Each connection edit changes this node's side only and then calls a hook with
 * the connection it concerns, so linking two nodes takes an edit on each. Changes to target size,
 * format or depth readability mark the pipeline dirty, while clear values are just stored.
 */
#include "engine/renderer/render_node.h"

#include <cmath>

#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/engine_assert.h"

// Clears the formats past the count; those below it keep their values.
void RenderTargetDescription::SetCount(uint32_t n) {
  count = n;
  for (uint32_t i = n; i < kSlots; ++i) formats[i] = 0;
}

RenderNode::RenderNode(RenderPipeline* owner) : pipeline(owner) {
  inputPorts.Resize(2, RenderNodePort());
  outputPorts.Resize(2, RenderNodePort());
  if (pipeline != nullptr) pipeline->RegisterNode(this);
  kind = kRenderNodeKind;
}

RenderNode::~RenderNode() {
  if (pipeline != nullptr) pipeline->UnregisterNode(this);
  ReleaseTargets();
}

o3dTexture* RenderNode::GetOutputTexture() {
  if (outputSlot < 0 || outputSlot >= static_cast<int32_t>(RenderTargetDescription::kSlots)) return nullptr;
  const RenderTargetRecord& r = targets[outputSlot];
  return r.resolveTexture != nullptr ? r.resolveTexture : r.texture;
}

// Works only for a port with exactly one connection. Its nodeKey picks the source node's target
// slot: 2 reads targets[2], while -1 or an out-of-range key reads targets[0]. A resolve texture
// wins over the plain one.
o3dTexture* RenderNode::InputTexture(uint32_t port) const {
  const RenderNodeConnection c = GetSingleInput(port);
  if (c.node == nullptr) return nullptr;
  const uint32_t slot = c.nodeKey >= 0 && c.nodeKey < static_cast<int32_t>(RenderTargetDescription::kSlots)
                            ? static_cast<uint32_t>(c.nodeKey)
                            : 0u;
  const RenderTargetRecord& record = c.node->targets[slot];
  return record.resolveTexture != nullptr ? record.resolveTexture : record.texture;
}

// Starts from a default description, so formats set earlier for other slots are gone. A zero
// format leaves the default count and formats.
void RenderNode::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  configured = RenderTargetDescription();
  if (format != 0) {
    configured.formats[0] = format;
    configured.count = 1;
  }
  configured.width = width;
  configured.height = height;
  configured.sampleCount = sampleCount;
  if (pipeline != nullptr) pipeline->MarkDirty();
}

void RenderNode::SetTargetDescription(const RenderTargetDescription& description) {
  configured = description;
  if (pipeline != nullptr) pipeline->MarkDirty();
}

namespace {

bool Same(const RenderNodeConnection& c, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
  return c.key == key && c.node == node && c.nodePort == nodePort && c.nodeKey == nodeKey;
}

int32_t FindExact(const RenderNodePort& port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
  for (uint32_t i = 0; i < port.Count(); ++i) {
    if (Same(port[i], key, node, nodePort, nodeKey)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Fills the gap with the last entry: removing index 0 of [a, b, c] leaves [c, b]. Indices found
// earlier may no longer be right after this.
void RemoveAtUnordered(RenderNodePort& port, uint32_t index) {
  port[index] = port.Back();
  port.EraseAt(port.Count() - 1);
}

// Its key of -1 is also the default input's key, so a caller tells "none" by the null node.
constexpr RenderNodeConnection kNoConnection{nullptr, 0xFFFFFFFFu, -1, -1};

}  // namespace

// An input port holds one connection per key. If key 5 led to node A and is set to B, the same
// entry now holds B and the hook receives A; for a new key the hook receives a null node.
void RenderNode::SetInput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
  ENGINE_ASSERT(port < inputPorts.Count());
  RenderNodePort& p = inputPorts[port];
  RenderNodeConnection* c = nullptr;
  for (RenderNodeConnection& each : p) {
    if (each.key == key) {
      c = &each;
      break;
    }
  }
  if (c == nullptr) c = p.Append(RenderNodeConnection{nullptr, 0xFFFFFFFFu, -1, -1});
  if (c == nullptr) return;
  const RenderNodeConnection old = *c;
  *c = RenderNodeConnection{node, nodePort, nodeKey, key};
  OnInputChanged(port, key, old.node, old.nodePort, old.nodeKey);
}

// Unlike inputs, one key may lead to several nodes here. Only an exact repeat is ignored, without
// calling the hook.
void RenderNode::AddOutput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
  ENGINE_ASSERT(port < outputPorts.Count());
  RenderNodePort& p = outputPorts[port];
  if (FindExact(p, key, node, nodePort, nodeKey) >= 0) return;
  if (p.Append(RenderNodeConnection{node, nodePort, nodeKey, key}) == nullptr) return;
  OnOutputAdded(port, key, node, nodePort, nodeKey);
}

// All four values must match, so a request that names an already replaced connection removes
// nothing. The hook runs after the removal and sees the port without the entry.
bool RenderNode::RemoveInput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
  ENGINE_ASSERT(port < inputPorts.Count());
  const int32_t i = FindExact(inputPorts[port], key, node, nodePort, nodeKey);
  if (i < 0) return false;
  RemoveAtUnordered(inputPorts[port], static_cast<uint32_t>(i));
  OnInputChanged(port, key, node, nodePort, nodeKey);
  return true;
}

bool RenderNode::RemoveOutput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
  ENGINE_ASSERT(port < outputPorts.Count());
  const int32_t i = FindExact(outputPorts[port], key, node, nodePort, nodeKey);
  if (i < 0) return false;
  RemoveAtUnordered(outputPorts[port], static_cast<uint32_t>(i));
  OnOutputRemoved(port, key, node, nodePort, nodeKey);
  return true;
}

bool RenderNode::HasInput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) const {
  return port < inputPorts.Count() && FindExact(inputPorts[port], key, node, nodePort, nodeKey) >= 0;
}

bool RenderNode::HasOutput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) const {
  return port < outputPorts.Count() && FindExact(outputPorts[port], key, node, nodePort, nodeKey) >= 0;
}

// An unknown key falls back to the port's -1 entry: with keys -1 and 3 present, asking for 7 gives
// the -1 connection.
RenderNodeConnection RenderNode::GetInput(uint32_t port, int32_t key) const {
  if (port >= inputPorts.Count()) return kNoConnection;
  for (const RenderNodeConnection& c : inputPorts[port]) {
    if (c.key == key) return c;
  }
  return GetDefaultInput(port);
}

RenderNodeConnection RenderNode::GetDefaultInput(uint32_t port) const {
  if (port >= inputPorts.Count()) return kNoConnection;
  for (const RenderNodeConnection& c : inputPorts[port]) {
    if (c.key == -1) return c;
  }
  return kNoConnection;
}

RenderNodeConnection RenderNode::GetSingleInput(uint32_t port) const {
  if (port >= inputPorts.Count() || inputPorts[port].Count() != 1) return kNoConnection;
  return inputPorts[port][0];
}

uint32_t RenderNode::AddInputPort() {
  inputPorts.Append(RenderNodePort());
  return inputPorts.Count() - 1;
}

uint32_t RenderNode::AddOutputPort() {
  outputPorts.Append(RenderNodePort());
  return outputPorts.Count() - 1;
}

// Gives all slots one colour, replacing any set through SetClearColour. For argb 0x80FF4000 the
// floats are red 1.0, green 0.251, blue 0 and alpha 0.502.
void RenderNode::SetClearValues(uint32_t flags, uint32_t argb, float depth, uint8_t stencil, bool inSetup,
                                bool wholeTarget) {
  clearFlags = flags;
  clearWholeTarget = wholeTarget ? 1 : 0;
  clearDepth = depth;
  clearStencil = stencil;
  clearInSetup = inSetup ? 1 : 0;
  for (uint32_t i = 0; i < RenderTargetDescription::kSlots; ++i) {
    slotClearSet[i] = 0;
    clearFloatOnly[i] = 0;
    clearColours[i] = argb;
    clearColourFloats[i][0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    clearColourFloats[i][1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    clearColourFloats[i][2] = static_cast<float>(argb & 0xFF) / 255.0f;
    clearColourFloats[i][3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
  }
  uniformClearValues = 1;
}

// Takes red, green, blue, alpha. The floats are always stored, but the packed colour changes only
// when all four lie in 0 to 1; otherwise it keeps its older value and clearFloatOnly marks the
// floats as the ones to use.
void RenderNode::SetClearColour(uint32_t slot, const float colour[4]) {
  if (slot >= RenderTargetDescription::kSlots || colour == nullptr) return;
  bool unit = true;
  for (int c = 0; c < 4; ++c) {
    clearColourFloats[slot][c] = colour[c];
    unit = unit && colour[c] >= 0.0f && colour[c] <= 1.0f;
  }
  if (unit) {
    // Rounds to nearest, so 0.5 becomes 128, and (1, 0.5, 0, 1) packs to 0xFFFF8000.
    const auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    clearColours[slot] = (byte(colour[3]) << 24) | (byte(colour[0]) << 16) | (byte(colour[1]) << 8) | byte(colour[2]);
    clearFloatOnly[slot] = 0;
  } else {
    clearFloatOnly[slot] = 1;
  }
  uniformClearValues = 0;
}

void RenderNode::SetTargetRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  rect[0] = x;
  rect[1] = y;
  rect[2] = width;
  rect[3] = height;
  // Only the first switch to a rect viewport marks the pipeline dirty; later calls just store the
  // new numbers.
  if (viewportFromRect == 0 && pipeline != nullptr) pipeline->MarkDirty();
  viewportFromRect = 1;
}

void RenderNode::SetReadableDepth(bool on) {
  const uint8_t value = on ? 1 : 0;
  if (value == readableDepth) return;
  readableDepth = value;
  if (pipeline != nullptr) pipeline->MarkDirty();
}

namespace {

// Takes the pointer by reference so that it ends up null, which makes a second drop do nothing.
template <typename T>
void Drop(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

// Gives up this node's references and leaves the records empty but usable, so it may run again, as
// it does from the destructor. Until targets are made again, InputTexture on a connected node
// finds null here.
void RenderNode::ReleaseTargets() {
  for (RenderTargetRecord& r : targets) {
    // Only a plain surface gives its resource back: a texture level would
    // drop the whole texture and the root surface belongs to the swap chain.
    if (r.renderSurface != nullptr && r.renderSurface->Texture() == nullptr && !r.renderSurface->IsExternal()) {
      // Must come before the drop below, which gives up the reference and nulls the pointer.
      r.renderSurface->ReleaseResource();
    }
    Drop(r.renderSurface);
    Drop(r.resolveTexture);
    Drop(r.resolveSurface);
    Drop(r.texture);
    for (o3dSurface*& s : r.mipSurfaces) Drop(s);
    r.mipSurfaces.Clear();
    r.hasResolve = 0;
  }
  Drop(depthSurface);
  Drop(depthTexture);
}
