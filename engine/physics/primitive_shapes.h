// The primitive collision shapes: sphere, box, capsule, cylinder, ellipsoid,
// cone, rounded box and rounded cylinder. Axial shapes lie along local z,
// centred on the origin. The rounded types are their inner core swept by a
// sphere. Parameters are stored as given, without checks; the shapes are
// read-only after construction (see shape.h).
#pragma once

#include "engine/physics/shape.h"

namespace oPhysics {

class SphereShape : public Shape {
 public:
  explicit SphereShape(float r) : Shape(ShapeType::Sphere, ConvexFlag), radius(r) {}
  float radius;
};

class BoxShape : public Shape {
 public:
  // Full edge lengths along x, y, z.
  explicit BoxShape(oVector4 s) : Shape(ShapeType::Box, ConvexFlag), size(s) {}
  oVector4 size;
};

class CapsuleShape : public Shape {
 public:
  // The core segment runs from z = -length/2 to +length/2.
  CapsuleShape(float r, float l) : Shape(ShapeType::Capsule, ConvexFlag), radius(r), length(l) {}
  float radius;
  float length;
};

class CylinderShape : public Shape {
 public:
  CylinderShape(float r, float l) : Shape(ShapeType::Cylinder, ConvexFlag), radius(r), length(l) {}
  float radius;
  float length;
};

class EllipsoidShape : public Shape {
 public:
  explicit EllipsoidShape(oVector4 r) : Shape(ShapeType::Ellipsoid, ConvexFlag), radii(r) {}
  oVector4 radii;
};

class ConeShape : public Shape {
 public:
  // Bottom radius at z = -length/2, top radius at +length/2.
  ConeShape(float bottom, float top, float l)
      : Shape(ShapeType::Cone, ConvexFlag), bottomRadius(bottom), topRadius(top), length(l) {}
  float bottomRadius;
  float topRadius;
  float length;
};

class RoundedBoxShape : public Shape {
 public:
  // Full outer edge lengths and the corner radius.
  RoundedBoxShape(oVector4 s, float corner) : Shape(ShapeType::RoundedBox, ConvexFlag), size(s), cornerRadius(corner) {}
  oVector4 size;
  float cornerRadius;
};

class RoundedCylinderShape : public Shape {
 public:
  // Outer radius and length, and the radius of the rounded edge.
  RoundedCylinderShape(float r, float l, float edge)
      : Shape(ShapeType::RoundedCylinder, ConvexFlag), radius(r), length(l), edgeRadius(edge) {}
  float radius;
  float length;
  float edgeRadius;
};

}  // namespace oPhysics
