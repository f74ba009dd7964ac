// The game's storage folder and its INI files.
//
// An IniFile is opened, read and written, then closed: closing writes the file atomically (a temporary
// file renamed over the old one), so a crash or a full disk never leaves a half-written settings
// file. Lines that are not understood are kept as they were. When the folder cannot be written the
// values stay in memory and the file on disk is left untouched.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Storage {
 public:
  using Log = std::function<void(const std::string&)>;
  Storage() = default;
  Storage(std::filesystem::path folder, Log log);

  const std::filesystem::path& folder() const { return folder_; }
  // File names are plain names inside the folder; anything with a path separator is refused.
  std::optional<std::filesystem::path> resolve(const std::string& name) const;
  bool file_exists(const std::string& name) const;
  // Deleting a file that does not exist does nothing.
  void file_delete(const std::string& name) const;
  void log(const std::string& line) const {
    if (log_) log_(line);
  }

 private:
  std::filesystem::path folder_;
  Log log_;
};

class IniFile {
 public:
  // Opens (reads) a file of the storage folder; a missing or unreadable file starts empty.
  IniFile(const Storage& storage, const std::string& name);
  // Parses INI text directly (used by tests and by the file constructor).
  static IniFile from_text(const std::string& text);

  double read_real(const std::string& section, const std::string& key, double fallback) const;
  std::string read_string(const std::string& section, const std::string& key,
                          const std::string& fallback) const;
  void write_real(const std::string& section, const std::string& key, double value);
  void write_string(const std::string& section, const std::string& key, const std::string& value);

  std::string text() const;
  // Writes the file when anything was written; returns false (and logs) when the write failed.
  bool close();

 private:
  IniFile() = default;
  struct Line {
    std::string raw;      // the line as read, used when it is not a key line
    std::string section;  // section the line belongs to
    std::string key;      // empty when the line is not a key line
    std::string value;
  };
  const Line* find(const std::string& section, const std::string& key) const;
  void put(const std::string& section, const std::string& key, const std::string& value);

  const Storage* storage_ = nullptr;
  std::string name_;
  std::vector<Line> lines_;
  bool dirty_ = false;
};

// Writes a whole file atomically in the storage folder; false when it could not.
bool write_file_atomic(const std::filesystem::path& path, const std::string& content);

}  // namespace engine
