/*
 * Collects debug lines, triangles, text and quads into one vertex batch per primitive kind and
 * space, then draws them with three built-in effects. The Add and DrawText calls reserve room in a
 * batch and write finished vertices straight into it; when Reserve gives null the shape is dropped
 * whole. World shapes keep world positions and get the view-projection at Render, while screen
 * shapes are turned from pixels into -1..1 as they are added, so SetScreenSize must come before
 * them. Render applies an effect for each group of batches that holds something. Effects are
 * shared between the DebugDraw objects of one effect system through a global list.
 */
#include "src/core/o3dx/debug_draw.h"

#include <cmath>
#include <cstring>

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/debug_draw_effects.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/string.h"

namespace {

// Three floats' worth of precision is all the sphere and cone angles need; rings and rims close
// only to within rounding.
constexpr float kPi = 3.14159265358979323846f;
// Indices into declarations_. The bytes per vertex that the writers must match are 16, 12, 24 and
// 20: a position of 12 or 8 bytes, a 4-byte colour and, for the textured ones, 8 bytes of texture
// coordinates.
constexpr uint32_t kColoured3D = 0, kColoured2D = 1, kTextured3D = 2, kTextured2D = 3;

// Head of a singly linked list with one record per effect system. A record takes no reference on
// its system; each DebugDraw holds one for as long as it uses the record.
DebugDrawEffects* gEffectsList = nullptr;

// Advances the caller's own pointer, so consecutive calls lay fields end to end with no padding.
void Put(uint8_t*& at, const void* value, size_t bytes) {
  std::memcpy(at, value, bytes);
  at += bytes;
}
// Writes the 16-byte coloured 3D vertex; the point's w is not stored.
void PutPoint3(uint8_t*& at, const DebugVector& p, uint32_t colour) {
  const float xyz[3] = {p.x, p.y, p.z};
  Put(at, xyz, 12);
  Put(at, &colour, 4);
}

// Add and Scale set w to 1 whatever the inputs hold, so their results serve as points and offsets
// alike but w carries no meaning.
DebugVector Add(const DebugVector& a, const DebugVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 1}; }
DebugVector Scale(const DebugVector& a, float s) { return {a.x * s, a.y * s, a.z * s, 1}; }
// origin + x·axes[0] + y·axes[1] + z·axes[2]
DebugVector InFrame(const DebugVector axes[3], const DebugVector& origin, float x, float y, float z) {
  // The axes are used as they are, without normalising, so an axis of length 2 doubles the shape
  // along it.
  return {origin.x + x * axes[0].x + y * axes[1].x + z * axes[2].x,
          origin.y + x * axes[0].y + y * axes[1].y + z * axes[2].y,
          origin.z + x * axes[0].z + y * axes[1].z + z * axes[2].z, 1};
}

}  // namespace

// Returns the record already made for this system with one more reference, or loads the effects
// and puts a new record at the head of the list. Each call needs one Release.
DebugDrawEffects* DebugDrawEffects::Acquire(o3dxEffectSystem* system) {
  for (DebugDrawEffects* e = gEffectsList; e != nullptr; e = e->next) {
    if (e->system == system) {
      ++e->references;
      return e;
    }
  }
  auto* e = new DebugDrawEffects();
  e->system = system;
  // A missing image or a null system gives a null effect, and find then gives null parameters.
  // Render checks for both, so an effect that did not load only leaves its own batches undrawn.
  auto load = [system](const char* name) -> o3dxEffect* {
    const o3dxBuiltinImage* image = o3dxFindBuiltinImage(name);
    return image != nullptr && system != nullptr ? system->GetEffect(image->bytes, image->size) : nullptr;
  };
  auto find = [](o3dxEffect* effect, const char* name) {
    return effect != nullptr ? effect->FindParameter(name) : nullptr;
  };
  e->primitive = load("DebugPrimitive");
  e->primitiveTransform = find(e->primitive, "c_transform");
  e->enableZClamping = find(e->primitive, "c_enableZClamping");
  e->enableZScaling = find(e->primitive, "c_enableZScaling");
  e->forceToBackPlane = find(e->primitive, "c_forceToBackPlane");
  e->cameraPos = find(e->primitive, "c_cameraPos");
  e->zFar = find(e->primitive, "c_zFar");
  e->maxDiscernable = find(e->primitive, "c_maxDiscernable");
  e->primitiveZBuffered = find(e->primitive, "c_zbuffered");
  e->font = load("DebugFont");
  e->fontTransform = find(e->font, "c_transform");
  e->fontTexture = find(e->font, "t_font");
  e->fontZBuffered = find(e->font, "c_zbuffered");
  e->textured = load("DebugTextured");
  e->texturedTransform = find(e->textured, "c_transform");
  e->texture = find(e->textured, "t_texture");
  e->texturedZBuffered = find(e->textured, "c_zbuffered");
  e->next = gEffectsList;
  gEffectsList = e;
  return e;
}

// Only the last reference unlinks the record, releases its effects and deletes it.
void DebugDrawEffects::Release() {
  if (--references > 0) return;
  // Walking the links rather than the records lets the head and a middle record be removed by the
  // same assignment.
  for (DebugDrawEffects** link = &gEffectsList; *link != nullptr; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      break;
    }
  }
  for (o3dxEffect* effect : {primitive, font, textured}) {
    if (effect != nullptr) effect->Release();
  }
  delete this;
}

// CreateGpu has to run first because it writes its own camera and depth values, which the lines
// after it replace: zFar_ goes from 100000 to 20000 and maxDiscernable_ from 1.0e9 to 20000.
DebugDraw::DebugDraw(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity, uint32_t width,
                     uint32_t height) {
  // No render thread of its own here: the GPU set-up runs at once, so the
  // depth defaults below are the ones that hold.
  CreateGpu(effectSystem, screenCapacity, worldCapacity);
  zClamping_ = zScaling_ = forceToBackPlane_ = 0;
  cameraPosition_ = {0, 0, 0, 1};
  zFar_ = 20000.0f;
  maxDiscernable_ = 20000.0f;
  SetScreenSize(static_cast<float>(width), static_cast<float>(height));
}

DebugDraw::~DebugDraw() { ReleaseGpu(); }

// Takes references on the effect system and its device, makes the vertex declarations and sets up
// the batches. With a null system there is no device and effects_ stays null, which makes Render
// return false. The font counts as not ready afterwards, so text calls do nothing until it is set
// up.
void DebugDraw::CreateGpu(o3dxEffectSystem* effectSystem, uint32_t screenCapacity, uint32_t worldCapacity) {
  effectSystem_ = effectSystem;
  if (effectSystem_ != nullptr) effectSystem_->AddRef();
  device_ = effectSystem_ != nullptr ? effectSystem_->Device() : nullptr;
  if (device_ != nullptr) {
    device_->AddRef();
    // The order and formats of these elements must agree with the order in which PutPoint3 and the
    // screen writers put position and colour.
    const o3dVertexElement c3[] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                   {o3dFormat_B8G8R8A8un_In32, "colour", 0}};
    const o3dVertexElement c2[] = {{o3dFormat_R32G32f_In32, "position", 0}, {o3dFormat_B8G8R8A8un_In32, "colour", 0}};
    const o3dVertexElement t3[] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                   {o3dFormat_B8G8R8A8un_In32, "colour", 0},
                                   {o3dFormat_R32G32f_In32, "texCoord", 0}};
    const o3dVertexElement t2[] = {{o3dFormat_R32G32f_In32, "position", 0},
                                   {o3dFormat_B8G8R8A8un_In32, "colour", 0},
                                   {o3dFormat_R32G32f_In32, "texCoord", 0}};
    declarations_[kColoured3D] = device_->GetVertexDeclaration(c3, 2, 1, -1);
    declarations_[kColoured2D] = device_->GetVertexDeclaration(c2, 2, 1, -1);
    declarations_[kTextured3D] = device_->GetVertexDeclaration(t3, 3, 1, -1);
    declarations_[kTextured2D] = device_->GetVertexDeclaration(t2, 3, 1, -1);
  }
  // Row i sets up batches_[i], so the rows must keep the order of the batch indices. Vertices is
  // the number per primitive: 1 for points, 2 for lines, 3 for triangles, 4 for quads. The
  // textured screen triangles use the 3D layout, so their vertices take 24 bytes where the screen
  // quads' take 20.
  struct Layout {
    uint32_t type, vertices, declaration;
    bool screen;
  } layouts[kBatchCount] = {{1, 1, kColoured3D, false}, {2, 2, kColoured3D, false}, {4, 3, kColoured3D, false},
                            {4, 3, kTextured3D, false}, {6, 4, kTextured3D, false}, {1, 1, kColoured2D, true},
                            {2, 2, kColoured2D, true},  {4, 3, kColoured2D, true},  {4, 3, kTextured3D, true},
                            {6, 4, kTextured2D, true}};
  for (uint32_t i = 0; i < kBatchCount; ++i) {
    batches_[i].Init(device_, declarations_[layouts[i].declaration], layouts[i].type, layouts[i].vertices,
                     layouts[i].screen ? screenCapacity : worldCapacity);
  }
  fontReady_ = 0;
  quadTexture_ = nullptr;
  depthTest_ = 1;
  effects_ = effectSystem_ != nullptr ? DebugDrawEffects::Acquire(effectSystem_) : nullptr;
  cameraPosition_ = {0, 0, 0, 1};
  zFar_ = 100000.0f;
  maxDiscernable_ = 1.0e9f;
}

// Gives back everything CreateGpu and SetQuadTexture took. Pointers are set to null as they go, so
// a second call finds none of these references to drop again.
void DebugDraw::ReleaseGpu() {
  fontReady_ = 0;
  // The shared record goes before the system reference, since it knows its system only by a bare
  // pointer.
  if (effects_ != nullptr) effects_->Release();
  effects_ = nullptr;
  if (quadTexture_ != nullptr) quadTexture_->Release();
  quadTexture_ = nullptr;
  if (effectSystem_ != nullptr) effectSystem_->Release();
  effectSystem_ = nullptr;
  for (PrimitiveBatch& batch : batches_) batch.Release();
  for (o3dVertexDeclaration*& d : declarations_) {
    if (d != nullptr) d->Release();
    d = nullptr;
  }
  // The device goes after the declarations, because a declaration's destructor calls Unlink on the
  // device it was made by.
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
}

// Stores the whole-pixel size and the factors that map pixels to -1..1. At 1280 by 720 the half
// size is 640 by 360, so x 0 becomes (0 - 640) / 640 = -1 and x 1280 becomes 1. Shapes already in
// a batch keep the mapping they were written with.
void DebugDraw::SetScreenSize(float width, float height) {
  // Written as a negated comparison so that NaN, which fails every comparison, ends up as 0 along
  // with negative sizes.
  if (!(width > 0.0f)) width = 0.0f;
  if (!(height > 0.0f)) height = 0.0f;
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
  halfSize_ = {std::floor(width) * 0.5f, std::floor(height) * 0.5f, 0.0f, 0.0f};
  // A zero size has no reciprocal: its screen coordinates collapse to 0.
  inverseHalfSize_ = {halfSize_.x > 0 ? 1.0f / halfSize_.x : 0.0f, halfSize_.y > 0 ? 1.0f / halfSize_.y : 0.0f, 0, 0};
}

// Takes effect at the next Render, for everything then in the batches. zClamping_ is not among
// these settings and keeps its value.
void DebugDraw::SetDepthSettings(uint8_t zScaling, uint8_t forceToBackPlane, const DebugVector& cameraPosition,
                                 float zFar, float maxDiscernable) {
  zScaling_ = zScaling;
  forceToBackPlane_ = forceToBackPlane;
  cameraPosition_ = cameraPosition;
  zFar_ = zFar;
  maxDiscernable_ = maxDiscernable;
}

// Holds a reference on the texture until it is replaced or ReleaseGpu runs; null removes it, and
// Render then leaves the quad batches undrawn.
void DebugDraw::SetQuadTexture(o3dTexture* texture) {
  // The new reference comes first, so that setting the texture already held cannot drop its last
  // reference in between.
  if (texture != nullptr) texture->AddRef();
  if (quadTexture_ != nullptr) quadTexture_->Release();
  quadTexture_ = texture;
}

// The pointer is passed by value, so the caller's stays at the start of the line; callers step to
// the next one by PrimitiveBytes.
void DebugDraw::WriteLine(uint8_t* at, const DebugVector& a, const DebugVector& b, uint32_t colourA, uint32_t colourB) {
  PutPoint3(at, a, colourA);
  PutPoint3(at, b, colourB);
}

// Writes two 12-byte vertices, ignoring z. Pixel y is not flipped here: y 0 becomes -1 and the
// full height becomes 1.
void DebugDraw::WriteScreenLine(uint8_t* at, const DebugVector& a, const DebugVector& b, uint32_t colour) {
  for (const DebugVector* p : {&a, &b}) {
    const float xy[2] = {(p->x - halfSize_.x) * inverseHalfSize_.x, (p->y - halfSize_.y) * inverseHalfSize_.y};
    Put(at, xy, 8);
    Put(at, &colour, 4);
  }
}

void DebugDraw::AddLine(const DebugVector& a, const DebugVector& b, uint32_t colour) {
  if (uint8_t* at = batches_[kWorldLines].Reserve(1)) WriteLine(at, a, b, colour, colour);
}

void DebugDraw::AddLineTwoColours(const DebugVector& a, const DebugVector& b, uint32_t colourA, uint32_t colourB) {
  if (uint8_t* at = batches_[kWorldLines].Reserve(1)) WriteLine(at, a, b, colourA, colourB);
}

// The four lines are reserved together, so a full batch loses the entire outline, never a part of
// it. The last line runs from p3 back to p0.
void DebugDraw::AddQuadOutline(const DebugVector& p0, const DebugVector& p1, const DebugVector& p2,
                               const DebugVector& p3, uint32_t colour) {
  uint8_t* at = batches_[kWorldLines].Reserve(4);
  if (at == nullptr) return;
  const uint32_t b = batches_[kWorldLines].PrimitiveBytes();
  WriteLine(at, p0, p1, colour, colour);
  WriteLine(at + b, p1, p2, colour, colour);
  WriteLine(at + 2 * b, p2, p3, colour, colour);
  WriteLine(at + 3 * b, p3, p0, colour, colour);
}

// Min and max are in the box's own frame; the axes and origin carry the corners to world space, so
// the box may be turned, stretched or sheared.
void DebugDraw::AddLocalBox(const DebugVector& min, const DebugVector& max, const DebugVector axes[3],
                            const DebugVector& origin, uint32_t colour) {
  uint8_t* at = batches_[kWorldLines].Reserve(12);
  if (at == nullptr) return;
  DebugVector corner[8];
  for (int i = 0; i < 8; ++i) {
    // Each bit of the index picks max over min for one axis: bit 0 for x, bit 1 for y, bit 2 for
    // z. Corner 5 (binary 101) is max.x, min.y, max.z.
    corner[i] = InFrame(axes, origin, (i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
  }
  // Both ends of an edge differ in exactly one bit: the first four pairs run along x, the next
  // four along y and the last four along z.
  static const uint8_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  const uint32_t b = batches_[kWorldLines].PrimitiveBytes();
  for (int e = 0; e < 12; ++e) WriteLine(at + e * b, corner[kEdges[e][0]], corner[kEdges[e][1]], colour, colour);
}

// Rows 0 to 2 of the matrix serve as the axes and row 3 as the origin; the w values are not used.
void DebugDraw::AddBox(const DebugVector& min, const DebugVector& max, const DebugVector matrix[4], uint32_t colour) {
  AddLocalBox(min, max, matrix, matrix[3], colour);
}

// Size is the full length of each arm pair, so size 2 reaches 1 unit to either side of the centre.
void DebugDraw::AddCross(float size, const DebugVector& centre, uint32_t colourX, uint32_t colourY, uint32_t colourZ) {
  uint8_t* at = batches_[kWorldLines].Reserve(3);
  if (at == nullptr) return;
  const float h = size * 0.5f;
  const uint32_t b = batches_[kWorldLines].PrimitiveBytes();
  WriteLine(at, {centre.x - h, centre.y, centre.z, 1}, {centre.x + h, centre.y, centre.z, 1}, colourX, colourX);
  WriteLine(at + b, {centre.x, centre.y - h, centre.z, 1}, {centre.x, centre.y + h, centre.z, 1}, colourY, colourY);
  WriteLine(at + 2 * b, {centre.x, centre.y, centre.z - h, 1}, {centre.x, centre.y, centre.z + h, 1}, colourZ, colourZ);
}

void DebugDraw::AddCrossOneColour(float size, const DebugVector& centre, uint32_t colour) {
  AddCross(size, centre, colour, colour, colour);
}

// Draws x in red, y in green and z in blue, each as a line with a cone on its end. The cone starts
// where the line stops and adds a tenth: a scale of 10 on a unit axis puts the line's end at 10
// and the tip at 11.
void DebugDraw::AddAxes(const DebugVector& scale, const DebugVector axes[3], const DebugVector& origin) {
  const float lengths[3] = {scale.x, scale.y, scale.z};
  const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < 3; ++i) {
    const DebugVector end = Add(origin, Scale(axes[i], lengths[i]));
    AddLine(origin, end, colours[i]);
    // The next two axes in cyclic order span the cone's base (for y these are z and x), and 0
    // segments selects the default of 16.
    AddCone(0.1f * lengths[i], axes[(i + 1) % 3], axes[(i + 2) % 3], axes[i], end, colours[i], 0);
  }
}

void DebugDraw::AddTriangle(const DebugVector& a, const DebugVector& b, const DebugVector& c, uint32_t colour) {
  uint8_t* at = batches_[kWorldTriangles].Reserve(1);
  if (at == nullptr) return;
  PutPoint3(at, a, colour);
  PutPoint3(at, b, colour);
  PutPoint3(at, c, colour);
}

// Builds the side of a cone, one triangle per segment; the base is left open. Length is the height
// from base to apex and the radius is half of it, both multiplied by the lengths of the axes
// given.
void DebugDraw::AddCone(float length, const DebugVector& u, const DebugVector& v, const DebugVector& axis,
                        const DebugVector& base, uint32_t colour, uint32_t segments) {
  if (segments == 0) segments = 16;
  uint8_t* at = batches_[kWorldTriangles].Reserve(segments);
  if (at == nullptr) return;
  const float r = length * 0.5f;
  const DebugVector apex = Add(base, Scale(axis, length));
  // With 16 segments the points are 22.5 degrees apart, and rim(16) lands on rim(0) again to
  // within rounding.
  auto rim = [&](uint32_t i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
    return Add(base, Add(Scale(u, r * std::cos(a)), Scale(v, r * std::sin(a))));
  };
  for (uint32_t i = 0; i < segments; ++i) {
    PutPoint3(at, apex, colour);
    PutPoint3(at, rim(i), colour);
    PutPoint3(at, rim(i + 1), colour);
  }
}

// Latitude runs from -pi/2 to pi/2 around axes[1], the polar axis. Scale applies before the frame,
// so unequal factors give an ellipsoid lined up with the axes.
void DebugDraw::SpherePoint(DebugVector* out, float radius, const DebugVector axes[3], const DebugVector& centre,
                            const DebugVector& scale, float latitude, float longitude) const {
  const float x = std::cos(latitude) * std::cos(longitude) * radius * scale.x;
  const float y = std::sin(latitude) * radius * scale.y;
  const float z = std::cos(latitude) * std::sin(longitude) * radius * scale.z;
  *out = InFrame(axes, centre, x, y, z);
}

// Draws a wire sphere of 11 rings and 16 meridians. It writes 32 pole lines, 11 * 16 = 176 ring
// lines and 10 * 16 = 160 lines between rings, 368 in all, and kSphereLines must match that count.
void DebugDraw::AddSphere(float radius, const DebugVector axes[3], const DebugVector& centre, const DebugVector& scale,
                          uint32_t colour) {
  uint8_t* at = batches_[kWorldLines].Reserve(kSphereLines);
  if (at == nullptr) return;
  const uint32_t b = batches_[kWorldLines].PrimitiveBytes();
  // Rings are 15 degrees apart: ring 0 would be the south pole, ring 6 the equator and ring 12 the
  // north pole. Meridians are 22.5 degrees apart.
  auto point = [&](int ring, int meridian) {
    DebugVector p;
    SpherePoint(&p, radius, axes, centre, scale, -kPi / 2 + static_cast<float>(ring) * kPi / 12,
                static_cast<float>(meridian) * 2.0f * kPi / 16);
    return p;
  };
  // At a pole every meridian meets in one point, so each is computed once and rings 1 to 11 cover
  // the rest.
  DebugVector south, north;
  SpherePoint(&south, radius, axes, centre, scale, -kPi / 2, 0);
  SpherePoint(&north, radius, axes, centre, scale, kPi / 2, 0);
  uint32_t n = 0;
  for (int m = 0; m < 16; ++m) {
    WriteLine(at + b * n++, south, point(1, m), colour, colour);
    WriteLine(at + b * n++, point(11, m), north, colour, colour);
  }
  for (int ring = 1; ring <= 11; ++ring) {
    // The remainder joins meridian 15 back to meridian 0.
    for (int m = 0; m < 16; ++m) WriteLine(at + b * n++, point(ring, m), point(ring, (m + 1) % 16), colour, colour);
  }
  for (int ring = 1; ring < 11; ++ring) {
    for (int m = 0; m < 16; ++m) WriteLine(at + b * n++, point(ring, m), point(ring + 1, m), colour, colour);
  }
}

void DebugDraw::AddSphereWhite(float radius, const DebugVector axes[3], const DebugVector& centre, uint32_t colour) {
  AddSphere(radius, axes, centre, {1, 1, 1, 1}, colour);
}

// Fills the same grid as AddSphere with triangles in two colours. The caps take 32 triangles and
// the ten bands between rings 16 * 2 each, 352 in all, which kSphereTriangles must match.
void DebugDraw::AddSolidSphere(float radius, const DebugVector axes[3], const DebugVector& centre,
                               const DebugVector& scale, uint32_t colourA, uint32_t colourB) {
  uint8_t* at = batches_[kWorldTriangles].Reserve(kSphereTriangles);
  if (at == nullptr) return;
  auto point = [&](int ring, int meridian) {
    DebugVector p;
    SpherePoint(&p, radius, axes, centre, scale, -kPi / 2 + static_cast<float>(ring) * kPi / 12,
                static_cast<float>(meridian % 16) * 2.0f * kPi / 16);
    return p;
  };
  DebugVector south, north;
  SpherePoint(&south, radius, axes, centre, scale, -kPi / 2, 0);
  SpherePoint(&north, radius, axes, centre, scale, kPi / 2, 0);
  // Captures the write pointer by reference, so each triangle follows directly after the previous
  // one.
  auto triangle = [&at](const DebugVector& a, const DebugVector& b, const DebugVector& c, uint32_t colour) {
    PutPoint3(at, a, colour);
    PutPoint3(at, b, colour);
    PutPoint3(at, c, colour);
  };
  for (int m = 0; m < 16; ++m) {
    const uint32_t colour = (m & 1) ? colourB : colourA;
    // The south cap lists m + 1 before m and the north cap the other way round. Edges shared with
    // the bands then run in opposite directions, which gives the whole sphere one winding.
    triangle(south, point(1, m + 1), point(1, m), colour);
    triangle(north, point(11, m), point(11, m + 1), (m + 10) & 1 ? colourB : colourA);
  }
  for (int ring = 1; ring < 11; ++ring) {
    for (int m = 0; m < 16; ++m) {
      // Both triangles of a cell take one colour, chosen by the parity of ring + m: ring 3,
      // meridian 4 is odd and gets colourB, its neighbour at meridian 5 gets colourA.
      const uint32_t colour = ((ring + m) & 1) ? colourB : colourA;
      triangle(point(ring, m), point(ring, m + 1), point(ring + 1, m + 1), colour);
      triangle(point(ring, m), point(ring + 1, m + 1), point(ring + 1, m), colour);
    }
  }
}

void DebugDraw::AddSolidSphereWhite(float radius, const DebugVector axes[3], const DebugVector& centre,
                                    uint32_t colourA, uint32_t colourB) {
  AddSolidSphere(radius, axes, centre, {1, 1, 1, 1}, colourA, colourB);
}

// Room for two triangles per character is reserved before any glyph is written, so text that does
// not fit is dropped whole. Nothing is drawn before the font is ready.
void DebugDraw::DrawText3D(const char* text, uint32_t length, float height, const DebugVector& position,
                           const DebugVector axes[3], uint32_t colour) {
  if (fontReady_ == 0 || text == nullptr || length == 0) return;
  uint8_t* at = batches_[kWorldText].Reserve(2 * length);
  if (at != nullptr) EmitWorldGlyphs(at, text, length, height, position, axes, colour);
}

void DebugDraw::DrawText3D(const oStringA& text, float height, const DebugVector& position, const DebugVector axes[3],
                           uint32_t colour) {
  DrawText3D(text.Text(), static_cast<uint32_t>(text.Length()), height, position, axes, colour);
}

void DebugDraw::AddScreenLine(const DebugVector& a, const DebugVector& b, uint32_t colour) {
  if (uint8_t* at = batches_[kScreenLines].Reserve(1)) WriteScreenLine(at, a, b, colour);
}

// The offset is added to both corners in pixels, before the change to -1..1, so a rectangle can be
// moved without changing its size.
void DebugDraw::AddScreenRectOutline(const DebugVector& min, const DebugVector& max, const DebugVector& offset,
                                     uint32_t colour) {
  uint8_t* at = batches_[kScreenLines].Reserve(4);
  if (at == nullptr) return;
  const DebugVector c[4] = {{min.x + offset.x, min.y + offset.y, 0, 1},
                            {max.x + offset.x, min.y + offset.y, 0, 1},
                            {max.x + offset.x, max.y + offset.y, 0, 1},
                            {min.x + offset.x, max.y + offset.y, 0, 1}};
  const uint32_t b = batches_[kScreenLines].PrimitiveBytes();
  for (int i = 0; i < 4; ++i) WriteScreenLine(at + i * b, c[i], c[(i + 1) % 4], colour);
}

// Each corner carries its own colour, unlike the world triangles, which take one for all three.
void DebugDraw::AddScreenTriangle(const DebugVector& a, const DebugVector& b, const DebugVector& c, uint32_t colourA,
                                  uint32_t colourB, uint32_t colourC) {
  uint8_t* at = batches_[kScreenTriangles].Reserve(1);
  if (at == nullptr) return;
  const DebugVector* points[3] = {&a, &b, &c};
  const uint32_t colours[3] = {colourA, colourB, colourC};
  for (int i = 0; i < 3; ++i) {
    const float xy[2] = {(points[i]->x - halfSize_.x) * inverseHalfSize_.x,
                         (points[i]->y - halfSize_.y) * inverseHalfSize_.y};
    Put(at, xy, 8);
    Put(at, &colours[i], 4);
  }
}

void DebugDraw::AddScreenRect(const DebugVector& min, const DebugVector& max, const DebugVector& offset,
                              uint32_t colour) {
  uint8_t* at = batches_[kScreenTriangles].Reserve(2);
  if (at == nullptr) return;
  const DebugVector c[4] = {{min.x + offset.x, min.y + offset.y, 0, 1},
                            {max.x + offset.x, min.y + offset.y, 0, 1},
                            {max.x + offset.x, max.y + offset.y, 0, 1},
                            {min.x + offset.x, max.y + offset.y, 0, 1}};
  // Two triangles sharing the diagonal from corner 0 to corner 2, both going round in the same
  // direction.
  static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
  for (int i : kOrder) {
    const float xy[2] = {(c[i].x - halfSize_.x) * inverseHalfSize_.x, (c[i].y - halfSize_.y) * inverseHalfSize_.y};
    Put(at, xy, 8);
    Put(at, &colour, 4);
  }
}

// The current half size is handed to the glyph writer, so this text too depends on the screen size
// set at the time of the call.
void DebugDraw::DrawText(const char* text, uint32_t length, float scale, const DebugVector& position, uint32_t colour) {
  if (fontReady_ == 0 || text == nullptr || length == 0) return;
  uint8_t* at = batches_[kScreenText].Reserve(2 * length);
  if (at != nullptr) EmitScreenGlyphs(at, text, length, scale, position, colour, halfSize_);
}

// A null string becomes length 0, on which DrawText returns at once.
void DebugDraw::DrawCountedText(const oStringA* text, float scale, const DebugVector& position, uint32_t colour) {
  const char* chars = text != nullptr ? text->Text() : "";
  const uint32_t length = text != nullptr ? static_cast<uint32_t>(text->Length()) : 0;
  DrawText(chars, length, scale, position, colour);
}

// Scales the measured width by the ratio of the wanted height to the measured line height: width
// 120 on a line of 30, at height 0.05, gives 120 * 0.05 / 30 = 0.2. Without a ready font or a line
// height the result is 0.
float DebugDraw::TextWidth(const char* text, float height) {
  if (fontReady_ == 0 || text == nullptr) return 0.0f;
  float width = 0, line = 0;
  MeasureText(text, static_cast<uint32_t>(std::strlen(text)), &width, &line);
  return line > 0 ? width * height / line : 0.0f;
}

// Same ratio as TextWidth, then multiplied by the screen width in pixels: 0.2 on a 1280-pixel
// screen gives 256. The text needs no terminator as far as this method goes, since the length is
// given.
float DebugDraw::TextWidthPixels(const char* text, uint32_t length, float height) {
  if (fontReady_ == 0 || text == nullptr) return 0.0f;
  float width = 0, line = 0;
  MeasureText(text, length, &width, &line);
  return line > 0 ? width * height / line * static_cast<float>(width_) : 0.0f;
}

void DebugDraw::Flush() {
  for (PrimitiveBatch& batch : batches_) batch.Flush();
}

// Draws screen primitives, world primitives, then screen and world text, then screen and world
// quads. The result is that of the last group attempted: false when nothing was there to draw, and
// a later success hides an earlier failure to apply.
bool DebugDraw::Render(const float viewProjection[16]) {
  if (effectSystem_ == nullptr || effects_ == nullptr) return false;
  // Read by rows, this keeps x and y, turns z into 1 - z and keeps w. It is passed raw, while
  // viewProjection is transposed on the way in.
  static const float kScreen[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 1, 0, 0, 0, 1};
  DebugDrawEffects& e = *effects_;
  bool result = false;
  // The early return above comes before this call, and nothing below leaves the method before
  // EndUse, so the two stay paired.
  effectSystem_->BeginUse();
  auto drawBatches = [this](std::initializer_list<uint32_t> which) {
    for (uint32_t i : which) batches_[i].Draw();
  };
  // Lets a group with empty batches skip setting up its effect, which also leaves the result as it
  // was.
  auto has = [this](std::initializer_list<uint32_t> which) {
    for (uint32_t i : which) {
      if (batches_[i].DrawnCount() > 0) return true;
    }
    return false;
  };
  auto setInt = [](o3dxEffect* effect, const o3dxEffectParam* p, int32_t v) {
    if (p != nullptr) effect->SetInt(p, v);
  };
  auto setFloat = [](o3dxEffect* effect, const o3dxEffectParam* p, float v) {
    if (p != nullptr) effect->SetFloat(p, v);
  };
  // Sets every parameter on each use because both passes share one effect and would otherwise see
  // each other's values. Z scaling and clamping are switched off for the screen pass; the depth
  // test and back-plane settings go to both.
  auto primitive = [&](bool world) {
    o3dxEffect* effect = e.primitive;
    if (effect == nullptr) return false;
    if (e.primitiveTransform != nullptr) {
      if (world)
        effect->SetMatrixTransposed(e.primitiveTransform, viewProjection);
      else
        effect->SetRawVectors(e.primitiveTransform, kScreen);
    }
    setInt(effect, e.primitiveZBuffered, depthTest_);
    setInt(effect, e.enableZScaling, world ? zScaling_ : 0);
    setInt(effect, e.forceToBackPlane, forceToBackPlane_);
    // Passes the address of x and relies on the vector's floats lying one after another.
    if (e.cameraPos != nullptr) effect->SetRawVectors(e.cameraPos, &cameraPosition_.x);
    setFloat(effect, e.zFar, zFar_);
    setFloat(effect, e.maxDiscernable, maxDiscernable_);
    setInt(effect, e.enableZClamping, world ? zClamping_ : 0);
    effect->SetTechnique(0);
    return effect->Apply();
  };
  if (has({kScreenPoints, kScreenLines, kScreenTriangles})) {
    result = primitive(false);
    if (result) drawBatches({kScreenPoints, kScreenLines, kScreenTriangles});
  }
  if (has({kWorldPoints, kWorldLines, kWorldTriangles})) {
    result = primitive(true);
    if (result) drawBatches({kWorldPoints, kWorldLines, kWorldTriangles});
  }
  // Used for text and quads alike. An empty batch or a missing effect returns before result is
  // touched.
  auto textured = [&](o3dxEffect* effect, const o3dxEffectParam* transform, const o3dxEffectParam* texture,
                      const o3dxEffectParam* zbuffered, o3dTexture* object, uint32_t batch, bool world) {
    if (effect == nullptr || batches_[batch].DrawnCount() == 0) return;
    if (transform != nullptr) {
      if (world)
        effect->SetMatrixTransposed(transform, viewProjection);
      else
        effect->SetRawVectors(transform, kScreen);
    }
    if (texture != nullptr) effect->SetTexture(texture, object);
    setInt(effect, zbuffered, depthTest_);
    effect->SetTechnique(0);
    result = effect->Apply();
    if (result) batches_[batch].Draw();
  };
  // The texture is asked for only once the font is ready; both text batches then share it.
  if (fontReady_ != 0) {
    o3dTexture* font = FontTexture();
    textured(e.font, e.fontTransform, e.fontTexture, e.fontZBuffered, font, kScreenText, false);
    textured(e.font, e.fontTransform, e.fontTexture, e.fontZBuffered, font, kWorldText, true);
  }
  if (quadTexture_ != nullptr) {
    textured(e.textured, e.texturedTransform, e.texture, e.texturedZBuffered, quadTexture_, kScreenQuads, false);
    textured(e.textured, e.texturedTransform, e.texture, e.texturedZBuffered, quadTexture_, kWorldQuads, true);
  }
  effectSystem_->EndUse();
  return result;
}
