// The station service menus play their interface sounds through the
// station's IStationMenuSounds: they say which sound and which variant, the
// station's data names the events. Game thread.
#pragma once

#include <cstdint>

class IStationMenuSounds {
 public:
  static constexpr const char* kInterfaceName = "IStationMenuSounds";

  // Sounds 0 to 8 with "_b" (begin) or "_e" appended; any other index posts
  // the bare suffix.
  virtual void PlayBeginEndSound(uint32_t index, bool begin) = 0;
  // Variants outside each sound's own range post nothing.
  virtual void PlayVariantSoundA(uint32_t variant) = 0;
  virtual void PlayVariantSoundB(uint32_t variant) = 0;
  virtual void PlayVariantSoundC(uint32_t variant) = 0;
  virtual void PlayVariantSoundD(uint32_t variant) = 0;
  virtual void PlayVariantSoundE(uint32_t variant) = 0;
  virtual void PlayVariantSoundF(uint32_t variant) = 0;
  virtual void PlayVariantSoundG(uint32_t variant) = 0;
  virtual void PlayVariantSoundH(uint32_t variant) = 0;
  // The module sound for a category mask ("<name>_<categories>"); nothing
  // for an empty mask or one naming only hardpoints.
  virtual void PlayModuleCategorySound(uint64_t mask) = 0;
  virtual void PlayDecalSelectSound() = 0;

 protected:
  ~IStationMenuSounds() = default;
};
