#include "tools/modelblocks/recording_physics_builder.h"

#include <cstring>

namespace modelblocks {

void* RecordingPhysicsBuilder::MakeHull(const float* points, uint32_t count) {
  if (hullCalls_++ == failHullAt) return nullptr;
  hulls.push_back(Hull{std::vector<float>(points, points + size_t{count} * 3), 1});
  return &hulls.back();
}

void RecordingPhysicsBuilder::ReleaseHull(void* hull) { --static_cast<Hull*>(hull)->refs; }

uint32_t RecordingPhysicsBuilder::FixUpMesh(uint8_t*, uint8_t*, uint32_t available) {
  return meshBytes <= available ? meshBytes : 0;
}

void* RecordingPhysicsBuilder::MakeShape(uint32_t type, const float lengths[4], const float axis[3]) {
  if (shapeCalls_++ == failShapeAt) return nullptr;
  Shape shape;
  shape.type = type;
  std::memcpy(shape.lengths, lengths, sizeof(shape.lengths));
  std::memcpy(shape.axis, axis, sizeof(shape.axis));
  shapes.push_back(shape);
  return &shapes.back();
}

void* RecordingPhysicsBuilder::MakeHullShape(void* hull) {
  if (shapeCalls_++ == failShapeAt) return nullptr;
  Shape shape;
  shape.type = 8;
  shape.hull = static_cast<Hull*>(hull);
  ++shape.hull->refs;
  shapes.push_back(shape);
  return &shapes.back();
}

void* RecordingPhysicsBuilder::MakeMeshShape(const uint8_t*) {
  if (shapeCalls_++ == failShapeAt) return nullptr;
  Shape shape;
  shape.type = 10;
  shapes.push_back(shape);
  return &shapes.back();
}

void* RecordingPhysicsBuilder::MakeCompound() {
  if (shapeCalls_++ == failShapeAt) return nullptr;
  Shape shape;
  shape.type = 100;
  shapes.push_back(shape);
  return &shapes.back();
}

void RecordingPhysicsBuilder::AddChild(void* compound, void* shape, const ModelTransform& local, uint32_t filter) {
  static_cast<Shape*>(compound)->children.push_back({static_cast<Shape*>(shape), local, filter});
}

uint32_t RecordingPhysicsBuilder::CompoundFilter(void*) { return compoundFilter; }

void RecordingPhysicsBuilder::ReleaseShape(void* shape) {
  auto* s = static_cast<Shape*>(shape);
  s->released = true;
  if (s->hull != nullptr) --s->hull->refs;
  for (Shape::Child& child : s->children) ReleaseShape(child.shape);
}

void* RecordingPhysicsBuilder::MakeDynamicBody(const ModelTransform& pose, const float* massProperties) {
  if (bodyCalls_++ == failBodyAt) return nullptr;
  Body body;
  body.dynamic = true;
  body.pose = pose;
  body.defaultMass = massProperties == nullptr;
  if (massProperties != nullptr) std::memcpy(body.mass, massProperties, sizeof(body.mass));
  bodies.push_back(body);
  return &bodies.back();
}

void* RecordingPhysicsBuilder::MakeFixedBody(const ModelTransform& pose) {
  if (bodyCalls_++ == failBodyAt) return nullptr;
  Body body;
  body.pose = pose;
  bodies.push_back(body);
  return &bodies.back();
}

void RecordingPhysicsBuilder::SetShape(void* body, void* shape, const ModelTransform& local) {
  static_cast<Body*>(body)->shape = static_cast<Shape*>(shape);
  static_cast<Body*>(body)->shapeLocal = local;
}

void RecordingPhysicsBuilder::SetCollisionFilter(void* body, uint32_t filter) {
  static_cast<Body*>(body)->filter = filter;
}
void RecordingPhysicsBuilder::SetEnabled(void* body, bool enabled) { static_cast<Body*>(body)->enabled = enabled; }
void RecordingPhysicsBuilder::SetUserValue(void* body, uint64_t value) { static_cast<Body*>(body)->user = value; }

void RecordingPhysicsBuilder::IgnoreCollisions(void* a, void* b) {
  static_cast<Body*>(a)->ignored.push_back(static_cast<Body*>(b));
  static_cast<Body*>(b)->ignored.push_back(static_cast<Body*>(a));
}

uint32_t RecordingPhysicsBuilder::BodyFlags(void* body) { return static_cast<Body*>(body)->flags; }
ModelTransform RecordingPhysicsBuilder::Pose(void* body) { return static_cast<Body*>(body)->pose; }

void RecordingPhysicsBuilder::SetPose(void* body, const ModelTransform& pose) {
  static_cast<Body*>(body)->pose = pose;
  ++static_cast<Body*>(body)->poseSets;
}

void RecordingPhysicsBuilder::DestroyBody(void* body) {
  auto* b = static_cast<Body*>(body);
  b->destroyed = true;
  if (b->shape != nullptr) ReleaseShape(b->shape);
}

void* RecordingPhysicsBuilder::MakeConstraint(uint32_t kind, void* a, void* b, const float* vectors,
                                              uint32_t vectorCount) {
  if (constraintCalls_++ == failConstraintAt) return nullptr;
  Constraint constraint;
  constraint.kind = kind;
  constraint.a = static_cast<Body*>(a);
  constraint.b = static_cast<Body*>(b);
  constraint.vectors.assign(vectors, vectors + size_t{vectorCount} * 3);
  constraints.push_back(constraint);
  return &constraints.back();
}

void RecordingPhysicsBuilder::ConfigureLimits(void* constraint, float parameter, const float limits[2]) {
  auto* c = static_cast<Constraint*>(constraint);
  c->limited = true;
  c->parameter = parameter;
  c->limits[0] = limits[0];
  c->limits[1] = limits[1];
}

void RecordingPhysicsBuilder::DestroyConstraint(void* constraint) {
  static_cast<Constraint*>(constraint)->destroyed = true;
}

void RecordingPhysicsBuilder::AddBodies(void* world, void* const* list, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) static_cast<Body*>(list[i])->world = world;
  log.push_back("add bodies " + std::to_string(count));
}

void RecordingPhysicsBuilder::RemoveBodies(void*, void* const* list, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) static_cast<Body*>(list[i])->world = nullptr;
  log.push_back("remove bodies " + std::to_string(count));
}

void RecordingPhysicsBuilder::AddConstraint(void* world, void* constraint) {
  static_cast<Constraint*>(constraint)->world = world;
  log.push_back("add constraint");
}

void RecordingPhysicsBuilder::RemoveConstraint(void*, void* constraint) {
  static_cast<Constraint*>(constraint)->world = nullptr;
  log.push_back("remove constraint");
}

void* RecordingPhysicsBuilder::WorldOf(void* body) { return static_cast<Body*>(body)->world; }

int RecordingPhysicsBuilder::LiveObjects() const {
  int live = 0;
  for (const Hull& hull : hulls) live += hull.refs;
  for (const Shape& shape : shapes) live += shape.released ? 0 : 1;
  for (const Body& body : bodies) live += body.destroyed ? 0 : 1;
  for (const Constraint& constraint : constraints) live += constraint.destroyed ? 0 : 1;
  return live;
}

}  // namespace modelblocks
