// oFragmentMaterialSet: the material instances of one model, one pointer per
// material, optionally followed by a second array of the same length or by
// one extra pointer. Sets are sized at creation and come in size classes:
// class c = entries + extras + 2 (a set of class c occupies 8c bytes); classes
// up to 16 come from a shared pool per class, larger sets from the heap. A
// class's pool is made with its first set and destroyed with its last.
//
// Threads: Create and Destroy from any thread (one global recursive lock
// guards the pool table); a set's pointers are written by its owner only.
// Bad input: more than kMaxCount materials is a contract fault (asserted);
// null when no storage can be had.
#pragma once

#include <cstdint>

class MaterialInstance;
class MaterialVisitor;
struct VisitParent;

class oFragmentMaterialSet {
 public:
  static constexpr uint32_t kMaxCount = (1u << 13) - 1;  // header bits 17-29
  static constexpr uint32_t kLargestPooledClass = 16;

  // All pointers null, the header's count 1.
  static oFragmentMaterialSet* Create(uint32_t count, bool withExtra, bool singleExtra);
  // Null is ignored.
  static void Destroy(oFragmentMaterialSet* set);
  // The class of a set of that shape (above 16: from the heap).
  static uint32_t SizeClass(uint32_t count, bool withExtra, bool singleExtra);
  // The number of live sets of a pooled class; 0 when the class has no pool.
  static uint32_t PoolUsers(uint32_t sizeClass);
  static bool HasPool(uint32_t sizeClass);

  oFragmentMaterialSet(const oFragmentMaterialSet&) = delete;
  oFragmentMaterialSet& operator=(const oFragmentMaterialSet&) = delete;

  uint32_t Count() const { return (header_ >> 17) & kMaxCount; }
  bool WithExtra() const { return (header_ & (1u << 30)) != 0; }
  bool SingleExtra() const { return (header_ & (1u << 31)) != 0; }
  uint32_t ExtraCount() const { return WithExtra() ? (SingleExtra() ? 1 : Count()) : 0; }
  uint32_t Header() const { return header_; }
  MaterialInstance** Entries() { return reinterpret_cast<MaterialInstance**>(this + 1); }
  // The extra pointers after the entries (none without withExtra).
  MaterialInstance** Extras() { return Entries() + Count(); }

  // Readiness: visits every non-null entry (under the label
  // "oFragmentMaterialSet"); true only when each reports true.
  bool Visit(MaterialVisitor* visitor, const VisitParent* parent);

 protected:
  explicit oFragmentMaterialSet(uint32_t header) : header_(header) {}
  virtual ~oFragmentMaterialSet() = default;

 private:
  uint32_t header_;
};
