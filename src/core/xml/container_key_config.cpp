/*
 * Gathers the text of each child named Key, in any letter case, in document order and hands the
 * paths to LoadContainerKeys; children with other names are skipped and take up no key index.
 */
#include "src/core/xml/container_key_config.h"

#include "src/core/containers/array.h"
#include "src/core/file/container_keys.h"
#include "src/core/xml/xml_document.h"

uint32_t LoadContainerKeysFromConfig(const XmlElementRef& containers, const oStringA& configFolder) {
  oArray<oStringA> paths;
  const uint32_t count = containers.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef child = containers.GetChild(i);
    if (oStringA::CompareNoCase(child.GetName(), oStringA("Key")) != 0) continue;
    paths.Append(child.GetText(oStringA()));
  }
  return LoadContainerKeys(paths.Data(), paths.Count(), configFolder);
}
