/*
 * Feeds route texts to the patrol route parser and compares the points it gives, field by field.
 * Parse turns the parser's output into plain Point values, ExpectPoints checks them against a
 * wanted list, and the tests supply the texts. A fault in a text does not discard what came before
 * it, so a faulty text is judged by which points remain.
 */
#include "game/ai_pilots/patrol_route.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Point {
  float x, y, z, radius, dwell;
};

std::vector<Point> Parse(const std::string& text) {
  oArray<PatrolPoint> points;
  ParsePatrolRoute(text.c_str(), static_cast<int32_t>(text.size()), &points);
  std::vector<Point> out;
  for (const PatrolPoint& p : points) {
    Point q{p.position.x(), p.position.y(), p.position.z(), 0, 0};
    // Copying four bytes reads each value as the float it holds, whatever type the array declares.
    std::memcpy(&q.radius, &p.values[0], 4);
    std::memcpy(&q.dwell, &p.values[1], 4);
    out.push_back(q);
  }
  return out;
}

void ExpectPoints(const std::string& text, const std::vector<Point>& want) {
  SCOPED_TRACE(text);
  const std::vector<Point> got = Parse(text);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
    EXPECT_EQ(got[i].z, want[i].z) << i;
    EXPECT_EQ(got[i].radius, want[i].radius) << i;
    EXPECT_EQ(got[i].dwell, want[i].dwell) << i;
  }
}

TEST(PatrolRoute, RoutesGiveThePointsReadBeforeAnyFault) {
  struct Case {
    const char* text;
    std::vector<Point> points;
  };
  // An entry needs three numbers; a fourth and fifth give radius and dwell, which are otherwise 25
  // and 0. In "[(1,2,3),(4,5]" the second entry lacks its third number, so one point is left.
  const Case cases[] = {
      {"[(0,0,0),(100, 0, 50, 10, 2)]", {{0, 0, 0, 25, 0}, {100, 0, 50, 10, 2}}},
      {"[\"Gate\", (1,2,3)]", {{1, 2, 3, 25, 0}}},
      {"[(1,2,3)(4,5,6)]", {{1, 2, 3, 25, 0}, {4, 5, 6, 25, 0}}},
      {" [(1,2,3)]", {}},
      {"[(1,2)]", {}},
      {"[(1,2,3),(4,5]", {{1, 2, 3, 25, 0}}},
      {"[\"Gate, (1,2,3)]", {}},
      // Blanks before entries, around commas and before the closers; tabs
      // only before numbers; numbers in every form the C library reads.
      {"[  ( 1e3 ,\t-0.5 , .5 , 7 ) , ( 0x10,2,3 )  ]", {{1000, -0.5f, 0.5f, 7, 0}, {16, 2, 3, 25, 0}}},
      {"[(1,2,3)", {{1, 2, 3, 25, 0}}},
      {"[(1,2,3)x(4,5,6)]", {{1, 2, 3, 25, 0}}},
      // A number that cannot be read is 0 and the comma check stops.
      {"[(a,2,3)]", {}},
      {"[(1,2,3,4,5,6)]", {}},
      {"", {}},
  };
  for (const Case& c : cases) ExpectPoints(c.text, c.points);
}

TEST(PatrolRoute, NumbersThatAreNotFiniteStopTheParse) {
  // 1e39 is beyond the range of a float and 1e400 beyond that of a double, so both count as
  // infinite and their entry adds no point.
  const char* const texts[] = {"[(1,2,3),(inf,0,0)]", "[(1,2,3),(0,nan,0)]", "[(1,2,3),(0,0,1e39)]",
                               "[(1,2,3),(0,0,0,1e400)]"};
  for (const char* text : texts) ExpectPoints(text, {{1, 2, 3, 25, 0}});
  // Tiny numbers read as the nearest float.
  ExpectPoints("[(1e-400,0,0)]", {{0, 0, 0, 25, 0}});
}

TEST(PatrolRoute, AtMost256PointsAreRead) {
  std::string text = "[";
  for (int i = 0; i < 300; ++i) text += "(" + std::to_string(i) + ",0,0)";
  text += "]";
  const std::vector<Point> points = Parse(text);
  ASSERT_EQ(points.size(), kMaxPatrolRoutePoints);
  // Entries count from 0, so the 256th has x 255 and the last 44 are dropped.
  EXPECT_EQ(points.back().x, 255.0f);
}

TEST(PatrolRoute, TheDecimalPointIsTheSameInEveryLocale) {
  // Where a locale with a decimal comma is installed, the route still
  // reads points.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the returned string.
  const std::string saved = previous != nullptr ? previous : "C";
  const char* const commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  for (const char* name : commaLocales) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
  }
  // A read that followed a decimal comma would stop at the point in 1.5, and the comma check would
  // then leave no points.
  ExpectPoints("[(1.5,2.25,3)]", {{1.5f, 2.25f, 3, 25, 0}});
  std::setlocale(LC_NUMERIC, saved.c_str());
  // The text form through the string type.
  oArray<PatrolPoint> points;
  ParsePatrolRoute(oStringA("[(4,5,6,7,8)]"), &points);
  ASSERT_EQ(points.Count(), 1u);
  EXPECT_EQ(points[0].position.z(), 6.0f);
}

}  // namespace
