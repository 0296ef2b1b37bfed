// IModelMeshTree: the node tree of an object's drawn model as the CPU reads
// it: named nodes, each a mesh node (triangles whose corners can be read),
// a group node (child nodes) or both, each with its transform relative to
// its parent. What draws an object's model is to offer it on the object
// (no model keeps a CPU copy of its triangles yet, so none is offered in
// play and the damage regions place their bursts on their nodes); what
// places effects on the model's surface (a ship's damage regions) walks it.
// The nodes and meshes stay valid while the object lives. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class IModelMesh {
 public:
  virtual uint32_t TriangleCount() const = 0;
  // The three corners of the triangle in the mesh's own axes (w 1); false
  // past the last triangle.
  virtual bool GetTriangle(uint32_t index, oVector4 corners[3]) const = 0;

 protected:
  ~IModelMesh() = default;
};

struct ModelMeshNode {
  const char* name = "";
  // Relative to the parent node (to the model's root for a top node).
  oMatrix44 local = oMatrix44::Identity();
  // The node's mesh; null for a node that is only a group.
  const IModelMesh* mesh = nullptr;
  // The node's children; none for a node that is only a mesh.
  const ModelMeshNode* children = nullptr;
  uint32_t childCount = 0;
};

class IModelMeshTree {
 public:
  static constexpr const char* kInterfaceName = "IModelMeshTree";

  // The model's top nodes and their count; null (count 0) while the model
  // has none.
  virtual const ModelMeshNode* GetTopNodes(uint32_t* count) const = 0;

 protected:
  ~IModelMeshTree() = default;
};
