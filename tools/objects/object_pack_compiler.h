// ObjectPackCompiler: the build-time front end that turns an object source
// (XML) into a packed resource file of "Prototype", "CodeStateMachine" and
// "LODGroupDesc" items, with an "ActivityFactory" item for each activity class the
// machines name. Not part of the client.
//
// Source:
//   <ObjectPack>
//     <StateMachine name="..">
//       <State name=".." next="..">            next: the default next state
//         <Activity class="..">fields</Activity>
//         <Activity class=".." map="..">members</Activity>   by field map
//       </State>
//       <Transition from=".." to=".." class=".." key="..">fields</Transition>
//     </StateMachine>
//     <LODGroupDesc name=".."><XMLResDocument>..</XMLResDocument></LODGroupDesc>
//                                             the document's text, raw
//     <Prototype name=".." roleThird="1" roleOther="1">
//       <Component class=".." key=".." inside="0|1">fields</Component>
//       <Setup key="..">fields</Setup>
//     </Prototype>
//     <Prototype name=".." like="..">        another's components and
//                                             set-ups (a prototype before
//                                             it, or of a like source);
//                                             its own components replace
//                                             those of the same class or
//                                             key, or follow them
//     <ControlGroup name=".." priority="..">
//       <Node type=".." order="..">fields</Node>     input node definitions
//     </ControlGroup>
//     <Faction name="..">fields</Faction>       a "Faction" record (padded to
//                                             4 words); likewise
//                                             <FactionRelationships> (4) and
//                                             <Permit> (3)
//     <Item name="..">fields</Item>             an item's definition words
//                                             (padded to 23 words)
//     <Fittable name="Fittable_..">fields</Fittable>
//                                             its fitting record (padded to
//                                             9 words)
//     <Fittable name="Fittable_.." map="..">members</Fittable>
//                                             the same by field map
//     <MaterialParameter name="..">           a "mparam" record
//       <Param name=".." type="matrix|vector4|vector3|vector2|float|int|
//              bool|text|reference" value="numbers"/>
//     </MaterialParameter>                    (16, 4, 3, 2, 1, 1, 1, 0, 0
//                                             numbers by type)
//     <GreebleDef name=".." group=".." merged="model" distances="numbers">
//       <Placement model=".." position="x y z" rotation="x y z"
//                  spinAxis="x y z" rpm=".."/>   a "greeble" record; models
//     </GreebleDef>                           are "<model>:mdl2" imports
//     <Cinematic name="..">                   a "CinematicDesc" record
//       <Variant name="..">
//         <Item actor=".." id=".." prototype=".." flags="..">
//           <Keys>                            one key list
//             <Animation start=".." duration=".." clip=".." fadeIn=".."
//                        fadeOut=".."/>
//             <CinematicRigMessager start=".." duration=".." target=".."
//                        message=".." startValue=".." endValue=".."/>
//             <CinematicThrustController start=".." duration=".."
//                        attachment=".." level="..">
//               <Thruster name=".."/>
//             </CinematicThrustController>
//             <Key start=".." duration=".." action=".."/>   no data
//           </Keys>
//         </Item>
//       </Variant>
//     </Cinematic>
//     <CinematicLighting name="..">           a "CinematicLightingData"
//       <Described point=".." description="20 numbers"/>   record
//       <Point point=".." colour="r g b" intensity=".." flag="0|1"/>
//       <Spot point=".." colour="r g b" intensity=".." parameter=".."
//             cone="radians" range=".." secondParameter=".."/>
//     </CinematicLighting>
//     <GroupMembers name="..">fields</GroupMembers>    an AI group's members
//     <FormationData name="..">fields</FormationData>  and its formation
//                                             ("grpmem", padded to 2 words;
//                                             "formation", 3 words)
//     <MaintainShipPopulationFile name="..">fields</MaintainShipPopulationFile>
//                                             a traffic population file
//                                             ("maint", 2 words)
//     <SystemMapIgnoreList name="..">fields</SystemMapIgnoreList>
//                                             a system map ignore list
//                                             ("SystemMapData", 2 words)
//     <ModuleDefaultPrototypes name="..">fields</ModuleDefaultPrototypes>
//                                             the module resource tables
//     <ModuleLoadout name="..">fields</ModuleLoadout>    (padded to 2, 9
//     <ModuleHitLayout name="..">fields</ModuleHitLayout> and 2 words)
//     <LensFlareEffect name="..">              a "LensFlareEffect" record
//       <Element kind="0-2" size="w h" brightness=".." level=".."
//                params="11 numbers" shaderBytes="5 numbers"
//                colour="r g b" enabled="0|1"/>   ("lensflare")
//     </LensFlareEffect>
//     <FragmentMaterial name=".." effect=".."  a "FragmentMaterial" item
//         technique="..">                     ("fgm"): the effect and
//       <Int name=".." value=".."/>           technique names and its
//       <Float name=".." value="1-4 numbers"/>   value parameters, in
//       <Texture name=".." texture=".."/>     order, and its texture
//     </FragmentMaterial>                     parameters, each bound to
//                                             the texture "<texture>:tex"
//                                             (tools/packwriter/
//                                             material_writer.h)
//     <Texture name=".." ../>                 a texture made up at build
//                                             time, in the pack itself
//                                             (tools/objects/
//                                             texture_source.h)
//     <ParticleEffectRuleSet name="..">        a "ParticleEffectRuleSet" record
//       <Rule>                                ("particleEffectRules")
//         <Effect name=".."/>                 the effects it scales
//         <Point distance=".." values="a b c"/>   at least one point
//       </Rule>
//     </ParticleEffectRuleSet>
//     <ToggleableActivityContainer name="..">  a "tac" record: the
//       <Activity class="..">fields</Activity>    definitions of the
//       <Activity class=".." map="..">members</Activity>   container's
//     </ToggleableActivityContainer>          activities, each a block
//                                             like a state's activities
//     <ConversationFragment name="..">       a "cfrag" record: the
//       <Parameter name=".." value=".."/>      fragment's parameters,
//       <Response text="..">                  its responses with theirs
//         <Parameter name=".." value=".."/>    and their options (select
//         <Option text=".." select=".."/>      a 16-bit text); an absent
//       </Response>                           value, text or select is a
//     </ConversationFragment>                 null slot
//     <PaintJob name=".." texture="..">      a "PaintJob" record ("paintjob",
//       <Key colour="r g b" specular="s0 s1"  game/interfaces/
//            flags="specular df sharpen"/>    paint_job_record.h): three
//       <Background colour="r g b"            <Key>s (red, green, blue),
//                   specular="s0 s1" flag=".."/>  one <Background>, four
//       <DecalKey colour="r g b a"            <DecalKey>s (red, green,
//                 specular="s0 s1" flag=".."/>  blue, background)
//     </PaintJob>
//     <CustomisationDecal name=".." texture=".." distanceField="d0 d1 d2"
//         further=".." sharpen="s0 s1 s2" alpha=".."/>   a "decal" record
//                                             (numbers left out are 0)
//     <AvaliableBindings name="..">
//       <Group first=".." second=".." exempt="..">
//         <Semantic name=".." kind="0-23" word=".." toggle="0|1"/>
//       </Group>
//     </AvaliableBindings>
//   </ObjectPack>
// Fields, in order, each at its natural alignment: <U8>, <U16>, <U32>,
// <I32>, <F32> (numbers; hexadecimal with 0x), <F64> (a double as two
// words, at a word's alignment), <Chars> (the text itself
// with its terminating zero), <Text> (a slot to the text),
// <Null/> (an empty slot), <Block>fields</Block> (a slot to the nested
// fields), <Code>name</Code> (a control code by its display name, keys
// named from the US layout, or a number), <ItemKey>name</ItemKey> (the
// 32-bit key the item database finds that item by) and, in activities and
// transitions, <State>name</State> (a slot to that state of the machine). A component's data bytes are its top-level
// fields (with inside="1" on the component followed by the texts and
// blocks they name, as a set-up record's are, for a component that checks
// its slots against its data); a component without fields has no data.
//
// Each item is one block of the main stream "STATIC"; slots are local
// relocations inside it, and each activity block's first word is a symbol
// relocation to its class's factory item. A control group's node
// definition starts with an import of "<type>:activity" (found at run time
// through the overlay's scope), then the order number (not for the scheme
// types) and the fields, padded with zeros to the type's record size (a
// definition longer than that is refused).
//
// Single-threaded; failures are answered as false with an error text naming
// the element.
#pragma once

#include <string>
#include <vector>

#include "tools/packwriter/pack_writer.h"

// Compiles the source text into out (call out.WriteFiles to write it). The
// pack names `dependencies` (files beside it, without ".ovl") as the files
// it depends on: they load with it and its scope finds their items.
bool CompileObjectPack(const std::string& sourceText, PackWriterOutput& out, std::string* error,
                       const std::vector<std::string>& dependencies = {});
// Compiles the items of every source, in order, into one pack. An item of
// a later source replaces an earlier source's item of the same kind and
// name (in its place); within one source both are kept. The like sources
// are not written: only their prototypes, for a "like" to name.
bool CompileObjectPackSources(const std::vector<std::string>& sourceTexts, PackWriterOutput& out, std::string* error,
                              const std::vector<std::string>& dependencies = {},
                              const std::vector<std::string>& likeTexts = {});
// Reads the source file and writes "<outputBase>.ovl".
bool CompileObjectPackFile(const std::string& sourcePath, const std::string& outputBase, std::string* error);
// Reads the source files and writes their items into "<outputBase>.ovl";
// the like files' prototypes may be named by a "like".
bool CompileObjectPackFiles(const std::vector<std::string>& sourcePaths, const std::string& outputBase,
                            std::string* error, const std::vector<std::string>& likePaths = {});
