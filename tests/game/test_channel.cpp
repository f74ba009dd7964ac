/*
 * Checks the seeded random channel against known draws, so that a fixed seed keeps giving the same
 * numbers. The tests make their channels locally and pass them to free functions that move them
 * one step on per draw. A later value therefore depends on how many draws came before it, even
 * when a draw's result could not vary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/channel.hpp"

using namespace flarnwick;

TEST(LevelChannel, SeedOf551133YieldsTheKnownSequences) {
  struct Case {
    double a, b;
    std::vector<double> expected;
  };
  for (const Case& c : {Case{0, 64, {49, 40, 19, 31, 62}}, Case{1, 100, {76, 63, 30, 49, 96}}}) {
    Channel channel = cr_channel_create(551133);
    for (double want : c.expected) EXPECT_EQ(cr_channel_irandom_range(channel, c.a, c.b), want);
  }
}

TEST(LevelChannel, ChooseDrawsOnceAndLogsTheChoice) {
  Channel channel = cr_channel_create(551133);
  std::vector<std::string> lines;
  channel.log = [&](const std::string& line) { lines.push_back(line); };
  // The seed's first draw falls high in its range (49 of 0 to 64), so the pick lands on the second
  // option, which the log counts from 1.
  EXPECT_EQ(cr_channel_choose_from_2(channel, 'a', 'b'), 'b');
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "CR has chosen : 2");
  // The choice was the channel's one advance: the next draw is the sequence's second.
  EXPECT_EQ(cr_channel_irandom_range(channel, 0, 64), 40);
}

TEST(LevelChannel, ReseedingRestartsTheSequence) {
  Channel a = cr_channel_create(551133);
  std::vector<double> first;
  for (int k = 0; k < 20; ++k) first.push_back(cr_channel_random_range(a, 1, 100));
  cr_channel_set_seed(a, 551133);
  Channel b = cr_channel_create(551133);
  // Taking turns between the two channels shows that they share no state.
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(cr_channel_random_range(a, 1, 100), first[k]);
    EXPECT_EQ(cr_channel_random_range(b, 1, 100), first[k]);
  }
}

TEST(LevelChannel, EqualEndsReturnTheEndAndStillAdvance) {
  Channel channel = cr_channel_create(551133);
  EXPECT_EQ(cr_channel_irandom_range(channel, 7, 7), 7);
  EXPECT_EQ(cr_channel_random_range(channel, 3, 3), 3);
  EXPECT_EQ(cr_channel_irandom_range(channel, 0, 64), 19);  // the third draw of the sequence
}

TEST(LevelChannel, RandomizeGivesAPositiveWholeSeed) {
  Channel channel = cr_channel_create(551133);
  cr_channel_randomize(channel);
  EXPECT_GT(channel.seed, 0);
  // The cast drops any fraction, so only a whole seed survives it unchanged.
  EXPECT_EQ(channel.seed, static_cast<double>(static_cast<long long>(channel.seed)));
  EXPECT_GE(channel.value, 0);
  EXPECT_LT(channel.value, 1);
}
