// The frame product: every value bit for bit the row sums taken in order
// ((x m0 + y m1) + z m2, plus the origin for the last row), the fourth
// column 0 0 0 1 whatever the inputs' fourth columns hold, and values that
// are not finite carried where they fall; the same from each of the
// product's forms this CPU runs.
#include "galaxy/systems/frame_maths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

namespace fm = frame_maths;

oMatrix44d InOrder(const oMatrix44d& a, const oMatrix44d& b) {
  oMatrix44d r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      volatile double sum = a.rows[i][0] * b.rows[0][j];
      sum = sum + a.rows[i][1] * b.rows[1][j];
      sum = sum + a.rows[i][2] * b.rows[2][j];
      if (i == 3) sum = sum + b.rows[3][j];
      r.rows[i][j] = sum;
    }
    r.rows[i][3] = i == 3 ? 1.0 : 0.0;
  }
  return r;
}

oMatrix44d Rigid(double angle, const oVector3d& origin) {
  oMatrix44d m = oMatrix44d::Identity();
  m.rows[0][0] = std::cos(angle);
  m.rows[0][1] = std::sin(angle);
  m.rows[1][0] = -std::sin(angle);
  m.rows[1][1] = std::cos(angle);
  m.rows[3][0] = origin.x;
  m.rows[3][1] = origin.y;
  m.rows[3][2] = origin.z;
  return m;
}

TEST(FrameMathsTest, TheProductIsTheInOrderRowSumsBitForBit) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 random(86);
  std::uniform_real_distribution<double> value(-1.0e12, 1.0e12);
  const oMatrix44d ellipse = [&] {
    oMatrix44d m = Rigid(0.7, {3.0e11, -2.0e10, 5.0e9});
    m.rows[0][0] *= 1.5e11;
    m.rows[1][1] *= 1.4e11;
    return m;
  }();
  const struct {
    const char* name;
    std::function<void(oMatrix44d* a, oMatrix44d* b)> make;
  } cases[] = {
      {"an ellipse placed in a moving planet's frame",
       [&](oMatrix44d* a, oMatrix44d* b) {
         *a = ellipse;
         *b = Rigid(2.1, {1.2e11, 8.0e10, -3.0e9});
       }},
      {"values of every size",
       [&](oMatrix44d* a, oMatrix44d* b) {
         for (int i = 0; i < 4; ++i) {
           for (int j = 0; j < 4; ++j) {
             a->rows[i][j] = value(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20);
             b->rows[i][j] = value(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20);
           }
         }
       }},
      {"sums of signed zeros",
       [](oMatrix44d* a, oMatrix44d* b) {
         *a = oMatrix44d::Identity();
         *b = oMatrix44d::Identity();
         a->rows[0][0] = -0.0;
         a->rows[3][0] = -0.0;
         b->rows[0][1] = -0.0;
         b->rows[2][2] = -0.0;
         b->rows[3][1] = -0.0;
       }},
      {"subnormal products",
       [](oMatrix44d* a, oMatrix44d* b) {
         *a = Rigid(0.3, {1.0e-160, 0.0, -1.0e-160});
         *b = Rigid(1.1, {4.0e-310, -4.0e-310, 0.0});
         b->rows[0][0] = 1.0e-160;
       }},
      {"an infinity in the rotation, a NaN in the origin",
       [&](oMatrix44d* a, oMatrix44d* b) {
         *a = ellipse;
         *b = Rigid(0.5, {1.0, 2.0, kNaN});
         b->rows[1][0] = kInf;
       }},
      {"the fourth columns holding other values",
       [&](oMatrix44d* a, oMatrix44d* b) {
         *a = ellipse;
         *b = Rigid(1.3, {7.0, 8.0, 9.0});
         for (int i = 0; i < 4; ++i) {
           a->rows[i][3] = kNaN;
           b->rows[i][3] = i == 2 ? kInf : kNaN;
         }
       }},
  };
  // The product the CPU picked, and each form it picks from that this CPU
  // runs, over the same inputs.
  using Form = oMatrix44d (*)(const oMatrix44d&, const oMatrix44d&);
  std::vector<std::pair<const char*, Form>> forms = {{"the picked form", &fm::Multiply},
                                                     {"two lanes", &fm::detail::MultiplyTwoLanes}};
  if (fm::detail::HasFourLanes()) forms.emplace_back("four lanes", &fm::detail::MultiplyFourLanes);
  for (const auto& [formName, form] : forms) {
    SCOPED_TRACE(formName);
    random.seed(86);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      for (int round = 0; round < 20; ++round) {
        oMatrix44d a = oMatrix44d::Identity(), b = oMatrix44d::Identity();
        c.make(&a, &b);
        const oMatrix44d got = form(a, b);
        const oMatrix44d want = InOrder(a, b);
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
            if (std::isnan(want.rows[i][j])) {
              EXPECT_TRUE(std::isnan(got.rows[i][j])) << got.rows[i][j];
            } else {
              EXPECT_EQ(std::bit_cast<uint64_t>(got.rows[i][j]), std::bit_cast<uint64_t>(want.rows[i][j]))
                  << got.rows[i][j] << " " << want.rows[i][j];
            }
          }
        }
      }
    }
  }
}

}  // namespace
