// The <Texture> element of object and item set sources: a texture made up
// at build time (no image is read).
//
//     <Texture name=".." format="<o3d format name>" size="w h" levels="n"
//              kind="2d|cube"
//              image="gradient|noise|alphaEdge|hdrRamp|nebulaAtlas|transferRamp|rows"
//              seed=".."/>
//
// (levels 1, kind 2d, image gradient and seed 1 when left out). Names hold
// no colon; edges are 1 to 16384, a cube square, levels at most the size's
// chain. A texture drawn by rows is one 2d level of 4-byte texels given
// texel by texel: its children are `h` <Row>s of `w` texels each, "." empty,
// "+" half and "#" full coverage (white of that alpha). A nebula atlas
// (the seed picks its cloud) and a transfer ramp are one 2d level of 4-byte
// texels, the atlas square (tools/texturewriter/texture_writer.h).
//
// Single-threaded; failures are false with the reason in `why`.
#pragma once

#include <string>

#include "tools/texturewriter/texture_writer.h"

class XmlElementRef;

bool ReadTextureElement(const XmlElementRef& element, TextureWriterDesc* out, std::string* why);
