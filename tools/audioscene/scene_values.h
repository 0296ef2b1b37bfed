// What the scene kinds share: reading a scene's files and numbers, and the
// registration of the kinds built here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/core/maths/vector.h"
#include "src/core/xml/xml_document.h"

struct AudioDataResource;
struct AudioEmitterSetData;

namespace scene_values {

bool ReadFile(const std::string& path, std::string* text);
// The audio data source `source` (a file name in `folder`, no path),
// compiled; false with "cannot read the audio data source '<source>'" and
// the compiler's reason.
bool CompileSource(const std::string& folder, const std::string& source, std::vector<AudioDataResource>* out,
                   std::string* error);
// The emitter set `name` among the source's resources (the last set when
// the name is left empty), read; false with "no emitter set '<name>' in
// <source>", or the reader's reason when the set breaks the arena rules.
bool ReadEmitterSet(const std::vector<AudioDataResource>& resources, const std::string& name, const std::string& source,
                    AudioEmitterSetData* out, std::string* error);
// Three numbers of the attribute as a point (w 1); false when there are not
// exactly three.
bool ReadPoint(const XmlElementRef& element, const char* name, oVector4* out);
// The attribute's number, `fallback` when it is left out; false when it is
// there and not a number.
bool ReadFloat(const XmlElementRef& element, const char* name, float fallback, float* out);
// A number as the CSV writes it ("%.6f").
std::string Number(float value);

}  // namespace scene_values

class AudioScene;

// The kinds of this folder, in the table from its first use.
std::unique_ptr<AudioScene> MakeMixScene();
std::unique_ptr<AudioScene> MakeFlybyScene();
std::unique_ptr<AudioScene> MakeStationScene();
std::unique_ptr<AudioScene> MakeShipScene();
std::unique_ptr<AudioScene> MakeCockpitScene();
std::unique_ptr<AudioScene> MakeMusicScene();
std::unique_ptr<AudioScene> MakeVoiceScene();
std::unique_ptr<AudioScene> MakeStellarScene();
std::unique_ptr<AudioScene> MakeWakeScene();
