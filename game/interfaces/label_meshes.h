// The 3D labels and icons of a game object, as their components and the
// activities that switch them on reach each other:
// - ILabelMesh: a label or icon mesh component's per-frame work, run by
//   its activity's update lists (pass numbers are the component's), and
//   the release of what it built once the activity has stopped.
// - ILabelMeshHost: the owner's render side: the text mesh set it draws
//   (asked with the value 1), the transform the labels hang on, the
//   resource context their fonts and materials are found in (value 1), the
//   owner's render layers (the fragment-mask bits of the views its icons
//   are drawn in; 0: none, and the icons stay off) and the model whose
//   bones the icons hang on (none: no icon is placed).
// - IObjectLookup: the objects of the current star system by the id a
//   location refers to (a counted reference; empty when unknown).
//
// Threads: the game thread (the activities' update lists).
#pragma once

#include <cstdint>

#include "galaxy/systems/system_body.h"

class IModelBones;
class ResourceObject;
class TextMeshAnchor;
class TextMeshSet;

class ILabelMesh {
 public:
  static constexpr const char* kInterfaceName = "ILabelMesh";
  virtual void RunLabelPass(uint32_t pass, const void* argument) = 0;
  virtual void ReleaseLabelMesh() = 0;

 protected:
  ~ILabelMesh() = default;
};

class ILabelMeshHost {
 public:
  static constexpr const char* kInterfaceName = "ILabelMeshHost";
  virtual TextMeshSet* GetTextMeshSet(uint32_t value) = 0;
  virtual const TextMeshAnchor* GetTextTransformSource() = 0;
  virtual ResourceObject* GetResourceContext(uint32_t value) = 0;
  virtual uint32_t GetRenderLayers() const { return 0; }
  virtual const IModelBones* GetModelBones() const { return nullptr; }

 protected:
  ~ILabelMeshHost() = default;
};

class IObjectLookup {
 public:
  static constexpr const char* kInterfaceName = "IObjectLookup";
  virtual SystemBodyRef FindObject(uint64_t id) const = 0;

 protected:
  ~IObjectLookup() = default;
};

// The per-view hub of the label meshes: a SubscriberHub that the frame's
// per-view pass runs with its LabelViewList (a `const void*`), offered
// under this tag's interface id (the implementation pointer is the hub).
struct LabelViewHub {
  static constexpr const char* kInterfaceName = "LabelViewHub";
};
