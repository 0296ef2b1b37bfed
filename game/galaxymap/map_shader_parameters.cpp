/*
 * Builds packed parameter blocks, animates the two route timer vectors inside one, and feeds
 * blocks or registry sets to shader effects. The filters share one path: Accepts tests an effect,
 * Prepare looks its parameters up, Apply writes values through that result, and FreePrepared
 * disposes of it. Prepared data is opaque to the caller and differs by filter type, so it must go
 * back to the type that made it. Registry values are read in place through borrowed pointers,
 * whereas a block holds its own copies and counted references.
 */
#include "game/galaxymap/map_shader_parameters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/renderer/material_param_descriptor.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_definition.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/o3dx/o3dx_records.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace map_shader_parameters_detail {

// Block values are copied as raw pointer bytes, which counts nothing, so Build takes each
// texture's reference by hand here.
void HoldTexture(o3dTexture* texture) {
  if (texture != nullptr) texture->AddRef();
}

// Gives null without a global symbol table or for an empty symbol, so callers must test the result
// before a lookup.
const char* NameOf(const oSymbol& name) {
  const oSymbolTable* symbols = oSymbolTable::Global();
  return symbols != nullptr && !name.IsEmpty() ? symbols->GetText(name.Handle()) : nullptr;
}

// The effect's own parameter of a name; null when it has none.
const o3dxEffectParam* LocalParameter(const o3dxEffect* effect, const oSymbol& name) {
  const char* text = NameOf(name);
  return text != nullptr ? effect->FindParameter(text, false) : nullptr;
}

// The kind alone decides which member of the cell's value is read, so it must be that of the list
// the cell came from.
void WriteCell(o3dxEffect* effect, const o3dxEffectParam* param, MapParameterKind kind, const MapParameterCell& cell) {
  switch (kind) {
    case MapParameterKind::kFloat:
      effect->SetFloat(param, cell.value.f);
      break;
    case MapParameterKind::kInteger:
      effect->SetInt(param, cell.value.i);
      break;
    case MapParameterKind::kSwitch:
      effect->SetInt(param, int32_t{cell.value.flag});
      break;
    case MapParameterKind::kTexture:
      // Texture bindings are kept only by a system with global storage.
      if (effect->Definition()->System()->GlobalStorage() != nullptr) effect->SetTexture(param, cell.value.texture);
      break;
  }
}

// What a variant of a fragment's live parameters resolved on its effect:
// each cell and vector it has a parameter for, with the counter it last
// wrote.
struct LiveCell {
  const o3dxEffectParam* param;
  MapParameterKind kind;
  // Borrowed, not owned. Apply checks that the set is still attached before it follows this
  // pointer.
  const MapParameterCell* cell;
  uint32_t written;
};
struct LiveVector {
  const o3dxEffectParam* param;
  const MapVectorRecord* record;
  uint32_t written;
};
struct LivePrepared {
  std::vector<LiveCell> cells;
  std::vector<LiveVector> vectors;
};

// Calls on_cell(param, kind, cell) for every cell of the set and
// on_vector(param, record) for every shared vector that the effect has a
// parameter of its own for.
template <class OnCell, class OnVector>
void ForEachParameter(const MapParameterSet* set, const o3dxEffect* effect, OnCell on_cell, OnVector on_vector) {
  // Kinds go in numeric order and each list in stored order. When two cells of a list share a
  // name, a full write leaves the later one's value in the effect.
  for (int k = 0; k < 4; ++k) {
    const auto kind = static_cast<MapParameterKind>(k);
    for (const MapParameterSet::Reference& reference : set->List(kind)) {
      if (const o3dxEffectParam* param = LocalParameter(effect, reference.cell->name)) {
        on_cell(param, kind, *reference.cell);
      }
    }
  }
  for (const MapVectorRecord* record : set->Vectors()) {
    if (const o3dxEffectParam* param = LocalParameter(effect, record->name)) on_vector(param, *record);
  }
}

// A match by name is not enough: at least one matched parameter must also carry the referenced
// flag. An empty set is therefore refused, while three matches with one flagged are accepted.
bool AcceptsSet(const MapParameterSet* set, const o3dxEffect* effect) {
  if (set == nullptr || effect == nullptr) return false;
  bool settable = false;
  const auto take = [&settable](const o3dxEffectParam* param) {
    settable = settable || (param->flags & kO3dxReferenced) != 0;
  };
  ForEachParameter(
      set, effect, [&](const o3dxEffectParam* param, MapParameterKind, const MapParameterCell&) { take(param); },
      [&](const o3dxEffectParam* param, const MapVectorRecord&) { take(param); });
  return settable;
}

}  // namespace map_shader_parameters_detail

// Works in two passes: the first validates the descriptor and sums sizes without side effects, the
// second copies values and takes references. Every rejection comes before the first reference is
// taken, so a null from these checks leaves nothing to undo.
std::unique_ptr<BuiltParamBlock> BuiltParamBlock::Build(const MaterialParamDescriptor& d) {
  using map_shader_parameters_detail::HoldTexture;
  uint64_t n = 0, values = 0;
  for (uint32_t kind = 0; kind < MaterialParamDescriptor::kLists; ++kind) {
    // A null list is fine as long as its count is 0.
    if (d.counts[kind] != 0 && d.lists[kind] == nullptr) return nullptr;
    n += d.counts[kind];
    for (uint32_t i = 0; i < d.counts[kind]; ++i) {
      // The array's length is stored in a single byte ahead of its textures.
      if (kind == MaterialParamBlock::kTextureArray && d.lists[kind][i].count > 255) return nullptr;
      values += MaterialParamBlock::ValueBytes(kind, d.lists[kind][i].count);
    }
  }
  // The header's end indices are bytes.
  if (n == 0 || n > 255) return nullptr;
  // With 2 records the records end at byte 9 + 12 = 21, and the values start at 36 / 16 * 16 = 32.
  const uint32_t start = ValuesStart(static_cast<uint32_t>(n));
  // Records hold where a value starts, not where it ends, so the block may fill the whole 65536
  // bytes that a 16-bit offset can address.
  if (start + values > 0x10000) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment: 52 bytes become 64.
  const size_t size = static_cast<size_t>((start + values + 15) / 16 * 16);
  auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(16, size));
  if (bytes == nullptr) return nullptr;
  // An entry without a value is skipped or stored as null below, so this clearing is what makes it
  // read as zero.
  std::memset(bytes, 0, size);
  oSymbolTable* symbols = oSymbolTable::Global();
  uint32_t record = 0;
  uint64_t at = start;
  // Counts of 0, 2 and 1 for the first three kinds give header bytes 0, 2 and 3. An empty kind
  // repeats the end before it.
  for (uint16_t kind = 0; kind < MaterialParamDescriptor::kLists; ++kind) {
    for (uint32_t i = 0; i < d.counts[kind]; ++i) {
      const MaterialParamDescriptor::Entry& e = d.lists[kind][i];
      const uint16_t words[3] = {e.name, kind, static_cast<uint16_t>(at)};
      // Records begin at odd byte 9, so they are copied bytewise instead of being written through
      // a 16-bit pointer.
      std::memcpy(bytes + MaterialParamBlock::kHeaderBytes + MaterialParamBlock::kRecordBytes * record++, words, 6);
      if (symbols != nullptr && e.name != 0) symbols->AddRef(e.name, false);
      uint8_t* value = bytes + at;
      if (kind == MaterialParamBlock::kTexture) {
        // The entry points at a texture pointer, not at the texture itself.
        o3dTexture* texture = e.value != nullptr ? *static_cast<o3dTexture* const*>(e.value) : nullptr;
        HoldTexture(texture);
        std::memcpy(value, &texture, sizeof(texture));
      } else if (kind == MaterialParamBlock::kTextureArray) {
        value[0] = static_cast<uint8_t>(e.count);
        for (uint32_t k = 0; k < e.count; ++k) {
          o3dTexture* texture = e.value != nullptr ? static_cast<o3dTexture* const*>(e.value)[k] : nullptr;
          HoldTexture(texture);
          std::memcpy(value + 1 + k * sizeof(texture), &texture, sizeof(texture));
        }
      } else if (e.value != nullptr) {
        std::memcpy(value, e.value, MaterialParamBlock::ValueBytes(kind, e.count));
      }
      // Values are packed without padding, using the same sizes the first pass summed, so the last
      // one ends at start + values.
      at += MaterialParamBlock::ValueBytes(kind, e.count);
    }
    // The cumulative end index of this kind.
    bytes[kind] = static_cast<uint8_t>(record);
  }
  return std::unique_ptr<BuiltParamBlock>(new (std::nothrow) BuiltParamBlock(bytes, size));
}

// Textures and names are found through the view, which reads the bytes, so both must be released
// before the memory is freed.
BuiltParamBlock::~BuiltParamBlock() {
  view_.ReleaseTextures();
  if (oSymbolTable* symbols = oSymbolTable::Global()) {
    for (uint32_t i = 0; i < view_.RecordCount(); ++i) {
      const uint16_t name = view_.GetRecord(i).name;
      if (name != 0) symbols->Release(name);
    }
  }
  std::free(bytes_);
}

MapScalesParameter::MapScalesParameter() { record_.name = oSymbol(oStringA(kName)); }

RouteTimers::RouteTimers() {
  // The block takes its own references to the names; ours go at the end.
  const oSymbol first(oStringA("pRouteTimers0"));
  const oSymbol second(oStringA("pRouteTimers1"));
  alignas(16) static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The order here fixes the record indices that Advance writes: 0 for the first vector, 1 for the
  // second. Build copies the zeros, so both entries can share one array.
  const MaterialParamDescriptor::Entry vectors[2] = {{first.Handle(), kZero, 1}, {second.Handle(), kZero, 1}};
  MaterialParamDescriptor description;
  description.lists[MaterialParamBlock::kVector] = vectors;
  description.counts[MaterialParamBlock::kVector] = 2;
  std::unique_ptr<BuiltParamBlock> block;
  // An empty name could not be matched to an effect, so no block is built and Block() stays null.
  if (first.Handle() != 0 && second.Handle() != 0) block = BuiltParamBlock::Build(description);
  if (block != nullptr) parameters_ = new (std::nothrow) ParamBlockFilter(std::move(block));
}

RouteTimers::~RouteTimers() {
  if (parameters_ != nullptr) parameters_->Release();
}

void ParamBlockFilter::Apply(o3dxEffect* effect, const void* prepared) const {
  if (block_ == nullptr || effect == nullptr) return;
  // With a prepared result the parameters are already resolved for this effect; without one they
  // are looked up by name on each call.
  if (prepared != nullptr) {
    block_->Block().ApplyResolved(effect, static_cast<const o3dxEffectParam* const*>(prepared));
  } else {
    block_->Block().ApplyByName(effect);
  }
}

void* ParamBlockFilter::Prepare(o3dxEffect* effect) const {
  if (block_ == nullptr || effect == nullptr) return nullptr;
  return block_->Block().Resolve(effect);
}

void ParamBlockFilter::FreePrepared(void* prepared) const { delete[] static_cast<const o3dxEffectParam**>(prepared); }

bool ParamBlockFilter::Accepts(const o3dxEffect* effect) const {
  return block_ != nullptr && effect != nullptr && block_->Block().Accepts(effect);
}

float RouteTimers::WrapLane(float v) {
  constexpr float kTwo23 = 8388608.0f;
  // The negated test also catches NaN. From 2^23 upwards a float has no fraction left, so 0 is the
  // right remainder.
  if (!(std::fabs(v) < kTwo23)) return 0.0f;
  // Rounding by adding and subtracting 2^23 (with the sign of v), then one
  // less where that rounded up.
  const float big = std::copysign(kTwo23, v);
  // Volatile forces the sum to be rounded to a float; folded away, the trick would just return v.
  // For 1.75 the rounding gives 2, corrected to 1, leaving 0.75. For -0.25 it gives 0, corrected
  // to -1, also leaving 0.75.
  volatile float sum = v + big;
  float rounded = sum - big;
  if (rounded > v) rounded -= 1.0f;
  return v - rounded;
}

void RouteTimers::Advance(float seconds) {
  // WrapLane would turn a non-finite sum into 0 and make the ribbons jump, so such a frame keeps
  // the current phase.
  if (!std::isfinite(seconds)) return;
  const float half = 0.5f * seconds;
  float t0[4], t1[4];
  timers0_.Store(t0);
  timers1_.Store(t1);
  for (int i = 0; i < 4; ++i) {
    // One second moves lane 0 by 0.5 * 0.21875 = 0.109375, so 0.95 wraps to about 0.059.
    t0[i] = WrapLane(t0[i] + half * kRates0[i]);
    t1[i] = WrapLane(t1[i] + half * kRate1);
  }
  timers0_ = oVector4(t0[0], t0[1], t0[2], t0[3]);
  timers1_ = oVector4(t1[0], t1[1], t1[2], t1[3]);
  if (BuiltParamBlock* block = Block()) {
    block->Block().SetVector(0, t0);
    block->Block().SetVector(1, t1);
  }
}

// --- Fragment parameters ------------------------------------------------------------

void* MapLiveParameters::Prepare(o3dxEffect* effect) const {
  using namespace map_shader_parameters_detail;
  const MapParameterSet* set = Set();
  if (set == nullptr || effect == nullptr) return nullptr;
  auto* prepared = new LivePrepared();
  // One behind, so that the first bind writes every value.
  ForEachParameter(
      set, effect,
      [prepared](const o3dxEffectParam* param, MapParameterKind kind, const MapParameterCell& cell) {
        // At version 0 the unsigned subtraction wraps to the largest value, which still differs
        // and so still forces the first write.
        prepared->cells.push_back({param, kind, &cell, cell.version - 1u});
      },
      [prepared](const o3dxEffectParam* param, const MapVectorRecord& record) {
        prepared->vectors.push_back({param, &record, record.changes - 1u});
      });
  return prepared;
}

void MapLiveParameters::Apply(o3dxEffect* effect, const void* prepared) const {
  using namespace map_shader_parameters_detail;
  // The prepared record is this filter's own, made by Prepare for the one
  // variant that binds it.
  auto* live = static_cast<LivePrepared*>(const_cast<void*>(prepared));
  // Detaching clears the set, and this test then stops the stored cell and record pointers from
  // being followed.
  if (live == nullptr || effect == nullptr || Set() == nullptr) return;
  for (LiveCell& c : live->cells) {
    // Counters are compared for equality, not order. A cell that went from 5 to 8 between two
    // binds is written once, with its latest value.
    if (c.written == c.cell->version) continue;
    WriteCell(effect, c.param, c.kind, *c.cell);
    c.written = c.cell->version;
  }
  for (LiveVector& v : live->vectors) {
    if (v.written == v.record->changes) continue;
    effect->SetBytes(v.param, v.record->value, sizeof(v.record->value));
    v.written = v.record->changes;
  }
}

void MapLiveParameters::FreePrepared(void* prepared) const {
  // The cast back is required: deleting through void* would not run the destructors of the two
  // vectors.
  delete static_cast<map_shader_parameters_detail::LivePrepared*>(prepared);
}

bool MapLiveParameters::Accepts(const o3dxEffect* effect) const {
  return map_shader_parameters_detail::AcceptsSet(Set(), effect);
}

void MapFragmentParameters::Apply(o3dxEffect* effect) const {
  using namespace map_shader_parameters_detail;
  // The set is read through the live part, so a single Detach silences both filters.
  const MapParameterSet* set = live_->Set();
  if (set == nullptr || effect == nullptr) return;
  ForEachParameter(
      set, effect,
      [effect](const o3dxEffectParam* param, MapParameterKind kind, const MapParameterCell& cell) {
        // Ignores the change counters and leaves them alone, so a variant's first live bind writes
        // these values again.
        WriteCell(effect, param, kind, cell);
      },
      [effect](const o3dxEffectParam* param, const MapVectorRecord& record) {
        effect->SetBytes(param, record.value, sizeof(record.value));
      });
}

bool MapFragmentParameters::Accepts(const o3dxEffect* effect) const {
  return map_shader_parameters_detail::AcceptsSet(live_->Set(), effect);
}

bool MapFragmentParameters::GetInt(int32_t* out, uint16_t symbol) const {
  const MapParameterSet* set = live_->Set();
  // Symbol 0 is the empty name and would otherwise match an unnamed cell. On failure the output is
  // left untouched.
  if (set == nullptr || symbol == 0) return false;
  const std::vector<MapParameterSet::Reference>& integers = set->List(MapParameterKind::kInteger);
  // Searched from the back so the answer agrees with what a full write leaves in the effect: cells
  // of one name holding 1 and then 3 answer 3.
  for (auto it = integers.rbegin(); it != integers.rend(); ++it) {
    if (it->cell->name.Handle() != symbol) continue;
    *out = it->cell->value.i;
    return true;
  }
  return false;
}

// The result is borrowed: no reference is added, so a caller that outlives the fragment filter
// needs its own.
MaterialFeatureFilter* MapFragmentParameters::LiveOf(MaterialParameterFilter* filter) {
  auto* fragment = dynamic_cast<MapFragmentParameters*>(filter);
  return fragment != nullptr ? fragment->Live() : nullptr;
}
