/*
 * Turns state descriptions into shared D3D11 state objects in three steps: pack, look up, build.
 * The Pack functions bound the fields and squeeze them into key words, Lookup finds or inserts the
 * object for that key under the device lock, and the Build functions decode the same words into a
 * device description. Descriptions that pack alike therefore share one object, and a field left
 * out of the key cannot influence it. The maps hold uncounted pointers, so an unused object
 * removes its own entry through BeginDestroy and EraseIfUnused, under the same lock. At device end
 * the cached objects are first stripped of their device state and then destroyed.
 */
#include "src/core/o3d/o3d_state_caches.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/d3d11/sd3d_device.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"

namespace {

constexpr const char* kStateCachesSource = "src/core/o3d/o3d_state_caches";

// Blend factors for colour and for alpha (colour factors used for alpha take
// their alpha counterparts).
constexpr uint32_t kBlendColour[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15};
// D3D11 does not accept colour factors in the alpha slots, so index 2 (source colour) gives 5,
// source alpha, and index 8 (destination colour) gives 7, destination alpha.
constexpr uint32_t kBlendAlpha[12] = {1, 2, 5, 6, 5, 6, 7, 8, 7, 8, 14, 15};
// Depth comparisons are mirrored for the reversed depth buffer.
constexpr uint32_t kDepthCompare[8] = {1, 5, 3, 7, 2, 6, 4, 8};
// D3D11 has no point fill, so index 0 shares wireframe (2) with index 1.
constexpr uint32_t kFill[3] = {2, 2, 3};
constexpr uint32_t kCull[3] = {1, 2, 3};
// Spreads the three filter bits to D3D11's bits 0, 2 and 4: kind 5, mip and minification linear,
// gives 1 + 16 = 17. Kind 8 is anisotropic.
constexpr uint32_t kFilter[9] = {0, 1, 4, 5, 16, 17, 20, 21, 85};
// Address modes 0-4 and 6; 5 and 7 have no mode and count as out of range.
constexpr uint32_t kAddress[8] = {1, 2, 3, 4, 5, 0, 4, 0};
constexpr uint32_t kDefaultAddress = 2;  // clamp

const char* const kKindNames[4] = {"blend", "depth-stencil", "rasterizer", "sampler"};

// Copies the bit pattern, so FromBits restores the exact float. Keys compare these bits, which
// makes 0.0 and -0.0 different keys.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// A field value within [0, limit], else the default (noting the fault).
uint32_t Bounded(uint32_t value, uint32_t limit, uint32_t fallback, bool* outOfRange) {
  // The limit is inclusive and must be the last index of the table the value later selects from,
  // such as 11 for the 12 blend factors. The flag is only ever set here, so one flag can collect
  // the result of many fields.
  if (value <= limit) return value;
  *outOfRange = true;
  return fallback;
}

// Comparing bytes gives the map a strict order even when a word holds the bits of a NaN, which
// comparing as floats would not.
o3dStateCaches::Key3 ToKey3(const std::array<uint32_t, 3>& words) {
  o3dStateCaches::Key3 key;
  std::memcpy(key.data(), words.data(), 12);
  return key;
}

}  // namespace

o3dBlendDesc o3dDefaultBlendDesc() {
  o3dBlendDesc d{};
  d.srcBlend = o3dBlend_One;
  d.destBlend = o3dBlend_Zero;
  d.srcBlendAlpha = o3dBlend_One;
  d.destBlendAlpha = o3dBlend_Zero;
  // 15 sets all four channel bits. Blending itself stays off, since the zeroed description leaves
  // every enable at 0.
  for (uint8_t& m : d.writeMask) m = 15;
  return d;
}

// The zeroed description leaves depth and stencil disabled, so the comparisons and masks set here
// take effect once a caller switches the tests on.
o3dDepthStencilDesc o3dDefaultDepthStencilDesc() {
  o3dDepthStencilDesc d{};
  d.depthFunc = o3dCompare_LessEqual;
  d.stencilReadMask = 0xFF;
  d.stencilWriteMask = 0xFF;
  d.front.func = o3dCompare_Always;
  d.back.func = o3dCompare_Always;
  d.keyFlagC = 1;
  return d;
}

// Fill and cull match the fallbacks in PackRasterizer, so a change to one belongs in the other
// too.
o3dRasterizerDesc o3dDefaultRasterizerDesc() {
  o3dRasterizerDesc d{};
  d.fillMode = 2;
  d.cullMode = 0;
  d.depthClip = 1;
  return d;
}

// Answers whether destruction may go on. False means a lookup took a new reference before the lock
// was gained. An object detached by DestroyMap has no cache and answers true without locking.
bool o3dStateObject::BeginDestroy() { return caches_ == nullptr || caches_->EraseIfUnused(this); }

o3dBlendState::~o3dBlendState() {
  if (d3d_ != nullptr) d3d_->Release();
}
o3dDepthStencilState::~o3dDepthStencilState() {
  if (d3d_ != nullptr) d3d_->Release();
}
o3dRasterizerState::~o3dRasterizerState() {
  // Either entry can be null, after a failed build or after ReleaseDeviceObjects.
  for (auto* r : d3d_) {
    if (r != nullptr) r->Release();
  }
}
o3dSamplerState::~o3dSamplerState() {
  if (auto* s = d3d_.exchange(nullptr)) s->Release();
}

o3dStateCaches::o3dStateCaches(sd3d::Device* device, oLockable* lock, uint32_t maxAnisotropy, uint32_t featureLevel,
                               const float* mipLodBias)
    : device_(device),
      lock_(lock),
      maxAnisotropy_(maxAnisotropy),
      featureLevel_(featureLevel),
      mipLodBias_(mipLodBias) {}

// After an explicit DestroyAll the maps are empty and this second pass does nothing.
o3dStateCaches::~o3dStateCaches() { DestroyAll(); }

// Word 0 holds alpha-to-coverage in bit 0, the enables in 1-8, colour op 9-11, source 12-15,
// destination 16-19, then alpha op 20-22, source 23-26 and destination 27-30. Word 1 holds four
// mask bits per target. The default description packs to 0x00801000 and 0xFFFFFFFF. BuildBlend
// decodes the same positions, so both must change together.
std::array<uint32_t, 2> o3dStateCaches::PackBlend(const o3dBlendDesc& desc, bool* outOfRange) {
  bool bad = false;
  uint32_t enables = 0;
  uint32_t masks = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    if (desc.enable[i] != 0) enables |= 1u << i;
    // An oversized mask is flagged but keeps its low four bits: 18 becomes 2, not the default 15.
    if (desc.writeMask[i] > 15) bad = true;
    masks |= uint32_t{desc.writeMask[i] & 15u} << (4 * i);
  }
  uint32_t src = Bounded(desc.srcBlend, 11, o3dBlend_One, &bad);
  uint32_t dest = Bounded(desc.destBlend, 11, o3dBlend_Zero, &bad);
  uint32_t op = Bounded(desc.blendOp, 4, 0, &bad);
  uint32_t srcA = Bounded(desc.srcBlendAlpha, 11, o3dBlend_One, &bad);
  uint32_t destA = Bounded(desc.destBlendAlpha, 11, o3dBlend_Zero, &bad);
  uint32_t opA = Bounded(desc.blendOpAlpha, 4, 0, &bad);
  // With no target blending, the factors and ops have no effect, so they are reset to let all such
  // descriptions share a key. The range checks have already run, so bad values are still reported.
  if (enables == 0) {
    src = o3dBlend_One, dest = o3dBlend_Zero, op = 0;
    srcA = o3dBlend_One, destA = o3dBlend_Zero, opA = 0;
  }
  const uint32_t w0 = (desc.alphaToCoverage != 0 ? 1u : 0u) | enables << 1 | op << 9 | src << 12 | dest << 16 |
                      opA << 20 | srcA << 23 | destA << 27;
  if (outOfRange != nullptr) *outOfRange = bad;
  return {w0, masks};
}

// Word 0 holds depth write in bit 0, the comparison in 1-3, eight three-bit stencil fields from
// bit 4 (front, then back) and the key flags in 28-30. Word 1 holds the read mask, then the write
// mask.
std::array<uint32_t, 2> o3dStateCaches::PackDepthStencil(const o3dDepthStencilDesc& desc, bool* outOfRange) {
  bool bad = false;
  uint32_t write = 0, func = o3dCompare_Always;
  // Disabled depth packs as no write and always pass, the same key as an enabled test with those
  // settings. BuildDepthStencil turns that pair back into depth off.
  if (desc.depthEnable != 0) {
    write = desc.depthWrite != 0 ? 1 : 0;
    func = Bounded(desc.depthFunc, 7, o3dCompare_LessEqual, &bad);
  }
  uint32_t s[8] = {0, 0, 0, o3dCompare_Always, 0, 0, 0, o3dCompare_Always};
  if (desc.stencilEnable != 0) {
    const uint32_t given[8] = {desc.front.failOp, desc.front.depthFailOp, desc.front.passOp, desc.front.func,
                               desc.back.failOp,  desc.back.depthFailOp,  desc.back.passOp,  desc.back.func};
    // Every fourth field is a comparison and falls back to always; the others are operations and
    // fall back to 0, keep.
    for (int i = 0; i < 8; ++i) s[i] = Bounded(given[i], 7, (i % 4) == 3 ? uint32_t{o3dCompare_Always} : 0u, &bad);
  }
  if (desc.keyFlagA > 1 || desc.keyFlagB > 1 || desc.keyFlagC > 1) bad = true;
  uint32_t w0 = write | func << 1;
  for (int i = 0; i < 8; ++i) w0 |= s[i] << (4 + 3 * i);
  // BuildDepthStencil does not read these three bits; they only keep otherwise equal descriptions
  // in separate objects.
  w0 |= uint32_t{desc.keyFlagA & 1u} << 28 | uint32_t{desc.keyFlagB & 1u} << 29 | (desc.keyFlagC & 1u) << 30;
  const uint32_t w1 = uint32_t{desc.stencilReadMask} | uint32_t{desc.stencilWriteMask} << 8;
  if (outOfRange != nullptr) *outOfRange = bad;
  return {w0, w1};
}

std::array<uint32_t, 3> o3dStateCaches::PackRasterizer(const o3dRasterizerDesc& desc, bool* outOfRange) {
  bool bad = false;
  const uint32_t fill = Bounded(desc.fillMode, 2, 2, &bad);
  const uint32_t cull = Bounded(desc.cullMode, 2, 0, &bad);
  const uint32_t w2 = fill | cull << 2 | (desc.depthClip != 0 ? 1u : 0u) << 4;
  if (outOfRange != nullptr) *outOfRange = bad;
  // The biases enter the key as raw bits with no range check; BuildRasterizer limits the depth
  // bias when it converts it.
  return {Bits(desc.depthBias), Bits(desc.slopeScaledDepthBias), w2};
}

// Word 0 holds the filter in bits 0-3, the addresses in 4-12, anisotropy 13-17, maximum LOD 18-21,
// minimum LOD 22-25 and the key bits in 26-31. Unlike the other packers it depends on the device's
// anisotropy limit and bias.
std::array<uint32_t, 3> o3dStateCaches::PackSampler(const o3dSamplerDesc& desc, bool* outOfRange) const {
  bool bad = false;
  uint32_t kind = Bounded(desc.filterKind, 8, 0, &bad);
  uint32_t address[3] = {desc.addressU, desc.addressV, desc.addressW};
  bool border = false;
  for (uint32_t& a : address) {
    // The range test comes first because it guards the table index.
    if (a > 7 || kAddress[a] == 0) {
      bad = true;
      a = kDefaultAddress;
    }
    if (a == 3) border = true;
  }
  uint32_t anisotropy = 1;
  if (kind == 8) {
    // A request of 0 counts as 1, and with a device limit of 16 a request of 20 gives 16. The cap
    // of 31 below keeps the value within its five bits.
    anisotropy = desc.maxAnisotropy == 0 ? 1 : std::min(maxAnisotropy_, desc.maxAnisotropy);
    if (anisotropy > 31) anisotropy = 31;
  }
  const uint32_t maxLod = Bounded(desc.maxLod, 15, 15, &bad);
  const uint32_t minLod = Bounded(desc.minLod, 15, 15, &bad);
  float bias = desc.lodBias;
  // Clearing bit 0 turns kind 7 into 6. Only the description's own bias is dropped; the shared one
  // is still added below.
  if (maxLod == minLod) {
    // One mip level: no mip filtering and no bias.
    if (kind < 8) kind &= ~1u;
    bias = 0.0f;
  }
  if ((desc.keyBitsA >> 4) != 0 || (desc.keyBitsB >> 2) != 0) bad = true;
  const uint32_t w0 = kind | address[0] << 4 | address[1] << 7 | address[2] << 10 | anisotropy << 13 | maxLod << 18 |
                      minLod << 22 | (desc.keyBitsA & 15u) << 26 | (desc.keyBitsB & 3u) << 30;
  // The shared bias becomes part of the key, so after it changes the same description yields a new
  // object, while existing ones keep the old bias.
  const float totalBias = (mipLodBias_ != nullptr ? *mipLodBias_ : 0.0f) + bias;
  if (outOfRange != nullptr) *outOfRange = bad;
  // Without an address of 3 the colour packs as 0, so it does not split such samplers into
  // separate objects.
  return {w0, Bits(totalBias), border ? desc.borderColour : 0u};
}

void o3dStateCaches::BuildBlend(o3dBlendState* state) {
  const uint32_t w0 = state->key_[0], w1 = state->key_[1];
  sd3d::BlendDesc d{};
  d.alphaToCoverageEnable = static_cast<int32_t>(w0 & 1);
  bool independent = false;
  for (uint32_t i = 0; i < 8; ++i) {
    sd3d::RenderTargetBlendDesc& t = d.renderTarget[i];
    t.renderTargetWriteMask = static_cast<uint8_t>((w1 >> (4 * i)) & 15);
    if (t.renderTargetWriteMask != (w1 & 15)) independent = true;
    if (((w0 >> (i + 1)) & 1) == 0) continue;
    t.blendEnable = 1;
    // Four bits could reach 15, past the 12 table entries, but PackBlend has bounded the factors
    // to 11.
    t.srcBlend = kBlendColour[(w0 >> 12) & 15];
    t.destBlend = kBlendColour[(w0 >> 16) & 15];
    // D3D11 numbers its blend operations from 1, the key from 0.
    t.blendOp = ((w0 >> 9) & 7) + 1;
    t.srcBlendAlpha = kBlendAlpha[(w0 >> 23) & 15];
    t.destBlendAlpha = kBlendAlpha[(w0 >> 27) & 15];
    t.blendOpAlpha = ((w0 >> 20) & 7) + 1;
  }
  d.independentBlendEnable = independent ? 1 : 0;
  state->alphaToCoverage_ = static_cast<uint8_t>(w0 & 1);
  state->writesColour_ = w1 != 0 ? 1 : 0;
  o3dCheckResult(device_->CreateBlendState(&d, &state->d3d_), device_, kStateCachesSource, __LINE__);
}

void o3dStateCaches::BuildDepthStencil(o3dDepthStencilState* state) {
  const uint32_t w0 = state->key_[0], w1 = state->key_[1];
  sd3d::DepthStencilDesc d{};
  const uint32_t write = w0 & 1, func = (w0 >> 1) & 7;
  // Always with no write is how PackDepthStencil encodes depth off. Otherwise the comparison is
  // mirrored: less-or-equal (3) becomes D3D11's greater-or-equal (7).
  if (func != o3dCompare_Always || write == 1) {
    d.depthEnable = 1;
    d.depthWriteMask = write;
    d.depthFunc = kDepthCompare[func];
  }
  // Bits 4-24 against their values with the stencil off (keep, ..., always).
  if (((w0 >> 4) & 0x1FFFFF) != (7u << 9)) {
    d.stencilEnable = 1;
    // Decodes four neighbouring three-bit fields, adding 1 because D3D11 counts from 1. Stencil
    // comparisons are not mirrored. The front face starts at bit 4 and the back at 4 + 4 * 3 = 16.
    auto face = [&](int first) {
      return sd3d::StencilOpDesc{((w0 >> first) & 7) + 1, ((w0 >> (first + 3)) & 7) + 1, ((w0 >> (first + 6)) & 7) + 1,
                                 ((w0 >> (first + 9)) & 7) + 1};
    };
    d.frontFace = face(4);
    d.backFace = face(16);
    d.stencilReadMask = static_cast<uint8_t>(w1 & 0xFF);
    d.stencilWriteMask = static_cast<uint8_t>((w1 >> 8) & 0xFF);
  }
  o3dCheckResult(device_->CreateDepthStencilState(&d, &state->d3d_), device_, kStateCachesSource, __LINE__);
}

void o3dStateCaches::BuildRasterizer(o3dRasterizerState* state) {
  const uint32_t w2 = state->key_[2];
  sd3d::RasterizerDesc d{};
  d.fillMode = kFill[std::min(w2 & 3, 2u)];
  d.cullMode = kCull[std::min((w2 >> 2) & 3, 2u)];
  // Reversed depth: the biases change sign. Values beyond the integer range
  // (or not numbers) are limited instead of overflowing the conversion.
  const double scaled = static_cast<double>(FromBits(state->key_[0])) * 16777215.0;
  // NaN has to be replaced before the limits and the integer conversion. The lower limit is
  // -2147483647 so that the negation below cannot overflow. A bias of 0.5 scales to 8388607.5,
  // truncates to 8388607 and ends as -8388607.
  double truncated = std::isnan(scaled) ? 0.0 : std::trunc(scaled);
  truncated = std::min(2147483647.0, std::max(-2147483647.0, truncated));
  d.depthBias = -static_cast<int32_t>(truncated);
  d.slopeScaledDepthBias = -FromBits(state->key_[1]);
  d.depthClipEnable = static_cast<int32_t>((w2 >> 4) & 1);
  // Builds two variants, indexed by whether the scissor test is on, because D3D11 fixes that
  // switch inside the rasterizer state.
  for (int scissor = 0; scissor < 2; ++scissor) {
    d.scissorEnable = scissor;
    if (!o3dCheckResult(device_->CreateRasterizerState(&d, &state->d3d_[scissor]), device_, kStateCachesSource,
                        __LINE__)) {
      // Drops the first variant if the second fails, so the object holds both or neither.
      if (state->d3d_[0] != nullptr) state->d3d_[0]->Release();
      state->d3d_[0] = state->d3d_[1] = nullptr;
      return;
    }
  }
}

void o3dStateCaches::BuildSampler(o3dSamplerState* state) {
  const uint32_t w0 = state->key_[0], w2 = state->key_[2];
  sd3d::SamplerDesc d{};
  d.filter = kFilter[std::min(w0 & 15, 8u)];
  d.addressU = kAddress[(w0 >> 4) & 7];
  d.addressV = kAddress[(w0 >> 7) & 7];
  d.addressW = kAddress[(w0 >> 10) & 7];
  d.mipLodBias = FromBits(state->key_[1]);
  d.maxAnisotropy = (w0 >> 13) & 31;
  d.comparisonFunc = 1;
  // The key stores 0xAARRGGBB while D3D11 wants red, green, blue, alpha: 0x80FF0000 gives {1, 0,
  // 0, 0.502}.
  d.borderColor[0] = static_cast<float>((w2 >> 16) & 255) / 255.0f;
  d.borderColor[1] = static_cast<float>((w2 >> 8) & 255) / 255.0f;
  d.borderColor[2] = static_cast<float>(w2 & 255) / 255.0f;
  d.borderColor[3] = static_cast<float>((w2 >> 24) & 255) / 255.0f;
  d.minLod = static_cast<float>((w0 >> 22) & 15);
  // Feature levels up to 9_3 get no upper limit, so the packed maximum LOD has no effect there.
  d.maxLod = featureLevel_ > sd3d::kFeatureLevel9_3 ? static_cast<float>((w0 >> 18) & 15) : FLT_MAX;
  sd3d::SamplerState* made = nullptr;
  o3dCheckResult(device_->CreateSamplerState(&d, &made), device_, kStateCachesSource, __LINE__);
  // The swap installs the new sampler in one atomic step and releases any previous one. After a
  // failed creation the pointer is null.
  if (sd3d::SamplerState* old = state->d3d_.exchange(made)) old->Release();
}

template <typename Map, typename Key, typename Object, typename Build>
Object* o3dStateCaches::Lookup(oLockable* lock, Map& map, const Key& key, const std::array<uint32_t, 3>& words,
                               o3dStateCaches* caches, o3dStateKind kind, Build build) {
  // The lock is held through the build, so a second thread asking for the same new key waits and
  // receives the finished object instead of building another.
  oScopedLock<oLockable> guard(*lock);
  auto [it, inserted] = map.try_emplace(key, nullptr);
  if (!inserted) {
    // Adding the reference under the lock is what lets EraseIfUnused trust its own count check.
    it->second->AddRef();
    return it->second;
  }
  Object* object = new Object(caches, kind, words);
  // The entry goes in before the build and stays there if creation fails, so later lookups return
  // the same object without trying again. The map's pointer adds no reference.
  it->second = object;
  build(object);
  return object;
}

o3dBlendState* o3dStateCaches::GetBlendState(const o3dBlendDesc& desc) {
  bool bad = false;
  const auto k = PackBlend(desc, &bad);
  // Testing bad first keeps valid descriptions from using up the flag. The atomic exchange lets
  // only one thread log for this kind.
  if (bad && !logged_[0].exchange(true))
    o3dLog("State description out of range (%s): mapped to defaults", kKindNames[0]);
  // The map key and the words stored in the object come from the same packing, because
  // EraseIfUnused rebuilds the key from those words.
  return Lookup<decltype(blend_), Key2, o3dBlendState>(lock_, blend_, uint64_t{k[1]} << 32 | k[0], {k[0], k[1], 0},
                                                       this, o3dStateKind::Blend,
                                                       [this](o3dBlendState* s) { BuildBlend(s); });
}

o3dDepthStencilState* o3dStateCaches::GetDepthStencilState(const o3dDepthStencilDesc& desc) {
  bool bad = false;
  const auto k = PackDepthStencil(desc, &bad);
  if (bad && !logged_[1].exchange(true))
    o3dLog("State description out of range (%s): mapped to defaults", kKindNames[1]);
  return Lookup<decltype(depthStencil_), Key2, o3dDepthStencilState>(
      lock_, depthStencil_, uint64_t{k[1]} << 32 | k[0], {k[0], k[1], 0}, this, o3dStateKind::DepthStencil,
      [this](o3dDepthStencilState* s) { BuildDepthStencil(s); });
}

o3dRasterizerState* o3dStateCaches::GetRasterizerState(const o3dRasterizerDesc& desc) {
  bool bad = false;
  const auto k = PackRasterizer(desc, &bad);
  if (bad && !logged_[2].exchange(true))
    o3dLog("State description out of range (%s): mapped to defaults", kKindNames[2]);
  return Lookup<decltype(rasterizer_), Key3, o3dRasterizerState>(lock_, rasterizer_, ToKey3(k), k, this,
                                                                 o3dStateKind::Rasterizer,
                                                                 [this](o3dRasterizerState* s) { BuildRasterizer(s); });
}

o3dSamplerState* o3dStateCaches::GetSamplerState(const o3dSamplerDesc& desc) {
  bool bad = false;
  const auto k = PackSampler(desc, &bad);
  if (bad && !logged_[3].exchange(true))
    o3dLog("State description out of range (%s): mapped to defaults", kKindNames[3]);
  return Lookup<decltype(sampler_), Key3, o3dSamplerState>(lock_, sampler_, ToKey3(k), k, this, o3dStateKind::Sampler,
                                                           [this](o3dSamplerState* s) { BuildSampler(s); });
}

bool o3dStateCaches::EraseIfUnused(o3dStateObject* object) {
  oScopedLock<oLockable> guard(*lock_);
  // The count is read again under the lock, since Lookup may have handed the object out after it
  // reached zero. The entry then stays and the object lives on.
  if (object->RefCount() != 0) return false;
  const auto& w = object->key_;
  switch (object->kind_) {
    case o3dStateKind::Blend:
      // This must form the key exactly as the getter did, or the map would keep a pointer to a
      // destroyed object.
      blend_.erase(uint64_t{w[1]} << 32 | w[0]);
      break;
    case o3dStateKind::DepthStencil:
      depthStencil_.erase(uint64_t{w[1]} << 32 | w[0]);
      break;
    case o3dStateKind::Rasterizer:
      rasterizer_.erase(ToKey3(w));
      break;
    case o3dStateKind::Sampler:
      sampler_.erase(ToKey3(w));
      break;
  }
  return true;
}

size_t o3dStateCaches::Count(o3dStateKind kind) const {
  switch (kind) {
    case o3dStateKind::Blend:
      return blend_.size();
    case o3dStateKind::DepthStencil:
      return depthStencil_.size();
    case o3dStateKind::Rasterizer:
      return rasterizer_.size();
    case o3dStateKind::Sampler:
      return sampler_.size();
  }
  return 0;
}

// The objects stay cached and counted but lose their device state. Nulling each pointer keeps the
// destructors from releasing it a second time.
void o3dStateCaches::ReleaseDeviceObjects() {
  oScopedLock<oLockable> guard(*lock_);
  for (auto& [key, s] : blend_) {
    if (s->d3d_ != nullptr) s->d3d_->Release();
    s->d3d_ = nullptr;
  }
  for (auto& [key, s] : depthStencil_) {
    if (s->d3d_ != nullptr) s->d3d_->Release();
    s->d3d_ = nullptr;
  }
  for (auto& [key, s] : rasterizer_) {
    for (auto*& r : s->d3d_) {
      if (r != nullptr) r->Release();
      r = nullptr;
    }
  }
  for (auto& [key, s] : sampler_) {
    if (auto* old = s->d3d_.exchange(nullptr)) old->Release();
  }
}

template <typename Map, typename Object>
void o3dStateCaches::DestroyMap(Map& map) {
  // Whatever still holds these objects loses them: they die with the device.
  while (!map.empty()) {
    Object* object = map.begin()->second;
    // The entry is removed and the object detached before any release, so BeginDestroy does not go
    // back into the cache for it.
    map.erase(map.begin());
    object->caches_ = nullptr;
    while (object->RefCount() > 1) object->Release();
    // The loop above stops at one so that the count is never read after the release that destroys
    // the object.
    object->Release();
  }
}

// References held elsewhere, such as those in a captured state block, are used up here, so their
// holders must not touch or release these objects afterwards.
void o3dStateCaches::DestroyAll() {
  DestroyMap<decltype(blend_), o3dBlendState>(blend_);
  DestroyMap<decltype(depthStencil_), o3dDepthStencilState>(depthStencil_);
  DestroyMap<decltype(rasterizer_), o3dRasterizerState>(rasterizer_);
  DestroyMap<decltype(sampler_), o3dSamplerState>(sampler_);
}
