// LightingNode: one node of a location's tree of lighting regions. What a
// node lacks (a light list, a lighting record, a lighting-space transform)
// forward-rendered geometry inherits from the nearest ancestor that has it.
// The location lighting component keeps the root (its light table as the
// light source), each environment map volume hangs a node below it, and
// the forward lighting builder re-hangs its own node every frame under the
// region that holds its owner.
//
// Invariant: a node is in its parent's children exactly when its parent
// link names that parent. Destroying a node detaches its children (they
// stay as roots) and takes it out of its parent.
//
// Threads: the frame's update passes of its owners (no locks).
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

class LightParamObject;
class LightingRecord;

// A list of lights a node hands out by reference.
class ILightListSource {
 public:
  virtual uint32_t LightCount() const = 0;
  virtual LightParamObject* Light(uint32_t index) const = 0;

 protected:
  ~ILightListSource() = default;
};

class LightingNode {
 public:
  LightingNode();
  virtual ~LightingNode();
  LightingNode(const LightingNode&) = delete;
  LightingNode& operator=(const LightingNode&) = delete;

  // Nothing when parent is already the node's parent; otherwise joins the
  // new parent's children (when there is one), leaves every place among the
  // old parent's children and links the new parent.
  static void SetParent(LightingNode* node, LightingNode* parent);
  // The node's light source, else the first met walking up; null for none.
  static ILightListSource* FindLightSource(const LightingNode* node);
  // The node's lighting record, else the nearest ancestor's, with one more
  // reference for the caller; null for none.
  static LightingRecord* AcquireLightingRecord(const LightingNode* node);
  // The transform of the first node from this one up that holds a lighting
  // record; the 3 x 4 identity when none does.
  static void LightingTransform(const LightingNode* node, float out[3][4]);

  // Takes a reference to the record (null: none), releasing the old one.
  void SetLightingRecord(LightingRecord* record);
  LightingRecord* Record() const { return record_; }
  void SetLightSource(ILightListSource* source) { source_ = source; }
  ILightListSource* Source() const { return source_; }
  LightingNode* Parent() const { return parent_; }
  const oArray<LightingNode*>& Children() const { return children_; }

  float transform[3][4];

 private:
  LightingRecord* record_ = nullptr;
  ILightListSource* source_ = nullptr;
  LightingNode* parent_ = nullptr;
  oArray<LightingNode*> children_;
};
