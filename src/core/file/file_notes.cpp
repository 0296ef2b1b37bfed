/*
 * Passes each note to the installed writer, or to standard error while none is set.
 */
#include "src/core/file/file_notes.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<FileNoteWriter> gFileNoteWriter{nullptr};
}  // namespace

void SetFileNoteWriter(FileNoteWriter writer) { gFileNoteWriter.store(writer, std::memory_order_release); }

void FileNote(const char* text) {
  // Loaded once, so test and call use the same pointer.
  const FileNoteWriter writer = gFileNoteWriter.load(std::memory_order_acquire);
  if (writer != nullptr) {
    writer(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
}
