// ItemSetCompiler: the build step that writes an item set's overlays from
// its source (XML) under a resource root:
//
//   <ItemSet>
//     <Instance>Item and Fittable records</Instance>
//         -> "Win32/Items/<set>_Instance.ovl"
//     <Balancing>Item and Fittable records</Balancing>
//         -> "Win32/Items/<set>_Balancing.ovl"
//     <Data folder="..">object records</Data>
//         -> "Win32/Items/<folder>/Data.ovl" (an item's data unit)
//   </ItemSet>
//
// A data section may also hold textures of its own, made up (no image is
// read): <Texture> elements as tools/objects/texture_source.h describes
// them. They go into a texture pack beside the unit,
// "Win32/Items/<folder>/Textures.ovl", which the unit names as its
// dependency: the unit's scope then finds each as "<name>:tex". Names are
// unique within a section.
//
// A data section may also hold models of its own: one <Models> element
// whose children are the stand-in model writer's elements (<Hull>, <Rig>,
// <Crate>, <Bubble>, <Rock>, <Label>; tools/standin_models/standin_models.h), each
// named, no model or set name twice. They go into a model pack beside the
// unit, "Win32/Items/<folder>/Models.ovl", which the unit names as its
// dependency after its textures: the unit's scope then finds each model as
// "<model>:mdl2" (a <Crate>'s and <Rock>'s set as "<set>:mdls"). The
// materials their slots name resolve in the same scope, so the section's
// own materials serve them.
//
// Each section's children are an object source's elements (see
// object_pack_compiler.h). <set> is the source file's name without its
// extension. Not part of the client; single-threaded; failures are false
// with an error text.
#pragma once

#include <string>
#include <vector>

// The texture pack of a data unit's textures, beside its "Data.ovl".
constexpr const char* kItemTexturesFile = "Textures";
// The model pack of a data unit's models, beside its "Data.ovl".
constexpr const char* kItemModelsFile = "Models";

// Compiles one item set source; the paths written are appended to written.
bool CompileItemSetFile(const std::string& sourcePath, const std::string& outputRoot, std::vector<std::string>* written,
                        std::string* error);
// Every "*.xml" of the folder in name order.
bool CompileItemSetFolder(const std::string& folder, const std::string& outputRoot, std::vector<std::string>* written,
                          std::string* error);
