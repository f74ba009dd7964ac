// Sprite and sound catalogue, read from the asset folder's manifest.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// An axis-aligned box; left/top inclusive, right/bottom exclusive.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  // Two boxes meet when they overlap with positive area.
  bool meets(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  bool contains(double px, double py) const {
    return px >= left && px < right && py >= top && py < bottom;
  }
};

struct Sprite {
  std::string name;
  int frames = 1;
  int width = 0, height = 0;
  int origin_x = 0, origin_y = 0;
  Box box;  // collision box in the sprite's own pixels
};

class Assets {
 public:
  Assets() = default;
  // Reads `sprites.txt` of the folder; sounds are `sounds/NAME.wav` files.
  explicit Assets(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  // The named sprite, or nullptr when the manifest does not have it.
  const Sprite* sprite(const std::string& name) const;
  const Sprite& add_sprite(Sprite sprite);  // for tests and generated sprites
  std::vector<std::string> sprite_names() const;
  std::vector<std::string> sound_names() const;
  std::filesystem::path sprite_file(const std::string& name) const;
  std::filesystem::path sound_file(const std::string& name) const;
  std::filesystem::path font_file() const { return folder_ / "fonts" / "font_32px.ttf"; }
  // Length of a sound in seconds, read from its WAV header; 0 when unknown.
  double sound_seconds(const std::string& name) const;
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<Sprite>> sprites_;
  std::vector<std::string> errors_;
  mutable std::map<std::string, double> sound_seconds_;
};

// Parses one manifest line; false when it is not a sprite line (blank or comment) or malformed.
bool parse_sprite_line(const std::string& line, Sprite& out, std::string& error);

}  // namespace engine
