// GraphicsPresets: the graphics quality presets and the display options of
// the graphics manager component. The presets are a PresetFolder of
// QualityOptions records over the folder "Graphics" of the settings
// location (plain XML, extension "fxcfg"), with the built-in presets of the
// base folder "OptionDefaults" (relative to the file root) scanned first;
// the display options live in the options file "Graphics/Settings.xml"
// (root "GraphicsOptions", "Version" 1, "PresetName", the display options).
//
// The presets sort from the best quality name to the lowest ("Ultra",
// "High", "Medium", "Mid", "Low", then the rest; without case), equal
// names keeping their loaded order. The current preset is the options
// file's "PresetName" ("High" without one; a "Custom..." name from an
// options file of another version becomes "High").
//
// RunLoop thread (the pipeline build and the options screens).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/graphics_options.h"
#include "engine/graphics/preset_folder.h"

class RenderFeatureSet;
class XmlDocument;

constexpr const char* kGraphicsSettingsFile = "Graphics/Settings.xml";
constexpr const char* kGraphicsPresetExtension = "fxcfg";
constexpr const char* kGraphicsPresetFolder = "Graphics";
constexpr const char* kGraphicsDefaultsFolder = "OptionDefaults";
constexpr const char* kDefaultPresetName = "High";
constexpr uint32_t kGraphicsOptionsVersion = 1;

// Position of a name in "Ultra", "High", "Medium", "Mid", "Low" (without
// case, whole name); 5 for any other.
uint32_t QualityNameIndex(const char* name);

class GraphicsPresets final : public PresetFolder<QualityOptions>::Owner, public PresetFolder<QualityOptions>::Sorter {
 public:
  using Entry = PresetFolder<QualityOptions>::Entry;

  // basePath: the settings location (the client's "Options" folder).
  explicit GraphicsPresets(const oStringA& basePath);
  virtual ~GraphicsPresets() = default;

  // The level counts of the features (twelfth 0) become the current
  // record; then the folder loads and the current preset is chosen.
  bool LoadPresets(const RenderFeatureSet& features);
  // The same from the twelve counts directly.
  bool LoadPresets(const uint32_t counts[QualityOptions::kFeatureCount]);
  // Reads the display options when the options file's "Version" is 1.
  bool ReadDisplayOptions();
  // The current preset from the options file's root (null: none).
  void SelectCurrentPreset(const XmlElement* optionsRoot);
  // The first preset whose name equals the text exactly; -1 when none.
  void SelectPresetByName(const char* name);
  // Writes the options file and saves the current settings as "Custom"
  // (a file that holds those bytes already is left as it is); false when
  // either cannot be written.
  bool SaveOptions();
  // Parses the options file; false when it is missing, empty or not XML.
  bool OpenOptionsDocument(XmlDocument& document, const XmlElement** root) const;
  // "Version" 1, "PresetName" and the display options.
  bool WriteOptionsElement(XmlElement* element) const;
  oStringA SettingsFilePath() const;

  // The sorter (stable insertion below 16 entries, else median-of-three
  // partitioning, by QualityNameIndex).
  void SortPresets(std::vector<Entry>& presets) override;
  // The owner's reader and writer of a preset document.
  void Write(XmlElement* root, const QualityOptions& record) override;
  bool Read(const XmlElement* root, QualityOptions& record, oStringA& error) override;

  int32_t CurrentIndex() const { return currentIndex_; }
  // The selected preset's record; null with index -1 or past the list.
  const QualityOptions* CurrentSettings() const;
  const Entry* CurrentEntry() const { return folder_.At(currentIndex_); }
  // The index of "Custom"; -1 when none.
  int32_t CustomIndex() const { return folder_.IndexOf(kCustomPresetName); }
  PresetFolder<QualityOptions>& Folder() { return folder_; }
  const PresetFolder<QualityOptions>& Folder() const { return folder_; }
  const oStringA& BasePath() const { return basePath_; }

  DisplayOptions displayOptions;

 private:
  oStringA basePath_;
  int32_t currentIndex_ = -1;
  PresetFolder<QualityOptions> folder_;
};
