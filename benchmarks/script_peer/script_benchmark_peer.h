// The reference interpreter's side of the script benchmark, kept in its own
// translation unit so its C API never meets ours. Each state runs a script
// that defines a global function `bench`.
#pragma once

#include <cstddef>
#include <string>

void* PeerStateWithScript(const char* code);
void PeerCallBench(void* state);
bool PeerCompile(const char* code, size_t size);
void PeerClose(void* state);

// A bare state for repeated loads, and one load (the function is dropped).
void* PeerNewState();
bool PeerLoad(void* state, const char* bytes, size_t size);
// The reference compiler's chunk of code (as its command-line compiler
// writes it), or an empty string when it does not compile.
std::string PeerChunkOf(const char* code, size_t size);
