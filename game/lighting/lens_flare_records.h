// Lens flares: the "lensflare" effect resources ("Project", type
// "LensFlareEffect") and their check, the flare records a scene's lens
// flare renderer owns, the references holders keep on them, the settings
// block callers fill, and StepFlareValue.
//
// A record is made by CreateFlare with one use for the caller; every held
// LensFlareRef counts one more. Released with the mark (flag 0x40) and
// unused, the owner deletes it at its next discard pass; released without
// the mark it stays until someone marks it. Holders write the record's
// position, direction, colour, intensity, reference intensity, scale and
// the hidden flag directly while they hold it.
//
// Threads: the kernel thread (use counts are plain integers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "src/core/memory/ptr32.h"

class MaterialParameterSource;

// One element of a flare effect (88 bytes, the resource's layout).
struct LensFlareElement {
  int32_t kind;  // 0 world-sized glow at the source, 1 screen-sized, 2 world-sized along the axis
  float width;
  float height;
  float field12;
  float field16;
  float field20;
  float field24;
  float brightness;
  float field32;
  float field36;
  float field40;
  float field44;
  float field48;
  float field52;
  uint8_t byte56;
  uint8_t pad57[3];
  float field60;
  uint8_t bytes64[4];
  float colour[3];
  uint8_t useOwnColour;
  uint8_t enabled;
  uint8_t level;
  uint8_t pad83[5];
};
static_assert(sizeof(LensFlareElement) == 88 && offsetof(LensFlareElement, byte56) == 56 &&
                  offsetof(LensFlareElement, field60) == 60 && offsetof(LensFlareElement, colour) == 68 &&
                  offsetof(LensFlareElement, useOwnColour) == 80 && offsetof(LensFlareElement, level) == 82,
              "lens flare element layout");

// The effect resource's root, read in place.
struct LensFlareEffect {
  Ptr32<const LensFlareElement> elements;
  uint16_t elementCount;
  uint16_t pad6;
};
static_assert(sizeof(LensFlareEffect) == 8, "lens flare effect layout");

// The result of checking an effect: the root (null when refused) and why.
struct CheckedLensFlareEffect {
  const LensFlareEffect* effect = nullptr;
  const char* reason = nullptr;
};

// Accepts an effect whose root and element array lie inside `data`, whose
// element kinds are 0 to 2 and whose sizes, brightness and colours are
// finite.
CheckedLensFlareEffect CheckLensFlareEffect(const void* root, const ActivityDataSpan& data);
// Writes "LensFlareEffect '<name>': <reason>" to the log.
void LogRefusedLensFlareEffect(const char* name, const char* reason);

// The flare part of a caller's definition data (84 bytes).
struct LensFlareSettings {
  Ptr32<const char> effect;
  uint32_t unread4[3];
  float coneAngle;  // radians
  uint32_t unread20[5];
  float valueAtLow;
  float valueAtHigh;
  float ratePerSecond;
  float offset;
  uint32_t unread56[2];
  uint8_t onScreenOnly;
  uint8_t unread65[7];
  float minimumDistance;
  float nearDistance;
  float worldSize;
};
static_assert(sizeof(LensFlareSettings) == 84 && offsetof(LensFlareSettings, coneAngle) == 16 &&
                  offsetof(LensFlareSettings, valueAtLow) == 40 && offsetof(LensFlareSettings, offset) == 52 &&
                  offsetof(LensFlareSettings, onScreenOnly) == 64 &&
                  offsetof(LensFlareSettings, minimumDistance) == 72 && offsetof(LensFlareSettings, worldSize) == 80,
              "lens flare settings layout");

// Where a renderer's records get their effects: a name resolved in the
// requester's context (0 when it does not resolve), the effect once loaded
// (null until then) and the release of a resolved reference.
class ILensFlareEffectSource {
 public:
  virtual uint32_t Resolve(const char* name) = 0;
  virtual const LensFlareEffect* Loaded(uint32_t reference) const = 0;
  virtual void Release(uint32_t reference) = 0;

 protected:
  ~ILensFlareEffectSource() = default;
};

constexpr uint32_t kLensFlareDiscard = 0x40;
constexpr uint32_t kLensFlareOccluded = 0x80;
constexpr uint32_t kLensFlareHidden = 0x10000;
constexpr uint32_t kLensFlareOnScreenOnly = 0x20000;

struct LensFlareRecord {
  float position[4] = {};
  float colour[4] = {};
  float direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  float offset = 0.0f;
  float intensity = 1.0f;
  uint32_t flags = 0;
  float coneAngle = 0.0f;
  float referenceIntensity = 100.0f;
  float minimumDistance = 0.0f;
  float nearDistance = 0.0f;
  float worldSize = 0.5f;
  float scale = 1.0f;
  uint32_t ownerMark = 1;
  uint32_t useCount = 0;
  uint32_t effect = 0;  // the effect source's reference (0: unresolved)
};

// A record's fields for one frame's drawing and its loaded effect.
struct DrawnLensFlare {
  LensFlareRecord record;
  const LensFlareEffect* effect = nullptr;
};

// The renderer's interface as flare holders use it.
class ILensFlareRenderer {
 public:
  static constexpr const char* kInterfaceName = "ILensFlareRenderer";
  // A record at the position with the colour divided by its largest red,
  // green or blue component ((0, 0, 0) stays), one use for the caller.
  virtual LensFlareRecord* CreateFlare(const float position[3], const float colour[3], const char* effectName) = 0;
  virtual void SetEnabled(uint8_t on) = 0;
  // The second enable byte (ToggleLensFlaresActivity's).
  virtual void SetToggleEnabled(uint8_t on) = 0;
  virtual uint8_t IsEnabled() const = 0;
  virtual uint8_t IsToggleEnabled() const = 0;
  virtual void SetMapProperty(uint8_t on) = 0;
  // Stores min(level, 2) and marks the quality changed.
  virtual void SetQuality(uint32_t level) = 0;
  // Elements whose level byte is below it are not drawn.
  virtual void SetElementLevel(int32_t level) = 0;
  // True once the readiness phase has made the renderer object.
  virtual bool IsInitialised() const = 0;
  // A parameter source of the flare materials: attached to the renderer's
  // material binding (also one made later), after which every view's item
  // takes the quality level's material again. Removing takes off every
  // attachment of the source; one never added is ignored.
  virtual void AddMaterialListener(MaterialParameterSource* listener) = 0;
  virtual void RemoveMaterialListener(MaterialParameterSource* listener) = 0;

 protected:
  ~ILensFlareRenderer() = default;
};

// The records of one renderer (`m_flares`) with their creation, discard
// pass and the gathering of a frame's drawn flares.
class LensFlareRecords {
 public:
  explicit LensFlareRecords(ILensFlareEffectSource* effects) : effects_(effects) {}
  ~LensFlareRecords();
  LensFlareRecords(const LensFlareRecords&) = delete;
  LensFlareRecords& operator=(const LensFlareRecords&) = delete;

  LensFlareRecord* Create(const float position[3], const float colour[3], const char* effectName);
  // Deletes every unused record of the owner marked 0x40, the last record
  // taking its place.
  void Discard();
  // The records neither hidden nor discarded whose effect has loaded.
  void Gather(std::vector<DrawnLensFlare>* out) const;
  const std::vector<LensFlareRecord*>& Flares() const { return m_flares; }

 private:
  ILensFlareEffectSource* effects_;
  std::vector<LensFlareRecord*> m_flares;
};

// One held use on a record (null when empty). Copies take their own use.
class LensFlareRef {
 public:
  LensFlareRef() = default;
  LensFlareRef(const LensFlareRef& other);
  LensFlareRef& operator=(const LensFlareRef& other);
  ~LensFlareRef() { Release(); }

  // A new record at the transform's translation (colour white, the
  // settings' effect), then ApplySettings; the record held before loses
  // this reference's use. False (the reference unchanged) without a
  // renderer or when it makes no record.
  bool Acquire(const LensFlareSettings& settings, const float translation[3], ILensFlareRenderer* renderer);
  // The same with the effect named apart from the settings.
  bool Acquire(const LensFlareSettings& settings, const float translation[3], ILensFlareRenderer* renderer,
               const char* effectName);
  void ApplySettings(const LensFlareSettings& settings);
  void Release();
  void ReleaseMarked();
  LensFlareRecord* Get() const { return record_; }
  LensFlareRecord* operator->() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  LensFlareRecord* record_ = nullptr;
};

// Moves *running towards the settings' curve at the input (clamped between
// low and high) by at most rate x frameTime (1.0 when the rate is not
// positive) and writes it to *result. False, nothing changed, when input is
// null or not a number.
bool StepFlareValue(float frameTime, const float* input, float low, float high, float* result, float* running,
                    const LensFlareSettings& settings);

// The renderer's own state behind its interface: its records, the two
// enable bytes (both 1 at creation), the quality level and its changed
// byte, the element level threshold, the map-property byte and the
// material listeners (kept here so that a binding made later gets them).
class LensFlareRendererState final : public ILensFlareRenderer {
 public:
  explicit LensFlareRendererState(ILensFlareEffectSource* effects) : records_(effects) {}

  LensFlareRecord* CreateFlare(const float position[3], const float colour[3], const char* effectName) override {
    return records_.Create(position, colour, effectName);
  }
  void SetEnabled(uint8_t on) override { enabled_ = on; }
  void SetToggleEnabled(uint8_t on) override { toggleEnabled_ = on; }
  uint8_t IsEnabled() const override { return enabled_; }
  uint8_t IsToggleEnabled() const override { return toggleEnabled_; }
  void SetMapProperty(uint8_t on) override { mapProperty_ = on; }
  void SetQuality(uint32_t level) override;
  void SetElementLevel(int32_t level) override { elementLevel_ = level; }
  bool IsInitialised() const override { return initialised_; }
  void AddMaterialListener(MaterialParameterSource* listener) override;
  // Takes off every entry of the listener.
  void RemoveMaterialListener(MaterialParameterSource* listener) override;
  void SetInitialised(bool on) { initialised_ = on; }
  // True when the listener was added and is not yet removed.
  bool HasMaterialListener(const MaterialParameterSource* listener) const;
  const std::vector<MaterialParameterSource*>& MaterialListeners() const { return listeners_; }

  // Flares are drawn only while both bytes and the graphics option are on.
  bool DrawsFlares(bool graphicsOption) const { return enabled_ != 0 && toggleEnabled_ != 0 && graphicsOption; }
  // The per-frame pass: the discard pass; true (with the level) once after
  // the quality changed.
  bool Frame(uint32_t* changedQuality);
  // The shutdown phase: the discard pass, then the wait for "m_flares"
  // while records remain.
  bool ShutdownReady(ReadinessReporter& reporter);

  uint32_t Quality() const { return quality_; }
  int32_t ElementLevel() const { return elementLevel_; }
  uint8_t MapProperty() const { return mapProperty_; }
  LensFlareRecords& Records() { return records_; }

 private:
  LensFlareRecords records_;
  std::vector<MaterialParameterSource*> listeners_;
  uint8_t enabled_ = 1;
  uint8_t toggleEnabled_ = 1;
  uint8_t qualityChanged_ = 0;
  uint8_t mapProperty_ = 1;
  uint32_t quality_ = 0;
  int32_t elementLevel_ = 0;
  bool initialised_ = false;
};
