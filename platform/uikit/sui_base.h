// Basic types of the UI kit stand-in (namespace sui): the kit's own check
// macro, counted objects, sizes, rectangles, the 2 x 4 matrices and colour
// transforms the renderer hands its backend, and the thread token the kit's
// rules compare.
//
// Plain data and small helpers; any thread. The kit includes nothing of the
// tree.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken contract of the kit's own bookkeeping prints where and stops.
#define SUI_CHECK(condition) \
  ((condition) ? (void)0     \
               : (std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition), std::abort()))

namespace sui {

// A counted kit object: count 1 at creation, the last Release deletes it.
class RefCounted {
 public:
  RefCounted();
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Adds a reference unless the last one is already gone (an object found
  // in a table that does not own it); false then.
  bool TryAddRef() {
    int32_t refs = refs_.load(std::memory_order_acquire);
    while (refs > 0) {
      if (refs_.compare_exchange_weak(refs, refs + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }
  void Release();
  int32_t RefCount() const { return refs_.load(std::memory_order_acquire); }

 protected:
  virtual ~RefCounted();

 private:
  std::atomic<int32_t> refs_{1};
};

template <typename T>
void SafeRelease(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// A token unique to the calling thread (never 0).
uintptr_t ThreadToken();

struct Size {
  uint32_t width = 0, height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

template <typename T>
struct RectT {
  T x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  T Width() const { return x2 - x1; }
  T Height() const { return y2 - y1; }
  bool IsEmpty() const { return !(x2 > x1) || !(y2 > y1); }
  bool operator==(const RectT& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
  RectT Intersect(const RectT& o) const {
    RectT r{x1 > o.x1 ? x1 : o.x1, y1 > o.y1 ? y1 : o.y1, x2 < o.x2 ? x2 : o.x2, y2 < o.y2 ? y2 : o.y2};
    return r;
  }
};
using Rect = RectT<int32_t>;
using RectF = RectT<float>;

// A 2 x 4 matrix: rows (a, b, 0, tx) and (c, d, 0, ty); a point (x, y) maps to
// (a x + b y + tx, c x + d y + ty).
struct Matrix2x4 {
  float m[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  static Matrix2x4 Identity() { return Matrix2x4(); }
  static Matrix2x4 Translation(float x, float y) {
    Matrix2x4 r;
    r.m[0][3] = x;
    r.m[1][3] = y;
    return r;
  }
  // this after other: first `other`, then this.
  Matrix2x4 Append(const Matrix2x4& first) const {
    Matrix2x4 r;
    for (int row = 0; row < 2; ++row) {
      r.m[row][0] = m[row][0] * first.m[0][0] + m[row][1] * first.m[1][0];
      r.m[row][1] = m[row][0] * first.m[0][1] + m[row][1] * first.m[1][1];
      r.m[row][2] = 0;
      r.m[row][3] = m[row][0] * first.m[0][3] + m[row][1] * first.m[1][3] + m[row][3];
    }
    return r;
  }
  void Transform(float x, float y, float* ox, float* oy) const {
    *ox = m[0][0] * x + m[0][1] * y + m[0][3];
    *oy = m[1][0] * x + m[1][1] * y + m[1][3];
  }
  bool operator==(const Matrix2x4& o) const {
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c)
        if (m[r][c] != o.m[r][c]) return false;
    return true;
  }
};

// A colour transform: out = colour x multiply + add (channels r, g, b, a in
// 0..1).
struct Cxform {
  float mul[4] = {1, 1, 1, 1};
  float add[4] = {0, 0, 0, 0};
  bool operator==(const Cxform& o) const {
    for (int i = 0; i < 4; ++i)
      if (mul[i] != o.mul[i] || add[i] != o.add[i]) return false;
    return true;
  }
};

// The matrix and colour transform of one drawn instance.
struct HMatrix {
  Matrix2x4 matrix;
  Cxform cxform;
};

// Colours are 0xAARRGGBB.
inline float ChannelOf(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0f; }

}  // namespace sui
