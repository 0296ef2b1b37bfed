// The stand-in UI movies: movie documents compiled into "SUIM" files and
// into "GFx4" items (group "OMNIX", tag "gfx") of an overlay.
//
// A document is <Movie width height frameRate frameCount> holding, in any
// order: <Image name format width height pixels|fill> (pixels as hex bytes,
// or one fill colour AARRGGBB repeated over a format-1 image), <Font name
// scale>, <Shape name> with <Rect x1 y1 x2 y2 .../> and <Polygon points="x,y
// x,y ..." .../> fills (kind, colour, colour2, image, sampling), <Display>
// elements nested as the display list (name, kind sprite|shape|text|image,
// content: a shape or image name or the text, x, y, rotation, xscale,
// yscale, alpha, visible, cache, blend, mask: a display's name, font,
// fontSize, colour, frames), <Class name factory="true|false"/> (a class
// found by getDefinitionByName; a factory's "instance" has
// get<Class>Object), and <Handler name frame|listen|offers> step lists:
// <Set target member value/>, <Get dst target member/>, <Call dst target
// method args/>, <Array dst elements/>, <Object dst class/> (a new object, plain without a class),
// <Goto target frame/>, <Label name/> (a place in its handler),
// <Jump to/> and <BranchEqual a b to/> (to a label of the same handler, before or after),
// <Add dst a b/> and <Subtract dst a b/> (with wrap="lowest highest" or
// clamp="lowest highest": the result kept in that range), <Index dst target
// index/> (an array's element), <Return value/>,
// operands written "path:_root.x", "str:text", "int:5", "num:1.5",
// "bool:true", "arg:0", "reg:1", "handler:name" (a function running that
// handler), "this", "null", "undefined", space-separated in args, elements
// and ranges.
//
// <Offers list="A B ..." ready="n"/> gives the movie the methods the game
// may call: when its first frame starts, the movie finds its communication
// manager through "core.managers.CommunicationManagerFactory" (kept as
// _root.natives), registers a recording listener for every listed name
// (it traces the name and up to three arguments; with trace="P" the name
// is traced as "P.<name>"), then every handler whose `offers` names a
// method, and says it is ready for invokes n frames later (0: in the same
// frame).
//
// Build-time tool and tests; any thread, no shared state.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/ui_movie_definition.h"
#include "platform/uikit/sui_format.h"
#include "tools/packwriter/pack_writer.h"
#include "tools/standin_startup/startup_pack.h"
#include "tools/texturewriter/texture_writer.h"

namespace UIMovieCompiler {

// False with a reason for a malformed document, an unknown name or a value
// out of range; the compiled data also passes the movie reader's checks.
bool Compile(const std::string& xml, sui::MovieData* out, std::string* error);
// A movie's item: {bytes slot, byte count} and the bytes.
StartupItem MovieItem(const std::string& name, const std::vector<uint8_t>& bytes);

// An icon document: <Icons> of <Icon name texture group/> (group optional).
bool IsIconDocument(const std::string& xml);
// Its "UserInterfaceIconData" items (group "Project", tag "uiicon"):
// {texture text slot, group text slot (0: none)} and the texts; false with a
// reason for an icon without a name or a texture, or a name given twice.
bool IconItems(const std::string& xml, std::vector<StartupItem>* out, std::string* error);

// The movie's <Definition flags priority soundSetting> of a movie document,
// named after the movie: <Sound position="0-28" name/> by position,
// <Sound event name/> as a further pair, <Corner x y/>, <Triangle
// corners="i j k"/> and <List index="0-3" names="A B ..."/>. *present is
// false (and the call true) for a document without one; false with a reason
// for a malformed definition (it must also write and read back).
bool DefinitionOf(const std::string& xml, const std::string& movieName, UIMovieDefinition* out, bool* present,
                  std::string* error);
// A definition's "UIMovieDefinition" item (group "Project", tag
// "uimoviedef"): {bytes slot, byte count} and the item bytes.
StartupItem DefinitionItem(const UIMovieDefinition& definition, std::string* error);

// The stand-in UI textures: "NullTexture" (4 x 4), "StandInIcon" (4 x 4
// gradient) and "StandInBadge_alt" (16 x 16 noise), one level set each, so
// a movie image named "StandInBadge" takes the "_alt" texture.
std::vector<TextureWriterDesc> StandInTextures();
// Those textures as a texture pack; false with a reason when it cannot be
// built.
bool WriteStandInTextures(PackWriterOutput* out, std::string* error);

}  // namespace UIMovieCompiler
