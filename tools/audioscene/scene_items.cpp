#include "tools/audioscene/scene_items.h"

#include "src/core/resource/resource_visitor.h"
#include "tools/audiodata/audio_data_compiler.h"
#include "tools/audioscene/scene_values.h"

SceneItems::SceneItems(const char* item) : item_(item) {
  unit_.path = oStringA(("Win32/Items/" + item_ + "/Data").c_str());
  entry_.name = oStringA(item);
  entry_.dataUnit = &unit_;
}

bool SceneItems::Load(const std::string& folder, const std::string& source,
                      const std::vector<std::pair<std::string, const ResourceTypeInfo*>>& kinds, std::string* error) {
  std::vector<AudioDataResource> resources;
  std::string text, why;
  if (source.empty() || source.find('/') != std::string::npos || source.find("..") != std::string::npos ||
      !scene_values::ReadFile(folder + "/" + source, &text) || !CompileAudioData(text, &resources, &why)) {
    *error = "cannot read the audio data source '" + source + "'" + (why.empty() ? "" : ": " + why);
    return false;
  }
  for (const AudioDataResource& r : resources) {
    const ResourceTypeInfo* type = nullptr;
    for (const auto& [name, kind] : kinds) {
      if (r.type == name) type = kind;
    }
    if (type == nullptr) continue;
    auto image = std::make_unique<ArenaImage>();
    if (!image->Place(r.block)) {
      *error = "no room in the resource arena";
      return false;
    }
    unit_.resources.push_back({r.name, type, std::move(image)});
  }
  if (unit_.resources.empty()) {
    std::string names;
    for (const auto& [name, kind] : kinds) names += (names.empty() ? "" : " or ") + name;
    *error = "no " + names + " resources in " + source;
    return false;
  }
  return true;
}

ItemHandle SceneItems::FindItem(const char* name) const {
  return name != nullptr && item_ == name ? ItemHandle::FromEntry(&entry_) : ItemHandle();
}

void SceneItems::Unit::DeliverResources(ResourceVisitor* listener) const {
  for (const Resource& r : resources) listener->VisitResource(r.name.c_str(), "", r.image->Data(), r.type);
}
