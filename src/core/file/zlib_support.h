// The engine allocator as zlib's allocation callbacks, and the file layer's
// note sink. Internal to the file layer; any thread.
#pragma once

#include <zlib.h>

// items x size bytes from the general allocator, zeroed; null on failure.
voidpf ZlibEngineAlloc(voidpf opaque, uInt items, uInt size);
void ZlibEngineFree(voidpf opaque, voidpf address);
// Points a zeroed stream record at the engine allocator.
void ZlibUseEngineAllocator(z_stream& stream);
