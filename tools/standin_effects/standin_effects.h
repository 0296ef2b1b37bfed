// The stand-in descriptions of the renderer's effects: the built-in
// "oFragmentUtils" (blits: techniques 1, 3, 4, 8 and 9) and
// "oFragmentPipeline" (0 hand-over copy, 5 restore, 6 "GenerateMip",
// 7 "GenerateMipBleed"), drawn by the recording device's kernels "copy",
// "blit", "mip" and "restore"; and the effects archive: "GlobalInclude"
// with the shader globals the renderer binds, and effects for the library
// (names with folders and extensions, one title twice).
//
// Any thread. Failures come back as false with a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/effectwriter/effect_builder.h"

namespace standin_effects {

effectwriter::EffectSpec FragmentUtils();
effectwriter::EffectSpec FragmentPipeline();
effectwriter::EffectSpec GlobalInclude();
// Every effect of the archive, in archive order.
std::vector<effectwriter::EffectSpec> ArchiveEffects();

// One effect image built on its own (its constants after the per-draw
// registers).
bool BuildImage(const effectwriter::EffectSpec& spec, std::vector<uint8_t>* image, std::string* error);
// The archive: the images of ArchiveEffects() one after another.
bool BuildArchive(std::vector<uint8_t>* bytes, std::string* error);
// A C++ source defining FragmentUtilsEffectImage and
// FragmentPipelineEffectImage over the two built-in images.
bool WriteImageSource(const std::string& path, std::string* error);

}  // namespace standin_effects
