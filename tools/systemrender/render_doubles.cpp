/*
 * Serves the in-flight scene's galaxy queries from a single StarSystem and tallies what the scene
 * hands to its rendering device. Queries that name an address are checked against that system
 * first, and a foreign address yields an empty reference, a NaN distance, an identity matrix or
 * the caller's own input back. Positions are compared only after each has been carried through its
 * body's frame into the system's space. The recording device draws nothing: its calls raise
 * counters or store material names, which Summary turns into one line.
 */
#include "tools/systemrender/render_doubles.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "galaxy/systems/frame_maths.h"

namespace systemrender {

namespace fm = frame_maths;

namespace {

// Returns the length from a to b and, if asked, the unit vector that way. Coinciding points give a
// zero vector instead of a division by zero. From (0,0,0) to (3,0,4) the length is 5 and the
// direction (0.6, 0, 0.8).
double MeasureBetween(const oVector3d& a, const oVector3d& b, oVector3d* direction) {
  const oVector3d d = {b.x - a.x, b.y - a.y, b.z - a.z};
  const double length = fm::Length(d);
  if (direction != nullptr) {
    *direction = length > 0.0 ? oVector3d{d.x / length, d.y / length, d.z / length} : oVector3d{0.0, 0.0, 0.0};
  }
  return length;
}

}  // namespace

// --- SingleSystemKilnstar ---------------------------------------------------------------------

bool SingleSystemKilnstar::Holds(uint64_t address) const {
  // The mask strips the body part of the address, so a body's address matches as well as the
  // system's own.
  return system_ != nullptr && (address & BodyAddress::kSystemMask) == system_->Address().Value();
}

StarSystemRef SingleSystemKilnstar::FindStarSystem(SystemAddress address) {
  return Holds(address.Value()) ? StarSystemRef(system_) : StarSystemRef();
}

// The mode and both parameters are ignored, since the one system is already made; this is the same
// lookup as FindStarSystem.
StarSystemRef SingleSystemKilnstar::GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) {
  return FindStarSystem(address);
}

SystemBodyRef SingleSystemKilnstar::GetReferenceBody(SystemAddress address) {
  return Holds(address.Value()) ? SystemBodyRef(system_->ReferenceBody(), true) : SystemBodyRef();
}

void SingleSystemKilnstar::SetReference(const BodyReference& reference, oMatrix44d* result) {
  // The reference is set only when the caller also gives a place for the resulting matrix;
  // otherwise neither the system nor the result changes.
  if (Holds(reference.address) && result != nullptr) *result = system_->SetReference(reference);
}

void SingleSystemKilnstar::ResetReference(SystemAddress address) {
  if (Holds(address.Value())) system_->ResetReference();
}

void SingleSystemKilnstar::AdvanceSimulationTime(float frameTime) { simulationTime_ += frameTime; }

SystemBodyRef SingleSystemKilnstar::FindBody(BodyAddress address) {
  return Holds(address.Value()) ? system_->FindBody(address) : SystemBodyRef();
}

// NaN means that one end is not in this system or its body was not found, and the direction is
// then left unwritten.
double SingleSystemKilnstar::DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d* direction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!Holds(a.address) || !Holds(b.address)) return nan;
  SystemBodyRef bodyA = system_->FindBody(BodyAddress(a.address));
  SystemBodyRef bodyB = system_->FindBody(BodyAddress(b.address));
  if (!bodyA || !bodyB) return nan;
  // Each reference's origin is local to its own body, so both go through their body's frame before
  // they can be subtracted.
  const oVector3d pa = fm::TransformPoint(bodyA->GetFrame(), fm::Origin(a.frame));
  const oVector3d pb = fm::TransformPoint(bodyB->GetFrame(), fm::Origin(b.frame));
  return MeasureBetween(pa, pb, direction);
}

double SingleSystemKilnstar::DistanceToSystem(const BodyReference& a, SystemAddress b, oVector3d* direction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The target is compared whole, not through Holds, so a body address inside the system does not
  // pass here.
  if (!Holds(a.address) || b != system_->Address()) return nan;
  SystemBodyRef body = system_->FindBody(BodyAddress(a.address));
  if (!body) return nan;
  const oMatrix44d frame = fm::Multiply(a.frame, body->GetFrame());
  SystemBodyRef primary = system_->GetPrimaryBody();
  // Without a primary body the distance is measured to the system's own origin.
  const oVector3d target = primary ? fm::Origin(primary->GetFrame()) : oVector3d{0.0, 0.0, 0.0};
  return MeasureBetween(fm::Origin(frame), target, direction);
}

BodyReference SingleSystemKilnstar::RebaseToInfluence(const BodyReference& reference) {
  // Rebasing is handed on only at made level 2; at other levels the reference comes back
  // unchanged, and TransformBetween likewise gives identity.
  if (!Holds(reference.address) || system_->MadeLevel() != 2) return reference;
  return system_->RebaseToInfluence(reference);
}

oMatrix44d SingleSystemKilnstar::TransformBetween(const BodyReference& from, const BodyReference& to) {
  if (!Holds(from.address) || system_->MadeLevel() != 2) return oMatrix44d::Identity();
  return system_->RebaseTransform(from, to);
}

// Keeps the address and position but drops the rotation, as the new frame is built from the
// translation alone.
BodyReference SingleSystemKilnstar::UprightReference(const BodyReference& reference) {
  BodyReference upright = reference;
  upright.frame = fm::Translation(fm::Origin(reference.frame));
  return upright;
}

BodyReference SingleSystemKilnstar::PlaceOutsideBody(const BodyReference& reference, float scale, float pitch) {
  SystemBodyRef body = FindBody(BodyAddress(reference.address));
  if (!body) return reference;
  return PlaceOutsideBodyOf(*body.Get(), ApproachRadius(*body.Get()), reference, scale, pitch);
}

// A foreign address or an unknown body leaves the reference's own frame in use. The product is
// taken in doubles and narrowed to float at the end, and row 3 of the matrix supplies the
// position.
RenderTransform SingleSystemKilnstar::GetRenderTransform(const BodyReference& reference) {
  RenderTransform out{};
  oMatrix44d frame = reference.frame;
  if (Holds(reference.address)) {
    if (SystemBodyRef body = system_->FindBody(BodyAddress(reference.address))) {
      frame = fm::Multiply(reference.frame, body->GetFrame());
    }
  }
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 3; ++i) out.rows[row][i] = static_cast<float>(frame.rows[row][i]);
    out.position[row] = static_cast<float>(frame.rows[3][row]);
  }
  return out;
}

const void* SingleSystemKilnstar::GetSettingsList(uint32_t, uint32_t* count) const {
  if (count != nullptr) *count = 0;
  return nullptr;
}

// --- RecordingRenderDevice --------------------------------------------------------------------

void RecordingRenderDevice::SetSettingsWord(uint32_t, float) { ++settingsWords_; }

bool RecordingRenderDevice::AttachDustMoteField(DustMoteFieldRecord* field) {
  // A null field or one without a material name is stored as an empty string, so the vector's size
  // still counts each attach call.
  attached_.push_back(field != nullptr && field->materialName.Text() != nullptr ? field->materialName.Text() : "");
  return true;
}

void RecordingRenderDevice::DetachDustMoteField(DustMoteFieldRecord*) { ++detached_; }

void RecordingRenderDevice::SubmitDustMoteField(DustMoteFieldRecord*, const void*) { ++submitted_; }

void RecordingRenderDevice::RegisterSpeedParticles(SpeedParticleRecord*, const void*) { ++particleRegistrations_; }

void RecordingRenderDevice::RemoveSpeedParticles(SpeedParticleRecord*) { ++particleRemovals_; }

std::string RecordingRenderDevice::Summary() const {
  std::string names;
  for (const std::string& name : attached_) names += (names.empty() ? "" : ", ") + ("'" + name + "'");
  char line[256];
  std::snprintf(line, sizeof line,
                "device: settings words %u; dust-mote fields attached %zu (%s), detached %u, submitted %u; "
                "speed particles registered %u, removed %u\n",
                settingsWords_, attached_.size(), names.c_str(), detached_, submitted_, particleRegistrations_,
                particleRemovals_);
  return line;
}

}  // namespace systemrender
