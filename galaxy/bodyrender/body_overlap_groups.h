// The groups of overlapping body render nodes and the renderer's far-to-near
// order over them. A node that overlaps registered nodes joins their group:
// a tree whose root is drawn with its members below it, so that bodies in
// front of one another are drawn together in the right order. In a view
// the submitted nodes are sorted by distance to their surfaces, largest
// first; a node whose group root is also submitted this frame is drawn
// only through the root.
//
// No node ever becomes a child of its own descendant, and a node already
// drawn in a pass of the current frame is not drawn again in that pass.
//
// Threads: the render thread, in frame order after the submissions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "src/core/maths/vector.h"

class BodyNodeBinder;

struct BodyGroupNode {
  // The binder that draws the node (none: never drawn), and the view's
  // visibility verdict the renderer writes before the draws.
  BodyNodeBinder* binder = nullptr;
  uint8_t visible = 0;
  // The billboard's up vector (turned to face the camera at each draw) and
  // whether the body is a miniature (a map's).
  oVector4 billboardUp = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  uint8_t miniature = 0;
  oVector4 centre = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  float radius = 0.0f;
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);  // the world translation row
  // What the binders read of the body: its size as a fraction of the
  // screen, the reference value of the billboard law, whether it is drawn
  // as a billboard and whether its owner has it ready.
  float projectedSize = 0.0f;
  float referenceValue = 1.0f;
  uint8_t billboardMode = 0;
  uint8_t ready = 1;
  std::vector<BodyGroupNode*> children;
  BodyGroupNode* parent = nullptr;
  BodyGroupNode* root = this;
  uint32_t frameStamp = 0;
  uint32_t drawnStamp[4] = {0, 0, 0, 0};

  BodyGroupNode() = default;
  BodyGroupNode(const BodyGroupNode&) = delete;
  BodyGroupNode& operator=(const BodyGroupNode&) = delete;

  // |camera - position| - radius, 0 inside.
  float DistanceToSurface(oVector4 camera) const;
  // True when `other` lies below this node.
  bool IsAncestorOf(const BodyGroupNode* other) const;
};

class BodyOverlapGroups {
 public:
  // Registers q and links it into the groups of the nodes it overlaps
  // (nothing when q is registered already).
  void JoinOverlapGroup(BodyGroupNode* q);
  // Unregisters a node that goes: it leaves its parent, and its children
  // move to that parent or become roots of their own groups (nothing for a
  // node that is not registered).
  void Remove(BodyGroupNode* node);
  const std::vector<BodyGroupNode*>& Registered() const { return registered_; }

 private:
  std::vector<BodyGroupNode*> registered_;
};

// The submitted nodes stamped with the frame and ordered far to near.
std::vector<BodyGroupNode*> OrderFarToNear(const std::vector<BodyGroupNode*>& submitted, oVector4 camera,
                                           uint32_t frameStamp);
// Draws every ordered node whose group root is not submitted this frame in
// passes 0-3, each with its children after it.
void DrawGroups(const std::vector<BodyGroupNode*>& ordered, uint32_t frameStamp,
                const std::function<void(BodyGroupNode*, uint32_t pass)>& draw);

// A far ring's draw request of one view and frame (the fields the order and
// the de-duplication read; the rest belong to the ring binder).
struct DistantRingRequest {
  uint32_t keys[2] = {0, 0};
  const void* exclusion = nullptr;  // requests with one are not drawn by the renderer
  float radius = 0.0f;              // bounding radius
  oVector4 centre = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
};

// Appends the request unless one with the same two keys is listed; true
// when appended (the list then needs ordering again).
bool SubmitDistantRing(std::vector<DistantRingRequest>* list, const DistantRingRequest& request);
// Reorders the list nearest first by the squared distance of the bounding
// centres to the point (ties keep their order).
void NearestFirstOrder(oVector4 point, std::vector<DistantRingRequest>* list);
