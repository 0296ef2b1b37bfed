#include "engine/graphics/preset_folder.h"

#include "src/core/app/app_config.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/text/rc4.h"
#include "src/core/xml/xml_document.h"
#include "src/core/xml/xml_settings.h"

namespace {

oStringA Combine(const oStringA& base, const oStringA& name) {
  oStringA out;
  CombinePath(out, base, name, 0);
  return out;
}

}  // namespace

oStringA LoadPresetKey(const XmlElement* configRoot, const oStringA& configFolder, oStringA* error) {
  auto fail = [error](const oStringA& reason) {
    if (error != nullptr) *error = reason;
    return oStringA();
  };
  oStringA keyFile;
  if (!ReadSettingString(FindSettingsSection(configRoot, "Presets"), "KeyFile", keyFile) || keyFile.IsEmpty()) {
    return fail(oStringA("no \"Presets\"/\"KeyFile\" is configured"));
  }
  const oStringA path = IsAbsolutePath(keyFile) ? keyFile : Combine(configFolder, keyFile);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, 4096)) return fail(path + oStringA(": the key file cannot be read"));
  size_t length = bytes.size();
  while (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) --length;
  if (length == 0) return fail(path + oStringA(": the key file is empty"));
  return oStringA::FromCharsMax(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(length));
}

void PresetFolderBase::SetFolder(const char* name) { folderPath_ = Combine(basePath_, oStringA(name)); }

void PresetFolderBase::AddBaseFolder(const oStringA& name, int32_t mode) {
  if (mode == 0) baseFolders_.push_back(name);
  if (mode == 1) baseFolders_.push_back(Combine(basePath_, name));
}

oStringA PresetFolderBase::FilePath(const oStringA& fileName) const { return Combine(folderPath_, fileName); }

oStringA PresetFolderBase::ReadStartPreset() const {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(FilePath(oStringA(kStartPresetFile)), bytes, 4096)) return oStringA();
  return oStringA::FromCharsMax(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

bool PresetFolderBase::WriteStartPreset(const oStringA& name, bool force) {
  const oStringA path = FilePath(oStringA(kStartPresetFile));
  if (!force && oFileSystem::Exists(path)) return true;
  if (!oFileSystem::Exists(folderPath_) && !oFileSystem::CreateDirectoryTree(folderPath_)) return false;
  return WriteFileReplacingIfChanged(path, name.Text(), static_cast<size_t>(name.Length()));
}

void PresetFolderBase::LogLoadError(const oStringA& file, const oStringA& message) {
  if (silent_) return;
  logOpen_ = true;
  logText_.AppendCString("There where errors when loading preset file: ");
  logText_.Append(file);
  logText_.AppendCString("\r\n");
  logText_.Append(message);
  logText_.AppendCString("\r\n");
}

bool PresetFolderBase::CloseLoadErrorLog() {
  if (!logOpen_) return true;
  logOpen_ = false;
  const oStringA text = logText_;
  logText_ = oStringA();
  return WriteFileReplacing(FilePath(oStringA(kLoadErrorsFile)), text.Text(), static_cast<size_t>(text.Length()));
}

bool PresetFolderBase::ScanDocuments(
    bool includeUserFolder,
    const std::function<void(const oStringA&, const oStringA&, bool, const XmlElement*)>& visit) {
  if (enciphered_ && key_.IsEmpty()) {
    GraphicsLogLine(oStringA("Presets: ") + folderPath_ +
                    oStringA(" is enciphered and no key is configured (\"Presets\"/\"KeyFile\"): nothing loaded"));
    return false;
  }
  for (const oStringA& folder : baseFolders_) ScanFolder(folder, true, visit);
  if (includeUserFolder) ScanFolder(folderPath_, false, visit);
  return true;
}

void PresetFolderBase::ScanFolder(
    const oStringA& folder, bool builtIn,
    const std::function<void(const oStringA&, const oStringA&, bool, const XmlElement*)>& visit) {
  if (folder.IsEmpty() || !oFileSystem::IsDirectory(folder)) return;
  const oStringA suffix = oStringA(".") + oStringA(extension_);
  std::vector<oStringA> files;
  oFileFindState* state = oFileSystem::FindFirst(folder);
  if (state == nullptr) return;
  for (int32_t r = 0; r == 0; r = oFileSystem::FindNext(state)) {
    if (state->kind == kFileEntryFile && WildcardMatchString(oStringA("*") + suffix, state->name.Text())) {
      files.push_back(state->name);
    }
  }
  oFileSystem::FindClose(state);
  for (const oStringA& fileName : files) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(Combine(folder, fileName), bytes)) {
      LogLoadError(fileName, oStringA("The file cannot be read"));
      continue;
    }
    if (bytes.empty()) {
      LogLoadError(fileName, oStringA("File contains no data"));
      continue;
    }
    if (enciphered_ &&
        !Rc4Apply(bytes.data(), static_cast<uint32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(key_.Text()),
                  static_cast<uint32_t>(key_.Length()), kPresetCipherDrop)) {
      LogLoadError(fileName, oStringA("The file cannot be deciphered"));
      continue;
    }
    XmlDocument document;
    oStringA error;
    if (!document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &error)) {
      LogLoadError(fileName, error);
      continue;
    }
    XmlElement* root = nullptr;
    if (!document.GetRoot(&root) || root == nullptr || root->GetNameField().IsEmpty()) {
      LogLoadError(fileName, oStringA("Unable to find root element"));
      continue;
    }
    const oStringA name = oStringA::Substring(fileName, 0, static_cast<uint32_t>(fileName.Length() - suffix.Length()));
    visit(name, fileName, builtIn, root);
  }
}

bool PresetFolderBase::WriteDocument(const oStringA& name, const XmlDocument& document) {
  if (enciphered_ && key_.IsEmpty()) {
    GraphicsLogLine(oStringA("Presets: ") + folderPath_ + oStringA(" is enciphered and no key is configured"));
    return false;
  }
  const oStringA path = FilePath(oStringA::FromFormat("%s.%s", name.Text(), extension_));
  if (!enciphered_) return WriteXmlDocumentReplacingIfChanged(path, document);
  oStringA text;
  if (!document.SaveToString(text)) return false;
  std::vector<uint8_t> bytes(text.Text(), text.Text() + text.Length());
  if (!Rc4Apply(bytes.data(), static_cast<uint32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(key_.Text()),
                static_cast<uint32_t>(key_.Length()), kPresetCipherDrop)) {
    return false;
  }
  return WriteFileReplacingIfChanged(path, bytes.data(), bytes.size());
}
