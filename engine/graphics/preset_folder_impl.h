// The template half of PresetFolder (preset_folder.h).
#pragma once

#include "engine/graphics/graphics_log.h"
#include "src/core/xml/xml_document.h"

template <class Record>
bool PresetFolder<Record>::LoadAll(bool includeUserFolder, Sorter* sorter, bool ensureCustom) {
  currentIndex = 0;
  const oStringA start = ReadStartPreset();
  presets.clear();
  const bool scanned = ScanDocuments(
      includeUserFolder, [this](const oStringA& name, const oStringA& fileName, bool builtIn, const XmlElement* root) {
        Entry entry;
        entry.name = name;
        entry.builtIn = builtIn;
        entry.settings = current;
        if (owner != nullptr) {
          oStringA error;
          if (!owner->Read(root, entry.settings, error)) {
            if (!error.IsEmpty()) LogLoadError(fileName, error);
            return;
          }
          if (!error.IsEmpty() && builtIn) LogLoadError(fileName, error);
        }
        presets.push_back(entry);
      });
  if (sorter != nullptr && presets.size() > 1) sorter->SortPresets(presets);
  for (size_t i = 0; i < presets.size(); ++i) {
    if (oStringA::Equals(presets[i].name, start)) currentIndex = static_cast<int32_t>(i);
  }
  if ((presets.empty() || ensureCustom) && IndexOf(kCustomPresetName) < 0) {
    Entry custom;
    custom.name = kCustomPresetName;
    custom.settings = current;
    presets.push_back(custom);
  }
  CloseLoadErrorLog();
  return scanned;
}

template <class Record>
bool PresetFolder<Record>::Save(int32_t index, const oStringA& name) {
  const Record* record = &current;
  if (!presets.empty()) {
    if (index < 0 || static_cast<size_t>(index) >= presets.size()) {
      GraphicsLogLine(
          oStringA::FromFormat("Presets: no preset %d to save as '%s' in %s", index, name.Text(), FolderPath().Text()));
      return false;
    }
    record = &presets[index].settings;
  }
  XmlDocument document;
  XmlElement* root = document.Root();
  if (root == nullptr) return false;
  root->SetName("Root");
  if (owner != nullptr) owner->Write(root, *record);
  if (WriteDocument(name, document)) return true;
  GraphicsLogLine(oStringA::FromFormat("Presets: '%s' could not be written in %s", name.Text(), FolderPath().Text()));
  return false;
}

template <class Record>
bool PresetFolder<Record>::SaveAsCustom(int32_t index) {
  const Entry* entry = At(index);
  if (!WriteStartPreset(entry != nullptr ? entry->name : oStringA(), true)) return false;
  return Save(IndexOf(kCustomPresetName), oStringA(kCustomPresetName));
}

template <class Record>
int32_t PresetFolder<Record>::IndexOf(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < presets.size(); ++i) {
    if (presets[i].name.EqualsCString(name)) return static_cast<int32_t>(i);
  }
  return -1;
}
