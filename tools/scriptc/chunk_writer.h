// ScriptChunkWriter: compiles script text with the engine's compiler and
// writes the precompiled chunk layout the loader reads (0x1B and ten zero
// header bytes, little-endian ints and floats aligned to 4 from the chunk's
// first byte, zero padding). A build-time and test tool: the client never
// writes chunks. Single-threaded; text that does not compile gives false and
// the compiler's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScriptProto;

struct ScriptChunkOptions {
  // Keep line numbers, line sources, local names and upvalue names (the
  // loader reads and drops them); without it the debug counts are all 0.
  bool keepDebug = false;
};

// Writes one prototype and its nested ones.
void ScriptWriteChunk(const ScriptProto* main, const ScriptChunkOptions& options, std::vector<uint8_t>* out);

// Compiles text under chunkName and writes its chunk; false with the
// compiler's message in error when it does not compile.
bool ScriptCompileChunk(const char* text, size_t size, const char* chunkName, const ScriptChunkOptions& options,
                        std::vector<uint8_t>* out, std::string* error);
