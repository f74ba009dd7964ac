// Start-up and name entry: the wait, the name dialog and its prompts, the stored name, the fixed
// names, the logo and the online and advertising set-up.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "frontend/startup/cleanup_string.hpp"
#include "frontend/startup/initialize_game.hpp"
#include "startup/startup_support.hpp"

using namespace startup_testing;
using engine::Platform;
using flarnwick::Cleanup_String_scr;
using flarnwick::Initialize_Game_obj;

namespace {

// The tests compare these with the dialog's prompt character by character, so a change to a prompt
// in the game, even in its punctuation, has to be made here too.
const std::string kFirst = "Enter your name to begin (max 10 characters)";
const std::string kNotProper = "What's that? Thats not a proper name, try again!";
const std::string kEmpty = "Please type a name before hitting ok =)";

// Searches the whole log, which TestGame only ever appends to, so a dialog that opened and was
// closed again is still found. That is more than dialog_open can tell at the end of a run.
bool any_dialog_opened(const TestGame& game) {
  for (const auto& line : game.log) {
    if (line.starts_with("dialog ")) return true;
  }
  return false;
}

// Answers the open dialog and runs on until the next one opens or the main room is entered.
void answer(TestGame& game, bool ok, const std::string& text) {
  // ASSERT_ in a helper returns from the helper alone: the calling test records the failure but
  // carries on with its next line.
  ASSERT_TRUE(dialog_open(game));
  if (ok) {
    game.dialog_ok(text);
  } else {
    game.dialog_cancel();
  }
  // Queued input is applied at the start of the next frame, so this one frame must close the
  // dialog. The check below has to come before the wait, because run_until would otherwise be
  // satisfied by the old dialog and the refused answer would never be seen.
  game.frames(1);
  ASSERT_FALSE(dialog_open(game));
  ASSERT_TRUE(
      run_until(game, [&] { return dialog_open(game) || game->room_name() == "Main_room"; }));
}

}  // namespace

// Cleaning drops unusable bytes first and cuts to ten afterwards. The case with six accented
// letters before "abcdefghijkl" shows the order: cutting first would leave at most "abcd", while
// the expected result is the full "abcdefghij".
TEST(NameCleaner, KeepsAsciiLettersDigitsAndUnderscoresUpToTen) {
  struct Case {
    const char* typed;
    const char* cleaned;
  };
  // The accented letters are written as UTF-8 bytes, two to a letter, and both must go. The
  // literal before "abcdefghijkl" is split in two because a hex escape takes in all hex digits
  // that follow it, so an unbroken \xA9abcdef would be read as one escape.
  for (const Case& c : {
           Case{"Ann Lee!", "AnnLee"},
           Case{"abcdefghijklmnop", "abcdefghij"},
           Case{"12_-34", "12_34"},
           Case{"_", "_"},
           Case{"   ", ""},
           Case{"!?.,;", ""},
           Case{"\xC3\x84\xC3\xB6\xC3\xBC\xC3\x9F", ""},       // four non-ASCII letters
           Case{"J\xC3\xBCrgen M\xC3\xBCller", "JrgenMller"},  // letters dropped whole
           Case{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                "abcdefghijkl",
                "abcdefghij"},
           Case{"", ""},
       }) {
    EXPECT_EQ(Cleanup_String_scr(c.typed), c.cleaned) << c.typed;
  }
}

TEST(NameEntry, StoredNameEntersMainRoomOneSecondAfterStartUpWithNoDialog) {
  auto game = game_on(Platform::desktop, "[gamedata]\nplayer_name=\"123456Ann\"\n");
  game->frames(1);
  ASSERT_EQ((*game)->room_name(), "Startup_room");
  // The second is counted from the first frame: after room_speed - 1 further frames the start-up
  // room is still there, and the very next frame enters the main room.
  game->frames((*game)->room_speed() - 1);
  EXPECT_EQ((*game)->room_name(), "Startup_room");
  game->frames(1);
  EXPECT_EQ((*game)->room_name(), "Main_room");
  EXPECT_EQ(game->global().player_name, "123456Ann");
  // Without a stored name the dialog comes ten frames after the same wait, so thirty more frames
  // are enough to catch one that opens although the name is known.
  game->frames(30);
  EXPECT_FALSE(any_dialog_opened(*game));
}

TEST(NameEntry, FirstDialogOpensOneSecondAndTenFramesAfterStartUp) {
  auto game = game_on(Platform::desktop);
  game->frames(1);
  // One frame short of the expected moment. Checking both sides of it, closed here and open a
  // frame later, fixes the delay exactly instead of only setting a limit.
  game->frames((*game)->room_speed() + 10 - 1);
  EXPECT_FALSE(dialog_open(*game));
  game->frames(1);
  ASSERT_TRUE(dialog_open(*game));
  EXPECT_EQ((*game)->dialogs().prompt(), kFirst);
  EXPECT_EQ((*game)->dialogs().typed(), "");
  EXPECT_EQ((*game)->room_name(), "Startup_room");
}

TEST(NameEntry, EachRefusedAnswerReopensTheDialogWithItsPrompt) {
  // The answer to give, and the prompt expected on the dialog that opens because of it.
  struct Answer {
    bool ok;
    std::string text;
    std::string next_prompt;
  };
  // Three rules are covered: a cancel keeps the prompt that was showing, an OK with no text brings
  // kEmpty, and an OK with text that cleans to nothing brings kNotProper. The second flow shows
  // the first rule after a change, since the cancel there repeats kEmpty and does not go back to
  // kFirst.
  const std::vector<std::vector<Answer>> flows = {
      {{false, "", kFirst}},
      {{true, "", kEmpty}, {false, "", kEmpty}},
      {{true, "   ", kNotProper}},
      {{true, "!!!", kNotProper}, {true, "", kEmpty}},
      {{true, "\xC3\x84\xC3\x96\xC3\x9C", kNotProper}, {false, "", kNotProper}},
  };
  for (const auto& flow : flows) {
    // A new game for each flow, because the prompt depends on the answers given before and the
    // last flow ended in the main room.
    auto game = game_on(Platform::desktop);
    ASSERT_TRUE(run_until(*game, [&] { return dialog_open(*game); }));
    for (const Answer& a : flow) {
      SCOPED_TRACE((a.ok ? "ok \"" : "cancel \"") + a.text + "\"");
      answer(*game, a.ok, a.text);
      // answer() also returns when the main room is entered, so this tells a refused answer from
      // an accepted one before the prompt is read.
      ASSERT_TRUE(dialog_open(*game));
      EXPECT_EQ((*game)->dialogs().prompt(), a.next_prompt);
      EXPECT_EQ((*game)->room_name(), "Startup_room");
    }
    // A usable answer still ends name entry.
    answer(*game, true, "Ann Lee!");
    EXPECT_EQ((*game)->room_name(), "Main_room");
  }
}

TEST(NameEntry, UsableNameIsStoredAsSixDigitsAndTheCleanedNameWithHighScoreZero) {
  // Both keys are set to values that differ from the start-up ones, so the checks can tell a key
  // that was kept or reset from one that was never read.
  auto game = game_on(Platform::desktop, "[gamedata]\nhigh_score=500\nmusic_enabled=0\n");
  ASSERT_TRUE(run_until(*game, [&] { return dialog_open(*game); }));
  EXPECT_EQ(game->global().high_score, 500);
  answer(*game, true, "Ann Lee!");
  ASSERT_EQ((*game)->room_name(), "Main_room");

  const flarnwick::Globals& g = game->global();
  // The prefix is random but has six digits and no leading zero, so it lies between 100000 and
  // 999999. With 482913, for example, the full name would be "482913AnnLee".
  EXPECT_TRUE(std::regex_match(g.player_name_x, std::regex("[1-9][0-9]{5}"))) << g.player_name_x;
  EXPECT_EQ(g.player_name, g.player_name_x + "AnnLee");
  EXPECT_EQ(g.high_score, 500);  // only the file's best score starts over

  engine::IniFile stored = stored_settings(*game);
  // Read back from the file, not from memory. The fallbacks "" and -1 are values that name entry
  // doesn't store, so a missing key fails here and can't pass for a stored 0.
  EXPECT_EQ(stored.read_string("gamedata", "player_name", ""), g.player_name);
  EXPECT_EQ(stored.read_string("gamedata", "player_name_x", ""), g.player_name_x);
  EXPECT_EQ(stored.read_real("gamedata", "high_score", -1), 0);
  EXPECT_EQ(stored.read_real("gamedata", "music_enabled", -1), 0);  // other keys kept
}

TEST(NameEntry, ReplacingAStoredNameThatCannotBeUsedKeepsTheStoredBestScore) {
  auto game =
      game_on(Platform::desktop, "[gamedata]\nplayer_name=\"a name, damaged\"\nhigh_score=500\n");
  ASSERT_TRUE(run_until(*game, [&] { return dialog_open(*game); }));
  answer(*game, true, "Ann");
  ASSERT_EQ((*game)->room_name(), "Main_room");
  engine::IniFile stored = stored_settings(*game);
  EXPECT_EQ(stored.read_string("gamedata", "player_name", ""), game->global().player_name);
  EXPECT_EQ(stored.read_real("gamedata", "high_score", -1), 500);
  EXPECT_EQ(game->global().high_score, 500);
}

TEST(NameEntry, StoredNameReadsBackAtTheNextStart) {
  auto first = game_on(Platform::desktop);
  ASSERT_TRUE(run_until(*first, [&] { return dialog_open(*first); }));
  // A lone underscore is the shortest kind of name the cleaner lets through: six digits and one
  // character give the seven checked below.
  answer(*first, true, "_");
  ASSERT_EQ((*first)->room_name(), "Main_room");
  std::string text = file_text(first->data_dir() / "settings.ini");
  std::string name = first->global().player_name;
  EXPECT_EQ(name.size(), 7u);

  // The second game gets only the text of the first one's file, so the name can reach it by no
  // other way.
  auto second = game_on(Platform::desktop, text);
  second->frames(1);
  EXPECT_EQ(second->global().player_name, name);
}

TEST(NameEntry, FixedNamesReplaceTheStoredOneInMemoryOnly) {
  struct Case {
    Platform platform;
    bool browser_build;
    // No value means that the game starts without a settings file, which must then still be absent
    // at the end.
    std::optional<std::string> settings;
    const char* name;
  };
  const std::string stored = "[gamedata]\nplayer_name=\"123456Ann\"\n";
  // The last case meets both conditions at once and shows their order: win8 is decided before the
  // browser build, so the name is "w8nplayer".
  for (const Case& c : {Case{Platform::win8, false, std::nullopt, "w8nplayer"},
                        Case{Platform::win8, false, stored, "w8nplayer"},
                        Case{Platform::desktop, true, std::nullopt, "html5player"},
                        Case{Platform::android, true, stored, "html5player"},
                        Case{Platform::win8, true, stored, "w8nplayer"}}) {
    SCOPED_TRACE(std::string(engine::platform_name(c.platform)) +
                 (c.browser_build ? " browser" : ""));
    auto game = game_on(c.platform, c.settings);
    game->frames(1);
    // Has to come after the first frame, in which start-up gives html5_enabled its own value, and
    // before the one-second wait ends, when the name is chosen.
    if (c.browser_build) game->global().html5_enabled = 1;  // as the browser build sets it
    ASSERT_TRUE(run_until(
        *game, [&] { return (*game)->room_name() == "Main_room"; }, 120));
    EXPECT_EQ(game->global().player_name, c.name);
    EXPECT_FALSE(any_dialog_opened(*game));
    auto path = game->data_dir() / "settings.ini";
    if (c.settings) {
      // Compares the whole text, so even a rewrite with the same values in another layout would
      // fail.
      EXPECT_EQ(file_text(path), *c.settings);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

TEST(NameEntry, UnwritableStorageLeavesTheNameInMemoryAndTheGameRunning) {
  // A storage "folder" that is a plain file: nothing can be written below it.
  auto blocker = data_folder(std::nullopt) / "not-a-folder";
  // The temporary stream is closed at the end of this statement, so the plain file is on disk
  // before the game tries to use the path as a folder.
  std::ofstream(blocker) << "x";
  // The real room list is needed because answer() waits for "Main_room", which the plain test room
  // list doesn't have.
  TestGameOptions options = TestGameOptions::real_rooms(Platform::desktop);
  options.data_dir = blocker;
  TestGame game(options);
  ASSERT_TRUE(run_until(game, [&] { return dialog_open(game); }));
  answer(game, true, "Ann");
  EXPECT_EQ(game->room_name(), "Main_room");
  // Only the end is compared, as the six digits in front are random.
  EXPECT_TRUE(game.global().player_name.ends_with("Ann"));
  bool reported = false;
  for (const auto& line : game.log)
    reported = reported || line.starts_with("settings: cannot write");
  EXPECT_TRUE(reported);
  game.frames(10);
  EXPECT_FALSE(game->ended());
}

TEST(NameEntry, DialogAnswerOfAnotherDialogIsIgnored) {
  auto game = game_on(Platform::desktop);
  ASSERT_TRUE(run_until(*game, [&] { return dialog_open(*game); }));
  engine::AsyncEvent other;
  // Status 1 and a usable name make this a valid answer in all but its id, so the id alone can be
  // the reason for ignoring it.
  other.values["id"] = 9999.0;
  other.values["status"] = 1.0;
  other.values["result"] = std::string("Mallory");
  (*game)->post_async(engine::Game::AsyncKind::dialog, other);
  game->frames(5);
  EXPECT_EQ(game->global().player_name, "NoNameSet");
  EXPECT_TRUE(dialog_open(*game));
  EXPECT_EQ((*game)->room_name(), "Startup_room");
}

TEST(StartupRoom, DrawsTheLogoOnTheGuiLayerScaledByScaleX) {
  // A window of another shape than 1024 x 576 gives the two axes different scales, 1.25 and 800 /
  // 576 = 1.389, so a mix-up of the two can't go unnoticed.
  auto game = game_on(Platform::desktop, std::nullopt, 1280, 800);
  game->frames(2);
  const flarnwick::Globals& g = game->global();
  // Without this flag the test would pass when the logo isn't drawn at all, since the checks sit
  // inside the loop.
  bool drawn = false;
  for (const auto& call : (*game)->draw_record()) {
    if (call.kind != engine::DrawCall::Kind::sprite || !call.sprite ||
        call.sprite->name != "Logo_spr") {
      continue;
    }
    drawn = true;
    EXPECT_EQ(call.layer, engine::Layer::gui);
    EXPECT_EQ(call.frame, 0);
    EXPECT_DOUBLE_EQ(call.x, 512 * g.scaleX);
    // The position follows each axis, here 640 and about 266.7, but the size takes scaleX both
    // ways, so the logo keeps its proportions.
    EXPECT_DOUBLE_EQ(call.y, 192 * g.scaleY);
    EXPECT_DOUBLE_EQ(call.xscale, 1.25);
    EXPECT_DOUBLE_EQ(call.yscale, 1.25);
    EXPECT_EQ(call.angle, 0);
    EXPECT_EQ(call.colour, engine::kWhite);
    EXPECT_EQ(call.alpha, 1);
  }
  EXPECT_TRUE(drawn);
}

namespace {
// The interstitial calls among the advertising calls (the main room adds its own banner calls).
std::vector<std::string> interstitial_calls(TestGame& game) {
  std::vector<std::string> calls;
  for (const auto& call : game->ads().calls()) {
    if (call.starts_with("interstitial")) calls.push_back(call);
  }
  return calls;
}

// Records what start-up asks of the online client.
class RecordingOnline : public services::Online {
 public:
  // Keeps a reference to the test's own list, which stays readable after the game has taken over
  // this object.
  explicit RecordingOnline(std::vector<std::string>& calls) : calls_(calls) {}
  void initialise(bool persistent) override {
    calls_.push_back(persistent ? "initialise 1" : "initialise 0");
  }
  void setup_and_connect(int simple, int version, int a, int b) override {
    calls_.push_back("setup_and_connect " + std::to_string(simple) + " " + std::to_string(version) +
                     " " + std::to_string(a) + " " + std::to_string(b));
  }

 private:
  std::vector<std::string>& calls_;
};
}  // namespace

TEST(StartupRoom, OnlineAndInterstitialSetUpPerPlatform) {
  struct Case {
    Platform platform;
    bool connects;
    bool interstitial;
  };
  for (const Case& c : {Case{Platform::desktop, true, false}, Case{Platform::android, true, true},
                        Case{Platform::ios, true, true}, Case{Platform::win8, false, false}}) {
    SCOPED_TRACE(engine::platform_name(c.platform));
    auto game = game_on(c.platform, "[gamedata]\nplayer_name=\"123456Ann\"\n");
    std::vector<std::string> online;
    (*game)->set_online(std::make_unique<RecordingOnline>(online));
    // The recorder must be installed before this frame, because start-up calls the online client
    // in it.
    game->frames(1);
    // The client is initialised on all four platforms; win8 only leaves out the connection.
    std::vector<std::string> expected_online = {"initialise 1"};
    if (c.connects) expected_online.push_back("setup_and_connect 1 1 -1 -1");
    EXPECT_EQ(online, expected_online);

    // kHtml5Build is fixed when the tests are built, and a browser build expects no interstitial
    // calls on any platform.
    bool ads = c.interstitial && !flarnwick::kHtml5Build;
    const std::string id = game->global().interstitial_id;
    using Calls = std::vector<std::string>;
    const Calls at_create = ads ? Calls{"interstitial_init " + id} : Calls{};
    EXPECT_EQ(interstitial_calls(*game), at_create);
    // The interstitial is set up in the first frame and loaded one second later, so the list is
    // checked at both moments.
    game->frames((*game)->room_speed());
    const Calls one_second_later =
        ads ? Calls{"interstitial_init " + id, "interstitial_load"} : Calls{};
    EXPECT_EQ(interstitial_calls(*game), one_second_later);
  }
}

TEST(StartupRoom, AStoredAdvertisingOffStopsTheInterstitialOnPhones) {
  auto game =
      game_on(Platform::android, "[gamedata]\nadvertising_enabled=0\nplayer_name=\"123456Ann\"\n");
  // Runs past both moments, set-up and load, at which an Android game with advertising on would
  // have made its calls.
  game->frames(1 + (*game)->room_speed());
  EXPECT_TRUE(interstitial_calls(*game).empty());
}
