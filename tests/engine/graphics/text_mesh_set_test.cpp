// Text label descriptions checked and turned into label records, and the
// rebuild of a text mesh set: one entry a label group in ascending group
// order, line breaks expanded, refused labels and groups without a mesh
// left out.
#include "engine/graphics/text_mesh_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_objects.h"
#include "src/core/resource/resource_object.h"

namespace text_mesh_set_test {
namespace {

// Stands for the owner context that labels are made with and adds nothing to its base. The tests
// make it with new and end it with Release, not delete.
class Scope final : public ResourceObject {};

// The baseline that passes every check, so a case that changes one field shows what that field
// alone does. The sizes and offsets all differ, which makes a mix-up between fields visible when
// the record is compared. Kind and arc keep their defaults, and the arc cases below build on that.
TextLabelDescription Valid() {
  TextLabelDescription d;
  d.font = "StandInFont";
  d.text = "STAND-IN";
  d.name = "label";
  d.size[0] = 2.0f;
  d.size[1] = 7.5f;
  d.offset[0] = 0.25f;
  d.offset[1] = 40.0f;
  d.mode[0] = 0x0B;
  d.mode[1] = 2;
  d.group = 3;
  return d;
}

TEST(TextLabelTest, ADescriptionIsAcceptedOnlyWhenEveryFieldIsUsable) {
  // The string's own terminator comes right after kMaxNameBytes characters. A search limited to
  // that many bytes finds no end, yet the pointer can still be read as an ordinary long text.
  std::string unterminated(TextLabel::kMaxNameBytes, 'y');
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything from the test
    // body.
    void (*change)(TextLabelDescription*);
    bool accepted;
  };
  static std::string* gUnterminated = &unterminated;
  // Cases sit on both sides of a limit where there is one: group 7 passes and 8 does not, and
  // second mode 2 passes in the baseline while 3 does not. The length limit holds for font and
  // name but not for text, and the arc values count only when the kind is 1.
  const Case cases[] = {
      {"as given", [](TextLabelDescription*) {}, true},
      {"no font", [](TextLabelDescription* d) { d->font = nullptr; }, false},
      {"empty font", [](TextLabelDescription* d) { d->font = ""; }, false},
      {"no text", [](TextLabelDescription* d) { d->text = nullptr; }, false},
      {"empty text", [](TextLabelDescription* d) { d->text = ""; }, true},
      {"no name", [](TextLabelDescription* d) { d->name = nullptr; }, false},
      {"a name without an end", [](TextLabelDescription* d) { d->name = gUnterminated->data(); }, false},
      {"a font without an end", [](TextLabelDescription* d) { d->font = gUnterminated->data(); }, false},
      {"a text longer than a name", [](TextLabelDescription* d) { d->text = gUnterminated->data(); }, true},
      {"negative first size", [](TextLabelDescription* d) { d->size[0] = -0.5f; }, false},
      {"zero sizes", [](TextLabelDescription* d) { d->size[0] = d->size[1] = 0.0f; }, true},
      {"infinite second size", [](TextLabelDescription* d) { d->size[1] = INFINITY; }, false},
      {"nan offset", [](TextLabelDescription* d) { d->offset[1] = std::nanf(""); }, false},
      {"negative offset", [](TextLabelDescription* d) { d->offset[0] = -3.0f; }, true},
      {"kind 2", [](TextLabelDescription* d) { d->kind = 2; }, false},
      {"arc",
       [](TextLabelDescription* d) {
         // An arc needs a radius as well as the kind: with the kind alone the description is
         // refused, as the next case shows.
         d->kind = 1;
         d->arc[0] = 10.0f;
         d->arc[1] = 90.0f;
       },
       true},
      {"arc of radius 0", [](TextLabelDescription* d) { d->kind = 1; }, false},
      {"arc angle infinite",
       [](TextLabelDescription* d) {
         d->kind = 1;
         d->arc[0] = 10.0f;
         d->arc[1] = INFINITY;
       },
       false},
      {"straight ignores the arc", [](TextLabelDescription* d) { d->arc[0] = std::nanf(""); }, true},
      {"second mode 3", [](TextLabelDescription* d) { d->mode[1] = 3; }, false},
      {"first mode 255", [](TextLabelDescription* d) { d->mode[0] = 255; }, true},
      {"group 7", [](TextLabelDescription* d) { d->group = 7; }, true},
      {"group 8", [](TextLabelDescription* d) { d->group = 8; }, false},
  };
  Scope* scope = new Scope;
  for (const Case& c : cases) {
    TextLabelDescription d = Valid();
    c.change(&d);
    TextLabel label;
    // A marker that an accepted description overwrites with "label". If it survives, the refused
    // call did not touch the name in the caller's record.
    label.name = "untouched";
    EXPECT_EQ(TextLabel::FromDescription(d, scope, &label), c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_STREQ(label.name.Text(), "untouched") << c.what;
    }
  }
  TextLabel label;
  // The owner context is required too: the unchanged baseline, accepted in the table, is refused
  // without one.
  EXPECT_FALSE(TextLabel::FromDescription(Valid(), nullptr, &label)) << "no owner context";
  scope->Release();
}

TEST(TextLabelTest, TheRecordCarriesTheFieldsAndTheConvertedArc) {
  Scope* scope = new Scope;
  TextLabelDescription d = Valid();
  d.kind = 1;
  d.arc[0] = 10.0f;
  d.arc[1] = 180.0f;
  d.arc[2] = -2.0f;
  TextLabel label;
  ASSERT_TRUE(TextLabel::FromDescription(d, scope, &label));
  EXPECT_STREQ(label.item.font.Text(), "StandInFont");
  // The one scope passed in ends up in two places, here as the font's context and below as the
  // label's value.
  EXPECT_EQ(label.item.fontContext, scope);
  EXPECT_STREQ(label.item.text.Text(), "STAND-IN");
  EXPECT_STREQ(label.name.Text(), "label");
  EXPECT_EQ(label.value, scope);
  // The two pairs are split up: size gives the item's size and the label's radius, and offset
  // gives the item's spacing and its maximum width.
  EXPECT_FLOAT_EQ(label.item.size, 2.0f);
  EXPECT_FLOAT_EQ(label.radius, 7.5f);
  EXPECT_FLOAT_EQ(label.item.spacing, 0.25f);
  EXPECT_FLOAT_EQ(label.item.maxWidth, 40.0f);
  EXPECT_EQ(label.item.flags, 0x0B);
  // The second mode is a small integer in the description and a float in the item, so 2 is stored
  // as 2.0.
  EXPECT_FLOAT_EQ(label.item.layoutValue, 2.0f);
  EXPECT_EQ(label.group, 3);
  EXPECT_EQ(label.item.kind, 1);
  EXPECT_FLOAT_EQ(label.item.arc[0], 10.0f);
  // Of the three arc values only the second is converted: 180 * 0.0027777778 is 0.5, and times
  // 1.5707964 that gives about 0.7854. The first and third are carried over as they are.
  EXPECT_FLOAT_EQ(label.item.arc[1], 180.0f * 0.0027777778f * 1.5707964f);
  EXPECT_FLOAT_EQ(label.item.arc[2], -2.0f);
  scope->Release();
}

// Only a backslash followed directly by n is replaced. A backslash at the end stays, "\t" stays as
// two characters, and a backslash does not escape another: of two backslashes and an n, the first
// remains and the rest becomes a line feed.
TEST(TextLabelTest, BackslashNPairsBecomeLineFeeds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""}, {"a\\nb", "a\nb"}, {"\\n\\n", "\n\n"}, {"a\\", "a\\"}, {"\\\\n", "\\\n"}, {"a\\tb", "a\\tb"},
  };
  for (const auto& c : cases) EXPECT_STREQ(ExpandLineBreaks(c.in).Text(), c.out) << c.in;
}

// Records each rebuild's texts and gives a result with one single mesh a
// label, unless a text is "none" (then that label gets no mesh) or every
// text is "drop" (no result).
class RecordingBuilder final : public ITextMeshBuilder {
 public:
  SingleTextMesh* BuildSingle(const TextMeshItem&) override { return nullptr; }
  TextMeshResult* Rebuild(const TextMeshItem* items, uint32_t count, uint32_t* slots) override {
    std::vector<std::string> texts;
    oArray<TextMeshDrawable*> singles;
    for (uint32_t i = 0; i < count; ++i) {
      texts.emplace_back(items[i].text.Text());
      // Every slot is written before a label can be skipped, so the caller never reads an unset
      // one.
      slots[i] = TextMeshSlot::kNoMesh;
      if (texts.back() == "none" || texts.back() == "drop") continue;
      // The count is taken before the append because it is the index the new mesh is about to get.
      // For "none", "zero" the second label therefore gets mesh 0.
      slots[i] = TextMeshSlot::Make(0, singles.Count(), 0);
      singles.Append(new SingleTextMesh(TextBounds{0, 0, 1, 1}, nullptr, 2, nullptr));
    }
    // Recorded before the empty check, so a rebuild without a result still shows up in the
    // expected calls.
    calls.push_back(texts);
    if (singles.IsEmpty()) return nullptr;
    return new TextMeshResult(&singles, nullptr, nullptr);
  }
  std::vector<std::vector<std::string>> calls;
};

// Both transforms are the identity, as the test compares only the anchor's address.
class Anchor final : public TextMeshAnchor {
 public:
  oMatrix44 OwnTransform() const override { return oMatrix44::Identity(); }
  oMatrix44 ParentTransform() const override { return oMatrix44::Identity(); }
};

// The radius goes into the second size, the field from which the label record takes its radius.
TextLabelDescription Label(const char* text, uint8_t group, float radius = 1.0f) {
  TextLabelDescription d = Valid();
  d.text = text;
  d.group = group;
  d.size[1] = radius;
  return d;
}

TEST(TextMeshSetTest, EachGroupWithLabelsGetsAnEntryInGroupOrder) {
  Scope* scope = new Scope;
  RecordingBuilder builder;
  const Anchor anchor;
  TextLabelDescription refused = Label("refused", 1);
  // A negative first size makes this label fail the description check. It is in group 1 next to a
  // good one, so the group is still built, but without it.
  refused.size[0] = -1.0f;
  const TextLabelDescription labels[] = {
      Label("five a", 5, 2.0f),
      Label("one\\nline", 1, 3.0f),
      refused,
      Label("five b", 5, 9.0f),
      Label("drop", 6),
      Label("none", 0),
      Label("zero", 0),
  };
  TextMeshSet set;
  set.viewMask = 0x3;
  TextMeshSet::Rebuild(&set, &builder, labels, 7, scope, &anchor);
  EXPECT_TRUE(set.changed);
  // One call a group, in the order 0, 1, 5, 6 although the labels come as 5, 1, 1, 5, 6, 0, 0.
  // Within a group the given order is kept, and the line break is already expanded when the
  // builder sees the text.
  const std::vector<std::vector<std::string>> expected = {
      {"none", "zero"}, {"one\nline"}, {"five a", "five b"}, {"drop"}};
  EXPECT_EQ(builder.calls, expected);
  // Group 6 got no result and is gone.
  ASSERT_EQ(set.Entries().Count(), 3u);
  // Group 5 has labels of radius 2 and 9, and its entry holds 9.
  const float radii[] = {1.0f, 3.0f, 9.0f};
  // Group 0 has two labels but one pair, because "none" got no mesh.
  const uint32_t pairs[] = {1, 1, 2};
  for (uint32_t e = 0; e < 3; ++e) {
    const TextMeshSetEntry& entry = set.Entries()[e];
    EXPECT_NE(entry.result, nullptr) << e;
    EXPECT_EQ(entry.viewMask, 0x3u) << e;
    EXPECT_FLOAT_EQ(entry.radius, radii[e]) << e;
    EXPECT_EQ(entry.pairs.Count(), pairs[e]) << e;
    EXPECT_EQ(entry.pairs[0].anchor, &anchor) << e;
  }

  // A rebuild replaces the entries; with no descriptions it only marks.
  TextMeshSet::Rebuild(&set, &builder, labels + 6, 1, scope, &anchor);
  EXPECT_EQ(set.Entries().Count(), 1u);
  const size_t callsBefore = builder.calls.size();
  // The rounds pass in turn no descriptions, a count of zero and no owner context. Each must set
  // the changed mark, keep the one entry there is and leave the builder uncalled.
  for (int which = 0; which < 3; ++which) {
    // Cleared in each round, so that the mark seen afterwards comes from this call.
    set.changed = false;
    TextMeshSet::Rebuild(&set, &builder, which == 0 ? nullptr : labels, which == 1 ? 0 : 7,
                         which == 2 ? nullptr : scope, &anchor);
    EXPECT_TRUE(set.changed) << which;
    EXPECT_EQ(set.Entries().Count(), 1u) << which;
  }
  EXPECT_EQ(builder.calls.size(), callsBefore);
  scope->Release();
}

}  // namespace
}  // namespace text_mesh_set_test
