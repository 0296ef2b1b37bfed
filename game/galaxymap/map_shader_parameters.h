// The map's small shader parameter holders besides its render items'
// materials:
// - MapScalesParameter: the vector "gStandardMapScales" that the map
//   renderer registers into every set of its parameter registry; a writer
//   that changes the value calls MarkChanged so the materials pick it up.
// - RouteTimers: the two animated vectors "pRouteTimers0" and
//   "pRouteTimers1" that make route ribbons flow, kept in a parameter block.
// - BuiltParamBlock: the builder of such parameter blocks from a
//   descriptor: a 9-byte header of cumulative end indices per kind (kinds 0
//   to 8), 6-byte records {name, kind, value offset} from byte 9 in kind
//   order, then the values from byte (6 × count + 24) rounded down to 16.
//
// - MapFragmentParameters: an effect fragment's parameters as the material
//   filters of the render items made with it (its parameter source): the
//   set of the fragment's effect name in the map's parameter registry.
//
// Threads: each holder is written by its owner's per-frame pass and read
// when its fragments are recorded, never at the same time. Symbols need the
// global symbol table. Bad input: a descriptor with no parameters, a texture
// array of more than 255 textures or values past the 16-bit offsets builds
// no block (null).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/renderer/material_filter.h"
#include "engine/renderer/material_param_block.h"
#include "game/galaxymap/map_parameter_blocks.h"
#include "src/core/maths/vector.h"

struct MaterialParamDescriptor;

class BuiltParamBlock {
 public:
  // The block with a reference to every name and texture; null as above.
  static std::unique_ptr<BuiltParamBlock> Build(const MaterialParamDescriptor& description);
  ~BuiltParamBlock();
  BuiltParamBlock(const BuiltParamBlock&) = delete;
  BuiltParamBlock& operator=(const BuiltParamBlock&) = delete;

  MaterialParamBlock& Block() { return view_; }
  const MaterialParamBlock& Block() const { return view_; }
  uint32_t Count() const { return view_.RecordCount(); }
  const uint8_t* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }
  // Where the values start.
  static uint32_t ValuesStart(uint32_t count) { return (6 * count + 24) / 16 * 16; }

 private:
  BuiltParamBlock(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size), view_(bytes, size) {}
  uint8_t* bytes_;
  size_t size_;
  MaterialParamBlock view_;
};

class MapScalesParameter {
 public:
  static constexpr const char* kName = "gStandardMapScales";
  // Made with one reference, the value (0, 0, 0, 0) and change counter 1.
  static MapScalesParameter* Create() { return new MapScalesParameter(); }
  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  void MarkChanged() { ++record_.changes; }
  // Adds the value record to every set of the registry, the default set
  // first.
  void Register(MapParameterRegistry& registry) const { registry.AddVectorToAll(&record_); }
  // Stores the value; the writer calls MarkChanged when it differs.
  void SetValue(const oVector4& v) { v.Store(record_.value); }
  const MapVectorRecord& Record() const { return record_; }

 private:
  MapScalesParameter();
  ~MapScalesParameter() = default;
  std::atomic<int32_t> references_{1};
  MapVectorRecord record_;
};

// A parameter block as a material feature filter: a material variant made
// with it resolves the block's records on its effect once and writes the
// block's current values before each of its draws, so the values the owner
// changes between frames reach the shaders. Counted; it owns its block.
class ParamBlockFilter final : public MaterialFeatureFilter {
 public:
  // Takes the block (null: a filter that accepts no effect).
  explicit ParamBlockFilter(std::unique_ptr<BuiltParamBlock> block) : block_(std::move(block)) {}
  BuiltParamBlock* Block() const { return block_.get(); }

  void Apply(o3dxEffect* effect, const void* prepared) const override;
  void* Prepare(o3dxEffect* effect) const override;
  void FreePrepared(void* prepared) const override;
  bool Accepts(const o3dxEffect* effect) const override;

 private:
  ~ParamBlockFilter() override = default;
  std::unique_ptr<BuiltParamBlock> block_;
};

class RouteTimers {
 public:
  static constexpr float kRates0[4] = {0.21875f, 0.1875f, 0.15625f, 0.125f};
  static constexpr float kRate1 = 0.09375f;

  // Both vectors 0 in the block and in the timers. Without the block (no
  // symbol table) the timers still advance.
  RouteTimers();
  ~RouteTimers();
  RouteTimers(const RouteTimers&) = delete;
  RouteTimers& operator=(const RouteTimers&) = delete;
  // Nothing for a frame time that is not finite; else timers 0 += 0.5 t ×
  // the four rates and timers 1 += 0.5 t × 0.09375, each lane wrapped into
  // [0, 1), then both written into the block (index 0 and 1).
  void Advance(float seconds);
  const oVector4& Timers0() const { return timers0_; }
  const oVector4& Timers1() const { return timers1_; }
  BuiltParamBlock* Block() const { return parameters_ != nullptr ? parameters_->Block() : nullptr; }
  // The route ribbons' attachment: the block as a filter (kept alive by the
  // variants that hold it).
  ParamBlockFilter* Parameters() const { return parameters_; }

  // v - floor(v) for |v| < 2^23 (floor by the 2^23 rounding trick), else 0.
  static float WrapLane(float v);

 private:
  ParamBlockFilter* parameters_ = nullptr;
  oVector4 timers0_ = oVector4::Zero();
  oVector4 timers1_ = oVector4::Zero();
};

// The per-draw part of a fragment's parameters (a feature filter): a
// variant made with it resolves the set's cells on its effect and, each
// time the variant is bound for a draw, writes the cells (and shared
// vectors) whose change counter moved since that variant last wrote them,
// every one the first time. Once detached it writes nothing. A variant's
// counters are written at its binds, as its effect instance is: one bind
// of a variant at a time.
class MapLiveParameters final : public MaterialFeatureFilter {
 public:
  explicit MapLiveParameters(const MapParameterSet* set) : set_(set) {}
  void Apply(o3dxEffect* effect, const void* prepared) const override;
  void* Prepare(o3dxEffect* effect) const override;
  void FreePrepared(void* prepared) const override;
  bool Accepts(const o3dxEffect* effect) const override;
  void Detach() { set_.store(nullptr, std::memory_order_release); }
  const MapParameterSet* Set() const { return set_.load(std::memory_order_acquire); }

 private:
  ~MapLiveParameters() override = default;
  std::atomic<const MapParameterSet*> set_;
};

// A fragment's parameters as a parameter filter: applied once to a new
// variant's effect (every value), answering the integer cells by name, so
// that the fragment's "pRenderLayer" picks the layer its items draw in;
// Live() is the part written before each draw. Counted; it holds one
// reference to its live part. The set belongs to the registry: the owner
// detaches the filters before the registry's sets go, after which they
// write and answer nothing (variants may hold them longer).
class MapFragmentParameters final : public MaterialParameterFilter {
 public:
  // With one reference.
  static MapFragmentParameters* Create(const MapParameterSet* set) { return new MapFragmentParameters(set); }
  void Apply(o3dxEffect* effect) const override;
  bool Accepts(const o3dxEffect* effect) const override;
  // The value of the set's integer cell of that name (the last bound).
  bool GetInt(int32_t* out, uint16_t symbol) const override;
  MapLiveParameters* Live() const { return live_; }
  void Detach() { live_->Detach(); }
  // The live part of a filter that is a fragment's parameters; null for
  // any other filter.
  static MaterialFeatureFilter* LiveOf(MaterialParameterFilter* filter);

 private:
  explicit MapFragmentParameters(const MapParameterSet* set) : live_(new MapLiveParameters(set)) {}
  ~MapFragmentParameters() override { live_->Release(); }
  MapLiveParameters* live_;
};
