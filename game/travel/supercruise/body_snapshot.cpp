/*
 * Two per-thread caches share one pattern here: read the system's change counters, compare them
 * with the ones kept from the last fill, and refill only when something differs. BodySnapshot
 * copies fields out of the body table. BodyOffsets passes the frame records to OffsetRows, which
 * calls through an atomic function pointer that replaces itself on first use with the AVX or the
 * two-lane routine. The thread accessors refresh before they return, and the reference they give
 * is to a single object per thread that the next call may refill.
 */
#include "game/travel/supercruise/body_snapshot.h"

#include <immintrin.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace supercruise {

bool BodySnapshot::Refresh(const StarSystem& system) {
  // The field count is read first: a write after it moves it on, so the
  // slots are made again on the next refresh.
  const uint64_t fields = BodyFieldChanges();
  const uint64_t stamp = system.BodyChanges();
  if (system_ == &system && stamp_ == stamp && fields_ == fields) return false;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  // Every slot goes back to its defaults first, so a table entry without a body reads as kNoBody
  // and no radius or cluster flag survives from the body that had the slot before.
  slots_.assign(table.Count(), BodySlot{});
  for (uint32_t i = 0; i < table.Count(); ++i) {
    const SystemBody* body = table[i].body;
    if (body == nullptr) continue;
    BodySlot& slot = slots_[i];
    slot.kind = body->Kind();
    slot.radius = body->GetRadius();
    // The downcast is valid only because the kind was checked just before it; other kinds keep
    // inCluster at 0.
    if (slot.kind == kBodyStation) slot.inCluster = static_cast<const StationBody*>(body)->inCluster;
  }
  system_ = &system;
  // The values kept are those read before the loop, not fresh ones; reading again here would hide
  // a change made while the slots were being filled.
  stamp_ = stamp;
  fields_ = fields;
  return true;
}

// A second call on the same thread for another system refills the same object, so finish with one
// system's slots before asking for the next.
const BodySnapshot& ThreadBodySnapshot(const StarSystem& system) {
  thread_local BodySnapshot snapshot;
  snapshot.Refresh(system);
  return snapshot;
}

namespace body_offsets_detail {

bool OffsetRowsTwoLanes(const BodyFrameRecord* records, uint32_t n, const double point[3], double* x, double* y,
                        double* z, double* squared, double* distance) {
  // Two bodies a step, each lane doing what the scalar form does (no fused
  // or reordered operations), so every row is bit for bit what a pass
  // would work out. A centre that is not finite makes its c - c not a
  // number, and the sum of those keeps it.
  const __m128d px = _mm_set1_pd(point[0]), py = _mm_set1_pd(point[1]), pz = _mm_set1_pd(point[2]);
  // For a finite centre c - c is 0 and the sum stays 0; for an infinite or not-a-number one it is
  // not a number, and no later addition brings it back. This tests all centres without a branch
  // per body.
  __m128d check = _mm_setzero_pd();
  uint32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const double* a = records[i].frames[BodyFrameRecord::kComposed].rows[3];
    const double* b = records[i + 1].frames[BodyFrameRecord::kComposed].rows[3];
    // _mm_set_pd takes the high lane first, so record i sits in the low lane and the store below
    // puts it at x[i] and record i + 1 at x[i + 1].
    const __m128d cx = _mm_set_pd(b[0], a[0]), cy = _mm_set_pd(b[1], a[1]), cz = _mm_set_pd(b[2], a[2]);
    check = _mm_add_pd(check, _mm_add_pd(_mm_sub_pd(cx, cx), _mm_add_pd(_mm_sub_pd(cy, cy), _mm_sub_pd(cz, cz))));
    const __m128d dx = _mm_sub_pd(px, cx), dy = _mm_sub_pd(py, cy), dz = _mm_sub_pd(pz, cz);
    const __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    _mm_storeu_pd(&x[i], dx);
    _mm_storeu_pd(&y[i], dy);
    _mm_storeu_pd(&z[i], dz);
    _mm_storeu_pd(&squared[i], d2);
    _mm_storeu_pd(&distance[i], _mm_sqrt_pd(d2));
  }
  double lanes[2];
  _mm_storeu_pd(lanes, check);
  // Not a number compares unequal to 0.0, so one bad centre in either lane makes this false.
  bool finite = lanes[0] == 0.0 && lanes[1] == 0.0;
  // The last body of an odd count: with n = 5 the pairs cover 0 to 3 and this loop takes 4. A bad
  // centre only clears the flag; its row is still written, as in the paired loop.
  for (; i < n; ++i) {
    const double* c = records[i].frames[BodyFrameRecord::kComposed].rows[3];
    finite = finite && std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
    x[i] = point[0] - c[0];
    y[i] = point[1] - c[1];
    z[i] = point[2] - c[2];
    squared[i] = x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
    distance[i] = std::sqrt(squared[i]);
  }
  return finite;
}

// The same four bodies a step; the bodies left over take the two-lane
// form's steps.
__attribute__((target("avx"))) bool OffsetRowsFourLanes(const BodyFrameRecord* records, uint32_t n,
                                                        const double point[3], double* x, double* y, double* z,
                                                        double* squared, double* distance) {
  const __m256d px = _mm256_set1_pd(point[0]), py = _mm256_set1_pd(point[1]), pz = _mm256_set1_pd(point[2]);
  __m256d check = _mm256_setzero_pd();
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const double* a = records[i].frames[BodyFrameRecord::kComposed].rows[3];
    const double* b = records[i + 1].frames[BodyFrameRecord::kComposed].rows[3];
    const double* c = records[i + 2].frames[BodyFrameRecord::kComposed].rows[3];
    const double* e = records[i + 3].frames[BodyFrameRecord::kComposed].rows[3];
    const __m256d cx = _mm256_set_pd(e[0], c[0], b[0], a[0]);
    const __m256d cy = _mm256_set_pd(e[1], c[1], b[1], a[1]);
    const __m256d cz = _mm256_set_pd(e[2], c[2], b[2], a[2]);
    check = _mm256_add_pd(
        check, _mm256_add_pd(_mm256_sub_pd(cx, cx), _mm256_add_pd(_mm256_sub_pd(cy, cy), _mm256_sub_pd(cz, cz))));
    const __m256d dx = _mm256_sub_pd(px, cx), dy = _mm256_sub_pd(py, cy), dz = _mm256_sub_pd(pz, cz);
    const __m256d d2 =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
    _mm256_storeu_pd(&x[i], dx);
    _mm256_storeu_pd(&y[i], dy);
    _mm256_storeu_pd(&z[i], dz);
    _mm256_storeu_pd(&squared[i], d2);
    _mm256_storeu_pd(&distance[i], _mm256_sqrt_pd(d2));
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, check);
  const bool finite = lanes[0] == 0.0 && lanes[1] == 0.0 && lanes[2] == 0.0 && lanes[3] == 0.0;
  // With n = 7 the loop above makes rows 0 to 3 and this call gets three bodies: one pair (4 and
  // 5) and one single (6). It is called before the && below, so the remaining rows are written
  // even when an earlier centre is not finite.
  const bool rest = OffsetRowsTwoLanes(records + i, n - i, point, x + i, y + i, z + i, squared + i, distance + i);
  return finite && rest;
}

bool HasFourLanes() {
  // Needed before __builtin_cpu_supports if this can run ahead of the static constructors; calling
  // it again does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

}  // namespace body_offsets_detail

namespace {

using OffsetRowsForm = bool (*)(const BodyFrameRecord*, uint32_t, const double*, double*, double*, double*, double*,
                                double*);

// Declared ahead because the pointer below starts out at this function, while its body stores into
// that pointer.
bool PickOffsetRowsForm(const BodyFrameRecord* records, uint32_t n, const double point[3], double* x, double* y,
                        double* z, double* squared, double* distance);

// The form the CPU runs best, picked on the first call.
std::atomic<OffsetRowsForm> offsetRowsForm{&PickOffsetRowsForm};

bool PickOffsetRowsForm(const BodyFrameRecord* records, uint32_t n, const double point[3], double* x, double* y,
                        double* z, double* squared, double* distance) {
  const OffsetRowsForm form = body_offsets_detail::HasFourLanes() ? &body_offsets_detail::OffsetRowsFourLanes
                                                                  : &body_offsets_detail::OffsetRowsTwoLanes;
  // Threads that race through the first call all find the same CPU feature and store the same
  // pointer. Relaxed order is enough, since the pointer leads to code and publishes no data.
  offsetRowsForm.store(form, std::memory_order_relaxed);
  return form(records, n, point, x, y, z, squared, distance);
}

}  // namespace

bool OffsetRows(const BodyFrameRecord* records, uint32_t n, const double point[3], double* x, double* y, double* z,
                double* squared, double* distance) {
  return offsetRowsForm.load(std::memory_order_relaxed)(records, n, point, x, y, z, squared, distance);
}

bool BodyOffsets::Refresh(const StarSystem& system, const double point[3]) {
  // The stamps are read before the frames: an Advance after them moves the
  // frame stamp on, so the rows are made again on the next refresh.
  const uint64_t frames = system.FrameChanges();
  const uint64_t bodies = system.BodyChanges();
  // The point is compared as bytes: -0.0 after 0.0 makes the rows again, and a point that is not a
  // number matches itself, which == would never do.
  if (made_ && system_ == &system && bodies_ == bodies && frames_ == frames &&
      std::memcmp(point_, point, sizeof(point_)) == 0) {
    return false;
  }
  const oArray<BodyFrameRecord>& records = system.FrameRecords();
  const uint32_t n = records.Count();
  x_.resize(n);
  y_.resize(n);
  z_.resize(n);
  squared_.resize(n);
  distance_.resize(n);
  // An empty system passes a null pointer rather than indexing an empty array; no loop runs and
  // the centres count as finite.
  const bool finite = OffsetRows(n > 0 ? &records[0] : nullptr, n, point, x_.data(), y_.data(), z_.data(),
                                 squared_.data(), distance_.data());
  system_ = &system;
  bodies_ = bodies;
  frames_ = frames;
  std::memcpy(point_, point, sizeof(point_));
  count_ = n;
  made_ = true;
  centresFinite_ = finite;
  return true;
}

// There is one set of rows per thread, so asking for a second point overwrites the rows behind a
// reference taken for the first.
const BodyOffsets& ThreadBodyOffsets(const StarSystem& system, const double point[3]) {
  thread_local BodyOffsets offsets;
  offsets.Refresh(system, point);
  return offsets;
}

}  // namespace supercruise
