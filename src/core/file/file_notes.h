// The file layer's notes (failures worth a line in the log, not a result).
// The layer above installs a writer (the log); until then notes go to the
// standard error stream. Any thread; the writer must be safe for that.
#pragma once

using FileNoteWriter = void (*)(const char* text);

void SetFileNoteWriter(FileNoteWriter writer);
void FileNote(const char* text);
