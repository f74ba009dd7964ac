// The game's storage folder and its INI files.
//
// An IniFile is opened, read and written, then closed: closing writes the file atomically (a
// temporary file renamed over the old one), so a crash or a full disk never leaves a half-written
// settings file. Lines that are not understood are kept as they were. When the folder cannot be
// written the values stay in memory and the file on disk is left untouched; so they do when the
// file exists but cannot be read, since writing it then would replace what it holds with only the
// keys just written.
#pragma once

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Storage {
 public:
  // Takes what went wrong with the folder and its files: every line is a warning.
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
  // Logs a line only the first time its topic comes up.
  void log_once(const std::string& topic, const std::string& line) const;

 private:
  std::filesystem::path folder_;
  Log log_;
  mutable std::set<std::string> logged_topics_;
};

class IniFile {
 public:
  // Opens (reads) a file of the storage folder; a missing file starts empty. A file that exists but
  // cannot be read starts empty too and is never written over (said once in the log).
  IniFile(const Storage& storage, const std::string& name);
  // Parses INI text directly (used by tests and by the file constructor).
  static IniFile from_text(const std::string& text);

  // A value that is not a number, or lies outside lowest to highest, reads as the fallback
  // (logged).
  double read_real(const std::string& section, const std::string& key, double fallback,
                   double lowest = -std::numeric_limits<double>::infinity(),
                   double highest = std::numeric_limits<double>::infinity()) const;
  std::string read_string(const std::string& section, const std::string& key,
                          const std::string& fallback) const;
  void write_real(const std::string& section, const std::string& key, double value);
  void write_string(const std::string& section, const std::string& key, const std::string& value);

  std::string text() const;
  // Writes the file when anything was written; returns false (and logs) when the write failed, and
  // false with nothing written when the file could not be read.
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
  bool unreadable_ = false;  // the file exists but could not be read: it must not be written over
};

// Writes a whole file atomically in the storage folder; false when it could not.
bool write_file_atomic(const std::filesystem::path& path, const std::string& content);

}  // namespace engine
