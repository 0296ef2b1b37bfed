/*
 * Loads, orders, selects and saves the graphics presets, together with the options file that names
 * the chosen one. LoadPresets turns feature level counts into maxima, sets up the folder, loads it
 * and then resolves the stored preset name to an index. That index is the only record of the
 * choice, so it holds only for the list as loaded and sorted at that moment. ReadDisplayOptions
 * opens the same options file separately, and SaveOptions writes that file before the custom
 * preset.
 */
#include "engine/graphics/graphics_presets.h"

#include <utility>

#include "engine/graphics/graphics_setting_readers.h"
#include "engine/graphics/render_feature_set.h"
#include "src/core/file/path.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr size_t kInsertionLimit = 16;

using Entry = GraphicsPresets::Entry;

uint32_t KeyOf(const Entry& entry) { return QualityNameIndex(entry.name.Text()); }

void InsertionSort(std::vector<Entry>& list, size_t first, size_t last) {
  for (size_t i = first + 1; i < last; ++i) {
    Entry moving = std::move(list[i]);
    // The key comes from the moved-out entry, since list[i] no longer holds a dependable name.
    const uint32_t key = KeyOf(moving);
    size_t j = i;
    // Testing j > first before the access keeps j - 1 from leaving the range. The strict
    // comparison stops at equal keys, so this pass keeps their order.
    while (j > first && KeyOf(list[j - 1]) > key) {
      list[j] = std::move(list[j - 1]);
      --j;
    }
    list[j] = std::move(moving);
  }
}

void QuickSort(std::vector<Entry>& list, size_t first, size_t last) {
  while (last - first >= kInsertionLimit) {
    const uint32_t a = KeyOf(list[first]);
    const uint32_t b = KeyOf(list[first + (last - first) / 2]);
    const uint32_t c = KeyOf(list[last - 1]);
    // Median of three: keys 4, 0 and 2 give max(0, min(4, 2)) = 2. One sampled key is at or below
    // the pivot and another at or above it, so both scans stop inside the range.
    const uint32_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    size_t i = first;
    size_t j = last - 1;
    for (;;) {
      while (KeyOf(list[i]) < pivot) ++i;
      while (KeyOf(list[j]) > pivot) --j;
      if (i >= j) break;
      std::swap(list[i], list[j]);
      // Both positions must step on after a swap; with two keys equal to the pivot the scans would
      // otherwise stand still and the loop would never end.
      ++i;
      --j;
    }
    // [first, j] and [j + 1, last): the smaller part recursively.
    if (j + 1 - first < last - (j + 1)) {
      // Recursing into the smaller part and looping on the larger keeps the depth logarithmic even
      // when the splits are uneven.
      QuickSort(list, first, j + 1);
      first = j + 1;
    } else {
      QuickSort(list, j + 1, last);
      last = j + 1;
    }
  }
  if (last - first > 1) InsertionSort(list, first, last);
}

}  // namespace

// A lower result means better quality. "medium" gives 2, while "High 2" gives 5 because the whole
// name has to match.
uint32_t QualityNameIndex(const char* name) {
  static const char* const kNames[] = {"Ultra", "High", "Medium", "Mid", "Low"};
  if (name == nullptr) return 5;
  const oStringA text(name);
  for (uint32_t i = 0; i < 5; ++i) {
    if (oStringA::EqualsNoCase(text, oStringA(kNames[i]))) return i;
  }
  return 5;
}

GraphicsPresets::GraphicsPresets(const oStringA& basePath) : basePath_(basePath), folder_(basePath) {}

oStringA GraphicsPresets::SettingsFilePath() const {
  oStringA out;
  CombinePath(out, basePath_, oStringA(kGraphicsSettingsFile), 0);
  return out;
}

// The root is handed out only after the last check, so it is null whenever the answer is false. It
// belongs to the caller's document, which must outlive its use.
bool GraphicsPresets::OpenOptionsDocument(XmlDocument& document, const XmlElement** root) const {
  *root = nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(SettingsFilePath(), bytes) || bytes.empty()) return false;
  oStringA error;
  if (!document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &error)) return false;
  XmlElement* element = nullptr;
  if (!document.GetRoot(&element) || element == nullptr || element->GetNameField().IsEmpty()) return false;
  *root = element;
  return true;
}

bool GraphicsPresets::ReadDisplayOptions() {
  XmlDocument document;
  const XmlElement* root = nullptr;
  if (!OpenOptionsDocument(document, &root)) return true;
  uint32_t version = 0;
  // A missing file or another version leaves displayOptions as it was, and the method still
  // answers true.
  if (GraphicsSettings::ReadSettingUInt(root, "Version", version) && version == kGraphicsOptionsVersion) {
    displayOptions.Read(root);
  }
  return true;
}

bool GraphicsPresets::LoadPresets(const RenderFeatureSet& features) {
  // The order must follow QualityOptions::Feature, because position i here fills counts[i].
  static const char* const kCounted[] = {"SSAO",   "LightCones", "LensFlares",  "Planets", "GalaxyBackground", "Bloom",
                                         "Envmap", "Materials",  "Environment", "FX",      "GalaxyMap"};
  uint32_t counts[QualityOptions::kFeatureCount] = {};
  // Only eleven names are looked up. The twelfth count stays 0, so along this path the GUI colour
  // level is capped at 0.
  for (uint32_t i = 0; i < 11; ++i) {
    const RenderFeature* feature = features.FindFeature(kCounted[i]);
    counts[i] = feature != nullptr ? feature->GetLevelCount() : 0;
  }
  return LoadPresets(counts);
}

bool GraphicsPresets::LoadPresets(const uint32_t counts[QualityOptions::kFeatureCount]) {
  currentIndex_ = -1;
  // Set before any preset is written or loaded, because reading a preset caps its levels by maxima
  // already in the record.
  folder_.current = QualityOptions::FromLevelCounts(counts);
  XmlDocument document;
  const XmlElement* root = nullptr;
  const bool hasOptions = OpenOptionsDocument(document, &root);
  folder_.owner = this;
  folder_.SetExtension(kGraphicsPresetExtension);
  folder_.SetEnciphered(false);
  folder_.SetFolder(kGraphicsPresetFolder);
  // The check keeps a second LoadPresets call from adding the base folder again.
  if (folder_.BaseFolders().empty()) folder_.AddBaseFolder(oStringA(kGraphicsDefaultsFolder), 0);
  folder_.WriteStartPreset(oStringA(kDefaultPresetName), false);
  uint32_t version = 0;
  // User presets are left out only when an options file exists and its version is absent or
  // different; with no usable options file they are included.
  const bool includeUser = !hasOptions || (GraphicsSettings::ReadSettingUInt(root, "Version", version) &&
                                           version == kGraphicsOptionsVersion);
  folder_.LoadAll(includeUser, this, true);
  // Comes after LoadAll because it looks the name up in the loaded list, and while document, which
  // owns root, is still alive.
  SelectCurrentPreset(hasOptions ? root : nullptr);
  return true;
}

void GraphicsPresets::SelectCurrentPreset(const XmlElement* optionsRoot) {
  oStringA name(kDefaultPresetName);
  if (optionsRoot != nullptr) {
    GraphicsSettings::ReadSettingString(optionsRoot, "PresetName", name);
    uint32_t version = 0;
    const bool versionRead = GraphicsSettings::ReadSettingUInt(optionsRoot, "Version", version);
    // With version 2 in the file, "Custom" becomes "High" but "Low" stays "Low".
    if ((!versionRead || version != kGraphicsOptionsVersion) && name.StartsWith("Custom")) name = kDefaultPresetName;
  }
  currentIndex_ = folder_.IndexOf(name.Text());
}

// A name that is not found replaces the earlier choice with -1 and does not keep it.
void GraphicsPresets::SelectPresetByName(const char* name) { currentIndex_ = folder_.IndexOf(name); }

// The pointer leads into the folder's own entry. Do not hold it across a load or sort, which can
// move another preset into that place.
const QualityOptions* GraphicsPresets::CurrentSettings() const {
  const Entry* entry = folder_.At(currentIndex_);
  return entry != nullptr ? &entry->settings : nullptr;
}

bool GraphicsPresets::WriteOptionsElement(XmlElement* element) const {
  if (element == nullptr) return false;
  const uint32_t version = kGraphicsOptionsVersion;
  const Entry* entry = folder_.At(currentIndex_);
  const oStringA name = entry != nullptr ? entry->name : oStringA();
  bool ok = GraphicsSettings::WriteXmlChildUInt("Version", element, &version) != nullptr;
  ok = GraphicsSettings::WriteXmlChildString("PresetName", element, &name) != nullptr && ok;
  // Write comes first so the display options are stored even if an earlier child failed.
  return displayOptions.Write(element) && ok;
}

bool GraphicsPresets::SaveOptions() {
  XmlDocument document;
  XmlElement* root = document.Root();
  if (root == nullptr) return false;
  root->SetName("GraphicsOptions");
  // Failing here leaves the file on disk untouched, as nothing has been written yet.
  if (!WriteOptionsElement(root)) return false;
  if (!WriteXmlDocumentReplacingIfChanged(SettingsFilePath(), document)) {
    GraphicsLogLine(oStringA("Graphics options: ") + SettingsFilePath() + oStringA(" could not be written"));
    return false;
  }
  // Reached only once the options file is in place, so a false result here can still mean that the
  // options themselves were saved.
  return folder_.Save(CustomIndex(), oStringA(kCustomPresetName));
}

void GraphicsPresets::SortPresets(std::vector<Entry>& presets) {
  if (presets.size() > 1) QuickSort(presets, 0, presets.size());
}

void GraphicsPresets::Write(XmlElement* root, const QualityOptions& record) { record.Write(root); }

// The error text is never filled in, and since QualityOptions::Read always succeeds, this reader
// rejects no preset.
bool GraphicsPresets::Read(const XmlElement* root, QualityOptions& record, oStringA&) { return record.Read(root); }
