// Function prototypes with their line-source arrays, closures, upvalues and
// full userdata: creation, list placement and release.
#include <gtest/gtest.h>

#include "engine/script/script_error.h"
#include "engine/script/script_function.h"
#include "engine/script/script_string.h"
#include "engine/script/script_userdata.h"
#include "script_test_support.h"

TEST_F(ScriptStateTest, LineSourcesFillEarlierInstructionsWithThePreviousName) {
  ScriptProto* p = ScriptProtoNew(L);
  ScriptString* before = ScriptStringNew(L, "=before");
  ScriptString* after = ScriptStringNew(L, "@after.lua");
  EXPECT_EQ(p->lineSources, nullptr);
  ScriptProtoSetLineSource(L, p, 6, after, before);
  ASSERT_GE(p->sizeLineSources, 7);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p->lineSources[i], before) << i;
  }
  EXPECT_EQ(p->lineSources[6], after);
  // Once the array exists, later entries only set their own slot.
  ScriptProtoSetLineSource(L, p, 40, before, after);
  EXPECT_EQ(p->lineSources[6], after);
  EXPECT_EQ(p->lineSources[7], nullptr);
  EXPECT_EQ(p->lineSources[40], before);
}

TEST_F(ScriptStateTest, NativeClosuresCarryTheirName) {
  static int (*const kFunction)(ScriptState*) = [](ScriptState*) { return 0; };
  ScriptClosure* unnamed = ScriptClosureNewC(L, 2, nullptr, kFunction, nullptr);
  EXPECT_STREQ(unnamed->name, "=[C]");
  EXPECT_TRUE(unnamed->CUpvalues()[1].IsNil());
  const char* name = "gmatch_aux";
  ScriptClosure* named = ScriptClosureNewC(L, 0, nullptr, kFunction, name);
  EXPECT_EQ(named->name, name);  // not copied
  ScriptClosure* script = ScriptClosureNewLua(L, 3, nullptr, ScriptProtoNew(L));
  EXPECT_EQ(script->LuaUpvalues()[2], nullptr);
  ScriptUpval* u = ScriptUpvalNew(L);
  EXPECT_EQ(u->v, &u->value);
  EXPECT_TRUE(u->v->IsNil());
}

TEST_F(ScriptStateTest, NewObjectsFillRootListsInTurnAndUserdataFollowTheMainThread) {
  ScriptGlobal* g = L->global;
  int first = g->nextRoot;
  ScriptObject* made[9];
  for (ScriptObject*& o : made) {
    o = ScriptUpvalNew(L);
  }
  for (int i = 0; i < 9; ++i) {
    int list = (first + i) % 7;
    bool found = false;
    for (ScriptObject* o = g->roots[list]; o != nullptr; o = o->next) {
      found = found || o == made[i];
    }
    EXPECT_TRUE(found) << "object " << i << " not in list " << list;
  }
  ScriptUserdata* u = ScriptUserdataNew(L, 40, nullptr);
  EXPECT_EQ(g->roots[kScriptRootLists - 1], L);
  EXPECT_EQ(L->next, u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(u->Payload()) % 16, 0u);
  EXPECT_EQ(u->length, 40u);
}
