/*
 * Loads small files whole and saves them by writing a temporary that is then committed over the
 * target. The XML functions only turn the document into text and pass it to the byte functions.
 * The IfChanged variants read the current file first and reach WriteFileReplacing only when the
 * bytes differ.
 */
#include "engine/graphics/settings_files.h"

#include <cstring>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/xml/xml_document.h"

namespace {
constexpr uint64_t kBlockBytes = 0x10000;
}  // namespace

bool ReadWholeFile(const oStringA& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  // Cleared up front and again after a short read, so out is empty on every failure. An empty file
  // also gives an empty vector, but answers true.
  out.clear();
  if (path.IsEmpty() || !oFileSystem::Exists(path)) return false;
  oFile file(path, kFileRead, nullptr, kBlockBytes);
  if (!file.IsGood() || !file.IsOpen()) return false;
  const uint64_t size = file.GetSize();
  if (size > maxBytes) return false;
  out.resize(static_cast<size_t>(size));
  if (size != 0 && file.Read(out.data(), size) != static_cast<int64_t>(size)) {
    out.clear();
    return false;
  }
  return true;
}

oStringA FolderOfPath(const oStringA& path) {
  int32_t cut = -1;
  for (int32_t i = 0; i < path.Length(); ++i) {
    const char c = path.Text()[i];
    if (c == '/' || c == '\\') cut = i;
  }
  // "cfg/user\a.xml" cuts at 8 and gives "cfg/user". A separator at index 0, as in "/a.xml",
  // counts as no folder.
  return cut <= 0 ? oStringA() : oStringA::Substring(path, 0, static_cast<uint32_t>(cut));
}

bool WriteFileReplacing(const oStringA& path, const void* data, size_t size) {
  if (path.IsEmpty()) return false;
  const oStringA folder = FolderOfPath(path);
  if (!folder.IsEmpty() && !oFileSystem::Exists(folder) && !oFileSystem::CreateDirectoryTree(folder)) return false;
  bool ok = false;
  oStringA temporary;
  {
    oFile file(path, kFileWrite | kFileTruncate | kFileUniqueTempName, nullptr, kBlockBytes);
    ok = file.IsGood() && file.IsOpen();
    if (ok && size != 0) ok = file.Write(data, size) == static_cast<int64_t>(size);
    if (ok) ok = file.Flush();
    // Closed even after a failed write, and before the commit; a failing close also fails the
    // save.
    if (!file.Close()) ok = false;
    temporary = file.GetName();
  }
  // The file has let its temporary go: the commit takes every entry.
  if (!ok) {
    // Deleted before the commit so that partial bytes cannot replace the target. The name test
    // keeps a file that is not a temporary from being deleted.
    if (oFileSystem::IsTempName(temporary) && oFileSystem::Exists(temporary)) oFileSystem::DeleteFile(temporary);
    oFileSystem::CommitTempFiles();
    return false;
  }
  oFileSystem::CommitTempFiles();
  // The commit's outcome is judged from the disk: the temporary gone and the target present.
  return !oFileSystem::Exists(temporary) && oFileSystem::Exists(path);
}

bool WriteXmlDocumentReplacing(const oStringA& path, const XmlDocument& document) {
  oStringA text;
  if (!document.SaveToString(text)) return false;
  return WriteFileReplacing(path, text.Text(), static_cast<size_t>(text.Length()));
}

bool WriteFileReplacingIfChanged(const oStringA& path, const void* data, size_t size) {
  // A file larger than the new bytes is not read: it differs.
  std::vector<uint8_t> held;
  if (!path.IsEmpty() && ReadWholeFile(path, held, size) && held.size() == size &&
      (size == 0 || std::memcmp(held.data(), data, size) == 0)) {
    return true;
  }
  return WriteFileReplacing(path, data, size);
}

bool WriteXmlDocumentReplacingIfChanged(const oStringA& path, const XmlDocument& document) {
  oStringA text;
  if (!document.SaveToString(text)) return false;
  return WriteFileReplacingIfChanged(path, text.Text(), static_cast<size_t>(text.Length()));
}
