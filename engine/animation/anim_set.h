// The layout of an AnimationSet's parts: the Animation records of the main
// part (184 bytes each at a stride of 192, behind the set's symbol table)
// and the arrays of every animation, one after the other, in the bulk part.
// The bulk fix-up checks every animation's arrays against the part before
// it touches any record, then points the records' slots at their arrays,
// turns name indices into the set's symbols and marks the records ready.
//
// Threads: the resource thread, before the records are shared.
#pragma once

#include <cstdint>
#include <string>

#include "engine/animation/anim_record.h"

inline constexpr uint32_t kAnimRecordStride = 192;

// The set's word: animCount in bits 4-17, nameCount in bits 18-31.
inline uint32_t AnimSetAnimCount(uint32_t setWord) { return (setWord >> 4) & 0x3FFF; }
inline uint32_t AnimSetNameCount(uint32_t setWord) { return setWord >> 18; }
// Bytes of the symbol table in front of the main part's records.
inline uint32_t AnimSetSymbolBytes(uint32_t nameCount) { return (nameCount * 2 + 15) & ~15u; }
// Bytes the main part needs for animCount records.
inline uint64_t AnimSetRecordBytes(uint32_t animCount) {
  return animCount == 0 ? 0 : uint64_t{animCount - 1} * kAnimRecordStride + sizeof(omAnimation);
}

// Record i of a main buffer whose symbol table holds nameCount symbols.
inline omAnimation* AnimSetRecord(uint8_t* mainBuffer, uint32_t nameCount, uint32_t i) {
  return reinterpret_cast<omAnimation*>(mainBuffer + AnimSetSymbolBytes(nameCount) + size_t{i} * kAnimRecordStride);
}

// The names part's post-load: nameCount u32 hashes, then nameCount
// NUL-terminated strings, interned with their stored hashes (under the
// symbol table's lock) into symbols[0 .. nameCount). False with reason, and
// nothing interned, when the hashes or a string do not end inside the part's
// bytes.
bool AnimSetInternNames(uint16_t* symbols, uint32_t nameCount, const uint8_t* names, uint32_t bytes,
                        std::string* reason);
// Gives every symbol of the set's table back and clears it.
void AnimSetReleaseNames(uint16_t* symbols, uint32_t nameCount);

// Fixes up the bulk part (in the resource arena) for animCount records.
// symbols are the set's nameCount symbols. False with reason when a record
// or its arrays do not fit: no record is then changed.
bool AnimSetFixUpBulk(uint8_t* mainBuffer, uint32_t animCount, uint32_t nameCount, const uint16_t* symbols,
                      uint8_t* bulk, uint32_t bulkBytes, std::string* reason);
// The bulk part goes: every record loses its ready bit and slots.
void AnimSetUnloadBulk(uint8_t* mainBuffer, uint32_t animCount, uint32_t nameCount);
