// Tolerant comparisons, rounding, number texts, colours, UTF-8 lengths and the random generators.
#include <gtest/gtest.h>

#include <set>

#include "engine/math.hpp"
#include "engine/random.hpp"
#include "engine_probe.hpp"

namespace {

// The step is added one at a time so that the rounding error of each addition piles up, as it does
// in a counter stepped every frame. Computing start + step * times would round far less and might
// land exactly on the target.
double repeated(double start, double step, int times) {
  for (int k = 0; k < times; ++k) start += step;
  return start;
}

TEST(EngineMath, RepeatedStepsCompareEqualToTheirWholeTargets) {
  struct Case {
    double value, target;
  } cases[] = {{repeated(1, -0.1, 10), 0},   {repeated(0, 0.02, 50), 1},
               {repeated(0, 0.01, 100), 1},  {repeated(0, 0.1, 30), 3},
               {repeated(2, -0.04, 50), 0}};
  EXPECT_NE(cases[0].value, 0.0);  // the plain comparison is off, the tolerant ones are not
  // All six comparisons are checked on each pair because they must agree: when eq holds, le and ge
  // hold too, and lt and gt must both fail.
  for (const auto& c : cases) {
    EXPECT_TRUE(engine::eq(c.value, c.target)) << c.value;
    EXPECT_FALSE(engine::ne(c.value, c.target));
    EXPECT_TRUE(engine::le(c.value, c.target));
    EXPECT_TRUE(engine::ge(c.value, c.target));
    EXPECT_FALSE(engine::lt(c.value, c.target));
    EXPECT_FALSE(engine::gt(c.value, c.target));
  }
}

TEST(EngineMath, ComparisonsOutsideTheToleranceArePlain) {
  // The first two rows bracket the tolerance: a gap of 0.00002 at 1 still counts as less, while a
  // gap of 0.000009 counts as equal.
  struct Case {
    double a, b;
    bool eq, lt, gt;
  } cases[] = {{1, 1.00002, false, true, false},
               {1, 1.000009, true, false, false},
               {-3, -2.9, false, true, false},
               {0.5, 0.4, false, false, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(engine::eq(c.a, c.b), c.eq) << c.a << " " << c.b;
    EXPECT_EQ(engine::lt(c.a, c.b), c.lt) << c.a << " " << c.b;
    EXPECT_EQ(engine::gt(c.a, c.b), c.gt) << c.a << " " << c.b;
    // le and ge have no column of their own. They follow from the others, so the row for 1 and
    // 1.000009 expects both to hold.
    EXPECT_EQ(engine::le(c.a, c.b), c.lt || c.eq);
    EXPECT_EQ(engine::ge(c.a, c.b), c.gt || c.eq);
  }
}

TEST(EngineMath, RoundingHelpers) {
  // Halves go away from zero in nearest, so 2.5 gives 3 and -2.5 gives -3. Up and down follow the
  // number line instead, so -2.5 gives -2 and -3.
  struct Case {
    double v, up, nearest, down;
  } cases[] = {{2.5, 3, 3, 2},     {-2.5, -2, -3, -3},  {2.2, 3, 2, 2},
               {2.7, 3, 3, 2},     {-0.4, 0, 0, -1},    {3, 3, 3, 3},
               {repeated(0, 0.1, 20), 2, 2, 2},  // a hair off 2 is 2 either way
               {repeated(3, -0.1, 10), 2, 2, 2}};
  for (const auto& c : cases) {
    // The drifted rows need the tolerance here: a plain ceiling turns a sum just above 2 into 3,
    // and a plain floor turns one just below 2 into 1.
    EXPECT_EQ(engine::round_up(c.v), c.up) << c.v;
    EXPECT_EQ(engine::round_nearest(c.v), c.nearest) << c.v;
    EXPECT_EQ(engine::round_down(c.v), c.down) << c.v;
  }
}

TEST(EngineMath, NumberTextHasNoDecimalsWhenWholeAndTwoOtherwise) {
  // Whether a number is whole is decided with tolerance, so the tiny rest of 1 minus ten tenths
  // prints as 0. Negative zero loses its sign, 0.30 keeps its trailing zero, and nine digits
  // appear without an exponent.
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0, "0"},          {-0.0, "0"},        {42, "42"},
               {-7, "-7"},        {2.5, "2.50"},      {0.126, "0.13"},
               {-1.25, "-1.25"},  {123456789, "123456789"},
               {repeated(1, -0.1, 10), "0"}, {repeated(0, 0.1, 3), "0.30"}};
  for (const auto& c : cases) EXPECT_EQ(engine::number_text(c.v), c.text) << c.v;
}

TEST(EngineMath, ColoursMergeAndHalve) {
  using namespace engine;
  EXPECT_EQ(make_colour(255, 0, 0), kRed);
  EXPECT_EQ(make_colour(0, 0, 255), kBlue);  // blue in the top byte
  EXPECT_EQ(colour_blue(kBlue), 255);
  // The amount is the share of b, and each channel is rounded to nearest. Red to blue at 0.25
  // gives 255 * 0.75 = 191.25, so 191, and 255 * 0.25 = 63.75, so 64.
  struct Merge {
    Colour a, b;
    double amount;
    Colour out;
  } merges[] = {{kBlack, kWhite, 0, kBlack},
                {kBlack, kWhite, 1, kWhite},
                {kBlack, kWhite, 0.5, make_colour(128, 128, 128)},
                {kRed, kBlue, 0.25, make_colour(191, 0, 64)},
                {kYellow, kYellow, 0.7, kYellow}};
  for (const auto& m : merges) EXPECT_EQ(merge_colour(m.a, m.b, m.amount), m.out) << m.amount;
  // Halving drops the remainder, so 255 becomes 127 and 1 becomes 0. The odd channels in the next
  // check also show that a bit shifted out of one channel does not turn up in its neighbour.
  EXPECT_EQ(halve_colour(kWhite), make_colour(127, 127, 127));
  EXPECT_EQ(halve_colour(make_colour(200, 3, 1)), make_colour(100, 1, 0));
  EXPECT_EQ(halve_colour(kBlack), kBlack);
}

TEST(EngineMath, Utf8LengthCountsCharacters) {
  // The euro text is split into two literals because a hex escape swallows every hex digit after
  // it, and the 5 would become part of the last byte. In the last row each byte of the unfinished
  // sequence counts one, which with the letter makes 3.
  struct Case {
    std::string text;
    std::size_t length;
  } cases[] = {{"", 0},
               {"Flarn", 5},
               {"J\xC3\xBCrgen", 6},            // u with diaeresis
               {"\xE2\x82\xAC" "5", 2},          // euro sign
               {"\xF0\x9F\x90\xA6", 1},          // a bird, four bytes
               {"\xFF\xFE", 2},                  // invalid bytes count one each
               {"\xC3", 1},                      // cut short
               {"a\xE2\x82", 3}};
  for (const auto& c : cases) EXPECT_EQ(engine::utf8_length(c.text), c.length) << c.text;
}

TEST(EngineMath, PointDirectionAndDistance) {
  EXPECT_DOUBLE_EQ(engine::point_distance(0, 0, 3, 4), 5);
  // Degrees run anticlockwise as seen on a screen where y grows downwards, so the point above the
  // origin, at y = -1, lies at 90.
  struct Case {
    double x, y, degrees;
  } cases[] = {{1, 0, 0}, {0, -1, 90}, {-1, 0, 180}, {0, 1, 270}};
  for (const auto& c : cases) EXPECT_NEAR(engine::point_direction(0, 0, c.x, c.y), c.degrees, 1e-9);
}

TEST(EngineMath, MoveTowardsPointSetsBothSpeeds) {
  engine_probe::ProbeWorld w;
  auto* i = w->create(*engine::ClassRegistry::get().find("TestProbe_Hazard_obj"), 10, 10);
  ASSERT_NE(i, nullptr);
  // The offset is (3, 4) and its length 5, so a speed of 10 splits into 10 * 3 / 5 = 6 and 10 * 4
  // / 5 = 8.
  i->move_towards_point(13, 14, 10);
  EXPECT_NEAR(i->hspeed, 6, 1e-9);
  EXPECT_NEAR(i->vspeed, 8, 1e-9);
}

// ------------------------------------------------------------------ random numbers

TEST(EngineRandom, SameSeedSameSequenceAndSeedCanBeReadBack) {
  // The second generator starts from another seed, so equal sequences can only come from set_seed.
  engine::Random a(12345), b(1);
  b.set_seed(12345);
  EXPECT_EQ(b.seed(), 12345);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(a.next01(), b.next01());
  b.randomize();
  // The seed chosen by randomize cannot be predicted, so only its range is checked.
  EXPECT_GE(b.seed(), 1);
  EXPECT_LE(b.seed(), 2147483647);
}

TEST(EngineRandom, RangesIncludeTheirEndsAndStayInside) {
  engine::Random r(99);
  // The sets record which values turned up. They prove that both ends are reached, and for
  // irandom_range they are also the only check that nothing falls outside. The fixed seed makes
  // every run draw the same numbers.
  std::set<std::int64_t> seen_irandom, seen_range;
  for (int k = 0; k < 2000; ++k) {
    auto i = r.irandom(3);
    EXPECT_GE(i, 0);
    EXPECT_LE(i, 3);
    seen_irandom.insert(i);
    auto j = r.irandom_range(-2, 2);
    seen_range.insert(j);
    double d = r.random(5);
    // The real-valued draws exclude their upper end, unlike the whole-number ones.
    EXPECT_GE(d, 0);
    EXPECT_LT(d, 5);
    double e = r.random_range(10, 20);
    EXPECT_GE(e, 10);
    EXPECT_LT(e, 20);
    int c = r.choose({4, 8, 15});
    EXPECT_TRUE(c == 4 || c == 8 || c == 15);
  }
  EXPECT_EQ(seen_irandom, (std::set<std::int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(seen_range, (std::set<std::int64_t>{-2, -1, 0, 1, 2}));
  EXPECT_EQ(r.irandom_range(5, 5), 5);
}

TEST(EngineRandom, EffectsDrawFromTheirOwnGenerator) {
  // Both worlds must start from the same seed for this to work. If effects shared the main
  // generator, the first world would be ten draws ahead and the sequences would differ.
  engine_probe::ProbeWorld a, b;
  for (int k = 0; k < 10; ++k) a->effects_random().next01();  // effects in one game only
  for (int k = 0; k < 10; ++k) EXPECT_EQ(a->random().next01(), b->random().next01());
}

}  // namespace
