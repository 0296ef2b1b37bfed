// DustMoteField: the motes of dust drifting around the camera inside a
// planetary ring.
//
// The field keeps a fixed array of particles (position, direction, value,
// size, atlas cell; a particle whose value x, its speed, is above 0 is live)
// and a list of free indices. Each frame the owner moves the centre to the
// camera, sets the density, advances the particles, frees those beyond the
// cull radius and respawns enough of the free ones, between the spawn and
// cull radii, to keep (density x capacity) live. The vertices are two
// triangles per particle of seven floats {position; atlas u, v; corner
// offset x, y} over a 4 x 4 atlas.
//
// Main thread (the ring object's updates), buffers on the device thread
// (the view submission). Bad input: a density that is not a number or not
// positive counts as 0, above 1 as 1; a failed buffer creation leaves the
// field without buffers and a failed lock writes nothing, both tried again
// at the next submission.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/streaming/memory_charge.h"
#include "src/core/maths/matrix.h"

class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;

class DustMoteField {
 public:
  struct Particle {
    oVector4 position;
    oVector4 direction;
    oVector4 value;  // x: the speed; above 0 while live
    oVector4 size;
    oVector4 atlasCell;
  };

  // Vertices per particle and floats per vertex.
  static constexpr uint32_t kVerticesPerParticle = 6;
  static constexpr uint32_t kFloatsPerVertex = 7;

  DustMoteField(oVector4 cullRadius, oVector4 spawnRadius, uint32_t capacity, oVector4 sizeMinimum,
                oVector4 sizeMaximum, oVector4 valueMinimum, oVector4 valueMaximum);
  ~DustMoteField();
  DustMoteField(const DustMoteField&) = delete;
  DustMoteField& operator=(const DustMoteField&) = delete;

  // The ring's field: cull radius 2500, spawn radius 2200, sizes 2 to 4,
  // values 0 to 1, 1024 particles.
  static std::unique_ptr<DustMoteField> MakeRingField();

  // Clamps and stores the density, makes the whole particle array and
  // spawns floor(capacity x density) particles between the cull radius and
  // 32 spawn radii; the rest of the indices become the free list. Marks the
  // field dirty (its vertices are rewritten at every submission from then
  // on).
  void Fill(float density);
  // position += speed x direction x t for every particle.
  void Advance(float t);
  // Frees the live particles farther from the centre than the cull radius
  // (zeroed, placed at the centre, index appended to the free list); the
  // number freed.
  uint32_t Cull();
  // Spawns free particles until at most floor((1 - density) x capacity)
  // stay free, taking the free indices in list order; the number spawned.
  uint32_t Respawn();

  // The declaration {"position", "texcoord"} on stream 1 and a dynamic
  // buffer of 6 x capacity vertices; true when both exist.
  bool CreateBuffers(o3dDevice* device);
  // Writes every particle's two triangles (lock mode 3), sets the uploaded
  // flag and charges the buffer; nothing without buffers or when the lock
  // fails.
  void WriteVertices();
  // The vertices themselves: 6 x 7 floats per particle of the capacity.
  void WriteVerticesTo(float* out) const;
  // The vertex buffer once uploaded, else null.
  o3dVertexBuffer* GetVertexBuffer() const { return uploaded_ ? vertexBuffer_ : nullptr; }
  o3dVertexDeclaration* GetVertexDeclaration() const { return declaration_; }
  // Every position p becomes p.x T0 + p.y T1 + p.z T2 + T3 (a shift of the
  // frame of reference); true.
  bool ApplyShift(const oMatrix44& shift);

  void SetCentre(oVector4 centre) { centre_ = centre; }
  // d clamped to [0, 1]; 0 when d is not positive or not a number.
  void SetDensity(float density);
  static float ClampDensity(float density);

  oVector4 Centre() const { return centre_; }
  float Density() const { return density_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t LiveCount() const;
  const std::vector<Particle>& Particles() const { return particles_; }
  const std::vector<uint32_t>& FreeList() const { return free_; }
  bool HasBuffers() const { return hasBuffers_; }
  bool IsDirty() const { return dirty_; }
  bool IsUploaded() const { return uploaded_; }
  const MemoryCharge& Charge() const { return charge_; }

 private:
  oVector4 centre_ = oVector4::Zero();
  oVector4 cullRadius_;
  oVector4 spawnRadius_;
  oVector4 sizeMinimum_;
  oVector4 sizeMaximum_;
  oVector4 sizeRange_;
  oVector4 valueMinimum_;
  oVector4 valueMaximum_;
  oVector4 valueRange_;
  float density_ = 0.0f;
  uint32_t capacity_;
  std::vector<Particle> particles_;
  std::vector<uint32_t> free_;
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexBuffer* vertexBuffer_ = nullptr;
  MemoryCharge charge_;
  bool hasBuffers_ = false;
  bool dirty_ = false;
  bool uploaded_ = false;
};
