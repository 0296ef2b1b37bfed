#include "engine/physics/mass_properties.h"

#include <cmath>
#include <vector>

#include "engine/physics/compound_shape.h"
#include "engine/physics/convex_hull_shape.h"
#include "engine/physics/primitive_shapes.h"

namespace oPhysics {

namespace {

MassProperties* FromDiagonal(MassProperties* out, float mass, const oMatrix44& frame, oVector4 diagonal) {
  out->mass = mass;
  out->centreOfMass = frame.translation;
  oMatrix33 box;
  box.rows[0] = oVector4(diagonal.x(), 0.0f, 0.0f, 0.0f);
  box.rows[1] = oVector4(0.0f, diagonal.y(), 0.0f, 0.0f);
  box.rows[2] = oVector4(0.0f, 0.0f, diagonal.z(), 0.0f);
  oMatrix33 turned;
  RotateInertia(&turned, box, frame);
  for (int i = 0; i < 3; ++i) out->inertia[i] = turned.rows[i];
  return out;
}

}  // namespace

MassProperties* MassProperties::FromBox(MassProperties* out, float mass, const oMatrix44& frame, oVector4 size) {
  const float k = mass * 0.083333336f;
  const float x2 = size.x() * size.x(), y2 = size.y() * size.y(), z2 = size.z() * size.z();
  return FromDiagonal(out, mass, frame, oVector4(k * (y2 + z2), k * (x2 + z2), k * (x2 + y2), 0.0f));
}

MassProperties* MassProperties::FromRadius(MassProperties* out, float mass, const oMatrix44& frame, float radius) {
  const float k = mass * 0.5f * radius * radius;
  return FromDiagonal(out, mass, frame, oVector4(k, k, k, 0.0f));
}

namespace {

constexpr float kPi = 3.14159265358979f;

// A solid cylinder of radius r and length l along the frame's z.
MassProperties* FromCylinder(MassProperties* out, float density, const oMatrix44& frame, float r, float l) {
  const float mass = density * kPi * r * r * l;
  const float across = mass * (3.0f * r * r + l * l) / 12.0f;
  return FromDiagonal(out, mass, frame, oVector4(across, across, 0.5f * mass * r * r, 0.0f));
}

bool ShapeMass(MassProperties* out, const Shape& shape, const oMatrix44& frame, float density) {
  switch (shape.Type()) {
    case ShapeType::Sphere: {
      const float r = static_cast<const SphereShape&>(shape).radius;
      const float mass = density * (4.0f / 3.0f) * kPi * r * r * r;
      const float i = 0.4f * mass * r * r;
      FromDiagonal(out, mass, frame, oVector4(i, i, i, 0.0f));
      return true;
    }
    case ShapeType::Box: {
      const oVector4 s = static_cast<const BoxShape&>(shape).size;
      MassProperties::FromBox(out, density * s.x() * s.y() * s.z(), frame, s);
      return true;
    }
    case ShapeType::RoundedBox: {
      const oVector4 s = static_cast<const RoundedBoxShape&>(shape).size;
      MassProperties::FromBox(out, density * s.x() * s.y() * s.z(), frame, s);
      return true;
    }
    case ShapeType::Capsule: {
      const auto& capsule = static_cast<const CapsuleShape&>(shape);
      const float r = capsule.radius, l = capsule.length;
      const float core = density * kPi * r * r * l;
      const float ends = density * (4.0f / 3.0f) * kPi * r * r * r;
      const float along = core * 0.5f * r * r + ends * 0.4f * r * r;
      const float across =
          core * (l * l / 12.0f + r * r / 4.0f) + ends * (0.4f * r * r + l * l / 4.0f + 3.0f * l * r / 8.0f);
      FromDiagonal(out, core + ends, frame, oVector4(across, across, along, 0.0f));
      return true;
    }
    case ShapeType::Cylinder: {
      const auto& cylinder = static_cast<const CylinderShape&>(shape);
      FromCylinder(out, density, frame, cylinder.radius, cylinder.length);
      return true;
    }
    case ShapeType::RoundedCylinder: {
      const auto& cylinder = static_cast<const RoundedCylinderShape&>(shape);
      FromCylinder(out, density, frame, cylinder.radius, cylinder.length);
      return true;
    }
    case ShapeType::Ellipsoid: {
      const oVector4 r = static_cast<const EllipsoidShape&>(shape).radii;
      const float mass = density * (4.0f / 3.0f) * kPi * r.x() * r.y() * r.z();
      const float x2 = r.x() * r.x(), y2 = r.y() * r.y(), z2 = r.z() * r.z();
      FromDiagonal(out, mass, frame,
                   oVector4(0.2f * mass * (y2 + z2), 0.2f * mass * (x2 + z2), 0.2f * mass * (x2 + y2), 0.0f));
      return true;
    }
    case ShapeType::Cone:
    case ShapeType::ConvexHull: {
      // By the local bounding box (the box of the shape at the identity).
      const oAabb box = shape.ComputeAABB(oMatrix44::Identity());
      const oVector4 size = ClearW(box.max - box.min);
      if (!(size.x() >= 0.0f && size.y() >= 0.0f && size.z() >= 0.0f)) return false;
      oMatrix44 centred = oMatrix44::Identity();
      centred.translation = SetW(ClearW(box.min + size * 0.5f), 1.0f);
      MassProperties::FromBox(out, density * size.x() * size.y() * size.z(), ComposeTransform(centred, frame), size);
      return true;
    }
    case ShapeType::Compound: {
      const auto& compound = static_cast<const CompoundShape&>(shape);
      std::vector<MassProperties> parts;
      for (const CompoundChild& child : compound.Children()) {
        MassProperties part;
        if (child.shape != nullptr && ShapeMass(&part, *child.shape, ComposeTransform(child.local, frame), density)) {
          parts.push_back(part);
        }
      }
      if (parts.empty()) return false;
      *out = MassProperties::Combine(parts.data(), static_cast<uint32_t>(parts.size()));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool MassProperties::FromShape(MassProperties* out, const Shape& shape, const oMatrix44& frame, float density) {
  if (!std::isfinite(density) || !(density > 0.0f)) return false;
  MassProperties result;
  if (!ShapeMass(&result, shape, frame, density)) return false;
  *out = result;
  return true;
}

MassProperties MassProperties::Combine(const MassProperties* parts, uint32_t count) {
  MassProperties total;
  oVector4 weighted = oVector4::Zero();
  for (uint32_t i = 0; i < count; ++i) {
    if (!(parts[i].mass > 0.0f)) continue;
    total.mass += parts[i].mass;
    weighted = weighted + ClearW(parts[i].centreOfMass) * parts[i].mass;
  }
  if (!(total.mass > 0.0f)) return total;
  total.centreOfMass = SetW(weighted * (1.0f / total.mass), 1.0f);
  for (uint32_t i = 0; i < count; ++i) {
    const MassProperties& part = parts[i];
    if (!(part.mass > 0.0f)) continue;
    const oVector4 d = ClearW(part.centreOfMass - total.centreOfMass);
    const float dd = Dot3f(d, d);
    for (int row = 0; row < 3; ++row) {
      oVector4 shift = d * (-part.mass * d.Lane(row));
      shift = oVector4(shift.x() + (row == 0 ? part.mass * dd : 0.0f), shift.y() + (row == 1 ? part.mass * dd : 0.0f),
                       shift.z() + (row == 2 ? part.mass * dd : 0.0f), 0.0f);
      total.inertia[row] = ClearW(total.inertia[row] + part.inertia[row] + shift);
    }
  }
  return total;
}

oMatrix33* RotateInertia(oMatrix33* out, const oMatrix33& inertia, const oMatrix33& frame) {
  const oVector4* R = frame.rows;
  const oVector4* I = inertia.rows;
  oMatrix33 result;
  for (int k = 0; k < 3; ++k) {
    const oVector4 column(R[0].Lane(k), R[1].Lane(k), R[2].Lane(k), 0.0f);
    const oVector4 m = I[0] * column.x() + I[1] * column.y() + I[2] * column.z();
    result.rows[k] = ClearW(R[0] * m.x() + R[1] * m.y() + R[2] * m.z());
  }
  *out = result;
  return out;
}

}  // namespace oPhysics
