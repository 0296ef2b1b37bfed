#include "engine/physics/island_solver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include "engine/physics/body.h"
#include "engine/physics/constraint.h"
#include "engine/physics/contact_constraint.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/rotation_step.h"

namespace oPhysics {

namespace {

uint32_t Round16(uint32_t x) { return (x + 15u) & ~15u; }

float ClampImpulse(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The largest change of a pass, without a branch on each row's change; a
// NaN change is remembered apart and wins.
struct LargestChange {
  float largest = 0.0f;
  bool unordered = false;
  void Add(float change) {
    largest = largest > change ? largest : change;
    unordered = unordered | (change != change);
  }
  bool Below(float limit) const { return !unordered && largest < limit; }
  float Value() const { return unordered ? std::numeric_limits<float>::quiet_NaN() : largest; }
};

uint32_t FloatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof(w));
  return w;
}

oVector4 LimitSpeed(oVector4 v, float limit) {
  const float speed = Length3f(v);
  if (speed > limit) return v * (limit / speed);
  return v;
}

void LockSpin(std::atomic<uint32_t>* word) {
  uint32_t spins = 0;
  for (;;) {
    uint32_t expected = 0;
    if (word->compare_exchange_weak(expected, 1u, std::memory_order_acquire, std::memory_order_relaxed)) return;
    if (++spins > 64) std::this_thread::yield();
  }
}

void UnlockSpin(std::atomic<uint32_t>* word) { word->store(0, std::memory_order_release); }

// A body driven to a kinematic target moves by its target alone: the solver
// treats it as fixed and does not integrate it.
bool Driven(const Body* body) { return (body->flags & kBodyEnabled) == 0 || (body->flags & kBodyTargetPending) != 0; }

bool InIsland(const Body* body, const IslandRecord& island) {
  return body != nullptr && (body->flags & kBodyConstrainable) != 0 && body->islandIndex >= 0 &&
         static_cast<uint32_t>(body->islandIndex) < island.bodyCount && island.bodies[body->islandIndex] == body;
}

}  // namespace

uint32_t IslandBytes(uint32_t constraints, uint32_t rows, uint32_t bodies) {
  return Round16(static_cast<uint32_t>(sizeof(uint16_t)) * constraints) +
         Round16(static_cast<uint32_t>(sizeof(ConstraintRow)) * rows) +
         static_cast<uint32_t>(sizeof(BodyRecord)) * bodies;
}

// ---------------------------------------------------------------------------
// Scratch.

void ScratchAllocator::Reset(uint8_t* base, size_t bytes) {
  base_ = base;
  size_ = bytes;
  share_ = bytes;
  liveCount_ = 0;
}

void* ScratchAllocator::Take(uint32_t bytes) {
  const size_t need = (static_cast<size_t>(bytes) + 15u) & ~static_cast<size_t>(15u);
  if (liveCount_ >= kMaxLive) return nullptr;
  size_t at = 0;
  uint32_t insert = 0;
  for (; insert < liveCount_; ++insert) {
    if (live_[insert].offset - at >= need) break;
    at = live_[insert].offset + live_[insert].bytes;
  }
  if (insert == liveCount_ && size_ - at < need) return nullptr;
  for (uint32_t i = liveCount_; i > insert; --i) live_[i] = live_[i - 1];
  live_[insert] = Range{at, need};
  ++liveCount_;
  return base_ + at;
}

void ScratchAllocator::Give(void* block) {
  const auto offset = static_cast<size_t>(static_cast<uint8_t*>(block) - base_);
  for (uint32_t i = 0; i < liveCount_; ++i) {
    if (live_[i].offset != offset) continue;
    for (uint32_t j = i + 1; j < liveCount_; ++j) live_[j - 1] = live_[j];
    --liveCount_;
    return;
  }
}

void SolveIslandWithScratch(const IslandRecord& island, float h, float errorFactor, ScratchAllocator* scratch) {
  void* block = nullptr;
  for (;;) {
    LockSpin(&scratch->lockWord);
    block = scratch->Take(island.bytes);
    UnlockSpin(&scratch->lockWord);
    if (block != nullptr) break;
    std::this_thread::yield();
  }
  IslandSolver solver(island, h, errorFactor, block);
  solver.Solve();
  LockSpin(&scratch->lockWord);
  scratch->Give(block);
  UnlockSpin(&scratch->lockWord);
}

void SolveIslandsWithScratch(const IslandRecord* islands, uint32_t n, float h, float errorFactor,
                             ScratchAllocator* scratch) {
  for (uint32_t at = 0; at < n;) {
    const uint32_t want = std::min(n - at, IslandSolver::kSideBySide);
    void* blocks[IslandSolver::kSideBySide];
    uint32_t taken = 0;
    for (;;) {
      LockSpin(&scratch->lockWord);
      blocks[0] = scratch->Take(islands[at].bytes);
      if (blocks[0] != nullptr) {
        size_t held = islands[at].bytes;
        for (taken = 1; taken < want; ++taken) {
          held += islands[at + taken].bytes;
          if (held > scratch->Share()) break;
          blocks[taken] = scratch->Take(islands[at + taken].bytes);
          if (blocks[taken] == nullptr) break;
        }
      }
      UnlockSpin(&scratch->lockWord);
      if (blocks[0] != nullptr) break;
      std::this_thread::yield();
    }
    std::optional<IslandSolver> solvers[IslandSolver::kSideBySide];
    IslandSolver* list[IslandSolver::kSideBySide];
    for (uint32_t i = 0; i < taken; ++i) {
      solvers[i].emplace(islands[at + i], h, errorFactor, blocks[i]);
      list[i] = &*solvers[i];
    }
    IslandSolver::SolveSideBySide(list, taken);
    LockSpin(&scratch->lockWord);
    for (uint32_t i = 0; i < taken; ++i) scratch->Give(blocks[i]);
    UnlockSpin(&scratch->lockWord);
    at += taken;
  }
}

// ---------------------------------------------------------------------------
// The island.

IslandSolver::IslandSolver(const IslandRecord& island, float h, float errorFactor, void* scratch)
    : island_(island),
      h_(h),
      inverseH_(1.0f / h),
      errorFactor_(errorFactor),
      scratch_(static_cast<uint8_t*>(scratch)) {}

void IslandSolver::MakeBodyRecords() {
  builtCounts_ = reinterpret_cast<uint16_t*>(scratch_);
  records_ = reinterpret_cast<BodyRecord*>(scratch_ + Round16(sizeof(uint16_t) * island_.constraintCount));
  for (uint32_t i = 0; i < island_.bodyCount; ++i) {
    BodyRecord& r = records_[i];
    auto* body = static_cast<RigidBody*>(island_.bodies[i]);
    r.body = body;
    r.inverseInertia = body->WorldInverseInertia();
    const bool enabled = (body->flags & kBodyEnabled) != 0;
    r.linearTerm = ClearW(body->linearVelocity * inverseH_);
    r.angularTerm = ClearW(body->angularVelocity * inverseH_);
    if (enabled) {
      r.linearTerm = r.linearTerm + ClearW(body->force * body->inverseMass);
      r.angularTerm = r.angularTerm + ClearW(r.inverseInertia.TransformVector(body->torque));
    }
    r.deltaLinear = r.deltaAngular = r.pseudoLinear = r.pseudoAngular = oVector4::Zero();
  }
}

void IslandSolver::FinishRows(ConstraintRow* rows, uint32_t n, const Constraint& constraint) {
  for (uint32_t i = 0; i < n; ++i) {
    ConstraintRow& row = rows[i];
    BodyRecord* a = row.bodyA != kFixedPartner ? &records_[row.bodyA] : nullptr;
    BodyRecord* b = row.bodyB != kFixedPartner ? &records_[row.bodyB] : nullptr;
    const bool fixedA = a == nullptr || Driven(a->body) || (constraint.flags & Constraint::kIgnoreA) != 0;
    const bool fixedB = b == nullptr || Driven(b->body) || (constraint.flags & Constraint::kIgnoreB) != 0;
    const oVector4 jla = ClearW(row.v[0]), jaa = ClearW(row.v[1]), jlb = ClearW(row.v[2]), jab = ClearW(row.v[3]);
    const oVector4 rla = fixedA ? oVector4::Zero() : ClearW(jla * a->body->inverseMass);
    const oVector4 raa = fixedA ? oVector4::Zero() : ClearW(a->inverseInertia.TransformVector(jaa));
    const oVector4 rlb = fixedB ? oVector4::Zero() : ClearW(jlb * b->body->inverseMass);
    const oVector4 rab = fixedB ? oVector4::Zero() : ClearW(b->inverseInertia.TransformVector(jab));
    float jTerms = 0.0f;
    if (a != nullptr) jTerms += Dot3f(jla, a->linearTerm) + Dot3f(jaa, a->angularTerm);
    if (b != nullptr) jTerms += Dot3f(jlb, b->linearTerm) + Dot3f(jab, b->angularTerm);
    float vt = row.VelocityTarget() * inverseH_ - jTerms;
    float pt = row.PositionTarget() * inverseH_ - jTerms;
    const float impulse = row.Impulse();
    const float pseudo = row.PseudoImpulse();
    if (impulse != 0.0f) {
      if (a != nullptr) {
        a->deltaLinear = a->deltaLinear + rla * impulse;
        a->deltaAngular = a->deltaAngular + raa * impulse;
      }
      if (b != nullptr) {
        b->deltaLinear = b->deltaLinear + rlb * impulse;
        b->deltaAngular = b->deltaAngular + rab * impulse;
      }
    }
    if (pseudo != 0.0f) {
      if (a != nullptr) {
        a->pseudoLinear = a->pseudoLinear + rla * pseudo;
        a->pseudoAngular = a->pseudoAngular + raa * pseudo;
      }
      if (b != nullptr) {
        b->pseudoLinear = b->pseudoLinear + rlb * pseudo;
        b->pseudoAngular = b->pseudoAngular + rab * pseudo;
      }
    }
    const float jmj = Dot3f(jla, rla) + Dot3f(jaa, raa) + Dot3f(jlb, rlb) + Dot3f(jab, rab);
    const float epsilon = (row.kind >= kRowNormal && row.kind <= kRowTwist) ? 1e-5f : 1e-6f;
    const float k = jmj > 0.0f ? 1.15f / (jmj + epsilon * inverseH_) : 0.0f;
    // The targets carry the effective mass as the Jacobians do, so a row's
    // change is an impulse.
    vt *= k;
    pt *= k;
    row.v[0] = SetW(jla * k, vt);
    row.v[1] = SetW(jaa * k, pt);
    row.v[2] = SetW(jlb * k, row.UpperVelocity());
    row.v[3] = SetW(jab * k, row.LowerVelocity());
    row.v[4] = SetW(rla, row.UpperPosition());
    row.v[5] = SetW(raa, row.LowerPosition());
    row.v[6] = SetW(rlb, impulse);
    row.v[7] = SetW(rab, pseudo);
  }
}

uint32_t IslandSolver::BuildRows() {
  uint32_t total = 0;
  for (uint32_t i = 0; i < island_.constraintCount; ++i) total += CountConstraintRows(*island_.constraints[i]);
  rows_ =
      reinterpret_cast<ConstraintRow*>(reinterpret_cast<uint8_t*>(records_) + sizeof(BodyRecord) * island_.bodyCount);
  rows_ = reinterpret_cast<ConstraintRow*>((reinterpret_cast<uintptr_t>(rows_) + 15u) & ~static_cast<uintptr_t>(15u));
  uint32_t at = 0;
  for (uint32_t i = 0; i < island_.constraintCount; ++i) {
    Constraint* c = island_.constraints[i];
    RowContext context;
    context.constraint = c;
    if (InIsland(c->bodyA, island_)) {
      context.indexA = static_cast<uint32_t>(c->bodyA->islandIndex);
      context.recordA = &records_[context.indexA];
    }
    if (InIsland(c->bodyB, island_)) {
      context.indexB = static_cast<uint32_t>(c->bodyB->islandIndex);
      context.recordB = &records_[context.indexB];
      context.partner = &c->bodyB->transform;
    } else {
      context.partner = static_cast<const oMatrix44*>(c->partnerTransform);
    }
    context.inverseStep = inverseH_;
    context.errorFactor = errorFactor_;
    uint32_t n = 0;
    if (context.recordA != nullptr && at + CountConstraintRows(*c) <= total)
      n = BuildConstraintRows(rows_ + at, context);
    FinishRows(rows_ + at, n, *c);
    builtCounts_[i] = static_cast<uint16_t>(n);
    at += n;
  }
  rowCount_ = at;
  return at;
}

namespace {

// The row solve, inlined into the pass loops.
inline float SolveOneRow(ConstraintRow* row, float scale, BodyRecord* records) {
  BodyRecord* a = row->bodyA != kFixedPartner ? &records[row->bodyA] : nullptr;
  BodyRecord* b = row->bodyB != kFixedPartner ? &records[row->bodyB] : nullptr;
  // The responses are read before the two impulses are stored into their
  // w lanes, so no whole-vector load waits on a one-lane store.
  const oVector4 rla = ClearW(row->v[4]), raa = ClearW(row->v[5]), rlb = ClearW(row->v[6]), rab = ClearW(row->v[7]);
  // J . delta for both impulses: the products summed lane by lane, then
  // one sum over x, y and z each (the w lanes carry the row's scalars).
  oVector4 sum = oVector4::Zero();
  oVector4 pseudoSum = oVector4::Zero();
  if (a != nullptr) {
    sum = row->v[0] * a->deltaLinear + row->v[1] * a->deltaAngular;
    pseudoSum = row->v[0] * a->pseudoLinear + row->v[1] * a->pseudoAngular;
  }
  if (b != nullptr) {
    sum = sum + row->v[2] * b->deltaLinear + row->v[3] * b->deltaAngular;
    pseudoSum = pseudoSum + row->v[2] * b->pseudoLinear + row->v[3] * b->pseudoAngular;
  }
  const float current = sum.x() + sum.y() + sum.z();
  const float pseudoCurrent = pseudoSum.x() + pseudoSum.y() + pseudoSum.z();
  const float old = row->Impulse();
  const float fresh =
      ClampImpulse(old + (row->VelocityTarget() - current), row->LowerVelocity() * scale, row->UpperVelocity() * scale);
  const float applied = fresh - old;
  const float oldPseudo = row->PseudoImpulse();
  const float freshPseudo = ClampImpulse(oldPseudo + (row->PositionTarget() - pseudoCurrent),
                                         row->LowerPosition() * scale, row->UpperPosition() * scale);
  const float pseudoApplied = freshPseudo - oldPseudo;
  row->v[6].v[3] = fresh;
  row->v[7].v[3] = freshPseudo;
  if (a != nullptr) {
    a->deltaLinear = a->deltaLinear + rla * applied;
    a->deltaAngular = a->deltaAngular + raa * applied;
    a->pseudoLinear = a->pseudoLinear + rla * pseudoApplied;
    a->pseudoAngular = a->pseudoAngular + raa * pseudoApplied;
  }
  if (b != nullptr) {
    b->deltaLinear = b->deltaLinear + rlb * applied;
    b->deltaAngular = b->deltaAngular + rab * applied;
    b->pseudoLinear = b->pseudoLinear + rlb * pseudoApplied;
    b->pseudoAngular = b->pseudoAngular + rab * pseudoApplied;
  }
  return std::fabs(applied) / (std::fabs(old) + 1.0f);
}

}  // namespace

float IslandSolver::SolveRow(ConstraintRow* row, float scale, BodyRecord* records) {
  return SolveOneRow(row, scale, records);
}

float IslandSolver::SolvePass() {
  LargestChange largest;
  float scale = 1.0f;
  for (uint32_t i = 0; i < rowCount_; ++i) {
    ConstraintRow* row = &rows_[i];
    float change;
    if (row->kind == kRowFriction) {
      change = SolveOneRow(row, scale, records_);
    } else {
      change = SolveOneRow(row, 1.0f, records_);
      scale = row->Impulse();
    }
    largest.Add(change);
  }
  return largest.Value();
}

void IslandSolver::Integrate(RigidBody* body, const BodyRecord& r, float h) {
  const oVector4 v = ClearW(body->linearVelocity);
  const oVector4 w = ClearW(body->angularVelocity);
  const oVector4 acceleration = ClearW(body->force * body->inverseMass);
  const oVector4 angularAcceleration = ClearW(r.inverseInertia.TransformVector(body->torque));
  oVector4 w2 = ((angularAcceleration + r.deltaAngular) * h + w) * std::exp(-body->angularDamping * h);
  w2 = LimitSpeed(ClearW(w2), body->maxAngularSpeed);
  oVector4 v2 = ((acceleration + r.deltaLinear) * h + v) * std::exp(-body->linearDamping * h);
  v2 = LimitSpeed(ClearW(v2), body->maxLinearSpeed);
  const oVector4 displacement = ((acceleration + r.pseudoLinear) * h + (v + v2) * 0.5f) * h;
  const oVector4 turn = ((angularAcceleration + r.pseudoAngular) * h + (w + w2) * 0.5f) * h;
  const oVector4 centre = ClearW(body->transform.TransformPoint(body->centreOfMass));
  // The turn as a rate over h, through the quaternion exponential.
  const oQuaternion dq = RotationOverStep(turn * (1.0f / h), h);
  const oQuaternion q = Normalise4(Hamilton(dq, oQuaternion::FromMatrix(body->transform)));
  const oMatrix44 rows = oMatrix44::FromQuaternionTranslation({q, oVector4::Zero()});
  for (int i = 0; i < 3; ++i) body->transform.rows[i] = rows.rows[i];
  const oVector4 position = centre + displacement - ClearW(body->transform.TransformVector(body->centreOfMass));
  body->transform.translation = SetW(position, 1.0f);
  body->linearVelocity = v2;
  body->angularVelocity = w2;
}

void IslandSolver::IntegrateBodies() {
  for (uint32_t i = 0; i < island_.bodyCount; ++i) {
    RigidBody* body = records_[i].body;
    if (!Driven(body)) Integrate(body, records_[i], h_);
    body->force = oVector4::Zero();
    body->torque = oVector4::Zero();
  }
}

void IslandSolver::ReadBack() {
  uint32_t at = 0;
  for (uint32_t i = 0; i < island_.constraintCount; ++i) {
    const uint32_t n = builtCounts_[i];
    ReadBackImpulses(island_.constraints[i], rows_ + at, n);
    at += n;
  }
}

void IslandSolver::Solve() {
  IslandSolver* self = this;
  SolveSideBySide(&self, 1);
}

void IslandSolver::SolveSideBySide(IslandSolver* const* solvers, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    solvers[i]->MakeBodyRecords();
    solvers[i]->BuildRows();
  }
  for (uint32_t at = 0; at < n; at += kSideBySide) RunPasses(solvers + at, std::min(n - at, kSideBySide));
  for (uint32_t i = 0; i < n; ++i) {
    solvers[i]->IntegrateBodies();
    solvers[i]->ReadBack();
  }
}

void IslandSolver::RunPasses(IslandSolver* const* solvers, uint32_t n) {
  // One lane per island that is still iterating, longest first, so the
  // lanes a row index still reaches are always a prefix.
  struct Lane {
    IslandSolver* solver;
    ConstraintRow* rows;
    BodyRecord* records;
    uint32_t count;
    LargestChange largest;
    float scale;
  };
  Lane lanes[kSideBySide];
  uint32_t live = 0;
  for (uint32_t i = 0; i < n && live < kSideBySide; ++i) {
    IslandSolver* s = solvers[i];
    s->passes_ = 0;
    Lane lane{s, s->rows_, s->records_, s->rowCount_, {}, 1.0f};
    uint32_t at = live++;
    for (; at > 0 && lanes[at - 1].count < lane.count; --at) lanes[at] = lanes[at - 1];
    lanes[at] = lane;
  }
  for (uint32_t k = 0; k < kMaxPasses && live > 0; ++k) {
    for (uint32_t j = 0; j < live; ++j) {
      lanes[j].largest = LargestChange{};
      lanes[j].scale = 1.0f;
    }
    uint32_t reached = live;
    const uint32_t longest = lanes[0].count;
    for (uint32_t i = 0; i < longest; ++i) {
      while (lanes[reached - 1].count <= i) --reached;
      for (uint32_t j = 0; j < reached; ++j) {
        Lane& lane = lanes[j];
        ConstraintRow* row = lane.rows + i;
        float change;
        if (row->kind == kRowFriction) {
          change = SolveOneRow(row, lane.scale, lane.records);
        } else {
          change = SolveOneRow(row, 1.0f, lane.records);
          lane.scale = row->Impulse();
        }
        lane.largest.Add(change);
      }
    }
    // Each island stops by its own rule; the order of the rest is kept.
    uint32_t kept = 0;
    for (uint32_t j = 0; j < live; ++j) {
      lanes[j].solver->passes_ = k + 1;
      if (k >= kMinPasses && lanes[j].largest.Below(kStopChange)) continue;
      lanes[kept++] = lanes[j];
    }
    live = kept;
  }
}

// ---------------------------------------------------------------------------
// Read-back.

bool AnyImpulseOutside(const ConstraintRow* rows, uint32_t n, float limit) {
  for (uint32_t i = 0; i < n; ++i) {
    const float impulse = rows[i].Impulse();
    if (impulse <= -limit || impulse >= limit) return true;
  }
  return false;
}

namespace {

// The point block of a joint's rows; the rows it owns (the block and the
// extension rows).
uint32_t ReadBackPointRows(JointConstraint* joint, const ConstraintRow* rows, uint32_t n) {
  joint->limitFlags = joint->extension == nullptr ? (joint->limitFlags | 2u) : (joint->limitFlags & ~2u);
  if (n == 0) return 0;
  bool broken = false;
  uint32_t walked = 0;
  uint32_t foreign = 0;
  for (uint32_t i = 0; i < n;) {
    const uint32_t kind = rows[i].kind;
    if (kind == kRowPoint && i + 3 <= n) {
      for (int k = 0; k < 3; ++k) {
        joint->pointImpulses[k] = rows[i + k].Impulse();
        joint->pointImpulses[3 + k] = rows[i + k].PseudoImpulse();
      }
      if ((joint->limitFlags & 1u) != 0 && AnyImpulseOutside(rows + i, 3, joint->breakLimit)) broken = true;
      i += 3;
      walked += 3;
    } else {
      if (kind < kRowExtensionFirst || kind > 20) ++foreign;
      ++i;
      ++walked;
    }
  }
  if (broken) joint->flags |= Constraint::kBroken;
  return walked - foreign;
}

void ReadBackHinge(HingeConstraint* hinge, const ConstraintRow* rows, uint32_t n) {
  for (float& f : hinge->impulses) f = 0.0f;
  hinge->limitFlags = hinge->extension == nullptr ? (hinge->limitFlags | 2u) : (hinge->limitFlags & ~2u);
  const float limit = hinge->extra[0];
  bool broken = false;
  for (uint32_t i = 0; i < n;) {
    const uint32_t kind = rows[i].kind;
    if (kind == kRowPoint) {
      ReadBackPointRows(hinge, rows, n);
      const uint32_t angular = i + 3;
      if (angular + 2 <= n) {
        hinge->impulses[1] = rows[angular].PseudoImpulse();
        hinge->impulses[3] = rows[angular + 1].PseudoImpulse();
        if (hinge->angularBreakable && AnyImpulseOutside(rows + angular, 2, limit)) broken = true;
      }
      i = angular + 2;
      continue;
    }
    if (kind == kRowHingeLower || kind == kRowHingeUpper) {
      const int slot = kind == kRowHingeLower ? 4 : 6;
      hinge->impulses[slot] = rows[i].Impulse();
      hinge->impulses[slot + 1] = rows[i].PseudoImpulse();
      if (hinge->angularBreakable && AnyImpulseOutside(rows + i, 1, limit)) broken = true;
    }
    ++i;
  }
  if (broken) hinge->flags |= Constraint::kBroken;
}

void ReadBackAxis(AxisConstraint* joint, const ConstraintRow* rows, uint32_t n) {
  joint->limitFlags = joint->extension == nullptr ? (joint->limitFlags | 2u) : (joint->limitFlags & ~2u);
  float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < n;) {
    const uint32_t kind = rows[i].kind;
    if (kind == kRowPoint) {
      ReadBackPointRows(joint, rows + i, n - i);
      i += 3;
      continue;
    }
    if (kind == kRowCone || kind == kRowTwist) {
      const int slot = kind == kRowCone ? 0 : 2;
      out[slot] = rows[i].Impulse();
      out[slot + 1] = rows[i].PseudoImpulse();
    }
    ++i;
  }
  for (int k = 0; k < 4; ++k) joint->impulses[k] = out[k];
}

void ReadBackContact(ContactConstraint* c, const ConstraintRow* rows, uint32_t n) {
  uint32_t at = 0;
  if ((c->rowCount & 1u) != 0 && n > 0) {
    c->solverState[0] = FloatWord(rows[0].Impulse());
    c->solverState[1] = FloatWord(rows[0].PseudoImpulse());
    at = 1;
  } else {
    c->solverState[0] = c->solverState[1] = 0;
  }
  if (n >= at + 2) {
    for (int k = 0; k < 2; ++k) {
      c->solverState[2 + 2 * k] = FloatWord(rows[at + k].Impulse());
      c->solverState[3 + 2 * k] = FloatWord(rows[at + k].PseudoImpulse());
    }
  } else {
    for (int k = 2; k < 6; ++k) c->solverState[k] = 0;
  }
}

// The rows of one kind, in order, into `velocity` and `correction`; a row
// missing from the build reads 0. Whether any velocity impulse reached
// the limit.
bool CopyRows(const ConstraintRow* rows, uint32_t n, uint32_t kind, float* velocity, float* correction, uint32_t slots,
              float limit) {
  uint32_t k = 0;
  bool outside = false;
  for (uint32_t i = 0; i < n && k < slots; ++i) {
    if (rows[i].kind != kind) continue;
    velocity[k] = rows[i].Impulse();
    correction[k] = rows[i].PseudoImpulse();
    outside = outside || AnyImpulseOutside(rows + i, 1, limit);
    ++k;
  }
  for (; k < slots; ++k) velocity[k] = correction[k] = 0.0f;
  return outside;
}

void ReadBackSlider(SliderConstraint* k, const ConstraintRow* rows, uint32_t n) {
  bool outside = CopyRows(rows, n, kRowSlider, k->impulses, k->impulses + 5, 5, k->breakLimit);
  float limitRow[2];
  outside = CopyRows(rows, n, kRowSliderLimit, limitRow, limitRow + 1, 1, k->breakLimit) || outside;
  k->impulses[10] = limitRow[0];
  k->impulses[11] = limitRow[1];
  if ((k->limitFlags & 1u) != 0 && outside) k->flags |= Constraint::kBroken;
}

void ReadBackFixed(FixedConstraint* k, const ConstraintRow* rows, uint32_t n) {
  const bool outside = CopyRows(rows, n, kRowFixed, k->impulses, k->impulses + 6, 6, k->breakLimit);
  if ((k->limitFlags & 1u) != 0 && outside) k->flags |= Constraint::kBroken;
}

void ReadBackPulley(PulleyConstraint* k, const ConstraintRow* rows, uint32_t n) {
  CopyRows(rows, n, kRowPulley, k->impulses, k->impulses + 1, 1, FLT_MAX);
  float stops[2][2] = {};
  CopyRows(rows, n, kRowPulleyStop, &stops[0][0], &stops[1][0], 2, FLT_MAX);
  // Stop rows in build order: A's first when it was built.
  uint32_t next = 0;
  for (int side = 0; side < 2; ++side) {
    const bool built = (k->stopRows & (1u << side)) != 0;
    k->impulses[2 + 2 * side] = built ? stops[0][next] : 0.0f;
    k->impulses[3 + 2 * side] = built ? stops[1][next] : 0.0f;
    if (built) ++next;
  }
}

}  // namespace

void ReadBackImpulses(Constraint* constraint, const ConstraintRow* rows, uint32_t n) {
  switch (constraint->Type()) {
    case 1:
      ReadBackPointRows(static_cast<JointConstraint*>(constraint), rows, n);
      break;
    case 2:
      ReadBackHinge(static_cast<HingeConstraint*>(constraint), rows, n);
      break;
    case 3:
      ReadBackAxis(static_cast<AxisConstraint*>(constraint), rows, n);
      break;
    case 4:
      ReadBackSlider(static_cast<SliderConstraint*>(constraint), rows, n);
      break;
    case 5:
      ReadBackFixed(static_cast<FixedConstraint*>(constraint), rows, n);
      break;
    case 6: {
      auto* k = static_cast<DistanceConstraint*>(constraint);
      CopyRows(rows, n, kRowDistance, k->impulses, k->impulses + 1, 1, FLT_MAX);
      break;
    }
    case 7:
      ReadBackPulley(static_cast<PulleyConstraint*>(constraint), rows, n);
      break;
    case 8:
    case 9:
      ReadBackContact(static_cast<ContactConstraint*>(constraint), rows, n);
      break;
    default:
      break;
  }
}

}  // namespace oPhysics
