// Reads effect descriptions from XML (the project's Expat-based reader) into
// the writer's EffectDescription records. A document holds one <Effect> or an
// <Effects> root with several; tools/effectwriter/README.md gives the
// elements and attributes.
//
// Any thread once the framework's early set-up ran. Bad documents (unknown
// elements, kinds, names or numbers) fail with a message naming the line.
#pragma once

#include <string>
#include <vector>

#include "tools/effectwriter/effect_builder.h"

namespace effectwriter {

bool ReadEffectXml(const std::string& text, std::vector<EffectDescription>* out, std::string* error);
bool ReadEffectXmlFile(const std::string& path, std::vector<EffectDescription>* out, std::string* error);

}  // namespace effectwriter
