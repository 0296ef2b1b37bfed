// Station icons by type name and category with their atlas cells, and the
// text each kind of label item shows on plain, ship and station meshes.
#include "game/graphics/station_label_items.h"

#include <gtest/gtest.h>

namespace station_label_items_test {
namespace {

using StationLabelItems::MeshKind;

// The icon number is an index into a grid of four by four cells, since both scales are a quarter.
// The column is icon mod 4 and the row icon div 4, each times 0.25: icon 7 is column 3, row 1, so
// its offsets are 0.75 and 0.25.
TEST(StationLabelItemsTest, IconsComeFromTheCategoryOrForCategorySixFromTheTypeName) {
  struct Case {
    const char* name;
    int32_t category;
    int32_t icon;
    float uOffset, vOffset;
  };
  // The name counts for category 6 only: "Ringhold" in category 2 gives 5, the category's own
  // icon. Names are matched whole, so "OutpostMining" gives 7 and not the 12 of "Outpost". A null
  // or unknown name gives icon 0, and so do the categories 7 and -1, even with a known name.
  const Case cases[] = {
      {"ringhold", 6, 3, 0.75f, 0.0f},
      {"Outpost", 6, 12, 0.0f, 0.75f},
      {"Ringhold", 2, 5, 0.25f, 0.25f},
      {nullptr, 6, 0, 0.0f, 0.0f},
      {"Tessaline", 6, 0, 0.0f, 0.0f},
      {"ONEILL", 6, 1, 0.25f, 0.0f},
      {"OutpostMining", 6, 7, 0.75f, 0.25f},
      {"OutpostMilitary", 6, 8, 0.0f, 0.5f},
      {"Unheard", 6, 0, 0.0f, 0.0f},
      {"Ringhold", 7, 0, 0.0f, 0.0f},
      {"Ringhold", -1, 0, 0.0f, 0.0f},
      {"", 0, 4, 0.0f, 0.25f},
      {"", 1, 6, 0.5f, 0.25f},
      {"", 3, 7, 0.75f, 0.25f},
      {"", 4, 8, 0.0f, 0.5f},
      {"", 5, 7, 0.75f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.name != nullptr ? c.name : "(none)") << " / " << c.category);
    const int32_t icon = StationLabelItems::StationIconIndex(c.name, c.category);
    EXPECT_EQ(icon, c.icon);
    const StationLabelItems::IconOutput out = StationLabelItems::IconFor(icon);
    EXPECT_STREQ(out.material.Text(), "IconMaterial");
    // Quarters have an exact binary form, so the scales and offsets can be compared without a
    // tolerance.
    EXPECT_EQ(out.uScale, 0.25f);
    EXPECT_EQ(out.vScale, 0.25f);
    EXPECT_EQ(out.uOffset, c.uOffset);
    EXPECT_EQ(out.vOffset, c.vOffset);
  }
  EXPECT_TRUE(StationLabelItems::IconOutput{}.material.IsEmpty()) << "the default output has no material";
}

TEST(StationLabelItemsTest, EachItemKindShowsItsTextOrIsLeftOut) {
  const oStringA own("Own"), label("Label"), empty;
  StationLabelItems::LabelTexts texts;
  texts.stationFirst = "Ringhold";
  texts.stationSecond = "KTV#4567";
  struct Case {
    const char* what;
    MeshKind mesh;
    uint8_t kind;
    const oStringA* shipLabel;
    uint32_t flags;
    const char* text;  // null: left out
  };
  // Bit 0 of the station flags makes the first text available and bit 1 the second. Flags 2 with
  // kind 1 is therefore left out although the station does have a second text.
  const Case cases[] = {
      {"plain, any kind", MeshKind::kPlain, 5, nullptr, 0, "Own"},
      {"ship, kind 0", MeshKind::kShip, 0, nullptr, 0, "Own"},
      {"ship, kind 1 with a label", MeshKind::kShip, 1, &label, 0, "Label"},
      {"ship, kind 1 with an empty label", MeshKind::kShip, 1, &empty, 0, nullptr},
      {"ship, kind 1 without a label", MeshKind::kShip, 1, nullptr, 0, nullptr},
      {"ship, kind 2", MeshKind::kShip, 2, &label, 0, nullptr},
      {"station, kind 1 available", MeshKind::kStation, 1, nullptr, 1, "Ringhold"},
      {"station, kind 1 not available", MeshKind::kStation, 1, nullptr, 2, nullptr},
      {"station, kind 2 available", MeshKind::kStation, 2, nullptr, 3, "KTV#4567"},
      {"station, kind 2 not available", MeshKind::kStation, 2, nullptr, 1, nullptr},
      {"station, kind 3", MeshKind::kStation, 3, nullptr, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The texts are shared by the cases, so both varying fields are set anew in each round.
    texts.shipLabel = c.shipLabel;
    texts.stationFlags = c.flags;
    // The output starts with a marker text because an item that is left out must not write to it,
    // not even an empty string.
    oStringA out("untouched");
    EXPECT_EQ(StationLabelItems::TextOfItem(c.mesh, c.kind, own, texts, &out), c.text != nullptr);
    EXPECT_STREQ(out.Text(), c.text != nullptr ? c.text : "untouched");
  }
}

}  // namespace
}  // namespace station_label_items_test
