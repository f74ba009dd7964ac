/*
 * Loads the sprite manifest once at construction and answers lookups by name from memory. Bad
 * manifest lines are collected as errors instead of stopping the load. Sounds are not listed in
 * the manifest: their names come from the folder, and their lengths are read from the WAV files on
 * first request and then cached.
 */
#include "engine/assets.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

// Returns false in two ways: a blank or comment line leaves `error` untouched, a malformed one
// fills it, and the constructor tells them apart by that. `out` is written only on success.
bool parse_sprite_line(const std::string& line, Sprite& out, std::string& error) {
  auto hash = line.find('#');
  std::istringstream in(line.substr(0, hash));
  Sprite s;
  if (!(in >> s.name)) return false;
  int box[4];
  if (!(in >> s.frames >> s.width >> s.height >> s.origin_x >> s.origin_y >> box[0] >> box[1] >>
        box[2] >> box[3]) ||
      s.frames < 1 || s.width < 1 || s.height < 1) {
    error = "malformed sprite line: " + line;
    return false;
  }
  s.box = Box{double(box[0]), double(box[1]), double(box[2]), double(box[3])};
  out = s;
  return true;
}

Assets::Assets(fs::path folder) : folder_(std::move(folder)) {
  std::ifstream in(folder_ / "sprites.txt");
  if (!in) {
    errors_.push_back("no sprite manifest in " + folder_.string());
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    Sprite s;
    std::string error;
    if (parse_sprite_line(line, s, error)) {
      add_sprite(std::move(s));
    } else if (!error.empty()) {
      errors_.push_back(error);
    }
  }
}

const Sprite* Assets::sprite(const std::string& name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : it->second.get();
}

// Replaces an existing sprite inside its own allocation, so pointers handed out earlier by
// sprite() stay valid and show the new data. When a name occurs twice, the later one wins.
const Sprite& Assets::add_sprite(Sprite sprite) {
  auto& slot = sprites_[sprite.name];
  if (slot) {
    *slot = std::move(sprite);
  } else {
    slot = std::make_unique<Sprite>(std::move(sprite));
  }
  return *slot;
}

std::vector<std::string> Assets::sprite_names() const {
  std::vector<std::string> names;
  for (const auto& [name, sprite] : sprites_) names.push_back(name);
  return names;
}

std::vector<std::string> Assets::sound_names() const {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder_ / "sounds", error)) {
    if (entry.path().extension() == ".wav") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path Assets::sprite_file(const std::string& name) const {
  return folder_ / "sprites" / (name + ".png");
}

fs::path Assets::sound_file(const std::string& name) const {
  return folder_ / "sounds" / (name + ".wav");
}

// Walks the WAV chunks until "data" and divides its size by the byte rate from "fmt ": 176400
// bytes at 88200 per second give 2 seconds. A failed read is cached as 0 too, so the file is not
// opened again.
double Assets::sound_seconds(const std::string& name) const {
  auto cached = sound_seconds_.find(name);
  if (cached != sound_seconds_.end()) return cached->second;
  double seconds = 0;
  std::ifstream in(sound_file(name), std::ios::binary);
  char header[12];
  if (in.read(header, 12) && std::string(header, 4) == "RIFF" &&
      std::string(header + 8, 4) == "WAVE") {
    std::uint32_t byte_rate = 0;
    char chunk[8];
    while (in.read(chunk, 8)) {
      std::uint32_t size;
      std::memcpy(&size, chunk + 4, 4);
      std::string id(chunk, 4);
      if (id == "fmt ") {
        char fmt[16];
        if (!in.read(fmt, 16)) break;
        std::memcpy(&byte_rate, fmt + 8, 4);
        in.seekg(size - 16, std::ios::cur);
      } else if (id == "data") {
        if (byte_rate > 0) seconds = double(size) / byte_rate;
        break;
      } else {
        // Chunks are padded to an even length: one of 5 bytes takes up 6.
        in.seekg(size + (size & 1), std::ios::cur);
      }
    }
  }
  sound_seconds_[name] = seconds;
  return seconds;
}

}  // namespace engine
