// The galaxy map's dark nebulae: each dark nebula of a view is a small
// cloud of camera-facing sprites in one of the four shapes of
// dark_nebula_pieces.h. The nebula's address picks the shape, its turn and
// its vertical offset (MINSTD draws seeded by the address's seed hash), so
// a nebula looks the same every time it is drawn. Per view slot (0 and 1)
// the sprites keep an orientation each, turned towards the eye every frame
// by the shortest arc; a view without a slot (a companion, or a view
// without a map pass record) draws them unturned.
//
// The renderer's drawing thread only; no lock.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_renderer_setup.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace map_scene {
struct ViewPassRecord;
}

namespace dark_nebulae {

// A dark nebula to draw: its address, its place in the map frame (light
// years) and its size field (light years x 32768).
struct DarkNebula {
  uint64_t address = 0;
  oVector4 position = oVector4::Zero();
  uint32_t sizeField = 0;
};

// The four values every sprite of a detail level carries: levels 0, 1, 2
// and the default row for any other level.
struct LevelValues {
  float rows[4][4] = {};
  const float* Of(uint32_t level) const { return rows[level < 3 ? level : 3]; }
};

// The per-view orientations of the nebulae's particles.
class NebulaCache {
 public:
  static constexpr uint32_t kNoSlot = 2;

  // The frame's nebulae (their addresses, for Prune and AddMissing), in
  // the slot the frame's view draws in.
  void BeginFrame(const std::vector<DarkNebula>& nebulae, uint32_t slot);
  // Drops the entries of the slot whose nebula is not in the frame's list.
  void Prune();
  // Adds an empty entry for every nebula of the list without one.
  void AddMissing();
  // The nebula's orientations for n particles: with no slot none, and an
  // eye of NaNs; otherwise the slot's array of the nebula's entry, refilled
  // with n copies of the view's turn (the camera's rotation with its first
  // and third rows negated) when it does not hold n. False with no slot or
  // no entry.
  bool Bind(uint64_t address, const oMatrix44& camera, uint32_t n);
  // The current array's orientation i (null when none).
  oQuaternion* Current(uint32_t i) { return current_ != nullptr && i < current_->size() ? &(*current_)[i] : nullptr; }
  const oVector4& Eye() const { return eye_; }
  // Clears the current array and the eye.
  void Unbind();
  // Ends the frame: no slot.
  void EndFrame() { slot_ = kNoSlot; }
  uint32_t Slot() const { return slot_; }
  size_t EntryCount(uint32_t slot) const { return slot < kNoSlot ? maps_[slot].size() : 0; }

 private:
  struct Entry {
    std::vector<oQuaternion> orientations[2];
  };
  std::unordered_map<uint64_t, Entry> maps_[2];
  std::vector<uint64_t> addresses_;
  std::vector<oQuaternion>* current_ = nullptr;
  oVector4 eye_ = oVector4::Zero();
  uint32_t slot_ = kNoSlot;
};

// What a view draws its dark nebulae with: its camera (rows right, up,
// forward, the eye), its pass bit, its map pass record (null: a plain view
// without one), the "GalaxyMap" group's current quality index, the level
// values, the templates and the renderer's offset and sprite-size scales.
struct DrawSettings {
  oMatrix44 camera = oMatrix44::Identity();
  bool passBit = false;
  const map_scene::ViewPassRecord* record = nullptr;
  uint32_t quality = 0;
  const LevelValues* levels = nullptr;
  const std::vector<map_renderer::DarkNebulaTemplate>* templates = nullptr;
  float offsetScale = 0.7082f;
  float spriteSizeScale = 0.5877f;
};

// The detail level: 2 with the pass bit, else the quality index.
uint32_t DetailLevel(uint32_t quality, bool passBit);

// Every nebula of the list, in order, as its particles' sprites appended to
// `out` (the nebula batch's records): position 0 the sprite's place (w 0);
// position 1 the halves (r, the fourth level value, 0, 0) with r uniform in
// [-1, 1); position 2 (first, second and third level value, the sprite's
// size); texcoord 3 (bit b, bit a, 2, 2); texcoord 9 the orientation as
// four signed normalised values. A nebula whose template names none of the
// shapes, or a detail level above 2, draws nothing; without templates
// nothing is drawn. The cache's slot is 2 afterwards.
void DrawDarkNebulae(const std::vector<DarkNebula>& nebulae, const DrawSettings& settings, NebulaCache* cache,
                     std::vector<SpriteBatchInstance>* out);

}  // namespace dark_nebulae
