/*
 * Turns a list of dark nebulae into sprite batch records. DrawDarkNebulae first brings the cache
 * slot in line with the list (BeginFrame, Prune, AddMissing, in that order), then binds each
 * nebula it draws, unbinds it after its particles and closes with EndFrame. A nebula's random
 * stream starts from its address, so adding, dropping or reordering a draw changes how existing
 * nebulae look. The orientations are the state that carries over between frames.
 */
#include "game/galaxymap/dark_nebula_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "galaxy/model/fixed_point.h"
#include "game/galaxymap/dark_nebula_pieces.h"
#include "game/galaxymap/map_scene_submission.h"
#include "game/galaxymap/milky_way_job.h"
#include "src/core/serialisation/random.h"

namespace dark_nebulae {

namespace {

constexpr float kTwoPow31 = 2147483648.0f;
constexpr float kPi = 3.14159265f;

// The next draw of the stream as a fraction of 2^31.
float Unit(uint32_t* state) { return static_cast<float>(MinStd::Next(state)) / kTwoPow31; }

oVector4 Angle(float radians) { return oVector4(radians, 0.0f, 0.0f, 0.0f); }

}  // namespace

// Any slot past 1 becomes kNoSlot, and the address list then stays as it was: Prune and AddMissing
// return before reading it.
void NebulaCache::BeginFrame(const std::vector<DarkNebula>& nebulae, uint32_t slot) {
  slot_ = std::min(slot, kNoSlot);
  if (slot_ == kNoSlot) return;
  addresses_.clear();
  for (const DarkNebula& n : nebulae) addresses_.push_back(n.address);
}

void NebulaCache::Prune() {
  if (slot_ == kNoSlot) return;
  auto& map = maps_[slot_];
  for (auto it = map.begin(); it != map.end();) {
    if (std::find(addresses_.begin(), addresses_.end(), it->first) == addresses_.end()) {
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

void NebulaCache::AddMissing() {
  if (slot_ == kNoSlot) return;
  // An existing entry keeps its orientations, so a sprite's turn carries over between frames, and
  // a repeated address adds nothing.
  for (uint64_t address : addresses_) maps_[slot_].try_emplace(address);
}

bool NebulaCache::Bind(uint64_t address, const oMatrix44& camera, uint32_t n) {
  current_ = nullptr;
  if (slot_ == kNoSlot) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    eye_ = oVector4(nan, nan, nan, nan);
    return false;
  }
  auto it = maps_[slot_].find(address);
  if (it == maps_[slot_].end()) return false;
  std::vector<oQuaternion>& orientations = it->second.orientations[slot_];
  // The sizes differ for a new entry (0) and after a change of detail level: a tall nebula going
  // from level 0 to 1 goes from 10 to 15 particles, and all 15 start again from the camera's turn.
  if (orientations.size() != n) {
    oMatrix33 rotation = camera;
    // Negating two rows keeps the determinant's sign, so the result is still a rotation, as a
    // quaternion needs.
    rotation.rows[0] = -rotation.rows[0];
    rotation.rows[2] = -rotation.rows[2];
    orientations.assign(n, oQuaternion::FromMatrix(rotation));
  }
  current_ = &orientations;
  eye_ = camera.translation;
  return true;
}

void NebulaCache::Unbind() {
  current_ = nullptr;
  eye_ = oVector4::Zero();
}

uint32_t DetailLevel(uint32_t quality, bool passBit) { return passBit ? 2u : quality; }

void DrawDarkNebulae(const std::vector<DarkNebula>& nebulae, const DrawSettings& settings, NebulaCache* cache,
                     std::vector<SpriteBatchInstance>* out) {
  static const LevelValues kNoLevels;
  const uint32_t level = DetailLevel(settings.quality, settings.passBit);
  const float* values = (settings.levels != nullptr ? settings.levels : &kNoLevels)->Of(level);
  const uint32_t slot = map_scene::SkyObjectCacheSlot(settings.passBit ? map_scene::kPassBit : 0u, settings.record);
  cache->BeginFrame(nebulae, slot);
  cache->Prune();
  cache->AddMissing();
  const std::vector<map_renderer::DarkNebulaTemplate> none;
  const auto& templates = settings.templates != nullptr ? *settings.templates : none;
  for (const DarkNebula& nebula : nebulae) {
    const uint32_t seed = WangHashSeed(nebula.address);
    uint32_t stream = seed;
    const map_renderer::DarkNebulaTemplate* shapeTemplate =
        map_renderer::PickNebulaTemplate(templates, Unit(&stream) * 100.0f);
    Shape shape;
    if (shapeTemplate == nullptr || level > 2 || !ShapeFromName(shapeTemplate->name.c_str(), &shape)) continue;
    const std::span<const Particle> particles = Particles(shape, level);
    cache->Bind(nebula.address, settings.camera, static_cast<uint32_t>(particles.size()));
    // A second draw picks again, so the turn and the vertical spread may come from another
    // template than the shape.
    const map_renderer::DarkNebulaTemplate* turn = map_renderer::PickNebulaTemplate(templates, Unit(&stream) * 100.0f);
    oMatrix33 m = oMatrix33::Identity();
    // The draw is made whether or not the nebula flips, which keeps the later draws in step. With
    // flipPercentage 30, a fraction of 0.25 flips (30 > 25) and 0.5 does not.
    if (static_cast<float>(turn->flipPercentage) > Unit(&stream) * 100.0f) m.RotateX(Angle(kPi));
    m.RotateY(Angle(turn->angleA * Unit(&stream)));
    m.RotateX(Angle(turn->angleB * Unit(&stream)));
    m.RotateZ(Angle(turn->angleB * Unit(&stream)));
    // A second state from the same seed: the offset's draws do not move the stream the particles
    // read.
    uint32_t offsetState = seed;
    const float g = milky_way::GaussianRandom(offsetState, 0.0f, turn->verticalSpread);
    const oVector4 centre(nebula.position.x(), nebula.position.y() + g, nebula.position.z(), 0.0f);
    // A size field of 65536 is 2 light years; at the default scales k is then 1.4164.
    const float z = static_cast<float>(nebula.sizeField) / 32768.0f;
    const float k = settings.offsetScale * z;
    for (size_t i = 0; i < particles.size(); ++i) {
      const Particle& o = particles[i];
      // Separate statements fix the order of the three draws, which C++ leaves open between
      // function arguments.
      const float a = static_cast<float>(MinStd::Next(&stream) & 1u);
      const float b = static_cast<float>(MinStd::Next(&stream) & 1u);
      const float r = -1.0f + 2.0f * Unit(&stream);
      oVector4 p = centre + oVector4(k * o.x, k * o.x, k * o.x, 0.0f) * m.rows[0] +
                   oVector4(k * o.y, k * o.y, k * o.y, 0.0f) * m.rows[1] +
                   oVector4(k * o.z, k * o.z, k * o.z, 0.0f) * m.rows[2];
      p = oVector4(p.x(), p.y(), p.z(), 0.0f);
      const float size = z * settings.spriteSizeScale * o.size;
      oQuaternion orientation = oQuaternion::Identity();
      // Without a slot Current gives null, so the NaN eye is not used and the sprite keeps the
      // identity. With one, the turn starts from the stored orientation and is stored back for the
      // next frame.
      if (oQuaternion* cached = cache->Current(static_cast<uint32_t>(i))) {
        *cached = map_scene::FacingRotation(p, cache->Eye(), *cached);
        orientation = *cached;
      }
      const SpriteInstance sprite =
          MakeSpriteInstance(p, oVector4(r, values[3], 0.0f, 0.0f), oVector4(b, a, 2.0f, 2.0f),
                             oVector4(values[0], values[1], values[2], size));
      out->push_back(MakeSpriteBatchInstance(sprite, orientation));
    }
    cache->Unbind();
  }
  cache->EndFrame();
}

}  // namespace dark_nebulae
