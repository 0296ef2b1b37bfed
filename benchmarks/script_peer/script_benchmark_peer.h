// The reference interpreter's side of the script benchmark, kept in its own
// translation unit so its C API never meets ours. Each state runs a script
// that defines a global function `bench`.
#pragma once

#include <cstddef>

void* PeerStateWithScript(const char* code);
void PeerCallBench(void* state);
bool PeerCompile(const char* code, size_t size);
void PeerClose(void* state);
