// Checks of the built game assets: the sprite manifest, every sprite strip,
// every sound and music track and the font, as the build leaves them in the
// folder the game loads from.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef FLARNWICK_ASSET_DIR
#error "FLARNWICK_ASSET_DIR must name the built asset folder"
#endif
#ifndef FLARNWICK_SOURCE_DIR
#error "FLARNWICK_SOURCE_DIR must name the source tree"
#endif

namespace {

// Held as std::string so that the tests can append paths with +, which two string literals do not
// allow. kAssets is the built folder, kSource the tree it was built from.
const std::string kAssets = FLARNWICK_ASSET_DIR;
const std::string kSource = FLARNWICK_SOURCE_DIR;

// One manifest line. Width and height are those of a single frame; the origin and box are in
// pixels from the frame's top left corner. The box's right and bottom edges are exclusive, so
// box_right may equal width.
struct Sprite {
    std::string name;
    int frames = 0, width = 0, height = 0, origin_x = 0, origin_y = 0;
    int box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;
};

// Parses a manifest; a malformed line is reported through `errors`.
std::map<std::string, Sprite> read_manifest(const std::string& path,
                                            std::vector<std::string>* errors) {
    // An unopened file gives an empty map, and a malformed line is left out of it. With a null
    // `errors` both pass silently, so a caller that needs to know must pass a vector or check the
    // map.
    std::map<std::string, Sprite> out;
    std::ifstream in(path);
    if (!in) {
        if (errors) errors->push_back("cannot open " + path);
        return out;
    }
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        const auto hash = line.find('#');
        // Cutting at '#' leaves a comment-only line blank, and blank lines fail the name read
        // below and are skipped. The line number has already gone up, so reported numbers match
        // the file.
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        Sprite s;
        if (!(fields >> s.name)) continue;
        std::string extra;
        // Exactly nine integers must follow the name. The last read is meant to fail: if `extra`
        // gets any text, the line has a field too many and counts as malformed.
        if (!(fields >> s.frames >> s.width >> s.height >> s.origin_x >> s.origin_y >>
              s.box_left >> s.box_top >> s.box_right >> s.box_bottom) ||
            (fields >> extra)) {
            if (errors) errors->push_back("line " + std::to_string(lineno) + " is malformed");
            continue;
        }
        // A repeated name is reported, but its later line still replaces the earlier one.
        if (out.count(s.name) && errors) errors->push_back("duplicate " + s.name);
        out[s.name] = s;
    }
    return out;
}

// The built manifest, parsed once on first use and shared by the tests. Errors are dropped here
// because SourceManifestIsWellFormed reports them for the source copy and
// BuiltManifestMatchesSource ties the two together. Looking up an absent name with at() throws,
// which fails the test that asked.
const std::map<std::string, Sprite>& manifest() {
    static const auto m = read_manifest(kAssets + "/sprites.txt", nullptr);
    return m;
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// the size before they index. Binary mode keeps line endings as they are on disk.
std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG and TrueType store numbers high byte first. Each byte is widened to 32 unsigned bits before
// the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int. The caller
// must make sure that four bytes exist from `at`.
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
// WAV stores numbers low byte first: the bytes 44 AC 00 00 (hex) give 0x0000AC44, which is 44100.
// Bounds are the caller's duty here and in le16.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

struct PngSize {
    std::uint32_t width, height;
    int colour_type;
};

// Reads the header only; the pixel data is neither decoded nor checked.
std::optional<PngSize> png_size(const std::string& path) {
    const auto b = read_bytes(path);
    static const std::array<unsigned char, 8> sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk: 4 of length, 4 of type, 13 of
    // data and 4 of checksum. This covers the fixed offsets read below: type at 12, width at 16,
    // height at 20 and colour type at 25.
    if (b.size() < 33 || !std::equal(sig.begin(), sig.end(), b.begin())) return std::nullopt;
    if (std::string(b.begin() + 12, b.begin() + 16) != "IHDR") return std::nullopt;
    return PngSize{be32(b, 16), be32(b, 20), b[25]};
}

struct Wav {
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
};

// Walks the RIFF chunks in file order and skips those it does not know, so extra metadata does no
// harm. Returns nothing when the header is wrong, a chunk runs past the end of the file, or either
// "fmt " or "data" is absent.
std::optional<Wav> read_wav(const std::string& path) {
    const auto b = read_bytes(path);
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        return std::nullopt;
    }
    Wav w;
    bool have_fmt = false, have_data = false;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        const std::uint32_t len = le32(b, at + 4);
        const std::size_t body = at + 8;
        // Checked before any byte of the body is read, so the loops and field reads below stay
        // inside the buffer. A truncated file is refused here.
        if (body + len > b.size()) return std::nullopt;
        // A "fmt " chunk shorter than 16 bytes is passed over, which leaves have_fmt false and the
        // file refused. The byte rate and block size at offsets 8 to 13 are not read.
        if (id == "fmt " && len >= 16) {
            w.format = le16(b, body);
            w.channels = le16(b, body + 2);
            w.rate = le32(b, body + 4);
            w.bits = le16(b, body + 14);
            have_fmt = true;
        } else if (id == "data") {
            // Takes the data as 16-bit samples whatever `bits` says, so the samples mean something
            // only once the caller has checked the format. An odd last byte is left out.
            for (std::size_t i = body; i + 1 < body + len; i += 2) {
                w.samples.push_back(static_cast<std::int16_t>(le16(b, i)));
            }
            have_data = true;
        }
        // RIFF chunks start on even offsets, and the pad byte is not counted in the length. A
        // 5-byte chunk at 12 has its body at 20, and the next chunk starts at 20 + 5 + 1 = 26.
        at = body + len + (len & 1u);
    }
    if (!have_fmt || !have_data) return std::nullopt;
    return w;
}

// Every sprite that the game's code names, and the ones it needs by our names.
const std::vector<std::string> kSprites = {
    "Player_spr", "Player_Shooting_spr", "Player_Dead_spr", "Bullet_spr", "Trail_spr",
    "Block_1_96x96_spr", "Block_2_96x96_spr", "Block_3_96x96_spr", "Block_4_96x96_spr",
    "Block_5_96x96_spr", "Coin_Silver_spr", "Coin_Gold_spr", "BRL_PL_Diamond_spr",
    "Bonus_96x96_spr", "Pickup_Rapid_Fire_spr", "Dropping_Packet_spr", "Touch_Circle_spr",
    "GUI_bg_spr", "Button_Pause_spr", "dash_box_headline_128x56_spr", "Box_512x256_spr",
    "Box_192x256_spr", "Logo_spr", "FX_Particle_A_spr", "FX_Particle_B_spr",
    "FX_Particle_C_spr", "FX_Particle_D_spr", "FX_Particle_E_spr", "Enemy1_spr", "Enemy2_spr",
    "Enemy3_spr", "Eat_Player_spr", "Kill_spr", "Missile_spr", "Bomb_spr", "Explosion_spr",
    "Cloud_spr", "Sparkle_spr", "Baby_Bird_spr", "Button_spr", "Button_Small_spr",
    "BRL_Logo_spr", "FK_Logo_spr", "Button_HTML5_begin_spr", "Button_Highscore_spr",
    "Background_spr",
};

const std::vector<std::string> kSounds = {
    "EnemyDie_snd", "Explode_snd", "Fire_snd", "PlayerDie_snd", "LevelUp_snd", "Coin_snd",
    "Diamond1_snd", "SmallDiamond2_snd", "SmallDiamond3_snd", "BigDiamond_snd", "BonusX_snd",
    "RapidFire_snd", "Pickup_snd", "ButtonPress_snd", "ButtonRelease_snd", "FK_Theme_snd",
    "FK_InGame_snd",
};

TEST(SpriteManifest, SourceManifestIsWellFormed) {
    std::vector<std::string> errors;
    const auto m = read_manifest(kSource + "/assets/sprites.txt", &errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_FALSE(m.empty());
    // The box must be non-empty and lie within the frame: 0 <= left < right <= width, and the same
    // from top to bottom. The layout tests below do their sums on these edges.
    for (const auto& [name, s] : m) {
        EXPECT_GE(s.frames, 1) << name;
        EXPECT_GT(s.width, 0) << name;
        EXPECT_GT(s.height, 0) << name;
        EXPECT_LE(0, s.box_left) << name;
        EXPECT_LE(0, s.box_top) << name;
        EXPECT_LT(s.box_left, s.box_right) << name << ": empty box";
        EXPECT_LT(s.box_top, s.box_bottom) << name << ": empty box";
        EXPECT_LE(s.box_right, s.width) << name;
        EXPECT_LE(s.box_bottom, s.height) << name;
    }
}

TEST(SpriteManifest, BuiltManifestMatchesSource) {
    // Compares bytes, not parsed entries, so a changed comment or line ending in the built copy
    // also fails.
    EXPECT_EQ(read_bytes(kSource + "/assets/sprites.txt"), read_bytes(kAssets + "/sprites.txt"));
}

TEST(SpriteManifest, NamesEverySpriteTheGameUses) {
    for (const auto& name : kSprites) EXPECT_EQ(manifest().count(name), 1u) << "missing " << name;
}

TEST(SpriteImages, EveryStripHasItsDeclaredSize) {
    // Without this an empty manifest would let the loop below pass without checking a single
    // image.
    ASSERT_FALSE(manifest().empty());
    for (const auto& [name, s] : manifest()) {
        const auto size = png_size(kAssets + "/sprites/" + name + ".png");
        ASSERT_TRUE(size.has_value()) << name << ".png is missing or not a PNG";
        // Frames lie side by side in one row, so two frames of 96x96 need an image 192 wide and 96
        // high.
        EXPECT_EQ(size->width, static_cast<std::uint32_t>(s.frames * s.width)) << name;
        EXPECT_EQ(size->height, static_cast<std::uint32_t>(s.height)) << name;
        EXPECT_EQ(size->colour_type, 6) << name << " should be RGBA";
    }
}

// Each line of sprite_stats.txt is a sprite name followed by one figure per frame, and every
// figure must exceed 0.01.
TEST(SpriteImages, NoFrameIsBlank) {
    std::ifstream in(kAssets + "/sprite_stats.txt");
    ASSERT_TRUE(in) << "sprite_stats.txt is missing";
    std::map<std::string, std::vector<double>> stats;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string name;
        f >> name;
        double v;
        while (f >> v) stats[name].push_back(v);
    }
    for (const auto& [name, s] : manifest()) {
        // Indexing adds an empty list for a sprite that has no line in the file, so a missing
        // sprite shows up here as a count of 0 against its frame count.
        ASSERT_EQ(stats[name].size(), static_cast<std::size_t>(s.frames)) << name;
        for (std::size_t i = 0; i < stats[name].size(); ++i) {
            EXPECT_GT(stats[name][i], 0.01) << name << " frame " << i << " is blank";
        }
    }
}

TEST(SpriteLayout, FrameCountsGiveEveryLookAndAnimation) {
    // `exact` is 0 where only the minimum matters. Otherwise the count must equal it, so an added
    // frame fails as well as a lost one.
    struct Case { const char* name; int min_frames; int exact; };
    const std::vector<Case> cases = {
        {"Player_spr", 4, 0}, {"Player_Shooting_spr", 3, 0}, {"Player_Dead_spr", 2, 0},
        {"BRL_PL_Diamond_spr", 4, 4}, {"Bonus_96x96_spr", 3, 3}, {"Pickup_Rapid_Fire_spr", 4, 4},
        {"Explosion_spr", 5, 0}, {"Cloud_spr", 3, 3}, {"Enemy1_spr", 2, 0}, {"Enemy2_spr", 2, 0},
        {"Enemy3_spr", 3, 0}, {"Eat_Player_spr", 4, 0}, {"Coin_Silver_spr", 2, 0},
        {"Coin_Gold_spr", 2, 0}, {"Bomb_spr", 2, 0}, {"Sparkle_spr", 2, 0}, {"Baby_Bird_spr", 2, 0},
        {"Block_1_96x96_spr", 2, 2}, {"Block_5_96x96_spr", 2, 2},
    };
    for (const auto& c : cases) {
        const auto& s = manifest().at(c.name);
        EXPECT_GE(s.frames, c.min_frames) << c.name;
        if (c.exact) {
            EXPECT_EQ(s.frames, c.exact) << c.name;
        }
    }
}

TEST(SpriteLayout, BlocksMeetTheFreeEdgeStripAtEveryBaseHeight) {
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "Block_" + std::to_string(i) + "_96x96_spr";
        const auto& s = manifest().at(name);
        EXPECT_EQ(s.width, 96) << name;
        EXPECT_EQ(s.height, 96) << name;
        // The strip covers y 752 to 896, and the box must overlap it at each base height. The two
        // ends decide: at 736 the box must reach at least 17 below the origin (736 + 17 = 753),
        // and at 940 it must start at least 45 above it (940 - 45 = 895).
        for (int base = 736; base <= 940; ++base) {
            const int top = base - s.origin_y + s.box_top;
            const int bottom = base - s.origin_y + s.box_bottom;
            EXPECT_TRUE(top < 896 && bottom > 752) << name << " misses the strip at y " << base;
        }
        // the box spans one block width around the block's x
        EXPECT_EQ(s.box_left - s.origin_x, -48) << name;
        EXPECT_EQ(s.box_right - s.origin_x, 48) << name;
    }
}

TEST(SpriteLayout, BirdOffsetsFallOnTheBird) {
    const auto& bird = manifest().at("Player_spr");
    // shot, trail puff, homing target, touch line, relative to the bird's position
    const std::vector<std::pair<int, int>> points = {{64, -64}, {0, -88}, {0, -80}, {0, -64}};
    for (const auto& [dx, dy] : points) {
        // Offsets are relative to the origin, so adding the origin turns them into frame pixels.
        // The x test lets a point sit exactly on the right edge, while y must stay above the
        // bottom edge.
        const int px = bird.origin_x + dx, py = bird.origin_y + dy;
        EXPECT_TRUE(px >= 0 && px <= bird.width && py >= 0 && py < bird.height)
            << "offset (" << dx << ", " << dy << ") is off the bird";
    }
    // This is the third point above, held to a stricter rule: it must fall inside the collision
    // box and not merely inside the frame.
    const int cx = bird.origin_x, cy = bird.origin_y - 80;
    EXPECT_TRUE(cx >= bird.box_left && cx < bird.box_right && cy >= bird.box_top &&
                cy < bird.box_bottom) << "the homing target lies outside the bird's box";
    // The same frame size and origin keep the bird in place when its sprite changes, and keep the
    // offsets checked above within these frames too.
    for (const char* other : {"Player_Shooting_spr", "Player_Dead_spr"}) {
        const auto& s = manifest().at(other);
        EXPECT_EQ(s.width, bird.width) << other;
        EXPECT_EQ(s.height, bird.height) << other;
        EXPECT_EQ(s.origin_x, bird.origin_x) << other;
        EXPECT_EQ(s.origin_y, bird.origin_y) << other;
    }
}

TEST(SpriteLayout, PauseIconLiesInsideItsPressArea) {
    const auto& s = manifest().at("Button_Pause_spr");
    // The icon is placed with its origin at (976, 528), and the press area runs from (944, 496) to
    // (1024, 576). So it may reach at most 32 pixels left of and above its origin, and 48 right of
    // and below it.
    EXPECT_GE(976 - s.origin_x, 944);
    EXPECT_LE(976 - s.origin_x + s.width, 1024);
    EXPECT_GE(528 - s.origin_y, 496);
    EXPECT_LE(528 - s.origin_y + s.height, 576);
}

TEST(SpriteLayout, PanelsControlsAndLogosAreCentredOnTheirOrigin) {
    for (const char* name : {"dash_box_headline_128x56_spr", "Box_512x256_spr", "Box_192x256_spr",
                             "Logo_spr", "Button_spr", "Button_Small_spr", "BRL_Logo_spr",
                             "FK_Logo_spr", "Button_HTML5_begin_spr", "Button_Highscore_spr",
                             "Bonus_96x96_spr", "BRL_PL_Diamond_spr", "Coin_Silver_spr",
                             "Coin_Gold_spr", "Pickup_Rapid_Fire_spr", "Dropping_Packet_spr"}) {
        const auto& s = manifest().at(name);
        // Doubling the origin avoids the rounding of a halved width, so an odd width or height can
        // never pass.
        EXPECT_EQ(s.origin_x * 2, s.width) << name;
        EXPECT_EQ(s.origin_y * 2, s.height) << name;
    }
    EXPECT_EQ(manifest().at("dash_box_headline_128x56_spr").width, 128);
    EXPECT_EQ(manifest().at("dash_box_headline_128x56_spr").height, 56);
    EXPECT_EQ(manifest().at("Box_512x256_spr").width, 512);
    EXPECT_EQ(manifest().at("Box_192x256_spr").height, 256);
}

TEST(Sounds, EverySoundIsAudible16BitPcmWithoutClipping) {
    for (const auto& name : kSounds) {
        const auto w = read_wav(kAssets + "/sounds/" + name + ".wav");
        ASSERT_TRUE(w.has_value()) << name << ".wav is missing or damaged";
        EXPECT_EQ(w->format, 1) << name;
        EXPECT_EQ(w->bits, 16) << name;
        EXPECT_EQ(w->rate, 44100u) << name;
        EXPECT_EQ(w->channels, 1) << name;
        int peak = 0;
        // Widening to int first matters for -32768, whose absolute value does not fit 16 bits. A
        // sample at either end of the range fails the clipping check, and a file with no samples
        // leaves the peak at 0 and fails as silent.
        for (auto s : w->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 3000) << name << " is (nearly) silent";
        EXPECT_LT(peak, 32767) << name << " clips";
    }
}

TEST(Sounds, MusicTracksRunAtLeastThirtySeconds) {
    for (const char* name : {"FK_Theme_snd", "FK_InGame_snd"}) {
        const auto w = read_wav(kAssets + std::string("/sounds/") + name + ".wav");
        ASSERT_TRUE(w.has_value()) << name;
        // The sample count equals the frame count only for mono, which the test above requires of
        // both tracks. At 44100 Hz, thirty seconds is 1,323,000 samples.
        EXPECT_GE(static_cast<double>(w->samples.size()) / w->rate, 30.0) << name;
    }
}

TEST(Font, TrueTypeFontTravelsWithItsLicence) {
    const auto ttf = read_bytes(kAssets + "/fonts/font_32px.ttf");
    // Must stop the test here, because be32 reads four bytes without checking the size.
    ASSERT_GE(ttf.size(), 4u) << "font_32px.ttf is missing";
    EXPECT_EQ(be32(ttf, 0), 0x00010000u) << "not a TrueType font";
    const auto licence = read_bytes(kAssets + "/fonts/font_32px.LICENSE.txt");
    const std::string text(licence.begin(), licence.end());
    // A missing licence file reads as empty text, so the search fails for it just as for the wrong
    // licence.
    EXPECT_NE(text.find("OFL"), std::string::npos) << "licence file missing or unexpected";
}

}  // namespace
