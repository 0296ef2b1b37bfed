// World models of movies: the movie places 3D models through script objects
// whose members give position, rotation (degrees) and scale. The world-model
// companion makes those objects (its factory native), copies their members
// into transforms once a frame, makes each model's instance once the model's
// item data is loaded, and submits the instances when the movie's scene is
// drawn. "release" takes an object out at once; it is destroyed by the
// second prepare step after its release, when no draw can still use it.
//
// Each object is a listener of its model name's UI resource record, which
// keeps the model's data loaded while the object lives.
//
// Threads: the movie's thread (natives, Advance) and the render thread
// (PrepareRender, Render) take turns; the movie is not advanced while its
// scene is prepared or drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/ui/ui_interface_node.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/text/symbol.h"

class IModelInstance;
class IModelInstanceFactory;
class ModelRenderContext;
class UIResourceRegistry;

class UIWorldObject final : public UIInterfaceListener {
 public:
  static constexpr const char* kDebugName = "<WorldModel Object>";

  // Registers with the name's resource record (when there is a registry).
  UIWorldObject(uint32_t tag, const oSymbol& model, const sui::Value& object, UIResourceRegistry* registry);
  // Leaves the record and destroys the instance through the factory.
  ~UIWorldObject() override;
  UIWorldObject(const UIWorldObject&) = delete;
  UIWorldObject& operator=(const UIWorldObject&) = delete;

  const char* DebugName() const { return kDebugName; }
  // Rebuilds position, rotation and scale from the object's members "x",
  // "y", "z", "rotationX", "rotationY", "rotationZ" and "scale" (Int, UInt
  // or Number; anything else, or a missing member, 0).
  void UpdateTransform();
  // The transform the instance is given: the rotation rows times the scale
  // (fourth components 0) and the position with fourth component 1.
  void InstanceTransform(float rows[4][4]) const;

  uint32_t Tag() const { return tag_; }
  const oSymbol& Model() const { return model_; }
  const sui::Value& Object() const { return object_; }
  IModelInstance* Instance() const { return instance_; }
  const float (*Rotation() const)[4] { return rotation_; }
  const float* Position() const { return position_; }
  float Scale() const { return scale_; }

 private:
  friend class WorldModel;
  uint32_t tag_;
  oSymbol model_;
  sui::Value object_;
  UIResourceRegistry* registry_;
  IModelInstanceFactory* factory_ = nullptr;
  IModelInstance* instance_ = nullptr;
  float rotation_[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  float position_[4] = {0, 0, 0, 0};
  float scale_ = 0.0f;
};

class WorldModel final : public sui::FunctionHandler {
 public:
  // Either may be null (headless): objects then never get an instance.
  WorldModel(UIResourceRegistry* registry, IModelInstanceFactory* factory) : registry_(registry), factory_(factory) {}

  // Natives by user word: 0 the factory (model name), 1 "release", 2 a
  // look-up without effect; others do nothing.
  void Call(const sui::CallParams& params) override;

  // Makes the object for a model name into result: {"tag" Int, "x", "y",
  // "z", "rotationX", "rotationY", "rotationZ" Number 0, "scale" Number 1}
  // with "release"; false (nothing made) without a movie or a result.
  bool Create(sui::Movie* movie, const char* modelName, sui::Value* result);
  // Takes the tag's object out of the map onto the release list; false
  // when no object has the tag.
  bool ReleaseObject(uint32_t tag);

  // Every object's transform from its members.
  void Advance(float seconds);
  // Destroys the objects released before the previous prepare step, moves
  // the newly released ones to wait, and makes the instances of objects
  // whose model data is loaded.
  void PrepareRender();
  // Places and submits every instance.
  void Render(ModelRenderContext* context);
  // Destroys every object, released or not. The objects' "release"
  // functions hold the companion, so its owner clears it when the movie
  // goes.
  void Clear();

  UIWorldObject* Find(uint32_t tag) const;
  size_t ObjectCount() const { return objects_.size(); }
  size_t ReleasedCount() const { return released_.size(); }
  size_t WaitingCount() const { return waiting_.size(); }
  uint32_t NextTag() const { return nextTag_; }

 protected:
  ~WorldModel() override;

 private:
  // The counter's value, then the counter moves on past tags in use (after
  // 4294967295 comes 1), stopping when it comes back to the tag handed out.
  uint32_t TakeTag();

  UIResourceRegistry* registry_;
  IModelInstanceFactory* factory_;
  std::unordered_map<uint32_t, std::unique_ptr<UIWorldObject>> objects_;
  std::vector<std::unique_ptr<UIWorldObject>> released_;
  std::vector<std::unique_ptr<UIWorldObject>> waiting_;
  uint32_t nextTag_ = 1;
};
