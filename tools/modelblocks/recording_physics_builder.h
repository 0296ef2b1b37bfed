// RecordingPhysicsBuilder: a ModelPhysicsBuilder for tests and fuzz targets
// that makes plain records instead of physics objects and remembers every
// call, so a test can read which shapes, bodies and constraints were made
// with which values, and whether everything made was released. One thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/model/model_physics_builder.h"

namespace modelblocks {

class RecordingPhysicsBuilder : public ModelPhysicsBuilder {
 public:
  struct Hull {
    std::vector<float> points;
    int refs = 1;
  };
  struct Shape {
    uint32_t type = 0;  // 0-7, 8 hull, 10 mesh, 100 compound
    float lengths[4] = {};
    float axis[3] = {};
    Hull* hull = nullptr;
    struct Child {
      Shape* shape;
      ModelTransform local;
      uint32_t filter;
    };
    std::vector<Child> children;
    bool released = false;
  };
  struct Body {
    bool dynamic = false;
    bool defaultMass = false;
    float mass[7] = {};
    ModelTransform pose = ModelTransform::Identity();
    Shape* shape = nullptr;
    ModelTransform shapeLocal = ModelTransform::Identity();
    uint32_t filter = 0;
    bool enabled = true;
    uint64_t user = 0;
    uint32_t flags = 0;
    int poseSets = 0;
    void* world = nullptr;
    std::vector<Body*> ignored;
    bool destroyed = false;
  };
  struct Constraint {
    uint32_t kind = 0;
    Body* a = nullptr;
    Body* b = nullptr;
    std::vector<float> vectors;
    bool limited = false;
    float parameter = 0;
    float limits[2] = {};
    void* world = nullptr;
    bool destroyed = false;
  };

  void* MakeHull(const float* points, uint32_t count) override;
  void ReleaseHull(void* hull) override;
  uint32_t FixUpMesh(uint8_t* shape, uint8_t* data, uint32_t available) override;
  void* MakeShape(uint32_t type, const float lengths[4], const float axis[3]) override;
  void* MakeHullShape(void* hull) override;
  void* MakeMeshShape(const uint8_t* shapeRecord) override;
  void* MakeCompound() override;
  void AddChild(void* compound, void* shape, const ModelTransform& local, uint32_t filter) override;
  uint32_t CompoundFilter(void* compound) override;
  void ReleaseShape(void* shape) override;
  void* MakeDynamicBody(const ModelTransform& pose, const float* massProperties) override;
  void* MakeFixedBody(const ModelTransform& pose) override;
  void SetShape(void* body, void* shape, const ModelTransform& local) override;
  void SetCollisionFilter(void* body, uint32_t filter) override;
  void SetEnabled(void* body, bool enabled) override;
  void SetUserValue(void* body, uint64_t value) override;
  void IgnoreCollisions(void* a, void* b) override;
  uint32_t BodyFlags(void* body) override;
  ModelTransform Pose(void* body) override;
  void SetPose(void* body, const ModelTransform& pose) override;
  void DestroyBody(void* body) override;
  void* MakeConstraint(uint32_t kind, void* a, void* b, const float* vectors, uint32_t vectorCount) override;
  void ConfigureLimits(void* constraint, float parameter, const float limits[2]) override;
  void DestroyConstraint(void* constraint) override;
  void AddBodies(void* world, void* const* bodies, uint32_t count) override;
  void RemoveBodies(void* world, void* const* bodies, uint32_t count) override;
  void AddConstraint(void* world, void* constraint) override;
  void RemoveConstraint(void* world, void* constraint) override;
  void* WorldOf(void* body) override;

  // Live hull references, shapes, bodies and constraints not yet released.
  int LiveObjects() const;

  // Failure injection: the n-th make call of a kind answers null (-1: never).
  int failHullAt = -1;
  int failBodyAt = -1;
  int failShapeAt = -1;
  int failConstraintAt = -1;
  uint32_t meshBytes = 0;
  // The compound filter CompoundFilter answers.
  uint32_t compoundFilter = 0xC0;

  std::deque<Hull> hulls;
  std::deque<Shape> shapes;
  std::deque<Body> bodies;
  std::deque<Constraint> constraints;
  // Calls in order ("add bodies 3", "add constraint", ...).
  std::vector<std::string> log;

 private:
  int hullCalls_ = 0;
  int bodyCalls_ = 0;
  int shapeCalls_ = 0;
  int constraintCalls_ = 0;
};

}  // namespace modelblocks
