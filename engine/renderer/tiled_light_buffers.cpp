/*
 * Rearranges flat light records into the float order the GPU buffers declare. Point, spot and tube
 * calls share one path: make room, zero the count, lock, copy, unlock, then publish the new count,
 * so a failure on the way leaves the kind empty. A call replaces what its kind held and does not
 * append, so a kind's lights must arrive in a single call per frame. Directional lights take a
 * similar path but are read from light objects and reordered, so that the shadow caster comes
 * first.
 */
#include "engine/renderer/tiled_light_buffers.h"

#include <xmmintrin.h>

#include <cstring>

#include "engine/renderer/light_param_object.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

constexpr uint16_t kTypedBufferUsage = 0x220;
constexpr uint16_t kStructuredBufferUsage = 0x620;
constexpr uint32_t kLockDiscard = 3;
// Point buffers are sized and locked in bytes, the structured ones in elements, so this factor
// appears in the point path alone.
constexpr uint32_t kPointElementBytes = 16;
// Instance record sizes in floats.
constexpr uint32_t kPointRecordFloats = 8;
// Strides of the incoming records, which are longer than what is uploaded: a spot sends 9 floats
// to A and 5 to B, leaving float 14 behind.
constexpr uint32_t kSpotRecordFloats = 15;
// A tube sends 7 floats to A and 4 to B; floats 9 to 11 and 14 to 18 are skipped.
constexpr uint32_t kTubeRecordFloats = 19;

o3dVertexDeclaration* MakeLightDeclaration(o3dDevice* device, const o3dVertexElement* elements, uint32_t count) {
  return device != nullptr ? device->GetVertexDeclaration(elements, count, 2, -1) : nullptr;
}

float* LockLightFloats(o3dVertexBuffer* buffer, uint32_t elements) {
  return static_cast<float*>(buffer->Lock(0, elements, kLockDiscard));
}

void PutLightFloats(float** out, const float* source, uint32_t n) {
  std::memcpy(*out, source, n * sizeof(float));
  *out += n;
}

}  // namespace

// The order and width of the elements here must match the order in which the Add methods write
// their floats, since those copy without consulting the declarations.
TiledLightBuffers::TiledLightBuffers(o3dDevice* device) : device_(device) {
  const uint32_t f3 = o3dFormat_R32G32B32f_In32, f1 = o3dFormat_R32f_In32;
  const o3dVertexElement spotA[] = {{f3, "PositionWS", 0},
                                    {f3, "DirectionLS", 0},
                                    {f1, "RadiusPerMetre", 0},
                                    {f1, "StartRange", 0},
                                    {f1, "EndRange", 0}};
  const o3dVertexElement spotB[] = {{f3, "Colour", 0}, {f1, "InnerRange", 0}, {f1, "CosHalfAngle", 0}};
  const o3dVertexElement tubeA[] = {{f3, "PositionWS", 0}, {f3, "PositionWS", 1}, {f1, "Radius", 0}};
  const o3dVertexElement tubeB[] = {{f3, "Colour", 0}, {f1, "InnerRange", 0}};
  // Nine floats per entry, the stride that UploadDirectionalLights steps by.
  const o3dVertexElement directional[] = {{f3, "Colour", 0}, {f3, "Direction", 0}, {f3, "ShadowCollectMask", 0}};
  spotA_ = MakeLightDeclaration(device_, spotA, 5);
  spotB_ = MakeLightDeclaration(device_, spotB, 3);
  tubeA_ = MakeLightDeclaration(device_, tubeA, 3);
  tubeB_ = MakeLightDeclaration(device_, tubeB, 2);
  directionalDeclaration_ = MakeLightDeclaration(device_, directional, 3);
}

TiledLightBuffers::~TiledLightBuffers() {
  // Buffers and declarations are released here; the device is only borrowed.
  for (Kind* kind : {&points_, &spots_, &tubes_, &directional_}) ReleaseKind(kind);
  for (o3dVertexDeclaration* declaration : {spotA_, spotB_, tubeA_, tubeB_, directionalDeclaration_}) {
    if (declaration != nullptr) declaration->Release();
  }
}

void TiledLightBuffers::ReleaseKind(Kind* kind) {
  for (o3dVertexBuffer** buffer : {&kind->a, &kind->b}) {
    if (*buffer != nullptr) (*buffer)->Release();
    *buffer = nullptr;
  }
  // Zero capacity makes the next Grow create the buffers afresh instead of keeping null ones.
  kind->capacity = 0;
  kind->count = 0;
}

// Keeps the buffers while they are large enough, otherwise drops both and creates new ones of
// exactly the requested size. With capacity 8, a count of 5 changes nothing and a count of 12
// reallocates to 12. Old contents are lost, which is harmless because callers rewrite the kind
// afterwards.
bool TiledLightBuffers::Grow(Kind* kind, uint32_t count, o3dVertexDeclaration* declarationA,
                             o3dVertexDeclaration* declarationB) {
  if (kind->capacity >= count && kind->capacity != 0) return true;
  ReleaseKind(kind);
  if (device_ == nullptr) return false;
  // A count of zero still gets a buffer of one element.
  const uint32_t n = count > 1 ? count : 1;
  // A null first declaration means typed buffers for points only; for another kind it means the
  // declaration is absent, and the call fails.
  const bool typed = declarationA == nullptr && kind == &points_;
  if (!typed && declarationA == nullptr) return false;
  kind->a = typed ? device_->CreateVertexBuffer(nullptr, n * kPointElementBytes, kTypedBufferUsage)
                  : device_->CreateVertexBuffer(declarationA, n, kStructuredBufferUsage);
  if (typed) {
    kind->b = device_->CreateVertexBuffer(nullptr, n * kPointElementBytes, kTypedBufferUsage);
  } else if (declarationB != nullptr) {
    kind->b = device_->CreateVertexBuffer(declarationB, n, kStructuredBufferUsage);
  }
  const bool pair = typed || declarationB != nullptr;
  // A kind is usable only with all its buffers, so a half-made pair is released as a whole.
  if (kind->a == nullptr || (pair && kind->b == nullptr)) {
    ReleaseKind(kind);
    return false;
  }
  kind->capacity = n;
  return true;
}

int32_t TiledLightBuffers::AddPointLights(const void* records, uint32_t count) {
  if (!Grow(&points_, count, nullptr, nullptr)) return 0;
  points_.count = 0;
  if (count > 0 && records != nullptr) {
    float* a = LockLightFloats(points_.a, count * kPointElementBytes);
    // The second lock is tried only after the first succeeded, so a null b covers both failures,
    // and a must then be unlocked before leaving.
    float* b = a != nullptr ? LockLightFloats(points_.b, count * kPointElementBytes) : nullptr;
    if (b == nullptr) {
      if (a != nullptr) o3dStreamBuffer::Unlock(points_.a, 0);
      return 0;
    }
    const float* r = static_cast<const float*>(records);
    for (uint32_t i = 0; i < count; ++i, r += kPointRecordFloats, a += 4, b += 4) {
      // A: position and radius (floats 0-2 and 7); B: colour and inner
      // range (floats 3-6, already in order).
      const __m128 low = _mm_loadu_ps(r), high = _mm_loadu_ps(r + 4);
      const __m128 mixed = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 3, 2, 2));  // (r2, r2, r7, r7)
      _mm_storeu_ps(a, _mm_shuffle_ps(low, mixed, _MM_SHUFFLE(2, 0, 1, 0)));    // (r0, r1, r2, r7)
      // Starting at float 3, this load straddles the two halves read above and so needs the
      // unaligned form.
      _mm_storeu_ps(b, _mm_loadu_ps(r + 3));
    }
    o3dStreamBuffer::Unlock(points_.a, 0xFFFFFFFFu);
    o3dStreamBuffer::Unlock(points_.b, 0xFFFFFFFFu);
  }
  points_.count = count;
  return static_cast<int32_t>(count);
}

int32_t TiledLightBuffers::AddSpotLights(const void* records, uint32_t count) {
  if (!Grow(&spots_, count, spotA_, spotB_)) return 0;
  // Zeroed before locking, so that a failed lock does not leave the previous count standing.
  spots_.count = 0;
  if (count > 0 && records != nullptr) {
    float* a = LockLightFloats(spots_.a, count);
    float* b = a != nullptr ? LockLightFloats(spots_.b, count) : nullptr;
    if (b == nullptr) {
      if (a != nullptr) o3dStreamBuffer::Unlock(spots_.a, 0);
      return 0;
    }
    const float* r = static_cast<const float*>(records);
    // Only r is advanced here; PutLightFloats moves a and b on by what it writes.
    for (uint32_t i = 0; i < count; ++i, r += kSpotRecordFloats) {
      PutLightFloats(&a, r, 3);       // position
      PutLightFloats(&a, r + 9, 3);   // direction in light space
      PutLightFloats(&a, r + 12, 1);  // radius per metre
      PutLightFloats(&a, r + 7, 2);   // start and end range
      PutLightFloats(&b, r + 3, 3);   // colour
      PutLightFloats(&b, r + 6, 1);   // inner range
      PutLightFloats(&b, r + 13, 1);  // cosine of the half angle
    }
    o3dStreamBuffer::Unlock(spots_.a, 0xFFFFFFFFu);
    o3dStreamBuffer::Unlock(spots_.b, 0xFFFFFFFFu);
  }
  spots_.count = count;
  return static_cast<int32_t>(count);
}

int32_t TiledLightBuffers::AddTubeLights(const void* records, uint32_t count) {
  if (!Grow(&tubes_, count, tubeA_, tubeB_)) return 0;
  tubes_.count = 0;
  if (count > 0 && records != nullptr) {
    float* a = LockLightFloats(tubes_.a, count);
    float* b = a != nullptr ? LockLightFloats(tubes_.b, count) : nullptr;
    if (b == nullptr) {
      if (a != nullptr) o3dStreamBuffer::Unlock(tubes_.a, 0);
      return 0;
    }
    const float* r = static_cast<const float*>(records);
    for (uint32_t i = 0; i < count; ++i, r += kTubeRecordFloats) {
      PutLightFloats(&a, r, 6);       // both end positions
      PutLightFloats(&a, r + 13, 1);  // radius
      PutLightFloats(&b, r + 6, 3);   // colour
      PutLightFloats(&b, r + 12, 1);  // inner range
    }
    o3dStreamBuffer::Unlock(tubes_.a, 0xFFFFFFFFu);
    o3dStreamBuffer::Unlock(tubes_.b, 0xFFFFFFFFu);
  }
  tubes_.count = count;
  return static_cast<int32_t>(count);
}

// Entry 0 is reserved for the light picked below and the others follow in their given order. With
// three lights of which the second casts shadows, lights 0, 1, 2 go to entries 1, 0, 2; if none
// casts, they go to 1, 2, 0.
void TiledLightBuffers::UploadDirectionalLights(LightProvider* provider, void* scene) {
  LightParamObject* const* lights = nullptr;
  uint32_t count = provider != nullptr ? provider->GetDirectionalLights(scene, &lights) : 0;
  if (lights == nullptr) count = 0;
  const uint32_t entries = count > 1 ? count : 1;
  if (!Grow(&directional_, entries, directionalDeclaration_, nullptr)) return;
  directional_.count = 0;
  float* out = LockLightFloats(directional_.a, entries);
  if (out == nullptr) return;
  // The filler entry has no colour and an empty mask, but still a direction of unit length.
  if (count == 0) {
    const float black[9] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(out, black, sizeof(black));
  } else {
    // Entry 0 belongs to the first shadow caster, or else to the last light.
    uint32_t first = count - 1;
    for (uint32_t i = 0; i < count; ++i) {
      if (lights[i] != nullptr && lights[i]->castsShadows != 0) {
        first = i;
        break;
      }
    }
    uint32_t next = 1;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t entry = i == first ? 0 : next++;
      float* e = out + entry * 9;
      const LightParamObject* light = lights[i];
      // The mask follows the entry, not the light: entries 0, 1 and 2 each select one channel, and
      // later entries select none.
      const float mask[3] = {entry == 0 ? 1.0f : 0.0f, entry == 1 ? 1.0f : 0.0f, entry == 2 ? 1.0f : 0.0f};
      if (light != nullptr) {
        const float colour[3] = {light->colour.x(), light->colour.y(), light->colour.z()};
        const float direction[3] = {light->direction.x(), light->direction.y(), light->direction.z()};
        std::memcpy(e, colour, sizeof(colour));
        std::memcpy(e + 3, direction, sizeof(direction));
      } else {
        // A null light keeps its entry, zeroed, so the numbering of the others does not shift.
        std::memset(e, 0, 6 * sizeof(float));
      }
      std::memcpy(e + 6, mask, sizeof(mask));
    }
  }
  o3dStreamBuffer::Unlock(directional_.a, 0xFFFFFFFFu);
  // Counts the filler too, so after a successful upload this is at least 1.
  directional_.count = entries;
}
