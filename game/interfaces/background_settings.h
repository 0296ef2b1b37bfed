// IBackgroundSettings and IBackgroundSettingsReceiver: the galaxy backdrop's
// settings as game objects hold and hand them on. A settings object (a
// BackgroundSettingsComponent) offers its record and texture name; the
// background node component offers the same interface over the settings
// it applies, plus the receiver through which it takes another object's
// settings over. Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class BackgroundNodeSettings;
class GameObject;

class IBackgroundSettings {
 public:
  static constexpr const char* kInterfaceName = "IBackgroundSettings";

  virtual void SetTextureName(const oStringA& name) = 0;
  virtual const oStringA& GetTextureName() const = 0;
  virtual BackgroundNodeSettings* GetSettings() = 0;
  // The backdrop model given directly (null when none) and its value word.
  virtual const void* GetModel() const = 0;
  virtual uint32_t GetValueWord() const = 0;
  virtual void SetModel(const void* model, uint32_t valueWord) = 0;
  // While switched off the backdrop model is not looked up.
  virtual void SetSwitchedOff(bool off) = 0;

 protected:
  ~IBackgroundSettings() = default;
};

class IBackgroundSettingsReceiver {
 public:
  static constexpr const char* kInterfaceName = "IBackgroundSettingsReceiver";

  // Takes the settings of another object that offers IBackgroundSettings.
  virtual void TakeSettingsFrom(GameObject* object) = 0;

 protected:
  ~IBackgroundSettingsReceiver() = default;
};
