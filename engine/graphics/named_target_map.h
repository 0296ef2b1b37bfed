// NamedTargetMap: the render targets the pipeline shares under a name
// (names compare exactly). Each entry holds one reference to its texture;
// replacing or removing an entry releases the texture it held, and Clear
// releases every entry's texture before the map is emptied.
//
// Game thread (the RunLoop thread). Bad input: a null name is refused; a
// null texture removes the entry.
#pragma once

#include <string>
#include <unordered_map>

class o3dTexture;

class NamedTargetMap {
 public:
  NamedTargetMap() = default;
  ~NamedTargetMap() { Clear(); }
  NamedTargetMap(const NamedTargetMap&) = delete;
  NamedTargetMap& operator=(const NamedTargetMap&) = delete;

  // Holds `texture` under `name`; false for a null name.
  bool Set(const char* name, o3dTexture* texture);
  // The texture under `name` (null when none), without a reference.
  o3dTexture* Find(const char* name) const;
  bool Remove(const char* name);
  void Clear();
  size_t Count() const { return targets_.size(); }

 private:
  std::unordered_map<std::string, o3dTexture*> targets_;
};
