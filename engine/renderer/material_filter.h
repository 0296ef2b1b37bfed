// Material filters: counted objects that override a material's effect
// parameters for the instances made with them. A parameter filter writes its
// values by name and answers integer values (a material's render layer); a
// feature filter prepares the parameter records of an effect once and
// writes through them. Both accept an effect when it has a parameter of one
// of their names that materials may set (flag 0x400).
//
// Threads: counts are atomic; Apply, Prepare and Accepts run on the thread
// that builds the render item (the effect is not yet shared). The last
// Release deletes the filter.
#pragma once

#include <atomic>
#include <cstdint>

class o3dxEffect;

class MaterialFilter {
 public:
  MaterialFilter() = default;
  MaterialFilter(const MaterialFilter&) = delete;
  MaterialFilter& operator=(const MaterialFilter&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t RefCount() const { return references_.load(std::memory_order_acquire); }

 protected:
  virtual ~MaterialFilter() = default;

 private:
  std::atomic<int32_t> references_{1};
};

// Filter A.
class MaterialParameterFilter : public MaterialFilter {
 public:
  virtual void Apply(o3dxEffect* effect) const = 0;
  virtual bool Accepts(const o3dxEffect* effect) const = 0;
  virtual bool GetInt(int32_t* out, uint16_t symbol) const = 0;
};

// Filter B.
class MaterialFeatureFilter : public MaterialFilter {
 public:
  virtual void Apply(o3dxEffect* effect, const void* prepared) const = 0;
  // New prepared data for the effect, freed with FreePrepared.
  virtual void* Prepare(o3dxEffect* effect) const = 0;
  virtual void FreePrepared(void* prepared) const = 0;
  virtual bool Accepts(const o3dxEffect* effect) const = 0;
};
