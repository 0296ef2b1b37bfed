// Particle effect sources as XML, and packs of written effects: what
// `particlec` compiles. One document holds one effect:
//
//   <ParticleEffect name="..." sort="0" space="0" prewarm="0" ...>
//     <Emitter name="..." shape="1" mode="0" delay="0" duration="1" ...>
//       <Key time="0" acceleration="0 -9.8 0" rate="40" shape="p0 .. p7"/>
//       <Batch material="0" share="1"><Speed time="0" min="1" max="2"/></Batch>
//       <Event name="..." time="0.5"/>
//     </Emitter>
//     <Material life="1 2" ... eventChild="..." impactChild="..." attachedChild="..." model="...">
//       <Frame uv="0 0 1 1" phase="0" aspect="1"/>
//       <Colour time="0" size="0.1 0.2" a="0" rgba="255 255 255 255" spin="0 0" b="0"/>
//     </Material>
//     <Plane kind="0" batches="1" ...><Key time="0" offset="0 0 0" vector="1 0 1" rotation="0 0 0 1"/></Plane>
//     <Affector kind="0" inner="0" outer="5" ...><Key time="0" position="0 0 0" axis="0 1 0" strength="1
//     1"/></Affector> <Outline><Vertex xy="0 0"/><Triangle v="0 1 2"/><Edge v="0 1"/></Outline>
//   </ParticleEffect>
//
// Every attribute names one field of its record (the tables in
// particle_xml.cpp); numbers are decimal, vectors space-separated. An
// attribute that names no field, a value that is not a number, a vector
// of the wrong length or an element that does not belong where it stands
// refuses the document with the element's line.
//
// Single-threaded; build-time tools and tests only.
#pragma once

#include <string>
#include <vector>

#include "tools/packwriter/material_writer.h"
#include "tools/particlewriter/particle_writer.h"

struct PackWriterOutput;

// The effect of one document and its name (the name attribute of the root).
bool ReadParticleEffectXml(const std::string& xml, ParticleEffectSource* source, std::string* name, std::string* error);

struct NamedParticleEffect {
  std::string name;
  ParticleEffectImage image;
};

// One packed resource file of "Particle" items (group "OMNIX", version 30,
// tag "ParticleEffect"): each item's data is its 124-byte header, its one
// load step the data block; with the render materials the effects name
// beside them when given.
bool WriteParticlePack(const std::vector<NamedParticleEffect>& effects, PackWriterOutput* out, std::string* error,
                       const std::vector<MaterialWriterDesc>& materials = {});
