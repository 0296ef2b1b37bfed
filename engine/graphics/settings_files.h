// Whole-file reads and writes of the graphics settings documents. Writes go
// through a temporary file that replaces the old one in one step, so a
// failed write leaves the old file as it was.
//
// Any thread (the file layer's rules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class XmlDocument;

// Settings documents larger than this are refused (real ones are a few
// kilobytes).
constexpr uint64_t kMaxSettingsDocumentBytes = 16u << 20;

// The file's bytes; false when it cannot be opened or read, or is larger
// than maxBytes.
bool ReadWholeFile(const oStringA& path, std::vector<uint8_t>& out, uint64_t maxBytes = kMaxSettingsDocumentBytes);
// Creates the folders above the file when missing, writes the bytes through
// a temporary file and commits it; false (nothing replaced) on failure.
bool WriteFileReplacing(const oStringA& path, const void* data, size_t size);
// The document as XML text (with its declaration), written as above.
bool WriteXmlDocumentReplacing(const oStringA& path, const XmlDocument& document);
// The same for saves that often write what is there already: when the file
// holds exactly these bytes it is left as it is (not replaced, its time
// kept) and the answer is true; otherwise it is written as above.
bool WriteFileReplacingIfChanged(const oStringA& path, const void* data, size_t size);
bool WriteXmlDocumentReplacingIfChanged(const oStringA& path, const XmlDocument& document);
// The folder part of a path ("" when it has none); both separators count.
oStringA FolderOfPath(const oStringA& path);
