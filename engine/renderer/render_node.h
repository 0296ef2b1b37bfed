// RenderNode: a member of a render pipeline's graph. A render node (kind 1)
// owns up to eight colour targets and one depth target and draws into them;
// other members (any other kind) only forward their inputs. Nodes are linked
// output port to input port: input port 0 chains onto a single source
// (shared depth, ordered right after it), port 1 takes over the source's
// colour targets per slot, ports 2 and above are textures the node samples.
// The pipeline plans and allocates the targets when it rebuilds.
//
// Threads: made, linked, configured and drawn on the thread that drives the
// pipeline (the RunLoop thread). Bad input: port numbers beyond the node's
// ports are asserted; sizes and formats are checked by the pipeline build.
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

class RenderNode;
class RenderPipeline;
class RenderPass;
class oFragmentPipelineThreadManager;
class o3dSurface;
class o3dTexture;

struct RenderNodeConnection {
  RenderNode* node;
  uint32_t nodePort;
  int32_t nodeKey;
  int32_t key;
};
using RenderNodePort = oArray<RenderNodeConnection>;

struct RenderTargetDescription {
  static constexpr uint32_t kSlots = 8;
  RenderTargetDescription() = default;
  // Stores the colour target count and sets the formats of slots n to 7 to 0.
  void SetCount(uint32_t n);

  uint32_t formats[kSlots] = {};
  uint32_t count = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t sampleCount = 0;  // 0 = not multisampled
};

// The targets of one colour slot after a build.
struct RenderTargetRecord {
  o3dSurface* renderSurface = nullptr;
  uint8_t hasResolve = 0;
  o3dTexture* resolveTexture = nullptr;
  o3dSurface* resolveSurface = nullptr;
  o3dTexture* texture = nullptr;
  oArray<o3dSurface*> mipSurfaces;
};

// A node's scratch record during a build.
struct NodeBuildRecord {
  struct Slot {
    uint8_t newSurface = 0;
    uint8_t ownsTexture = 0;
    uint8_t ownsResolveTexture = 0;
    uint8_t readable = 0;
    uint8_t needsResolveTexture = 0;
    uint8_t needsResolveSurface = 0;
    uint32_t textureLastUse = 0xFFFFFFFFu;
    uint32_t resolveLastUse = 0xFFFFFFFFu;
  };
  Slot slots[RenderTargetDescription::kSlots];
  uint32_t executionIndex = 0xFFFFFFFFu;
  uint8_t collected = 0;
  uint8_t ordered = 0;
  uint8_t newDepth = 0;
  uint8_t depthReadable = 0;
  uint8_t depthReadablePropagated = 0;
};

// Objects run around a node's drawing.
class NodeCallback {
 public:
  virtual void Before(RenderNode* node, oFragmentPipelineThreadManager* threads) = 0;
  virtual void After(RenderNode* node, oFragmentPipelineThreadManager* threads) = 0;
  virtual ~NodeCallback() = default;
};

class RenderNode {
 public:
  static constexpr uint32_t kRenderNodeKind = 1;
  // Clear flags.
  static constexpr uint32_t kClearDepth = 0x100;
  static constexpr uint32_t kClearStencil = 0x200;

  // Joins the pipeline's graph (kind 1, two input and two output ports).
  explicit RenderNode(RenderPipeline* pipeline);
  RenderNode(const RenderNode&) = delete;
  RenderNode& operator=(const RenderNode&) = delete;

  // 0: the output slot's resolve texture when it has one, else its texture.
  virtual o3dTexture* GetOutputTexture();
  // The texture behind input port `port`: the connected node's target at
  // the connection's key (slot 0 for a key outside the slots), its resolve
  // texture when it has one; null without a single connection.
  o3dTexture* InputTexture(uint32_t port) const;
  virtual ~RenderNode();
  virtual void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount);
  virtual void SetTargetDescription(const RenderTargetDescription& description);
  virtual void OnFrameBegin() {}
  virtual void OnFrameEnd() {}
  // Must call RenderPass::Begin for itself once before drawing.
  virtual void Render(oFragmentPipelineThreadManager* threads) = 0;
  virtual void Reserved() {}
  virtual uint32_t GetGroup() { return 0; }
  virtual void OnInputChanged(uint32_t port, int32_t key, RenderNode* oldNode, uint32_t oldNodePort,
                              int32_t oldNodeKey) {
    (void)port, (void)key, (void)oldNode, (void)oldNodePort, (void)oldNodeKey;
  }
  virtual void OnOutputAdded(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
    (void)port, (void)key, (void)node, (void)nodePort, (void)nodeKey;
  }
  virtual void OnOutputRemoved(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) {
    (void)port, (void)key, (void)node, (void)nodePort, (void)nodeKey;
  }
  virtual void OnTargetsBound() {}

  bool IsRenderNode() const { return kind == kRenderNodeKind; }
  RenderPipeline* Pipeline() const { return pipeline; }

  // Connections.
  void SetInput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey);
  void AddOutput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey);
  bool RemoveInput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey);
  bool RemoveOutput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey);
  bool HasInput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) const;
  bool HasOutput(uint32_t port, int32_t key, RenderNode* node, uint32_t nodePort, int32_t nodeKey) const;
  // The connection of the key; else the port's key -1 connection; else {null, -1, -1}.
  RenderNodeConnection GetInput(uint32_t port, int32_t key) const;
  RenderNodeConnection GetDefaultInput(uint32_t port) const;
  // The port's connection when it has exactly one, else {null, -1}.
  RenderNodeConnection GetSingleInput(uint32_t port) const;
  uint32_t AddInputPort();
  uint32_t AddOutputPort();

  // wholeTarget: the clear covers the whole target even when the node draws
  // into a rectangle of it (the rectangle's viewport returns afterwards).
  void SetClearValues(uint32_t flags, uint32_t argb, float depth, uint8_t stencil, bool inSetup,
                      bool wholeTarget = false);
  // One slot's clear colour (r, g, b, a): kept as floats; when all four lie
  // in [0, 1] also packed as 8-bit ARGB, else the slot is marked float-only.
  // Clears then take each slot's own colour.
  void SetClearColour(uint32_t slot, const float colour[4]);
  // The rectangle of the target the node draws into (viewport set from it
  // when the node's targets are bound); marks the pipeline dirty the first
  // time.
  void SetTargetRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  // Marks the node that ends a chain of nodes drawing into one target (the
  // target is complete after it); owners read it.
  void SetLastNode(bool on) { lastNode = on ? 1 : 0; }
  void SetActive(bool on) { active = on ? 1 : 0; }
  void SetSecondaryFlag(bool on) { hasDepth = on ? 1 : 0; }
  void SetReadableDepth(bool on);
  // Releases every target of the last build.
  void ReleaseTargets();

  // Fields (read and written by the pipeline's build and runner).
  int32_t outputSlot = -1;
  uint32_t kind = 0;
  RenderPipeline* pipeline;
  oArray<RenderNodePort> inputPorts;
  oArray<RenderNodePort> outputPorts;
  oArray<RenderNode*> dependencies;
  oArray<NodeCallback*> callbacks;
  NodeBuildRecord* build = nullptr;
  uint32_t users = 0;
  RenderTargetDescription configured;
  uint8_t generateMips = 0;
  uint8_t mipPass = 0;
  uint8_t mipBleed = 0;
  uint8_t viewportFromRect = 0;
  uint32_t rect[4] = {};
  uint32_t clearFlags = 0;
  uint8_t slotClearSet[RenderTargetDescription::kSlots] = {};
  uint32_t clearColours[RenderTargetDescription::kSlots] = {};
  float clearColourFloats[RenderTargetDescription::kSlots][4] = {};
  uint8_t clearFloatOnly[RenderTargetDescription::kSlots] = {};
  float clearDepth = 1.0f;
  uint8_t clearStencil = 0;
  uint8_t clearInSetup = 0;
  uint8_t uniformClearValues = 0;
  uint8_t clearWholeTarget = 0;
  uint8_t lastNode = 0;
  RenderTargetDescription actual;
  RenderTargetRecord targets[RenderTargetDescription::kSlots];
  uint8_t exclusiveTargets = 0;
  uint8_t targetsReadByUsers = 1;
  uint8_t active = 1;
  uint32_t depthFormat = 133;
  o3dSurface* depthSurface = nullptr;
  o3dTexture* depthTexture = nullptr;
  uint8_t grouped = 0;
  uint8_t ownsTargets = 1;
  uint8_t hasDepth = 0;
  uint8_t chainToSideInput = 0;
  uint8_t readableDepth = 0;
};
