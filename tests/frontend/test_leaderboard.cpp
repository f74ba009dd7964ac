/*
 * Checks the ranking helpers, the leaderboard screen and the high score panel against a fake
 * online service whose board the tests fill by hand. Screen builds a game, lets a setup function
 * shape the board and the globals, draws one frame and keeps the calls. The tests then sort those
 * calls into columns by their x position. The player is 123456Ann throughout, shown as Ann and
 * entered on the board as Guest_123456Ann.
 */
#include <gtest/gtest.h>

#include "frontend/controls/highscore_panel.hpp"
#include "frontend/screens/leaderboard.hpp"
#include "game/run/ranking.hpp"
#include "support/fake_online.hpp"
#include "support/game_fixture.hpp"

using testing_support::FakeOnline;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {
// The leaderboard screen drawn once; its rows by column (left x of the rank text).
struct Screen {
  explicit Screen(std::function<void(FakeOnline&, flarnwick::Globals&)> setup, double scale = 1) {
    TestGameOptions options;
    options.window_width = int(1024 * scale);
    options.window_height = int(576 * scale);
    game = std::make_unique<TestGame>(options);
    auto online = std::make_unique<FakeOnline>();
    // Taken before the move empties online. The game owns the service afterwards, so fake is valid
    // only while game lives.
    fake = online.get();
    (*game)->set_online(std::move(online));
    game->global().scaleX = game->global().scaleY = scale;
    game->global().player_name = "123456Ann";
    // Setup must run before the screen is created and drawn, as only one frame is drawn and its
    // calls are what the tests see.
    setup(*fake, game->global());
    (*game)->create<flarnwick::Leaderboard_obj>(0, 0);
    game->frames(1);
    calls = (*game)->draw_record();
  }
  // Rank texts of a column, top to bottom, with their y.
  std::vector<std::pair<double, std::string>> column(double x) const {
    // Matches x exactly and takes left-aligned text only, which leaves out the right-aligned
    // scores. The x is in window pixels, so the design values used below fit a scale of 1.
    std::vector<std::pair<double, std::string>> out;
    for (const auto& c : calls) {
      if (c.kind == engine::DrawCall::Kind::text && c.x == x && c.halign == engine::HAlign::left) {
        out.emplace_back(c.y, c.text);
      }
    }
    return out;
  }
  int gradients() const {
    return int(std::count_if(calls.begin(), calls.end(), [](const engine::DrawCall& c) {
      return c.kind == engine::DrawCall::Kind::gradient;
    }));
  }
  std::unique_ptr<TestGame> game;
  FakeOnline* fake;
  std::vector<engine::DrawCall> calls;
};

void logged_in_with(FakeOnline& f, int entries) {
  f.is_logged_in = true;
  f.fill(entries);
}
// Rank counts from 1 and must not exceed the number of entries: rank 4 writes entries[3], and rank
// 0 would index outside the board. Callers therefore skip the call when own is 0.
void own_entry_at(FakeOnline& f, int rank) { f.entries[rank - 1].first = "Guest_123456Ann"; }
}  // namespace

TEST(Ranking, ShownNamesDropGuestAndTheSixDigits) {
  struct Case {
    const char* entry;
    const char* shown;
  };
  // The last case shows that the cut goes by position and not by digits: without Guest_ the name
  // is x123456Zed, and dropping six characters, x12345, leaves 6Zed. Names too short to hold six
  // more characters end up empty.
  for (Case c : {Case{"Guest_123456Bob", "Bob"}, Case{"123456Bob", "Bob"},
                 Case{"Guest_123456", ""}, Case{"Guest_12", ""}, Case{"xGuest_123456Zed", "6Zed"}}) {
    EXPECT_EQ(flarnwick::shown_entry_name(c.entry), c.shown) << c.entry;
  }
  // The player's own name loses just its first six characters; a Guest_ that follows them is kept,
  // unlike in a board entry.
  EXPECT_EQ(flarnwick::own_shown_name("654321Guest_Ann"), "Guest_Ann");
}

TEST(Ranking, OwnRankIsPositionPlusOneOrBeyondTheBoardWhenAbsentOrOneWhenUndefined) {
  FakeOnline online;
  online.fill(10);
  // Ten entries without the player give 10 + 1 = 11. By the same rule the emptied board further
  // down gives 0 + 1 = 1.
  EXPECT_EQ(flarnwick::own_rank(online, "123456Ann"), 11);  // absent: beyond the board
  online.entries[3].first = "Guest_123456Ann";
  EXPECT_EQ(flarnwick::own_rank(online, "123456Ann"), 4);
  EXPECT_EQ(flarnwick::own_rank(online, "123456ann"), 11);  // exact, case included
  online.entries.clear();
  EXPECT_EQ(flarnwick::own_rank(online, "123456Ann"), 1);
  online.board_defined = false;
  EXPECT_EQ(flarnwick::own_rank(online, "123456Ann"), 1);
}

TEST(LeaderboardScreen, ColumnsAndTheOwnRankWindow) {
  struct Case {
    int entries, own;  // own 0: absent
    int first_count, second_count;
    int first_window_rank, first_window_slot, window_count;
  };
  // The window has 15 slots and keeps the own rank in slot 7, so slot s shows rank own - 7 + s
  // when the board has it. With own rank 20 slot 1 shows 14 and slot 15 shows 28; with own rank 3
  // slots 1 to 4 would fall below rank 1 and stay empty. The two left columns hold ranks 1 to 15
  // and 16 to 30.
  const Case cases[] = {
      {12, 0, 12, 0, 7, 1, 6},      // absent from 12: own rank 13, ranks 7..12, slot 7 empty
      {40, 20, 15, 15, 14, 1, 15},  // ranks 14..28, 20 in slot 7
      {5, 1, 5, 0, 1, 7, 5},        // slots 1-6 empty
      {5, 3, 5, 0, 1, 5, 5},        // slots 1-4 empty
      {25, 25, 15, 10, 19, 1, 7},   // slots 8-15 empty
      {7, 0, 7, 0, 2, 1, 6},        // absent from 7: nobody else's row on the band
  };
  for (const Case& c : cases) {
    Screen screen([&](FakeOnline& f, flarnwick::Globals&) {
      logged_in_with(f, c.entries);
      if (c.own) own_entry_at(f, c.own);
    });
    auto first = screen.column(62), second = screen.column(382), window = screen.column(698);
    EXPECT_EQ(int(first.size()), c.first_count) << c.entries << "/" << c.own;
    EXPECT_EQ(int(second.size()), c.second_count) << c.entries << "/" << c.own;
    ASSERT_EQ(int(window.size()), c.window_count) << c.entries << "/" << c.own;
    // The rank is the part of the row before the first dot, so "14. P14" would give 14.
    EXPECT_EQ(window[0].second.substr(0, window[0].second.find('.')),
              std::to_string(c.first_window_rank));
    EXPECT_DOUBLE_EQ(window[0].first, 38 + 20 * c.first_window_slot);
    // Slot 7 is at y 38 + 20 * 7 = 178, where the band lies. A player missing from the board
    // leaves that row empty, and no other entry may take it.
    bool band_row =
        std::any_of(window.begin(), window.end(), [](const auto& r) { return r.first == 178; });
    EXPECT_EQ(band_row, c.own != 0) << c.entries << "/" << c.own;
    EXPECT_EQ(screen.gradients(), 2);
  }
}

TEST(LeaderboardScreen, RowsShowRankNameAndScore) {
  Screen screen([](FakeOnline& f, flarnwick::Globals&) {
    logged_in_with(f, 3);
    f.entries[1].first = "Guest_123456";
  });
  auto first = screen.column(62);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].second, "1. P1");
  EXPECT_DOUBLE_EQ(first[0].first, 58);
  // An entry whose shown name is empty still gets its row, with the rank, the dot and the space.
  EXPECT_EQ(first[1].second, "2. ");
  bool score_found = false;
  for (const auto& c : screen.calls) {
    score_found |= c.text == "3000" && c.x == 318 && c.halign == engine::HAlign::right;
  }
  EXPECT_TRUE(score_found);
}

TEST(LeaderboardScreen, UndefinedBoardDrawsTheFrameAndBandsOnly) {
  Screen screen([](FakeOnline& f, flarnwick::Globals&) {
    f.is_logged_in = true;
    f.board_defined = false;
  });
  EXPECT_TRUE(screen.column(62).empty());
  EXPECT_TRUE(screen.column(698).empty());
  // The two bands are drawn without any rows, so they depend on being logged in and not on the
  // board.
  EXPECT_EQ(screen.gradients(), 2);
}

TEST(LeaderboardScreen, NoticeWhileLoggedOutScaledWithTheGui) {
  for (double scale : {1.0, 2.0}) {
    // The setup leaves the service logged out, which replaces the board and its bands with the
    // notice.
    Screen screen([](FakeOnline&, flarnwick::Globals& g) { g.high_score = 1680; }, scale);
    const engine::DrawCall* notice = nullptr;
    for (const auto& c : screen.calls) {
      if (c.text == "Your High Score#Ann  -  1680") notice = &c;
    }
    ASSERT_NE(notice, nullptr);
    EXPECT_DOUBLE_EQ(notice->x, 190 * scale);
    EXPECT_DOUBLE_EQ(notice->y, 262 * scale);
    EXPECT_DOUBLE_EQ(notice->xscale, 0.5 * scale);
    EXPECT_EQ(screen.gradients(), 0);
  }
}

TEST(HighscorePanel, TheOwnLineShowsTheOwnRankOrOnePastTheBoard) {
  struct Case {
    int entries, own;  // own 0: absent
    const char* line;
  };
  for (Case c : {Case{10, 0, "11. Ann"}, Case{10, 4, "4. Ann"}, Case{0, 0, "1. Ann"}}) {
    TestGame game;
    auto online = std::make_unique<FakeOnline>();
    // The board is filled before the service is handed over, because online is null after the
    // move.
    logged_in_with(*online, c.entries);
    if (c.own) own_entry_at(*online, c.own);
    game->set_online(std::move(online));
    game.global().player_name = "123456Ann";
    game.global().high_score = 4242;
    game->create<flarnwick::Button_Highscore_obj>(832, 192);
    game.frames(1);
    const engine::DrawCall* line = nullptr;
    for (const auto& call : game->draw_record()) {
      // The line is found by its offset from the panel's own position, 128 left and 124 down, so
      // moving the panel means changing both places.
      if (call.kind == engine::DrawCall::Kind::text && call.y == 192 + 124 && call.x == 832 - 128)
        line = &call;
    }
    ASSERT_NE(line, nullptr) << c.line;
    EXPECT_EQ(line->text, c.line);
  }
}
