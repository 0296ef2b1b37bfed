// The "KRig" writer: turns a rig source (XML) into the block of a "KRig"
// item, into a packed resource file of such items (`rigc`), or straight
// into the resource arena for tests and fuzzing. Not part of the client.
//
// Source:
//   <Rigs>
//     <KRig name=".." lod="default LOD name">
//       <Lod values="numbers"/>               one shared table entry each
//       <Node name=".." model=".." collision=".." greebles=".."
//             flags=".." body="0|1|2" attachOutput=".." attachPart=".."
//             axis="0|1|2|none" angle="degrees" lod=".." lodIndex=".."
//             distances="numbers" deepest=".." bodyName="..">
//         <Output name=".." alias=".."/>
//         <Tag name=".."/>
//         <Driver type="LookAt|Spin|InputRotate|RangeRotate|Oscillate|
//                       InputTranslate|RangeTranslate" (or key="number")
//                 input=".." axis="Forward|Up|Right|number" a=".." b=".."
//                 speed=".." targetOutput=".." targetPart=".."/>
//         <Node ..>..</Node>                  children, in order
//       </Node>
//     </KRig>
//   </Rigs>
// Models and collision models are "<name>:mdl2" imports, greeble
// definitions "<name>:greeble". A node's body defaults to 0, its axis to
// none, its deepest level to 0xFFFF.
//
// Single-threaded; failures are answered as false with an error text naming
// the element.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/packwriter/pack_writer.h"

struct RigBlock {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> locals;      // slot offset -> target offset in the block
  std::vector<std::pair<uint32_t, std::string>> imports;  // slot offset -> imported name
};

// Every <KRig> of the source, each one block with the root record first.
bool CompileRigBlocks(const std::string& sourceText, std::vector<RigBlock>* blocks, std::string* error);

// A packed resource file with one "KRig" item per rig (call
// out.WriteFiles to write it).
bool CompileRigPack(const std::string& sourceText, PackWriterOutput& out, std::string* error);
// Reads the source file and writes "<outputBase>.ovl".
bool CompileRigPackFile(const std::string& sourcePath, const std::string& outputBase, std::string* error);

// Copies the block into the running resource arena with its slots
// relocated; an import takes the arena offset the map gives (0 when it
// names nothing). Answers the block's arena offset, 0 without an arena.
// Free it with FreeRigBlock.
uint32_t PlaceRigBlock(const RigBlock& block, const std::map<std::string, uint32_t>& imports = {});
void FreeRigBlock(uint32_t offset);
