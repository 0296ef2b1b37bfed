// InFlightSceneLighting: the renderer's side of the in-flight scene's
// dust-mote field. The star-system scene owns a DustMoteFieldRecord and
// fills it every frame (the camera's place, the ship's motion relative to
// the dust, the field's colour and size, a rebuild request when its
// settings change); the graphics manager keeps one of these for each
// record attached to it. It makes the field (DustMoteFieldInstance, 1024
// motes, one atlas cell) and its colour source (DustMoteColourParams for
// "MotionLinesField") once the generic item renderer exists and the
// material has loaded, gives the field's material instance the source's
// values, moves the field with the camera once a frame and hands it to
// the scene views.
//
// From the record, once a frame:
//   - colour: the record's colour (x, y, z; the fourth component 0, as
//     the vector kind carries three);
//   - alpha: the motion-lines amount (the record's density) clamped to
//     [0, 1];
//   - relative direction and speed: the record's direction and the first
//     component of its speed;
//   - visible while the record's field object exists;
//   - on a rebuild request (cleared here once taken): the mote size range
//     from the record's size (maximum = size, minimum = half of it; a size
//     that is not a positive number keeps the range) and a rebuild;
//   - the centre: the record's position.
// The field size and the drift range keep their start values.
//
// Threads: the game thread (the RunLoop thread, which runs the frame's
// render submission and the renderer's frame). Bad input: a colour or
// density that is not a number leaves the last value.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/dust_mote_field.h"
#include "engine/modelparts/material_binding.h"
#include "engine/renderer/fragment_material.h"

class FragmentScene;
class ItemFragmentRenderer;
class LightingEnvironment;
class o3dDevice;
struct DustMoteFieldRecord;

class InFlightSceneLighting {
 public:
  static constexpr const char* kMaterialName = "MotionLinesField";
  static constexpr uint32_t kMotes = 1024;
  static constexpr uint32_t kAtlasCells = 1;

  // The colour source starts from the record's colour and density.
  explicit InFlightSceneLighting(DustMoteFieldRecord* record);
  ~InFlightSceneLighting();
  InFlightSceneLighting(const InFlightSceneLighting&) = delete;
  InFlightSceneLighting& operator=(const InFlightSceneLighting&) = delete;

  DustMoteFieldRecord* Record() const { return record_; }

  // Makes the field once: false while the renderer is missing or the
  // material has not loaded (asked again later). The field's material
  // instance carries the colour source's values; the field takes the
  // lighting environment.
  bool MakeField(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dDevice* device,
                 LightingEnvironment* environment);
  // The frame's update from the record (see above); a second call with the
  // same frame number does nothing. Without a field only the colour source
  // follows.
  void Update(uint64_t frame);
  // Hands the field to the scene (nothing without a field or a scene).
  void SubmitTo(FragmentScene* scene) const;
  // The device is going: the field and its instance go; the colour source
  // stays for the next field.
  void ReleaseField();

  DustMoteFieldInstance* Field() const { return field_.get(); }
  DustMoteColourParams* ColourSource() const { return colour_; }
  // The set of the field's material (the colour source's values).
  MaterialParamSet* MaterialSet() const;

 private:
  void TakeSettings();

  DustMoteFieldRecord* record_;
  DustMoteColourParams* colour_;
  MaterialParamBindings parameters_;
  std::unique_ptr<DustMoteFieldInstance> field_;
  uint64_t updatedFrame_ = 0;
  bool updated_ = false;
};
