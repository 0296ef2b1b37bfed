/*
 * Builds the runtime bodies, shapes and constraints of one model instance from its fixed-up
 * description, calling the installed builder for each object. The constructor makes the bodies
 * first, then the ignored pairs and constraints that refer to them by index, and adds the result
 * to the world last; the destructor undoes this in reverse. Both object lists share one allocation
 * whose slots keep the description's order, so an object that could not be made leaves a null slot
 * and later indices stay valid. Place moves the bodies afterwards, starting either from their
 * current pose or from the description.
 */
#include "engine/model/model_physics_instance.h"

#include <cstring>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "src/core/memory/allocator.h"

namespace {

// The records are plain bytes, so fields are copied out with memcpy, which asks nothing of the
// pointer's alignment or type.
float ReadF32(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

uint32_t ReadRecordU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

uint16_t ReadU16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}

// The shape's transform in the model, its position scaled.
ModelTransform ShapeLocal(const uint8_t* shape, uint32_t type, float scale) {
  ModelTransform t = ModelTransform::Identity();
  // Only these types hold a quaternion at 20. A sphere has its radius there and a hull its point
  // count at 24, so reading either as a rotation would turn the shape by unrelated data.
  const bool rotated = (type >= 1 && type <= 7) || type == omModelPhysicsDescription::kTriangleMesh;
  if (rotated) {
    const float x = ReadF32(shape + 20), y = ReadF32(shape + 24), z = ReadF32(shape + 28), w = ReadF32(shape + 32);
    if (x != 0 || y != 0 || z != 0 || w != 0) {
      // The rows are the images of the x, y and z axes. A quarter turn about z (z = w = 0.7071)
      // gives a first row of {0, 1, 0}, so x goes to y.
      const float rows[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
                             2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                             2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
      std::memcpy(t.m, rows, sizeof(rows));
    }
  }
  // The translation follows the nine rotation floats, at m[9] to m[11]. Only it takes the scale;
  // the rotation part stays a pure rotation.
  for (int c = 0; c < 3; ++c) t.m[9 + c] = ReadF32(shape + 8 + 4 * c) * scale;
  return t;
}

// Answers null for a shape that cannot be made, which BuildBody skips. Hull and mesh are settled
// first, so the test against 7 refuses 9, 11 and everything above.
void* MakeShape(ModelPhysicsBuilder* table, const uint8_t* shape, float scale) {
  const uint32_t type = ReadRecordU32(shape);
  if (type == omModelPhysicsDescription::kConvexHull) {
    void* hull = omModelPhysicsDescription::HullOf(shape);
    return hull == nullptr ? nullptr : table->MakeHullShape(hull);
  }
  if (type == omModelPhysicsDescription::kTriangleMesh) return table->MakeMeshShape(shape);
  if (type > 7) return nullptr;
  float lengths[4] = {};
  float axis[3] = {};
  if (type == omModelPhysicsDescription::kSphere) {
    lengths[0] = ReadF32(shape + 20) * scale;
  } else {
    // Type 2 has just two lengths, at 36 and 40, because its axis starts at 44, where other types
    // keep a third one. Lengths that a type lacks stay 0. The axis is a direction and is not
    // scaled.
    const int count = type == 6 ? 4 : type == 2 ? 2 : 3;
    for (int i = 0; i < count; ++i) lengths[i] = ReadF32(shape + 36 + 4 * i) * scale;
    if (type == 2) {
      for (int c = 0; c < 3; ++c) axis[c] = ReadF32(shape + 44 + 4 * c);
    }
  }
  return table->MakeShape(type, lengths, axis);
}

// Calls run(first, count) for every run of non-null entries.
template <class Run>
void ForEachRun(void* const* entries, uint32_t count, Run run) {
  uint32_t i = 0;
  while (i < count) {
    while (i < count && entries[i] == nullptr) ++i;
    const uint32_t start = i;
    while (i < count && entries[i] != nullptr) ++i;
    if (i > start) run(entries + start, i - start);
  }
}

}  // namespace

// The body's pose in the model. Its offset grows with the instance's scale, so bodies keep their
// arrangement at any size.
ModelTransform omModelPhysicsInstance::BodyLocal(uint32_t b) const {
  return ModelTransform::FromFloats(description_->Body(b)).PositionScaled(scale_);
}

// Makes one body with its shapes and answers null when the builder makes none. Shapes are built
// before the body, so until SetShape this method must release them itself on failure.
void* omModelPhysicsInstance::BuildBody(uint32_t b, const ModelTransform& transform, const InitialPoses* initialPoses,
                                        bool makeDynamic, uint64_t userValue) {
  const ModelTransform local = BodyLocal(b);
  ModelTransform pose = local.Then(transform);
  bool given = false;
  // The first entry for this body wins; a later duplicate is ignored. A given pose is used as it
  // stands, with neither the instance transform nor the scale applied.
  for (uint32_t i = 0; initialPoses != nullptr && i < initialPoses->count; ++i) {
    if (initialPoses->bodies[i] == b) {
      pose = initialPoses->poses[i];
      given = true;
      break;
    }
  }
  // Each shape relative to the body: exact when the body sits at the
  // instance transform or its frame is the identity.
  const ModelTransform toBody = transform.Then(pose.RigidInverse());
  const omModelShapeList* list = description_->ShapeList(b);
  const uint32_t shapeCount = list == nullptr ? 0 : list->shapeCount;
  void* single = nullptr;
  ModelTransform singleLocal = ModelTransform::Identity();
  uint32_t singleFilter = 0;
  void* compound = nullptr;
  uint32_t made = 0;
  for (uint32_t s = 0; s < shapeCount; ++s) {
    const uint8_t* record = description_->Shape(b, s);
    if (record == nullptr) continue;
    void* shape = MakeShape(table_, record, scale_);
    if (shape == nullptr) continue;
    const ModelTransform shapeLocal = ShapeLocal(record, ReadRecordU32(record), scale_);
    const bool exact = pose == transform || (!given && local.IsIdentity());
    const ModelTransform relative = exact ? shapeLocal : shapeLocal.Then(toBody);
    const uint32_t filter = ReadRecordU32(record + 4);
    // The choice follows the listed count, not the number made: a list of three with one usable
    // shape still gets a compound, while a list of one never does.
    if (made == 0 && shapeCount == 1) {
      single = shape;
      singleLocal = relative;
      singleFilter = filter;
    } else {
      if (compound == nullptr) compound = table_->MakeCompound();
      if (compound == nullptr) {
        table_->ReleaseShape(shape);
        continue;
      }
      table_->AddChild(compound, shape, relative, filter);
    }
    ++made;
  }

  const uint8_t* mass = description_->MassRecord(b);
  // A negative value at 12 marks a body without mass; zero still counts as a mass.
  const bool hasMass = mass != nullptr && !(ReadF32(mass + 12) < 0.0f);
  void* body = nullptr;
  if (hasMass) {
    float properties[7];
    // The first value takes the scale once and the six after it take it twice. At scale 2, a first
    // value of 5 becomes 10 and a later 3 becomes 12.
    properties[0] = ReadF32(mass + 12) * scale_;
    for (int i = 0; i < 6; ++i) properties[1 + i] = ReadF32(mass + 16 + 4 * i) * scale_ * scale_;
    body = table_->MakeDynamicBody(pose, properties);
  } else if (makeDynamic) {
    body = table_->MakeDynamicBody(pose, nullptr);
    // A body made dynamic on request, without mass data, starts disabled.
    if (body != nullptr) table_->SetEnabled(body, false);
  } else {
    body = table_->MakeFixedBody(pose);
  }
  // No body took the shapes over, so they are released here. At most one of the two pointers is
  // set.
  if (body == nullptr) {
    if (single != nullptr) table_->ReleaseShape(single);
    if (compound != nullptr) table_->ReleaseShape(compound);
    return nullptr;
  }
  if (single != nullptr) {
    table_->SetShape(body, single, singleLocal);
    table_->SetCollisionFilter(body, singleFilter);
  } else if (compound != nullptr) {
    table_->SetShape(body, compound, ModelTransform::Identity());
    table_->SetCollisionFilter(body, table_->CompoundFilter(compound));
  }
  if (userValue != 0) table_->SetUserValue(body, userValue);
  return body;
}

omModelPhysicsInstance::omModelPhysicsInstance(void* world, const omModelPhysicsDescription* description,
                                               const ModelTransform& transform, float scale,
                                               const InitialPoses* initialPoses, bool makeDynamic, uint64_t userValue)
    : description_(description), scale_(scale) {
  // Leaving early here or below keeps both counts at 0, so the accessors, Place and the destructor
  // find nothing to do.
  table_ = ModelPhysicsBuilder::Installed();
  if (table_ == nullptr || description == nullptr) return;
  const uint32_t kinds[3] = {description->Constraint1Count(), description->Constraint2Count(),
                             description->Constraint3Count()};
  const uint64_t constraints = uint64_t{kinds[0]} + kinds[1] + kinds[2];
  const uint64_t slots = constraints + description->BodyCount();
  if (slots == 0) return;
  // One block holds the constraint slots and then the body slots. With 3 constraints and 4 bodies
  // it has 7 slots and bodies_ starts at slot 3; constraints_ is the pointer to free.
  auto** memory = static_cast<void**>(EngineAlloc(slots * sizeof(void*)));
  if (memory == nullptr) return;
  // Slots must start null, because a skipped constraint never writes its own.
  std::memset(memory, 0, slots * sizeof(void*));
  constraints_ = memory;
  bodies_ = memory + constraints;
  constraintCount_ = static_cast<uint32_t>(constraints);
  bodyCount_ = description->BodyCount();

  for (uint32_t b = 0; b < bodyCount_; ++b) bodies_[b] = BuildBody(b, transform, initialPoses, makeDynamic, userValue);

  const uint16_t* pairs = description->IgnoredPairs();
  for (uint32_t i = 0; pairs != nullptr && i < description->IgnoredPairCount(); ++i) {
    void* a = Body(pairs[2 * i]);
    void* b = Body(pairs[2 * i + 1]);
    if (a != nullptr && b != nullptr) table_->IgnoreCollisions(a, b);
  }

  const uint8_t* records[3] = {description->Constraints1(), description->Constraints2(), description->Constraints3()};
  const uint32_t strides[3] = {omModelPhysicsDescription::kConstraint1Bytes,
                               omModelPhysicsDescription::kConstraint2Bytes,
                               omModelPhysicsDescription::kConstraint3Bytes};
  // Counts across all three kinds and advances on every continue too, so a skipped record leaves
  // its slot null. With counts {2, 1, 1}, the only record of the third kind is always slot 3.
  uint32_t next = 0;
  for (uint32_t kind = 0; kind < 3; ++kind) {
    for (uint32_t i = 0; i < kinds[kind]; ++i, ++next) {
      const uint8_t* record = records[kind] + size_t{i} * strides[kind];
      // Body index 0xFFFF is the world: the joint holds the other body to
      // it. A body that could not be made makes no joint.
      const uint16_t ia = ReadU16(record), ib = ReadU16(record + 2);
      void* a = ia == kWorldBody ? nullptr : Body(ia);
      void* b = ib == kWorldBody ? nullptr : Body(ib);
      if ((ia != kWorldBody && a == nullptr) || (ib != kWorldBody && b == nullptr) || (a == nullptr && b == nullptr)) {
        continue;
      }
      float vectors[9];
      float pivot[3];
      // The pivot is a point, so it is scaled and moved by the full transform. The vectors below
      // are directions and are only rotated.
      for (int c = 0; c < 3; ++c) pivot[c] = ReadF32(record + 4 + 4 * c) * scale_;
      transform.TransformPoint(pivot, vectors);
      uint32_t count = 1;
      float limits[2] = {0, 0};
      if (kind >= 1) {
        float vector[3];
        for (int c = 0; c < 3; ++c) vector[c] = ReadF32(record + 24 + 4 * c);
        transform.RotateVector(vector, vectors + 3);
        limits[0] = ReadF32(record + 36);
        limits[1] = ReadF32(record + 40);
        count = 2;
      }
      if (kind == 2) {
        float direction[3];
        for (int c = 0; c < 3; ++c) direction[c] = ReadF32(record + 48 + 4 * c);
        transform.RotateVector(direction, vectors + 6);
        // The lower limit is stored with its sign turned: 0.5 at 72 and 1.0 at 76 give the range
        // {-0.5, 1.0}. This replaces the pair read from 36 and 40 above.
        limits[0] = -ReadF32(record + 72);
        limits[1] = ReadF32(record + 76);
        count = 3;
      }
      void* constraint = table_->MakeConstraint(kind + 1, a, b, vectors, count);
      if (constraint == nullptr) continue;
      // The word at 20 switches the limits on; when it is 0 the constraint keeps what the builder
      // gave it.
      if (ReadRecordU32(record + 20) != 0) table_->ConfigureLimits(constraint, ReadF32(record + 16), limits);
      constraints_[next] = constraint;
    }
  }

  if (world != nullptr) {
    // Kept only when the objects really were added, since the destructor removes them from the
    // world on this alone. With a null world they are made but belong to none.
    world_ = world;
    ForEachRun(bodies_, bodyCount_, [&](void* const* run, uint32_t count) { table_->AddBodies(world, run, count); });
    for (uint32_t c = 0; c < constraintCount_; ++c) {
      if (constraints_[c] != nullptr) table_->AddConstraint(world, constraints_[c]);
    }
  }
}

// Constraints go before the bodies they join, both when leaving the world and when destroyed.
omModelPhysicsInstance::~omModelPhysicsInstance() {
  if (table_ == nullptr) return;
  if (world_ != nullptr) {
    for (uint32_t c = 0; c < constraintCount_; ++c) {
      if (constraints_[c] != nullptr) table_->RemoveConstraint(world_, constraints_[c]);
    }
    ForEachRun(bodies_, bodyCount_,
               [&](void* const* run, uint32_t count) { table_->RemoveBodies(world_, run, count); });
  }
  for (uint32_t c = 0; c < constraintCount_; ++c) {
    if (constraints_[c] != nullptr) table_->DestroyConstraint(constraints_[c]);
  }
  for (uint32_t b = 0; b < bodyCount_; ++b) {
    if (bodies_[b] != nullptr) table_->DestroyBody(bodies_[b]);
  }
  // The size is worked out again from the two counts, so they must not change after construction.
  if (constraints_ != nullptr) EngineFree(constraints_, (size_t{constraintCount_} + bodyCount_) * sizeof(void*));
}

// Flagged bodies of an instance with constraints keep their present offset; the others return to
// the description's pose. Without rotation, moving from x = 2 to x = 5 takes a flagged body from
// 2.5 to 5.5, while an unflagged one with local x = 0 lands on 5 wherever it was.
void omModelPhysicsInstance::Place(const ModelTransform& oldTransform, const ModelTransform& newTransform) {
  if (table_ == nullptr) return;
  const ModelTransform change = oldTransform.RigidInverse().Then(newTransform);
  for (uint32_t b = 0; b < bodyCount_; ++b) {
    void* body = bodies_[b];
    if (body == nullptr) continue;
    const ModelTransform current = table_->Pose(body);
    ModelTransform pose;
    if (constraintCount_ != 0 && (table_->BodyFlags(body) & kMovedWithConstraintsFlag) != 0) {
      pose = current.Then(change);
    } else {
      pose = BodyLocal(b).Then(newTransform);
    }
    // A body already in place is left alone, so an unchanged transform costs no SetPose.
    if (pose != current) table_->SetPose(body, pose);
  }
}

void* omModelPhysicsInstance::GetWorld() const {
  if (table_ == nullptr || bodyCount_ == 0 || bodies_[0] == nullptr) return nullptr;
  return table_->WorldOf(bodies_[0]);
}
