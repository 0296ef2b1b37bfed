// RadarDisplaySource: what game code hands the radar display to draw (the
// radar's transforms, timing, pulse, brightness and jamming state and one
// RadarDisplayEntry per thing on the radar), and RadarSourceBatch, the
// instance records one view builds from a source each time it gathers it.
//
// Entries are copied in by the owner each frame after ClearEntries. An
// entry's kinds select what it adds: symbolKind 0-3 a cube, hollow cube,
// pyramid or hollow pyramid; stalkKind 0/1 a stalk or thin dashed stalk;
// silhouette 0 a silhouette; overlayKind 0 a bracket, 1-4 an asteroid tile,
// 5-9 a supercruise icon; either sphere flag a sphere. Any other value adds
// nothing of that kind. Markers (animated by their owner) add a symbol and,
// unless their stalk is suppressed, a stalk.
//
// Entries come from one pool shared by every source, of 2048 entries: an
// add past it is dropped and counted (RadarEntryPool::Dropped), and the
// first such drop is logged. Clearing a source, or destroying it, returns
// its entries.
//
// Colours are packed 32-bit words: alpha in bits 24-31, red 16-23, green
// 8-15, blue 0-7; unpacked as channel / 255.
// Game thread (the owner fills and submits; the view gathers in the submit).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "src/core/maths/vector.h"

class ResourceObject;
class o3dTexture;

// A colour from float channels in [0, 1] (each clamped, rounded to the
// nearest step of 1/255).
uint32_t PackRadarColour(float r, float g, float b, float a = 1.0f);
// The four channels r, g, b, a of a packed colour.
void UnpackRadarColour(uint32_t colour, float out[4]);

struct RadarDisplayEntry {
  int32_t symbolKind = 4;
  int32_t stalkKind = 2;
  int32_t silhouette = 1;
  int32_t overlayKind = 10;
  float overlayScale = 1.0f;
  float overlayScaleRest[3] = {1.0f, 1.0f, 1.0f};
  uint32_t lineColour = 0;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float bracketValue = 0.0f;
  float overlaySpin = 0.0f;
  float overlayAngle = 0.0f;
  bool pulse = false;
  float pulseRate = 1.0f;
  uint32_t symbolColour = 0xffffffffu;
  bool sphereFlagA = false;
  bool sphereFlagB = false;
  float sphereRadius = 0.5f;
  uint32_t sphereColour = 0;
};

// The entry every radar entry starts from: no symbol, stalk, silhouette or
// overlay; white line and symbol; the sphere's radius 0.5 and its blue.
RadarDisplayEntry RadarEntryTemplate();

// An animated marker of a weak contact (kept by key, the contact's object).
struct RadarMarker {
  std::vector<int32_t> kinds;  // symbol kinds in turn
  uint32_t kindIndex = 0;
  std::vector<uint32_t> colours;  // packed colours in turn
  uint32_t colour = 0;            // the current colour
  oVector4 position = oVector4::Zero();
  oVector4 offset = oVector4::Zero();
  oVector4 targetOffset = oVector4::Zero();
  oVector4 size = oVector4::Zero();
  // The flicker (radar_display_animation.h): `position` is where the
  // marker is drawn, basePosition where its contact is; the colour index
  // picks from colours, the drawn colour blends from previousColour to
  // targetColour over each phase; the jitter moves from previousJitter to
  // targetOffset.
  oVector4 basePosition = oVector4::Zero();
  oVector4 previousJitter = oVector4::Zero();
  uint32_t colourIndex = 0;
  uint32_t previousColour = 0;
  uint32_t targetColour = 0;
  float flickerTime = 0.0f;
  uint16_t flickerPhase = 0;
  int32_t values[3] = {0, 0, 0};
  uint16_t stalkSuppression = 0;  // nonzero: no stalk
  int32_t overlay = 10;
  float floats[2] = {0.0f, 0.0f};
  bool touched = false;

  // The kind at the current index (no symbol when the sequence is empty).
  int32_t CurrentKind() const { return kindIndex < kinds.size() ? kinds[kindIndex] : -1; }
};

// Instance records, in the byte layouts the radar shaders read.
struct RadarPlaneInstance {  // 68 bytes
  float texcoord1[4];        // radar scalar, time, display range, plane index
  float texcoord2[4];        // first two floats of plane vector 0, of plane vector 1
  float texcoord3[2];        // the two plane parameters
  float texcoord4[4];
  float texcoord5[3];
};
struct RadarSymbolInstance {  // 36 bytes: symbols, stalks, silhouettes, brackets
  float texcoord1[2];         // radar scalar, time (brackets: bracket value)
  float texcoord2[4];         // colour
  float texcoord3[3];         // position
};
struct RadarRangeInstance {  // 36 bytes
  float texcoord1[3];        // radar scalar, time, 1.0
  float texcoord3[3];        // display range, first step, last step
  float texcoord2[3];        // 0.78, 0.43, 0
};
struct RadarPlayerInstance {  // 32 bytes
  float texcoord1[4];         // radar scalar, time, first step, last step
  float texcoord2[4];         // player colour, display range
};
struct RadarSphereInstance {  // 48 bytes
  float texcoord1[4];         // radar scalar, time, flag A, flag B
  float texcoord2[4];         // sphere colour
  float texcoord3[4];         // position, sphere radius
};
struct RadarOverlayInstance {  // 52 bytes: asteroid tiles
  float texcoord1[4];          // radar scalar, time, display range, overlay spin
  float texcoord2[4];          // position, overlay scale
  float texcoord3[4];          // texture rectangle ua, va, ub, vb
  float texcoord4;             // overlay angle
};
struct RadarCruiseOverlayInstance {  // 68 bytes: supercruise icons
  float position0[4];                // line colour
  RadarOverlayInstance overlay;
};
static_assert(sizeof(RadarPlaneInstance) == 68);
static_assert(sizeof(RadarSymbolInstance) == 36);
static_assert(sizeof(RadarRangeInstance) == 36);
static_assert(sizeof(RadarPlayerInstance) == 32);
static_assert(sizeof(RadarSphereInstance) == 48);
static_assert(sizeof(RadarOverlayInstance) == 52);
static_assert(sizeof(RadarCruiseOverlayInstance) == 68);

// The shared entry pool's account: the entries every source holds, and
// the adds refused for want of room.
class RadarEntryPool {
 public:
  static constexpr uint32_t kCapacity = 2048;
  static uint32_t InUse() { return inUse_; }
  static uint64_t Dropped() { return dropped_; }

 private:
  friend class RadarDisplaySource;
  static uint32_t inUse_;
  static uint64_t dropped_;
  static bool reported_;
};

class RadarDisplaySource {
 public:
  enum PowerState : int32_t { kOff = 0, kOn = 1, kPoweringDown = 2, kPoweringUp = 3 };

  RadarDisplaySource() = default;
  RadarDisplaySource(const RadarDisplaySource&) = delete;
  RadarDisplaySource& operator=(const RadarDisplaySource&) = delete;
  ~RadarDisplaySource() { ClearEntries(); }

  // Returns every entry to the shared pool.
  void ClearEntries();
  // A copy of the entry from the shared pool; false (dropped and counted)
  // when the pool is full.
  bool AddEntry(const RadarDisplayEntry& entry);
  const std::vector<RadarDisplayEntry>& Entries() const { return entries_; }
  std::map<uint64_t, RadarMarker>& Markers() { return markers_; }
  const std::map<uint64_t, RadarMarker>& Markers() const { return markers_; }

  // The owner's transforms; the one written last is drawn.
  void SetTransform(const oVector4 rows[4]);
  void SetAlternateTransform(const oVector4 rows[4]);
  bool UsesAlternate() const { return useAlternate_; }
  const oVector4* MainTransform() const { return main_; }
  const oVector4* AlternateTransform() const { return alternate_; }

  float time = 0.0f;
  oVector4 radarScalar = oVector4::Zero();
  oVector4 displayRange = oVector4::Zero();
  oVector4 firstRangeStep = oVector4::Zero();
  oVector4 lastRangeStep = oVector4::Zero();
  oVector4 planeVectors[2] = {oVector4(1.0f, 0.0f, 1.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 1.0f)};
  float planeParameters[2] = {4.999f, 0.999999f};
  int32_t gridOrRadial = 0;
  // The owner's resource context, set while attached: the scope a new
  // batch finds its textures in (null: every texture bound empty).
  ResourceObject* resourceContext = nullptr;
  float sizeScale = 0.0f;
  float luminanceFactor = 0.0f;
  float pulseCycle = 3.0f;
  float pulseSpeed = 10.0f;
  oVector4 pulsePhase = oVector4::Zero();
  float playerColour[3] = {0.0f, 0.0f, 0.0f};
  int32_t powerState = kOn;
  float brightness = 1.0f;
  bool ecm = false;
  float ecmAlpha = 0.0f;
  float ecmRange = 0.0f;
  // The animation (radar_display_animation.h): the fade level follows the
  // power state between 0.4 and 1; the ramp rises while rampOn; the sweep
  // turns once a sweepPeriod and its phase (turn fraction, 0, 0, 0) is
  // drawn; the tint is the owner's.
  float fadeLevel = 1.0f;
  bool rampOn = false;
  float ramp = 0.0f;
  float sweepTime = 0.0f;
  float sweepPeriod = 1.0f;
  oVector4 sweepPhase = oVector4::Zero();
  oVector4 tint = oVector4(1.0f, 1.0f, 1.0f, 1.0f);

 private:
  oVector4 main_[4] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  oVector4 alternate_[4] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  bool useAlternate_ = false;
  std::vector<RadarDisplayEntry> entries_;
  std::map<uint64_t, RadarMarker> markers_;
};

// The records one view builds from one source.
class RadarSourceBatch {
 public:
  // The textures a batch loads by name.
  static constexpr const char* kTextureNames[7] = {
      "SensorSystem_Diff",        "SensorSystem_Alpha",      "SphereLines",
      "Overlay_Asteroids_Diff",   "Overlay_Asteroids_Alpha", "Overlay_Supercruise_Diff",
      "Overlay_Supercruise_Alpha"};

  // A new batch: planes 0 and 1, the player and one range indicator.
  explicit RadarSourceBatch(const RadarDisplaySource& source);
  // The same with its textures found in `context` instead of the source's
  // own (a tool's batch of a source no renderer holds).
  RadarSourceBatch(const RadarDisplaySource& source, ResourceObject* context);
  // Rebuilds every record from the source.
  void Update();

  const RadarDisplaySource& Source() const { return *source_; }

  // The textures of kTextureNames, in that order, found once (when the
  // batch is made) as "<name>:tex" in the source's resource context (or
  // the one it was made with); one
  // that is not there or not loaded stays empty and is bound as empty.
  o3dTexture* textures[7] = {};

  RadarPlaneInstance planes[2];
  std::vector<RadarSymbolInstance> symbols[4];  // cube, hollow cube, pyramid, hollow pyramid
  std::vector<RadarSymbolInstance> stalks;
  std::vector<RadarSymbolInstance> thinStalks;
  std::vector<RadarSymbolInstance> silhouettes;
  RadarPlayerInstance player;
  std::vector<RadarRangeInstance> rangeIndicators;
  std::vector<RadarSymbolInstance> brackets;
  std::vector<RadarOverlayInstance> asteroidOverlays;
  std::vector<RadarCruiseOverlayInstance> cruiseOverlays;
  std::vector<RadarSphereInstance> spheres;

 private:
  const RadarDisplaySource* source_;
};
