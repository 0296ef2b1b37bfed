// PresetFolder: a folder of named preset files ("<name>.<extension>"), one
// settings document each, with the start-preset file "StartPreset.start"
// and the load error log "LoadErrors.log" beside them. Graphics, control,
// player-option, audio and development presets all go through it, each
// under its own folder of the settings location.
//
// A settings document is XML written with the root element "Root" (any
// root is accepted when read); its children belong to the folder's owner,
// which reads them into and writes them from its fixed-size settings
// record. With the enciphered flag the file holds the XML text passed
// through the RC4 keystream with the first 927 bytes dropped; the key
// comes from the configuration (no key is built in): an enciphered folder
// without a key loads and saves nothing and says so in the log.
//
// LoadAll scans the base folders (in the order they were added), then the
// folder itself when asked; files that cannot be read, are empty, do not
// parse, have no root or that the owner refuses are skipped and noted in
// "LoadErrors.log" (unless silent). Every file is outside data.
//
// Whoever owns the folder calls it (the RunLoop thread for graphics); it is
// not shared between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/graphics/settings_files.h"
#include "src/core/text/string.h"

class XmlDocument;
class XmlElement;

constexpr const char* kStartPresetFile = "StartPreset.start";
constexpr const char* kLoadErrorsFile = "LoadErrors.log";
constexpr const char* kCustomPresetName = "Custom";
constexpr uint32_t kPresetCipherDrop = 927;

// The RC4 key of the enciphered preset folders: the contents of the file
// that the configuration's "Presets"/"KeyFile" names (relative to the
// configuration folder unless absolute), without a trailing line end. No
// key is built in: empty (and a reason in *error) when the setting is
// absent or the file cannot be read or is empty.
oStringA LoadPresetKey(const XmlElement* configRoot, const oStringA& configFolder, oStringA* error = nullptr);

class PresetFolderBase {
 public:
  explicit PresetFolderBase(const oStringA& basePath) : basePath_(basePath) {}
  virtual ~PresetFolderBase() = default;
  PresetFolderBase(const PresetFolderBase&) = delete;
  PresetFolderBase& operator=(const PresetFolderBase&) = delete;

  // The folder path becomes the base path combined with the name.
  void SetFolder(const char* name);
  // Mode 0 adds the name as given, mode 1 the base path combined with it;
  // other modes add nothing.
  void AddBaseFolder(const oStringA& name, int32_t mode);
  void SetExtension(const char* extension) { extension_ = extension != nullptr ? extension : ""; }
  void SetEnciphered(bool on) { enciphered_ = on; }
  // The RC4 key of an enciphered folder (empty: none).
  void SetCipherKey(const oStringA& key) { key_ = key; }
  void SetSilent(bool on) { silent_ = on; }

  // The whole content of "StartPreset.start", or empty when it does not
  // exist (or is unreadable).
  oStringA ReadStartPreset() const;
  // With force, or when "StartPreset.start" does not exist, writes the name
  // (without terminator) through a temporary file; false when it fails. A
  // file that holds exactly the name already is left as it is.
  bool WriteStartPreset(const oStringA& name, bool force);
  // Appends "There where errors when loading preset file: <file>\r\n<message>\r\n"
  // to the folder's "LoadErrors.log" (made by the first error of a load;
  // nothing when silent).
  void LogLoadError(const oStringA& file, const oStringA& message);
  // Writes the log of this load when one was opened; false when it could
  // not be written.
  bool CloseLoadErrorLog();

  const oStringA& BasePath() const { return basePath_; }
  const oStringA& FolderPath() const { return folderPath_; }
  const std::vector<oStringA>& BaseFolders() const { return baseFolders_; }
  const char* Extension() const { return extension_; }
  bool IsEnciphered() const { return enciphered_; }
  bool IsSilent() const { return silent_; }

 protected:
  // Every document of the folders to scan, in order: visit(preset name,
  // file name, in a base folder, root). Files that fail are logged and not
  // visited. Answers false (nothing visited) for an enciphered folder
  // without a key.
  bool ScanDocuments(bool includeUserFolder,
                     const std::function<void(const oStringA&, const oStringA&, bool, const XmlElement*)>& visit);
  // Writes a document as "<name>.<extension>" in the folder (enciphered or
  // plain), creating the folder; false when it cannot be written. A file
  // that holds exactly those bytes already is left as it is.
  bool WriteDocument(const oStringA& name, const XmlDocument& document);
  oStringA FilePath(const oStringA& fileName) const;

 private:
  void ScanFolder(const oStringA& folder, bool builtIn,
                  const std::function<void(const oStringA&, const oStringA&, bool, const XmlElement*)>& visit);

  oStringA basePath_;
  oStringA folderPath_;
  std::vector<oStringA> baseFolders_;
  const char* extension_ = "";
  oStringA key_;
  bool enciphered_ = false;
  bool silent_ = false;
  bool logOpen_ = false;
  oStringA logText_;
};

// One preset of a folder: the file name without its extension, whether it
// came from a base folder, and its settings record.
template <class Record>
struct PresetEntry {
  oStringA name;
  bool builtIn = false;
  Record settings{};
};

// EntryType: the folder's entry (PresetEntry<Record> unless the owner names
// its own with the same three members).
template <class Record, class EntryType = PresetEntry<Record>>
class PresetFolder : public PresetFolderBase {
 public:
  using Entry = EntryType;
  // Reads and writes the owner's part of a settings document.
  class Owner {
   public:
    virtual void Write(XmlElement* root, const Record& record) = 0;
    // False refuses the document (with an error text, or silently without).
    virtual bool Read(const XmlElement* root, Record& record, oStringA& error) = 0;

   protected:
    ~Owner() = default;
  };
  class Sorter {
   public:
    virtual void SortPresets(std::vector<Entry>& presets) = 0;

   protected:
    ~Sorter() = default;
  };

  using PresetFolderBase::PresetFolderBase;

  // Rebuilds the list: the documents of the folders, sorted when a sorter
  // is given and more than one was loaded, the current index at the last
  // entry named as the start preset (else 0), and a "Custom" entry of the
  // current settings when the list is empty or ensureCustom is set and none
  // is there.
  bool LoadAll(bool includeUserFolder, Sorter* sorter, bool ensureCustom);
  // Writes preset `index` (the current settings when the list is empty) as
  // the document of `name`. False, with a log line, when the index lies
  // past the list or the file cannot be written.
  bool Save(int32_t index, const oStringA& name);
  // Makes sure the folder exists, writes the current preset's name to
  // "StartPreset.start" (forced) and saves the current settings as
  // "Custom".
  bool SaveAsCustom(int32_t index);
  // Deletes the file of preset `index` from the folder and takes the entry
  // out of the list (the current index moves to the last entry when it lay
  // past the end: -1 once the list is empty). False, changing nothing, for
  // an index outside the list or a preset without a file in the folder (a
  // base folder's).
  bool Delete(int32_t index);
  // The first preset whose name equals the text exactly (case-sensitive);
  // -1 when none.
  int32_t IndexOf(const char* name) const;
  const Entry* At(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < presets.size() ? &presets[index] : nullptr;
  }
  const Entry* Current() const { return At(currentIndex); }

  Record current{};
  Owner* owner = nullptr;
  std::vector<Entry> presets;
  int32_t currentIndex = 0;
};

#include "engine/graphics/preset_folder_impl.h"
