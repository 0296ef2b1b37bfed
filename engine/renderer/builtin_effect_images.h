// The renderer's effects compiled into the program as compressed effect
// images: "oFragmentUtils" (screen quads and blits) and "oFragmentPipeline"
// (hand-over copies, restores and mip chains). Constant data; any thread.
#pragma once

#include <cstdint>

// The image and its size in bytes.
const void* FragmentUtilsEffectImage(uint64_t* bytes);
const void* FragmentPipelineEffectImage(uint64_t* bytes);
