/*
 * Keeps named files inside one folder and edits INI text held as a list of lines. Every file name
 * passes through resolve, which either joins it to the folder or refuses it. Parsing tags each
 * line with its section, lookups scan that list in order, and a write changes or inserts a single
 * line and marks the object dirty. Closing turns the list back into text and hands it to the
 * atomic writer, whose errno supplies the reason logged on failure.
 */
#include "engine/storage.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

namespace {
std::string trim(const std::string& s) {
  auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  auto end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// Whole numbers below 1e15 in size print without a fraction, so 3.0 becomes 3. Others get 17
// significant digits, enough to read back as the same double: 0.1 becomes 0.10000000000000001. NaN
// fails the range comparisons and so never reaches the integer cast.
std::string format_real(double value) {
  char buffer[64];
  // Range first: converting a double outside long long's range is undefined.
  if (value > -1e15 && value < 1e15 && value == std::trunc(value)) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
  }
  return buffer;
}
}  // namespace

Storage::Storage(fs::path folder, Log log) : folder_(std::move(folder)), log_(std::move(log)) {
  std::error_code error;
  fs::create_directories(folder_, error);
  // The constructor's parameter hides the method of the same name and has already been moved from,
  // hence this->.
  if (error) this->log("storage: cannot create " + folder_.string() + ": " + error.message());
}

std::optional<fs::path> Storage::resolve(const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
    log("storage: refused file name \"" + name + "\"");
    return std::nullopt;
  }
  return folder_ / name;
}

bool Storage::file_exists(const std::string& name) const {
  auto path = resolve(name);
  std::error_code error;
  return path && fs::is_regular_file(*path, error);
}

void Storage::file_delete(const std::string& name) const {
  auto path = resolve(name);
  if (!path) return;
  std::error_code error;
  fs::remove(*path, error);
  if (error) log("storage: cannot delete " + path->string() + ": " + error.message());
}

bool write_file_atomic(const fs::path& path, const std::string& content) {
  fs::path temp = path;
  temp += ".tmp";
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return false;
  // Each later step puts its call before "&& ok", so flush, sync and close still run after an
  // earlier failure. The sync comes before the rename, so the new content is pushed to disk before
  // it takes over the old name.
  bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  // Taken before fclose and the removal of the temporary file, since either can overwrite errno.
  int saved = errno;
  ok = std::fclose(file) == 0 && ok;
  if (ok) saved = 0;
  std::error_code error;
  if (ok) {
    fs::rename(temp, path, error);
    if (error) saved = error.value();
  }
  if (!ok || error) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    errno = saved;  // the caller reports why
    return false;
  }
  return true;
}

void Storage::log_once(const std::string& topic, const std::string& line) const {
  if (logged_topics_.insert(topic).second) log(line);
}

// Keeps a pointer to the storage, which must therefore outlive this object.
IniFile::IniFile(const Storage& storage, const std::string& name) : storage_(&storage), name_(name) {
  auto path = storage.resolve(name);
  if (!path) return;
  FILE* file = std::fopen(path->c_str(), "rb");
  if (!file && (errno == ENOENT || errno == ENOTDIR)) return;  // not made yet: a write makes it
  std::string text;
  int why = errno;
  if (file) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    // fread returns 0 both at the end of the file and on a fault; only ferror tells them apart.
    // After a fault the part already read is dropped.
    unreadable_ = std::ferror(file) != 0;
    why = errno;
    std::fclose(file);
  } else {
    unreadable_ = true;
  }
  if (unreadable_) {
    storage.log_once("unreadable " + path->string(),
                     "settings: cannot read " + path->string() + ": " + std::strerror(why) +
                         " (values kept in memory; the file is not written over)");
    return;
  }
  // Only the lines are taken over: the parsed object has no storage or name of its own.
  lines_ = from_text(text).lines_;
}

IniFile IniFile::from_text(const std::string& text) {
  IniFile ini;
  std::string section;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line{raw, section, "", ""};
    std::string t = trim(raw);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = trim(t.substr(1, t.size() - 2));
      line.section = section;
    } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
      auto eq = t.find('=');
      // The first equals sign splits the line, so a="b=c" gives key a and value b=c. A line
      // starting with the sign has no key and is kept as raw text.
      if (eq != std::string::npos && eq > 0) {
        line.key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
        }
        line.value = value;
      }
    }
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

// With duplicate keys the first one wins, here and in put, so a written value is the one read
// next. The pointer holds only until lines_ changes.
const IniFile::Line* IniFile::find(const std::string& section, const std::string& key) const {
  for (const auto& line : lines_) {
    if (!line.key.empty() && line.section == section && line.key == key) return &line;
  }
  return nullptr;
}

double IniFile::read_real(const std::string& section, const std::string& key, double fallback,
                          double lowest, double highest) const {
  const Line* line = find(section, key);
  if (!line) return fallback;
  // strtod rather than from_chars: the browser build's library has no floating-point from_chars.
  const char* begin = line->value.c_str();
  char* end = nullptr;
  // strtod would skip leading blanks, which quotes can preserve, so such a value is turned away
  // first: end stays null and fails the check below. For 12abc, end stops at the a, short of the
  // value's end, and the fallback is returned.
  double value = line->value.empty() || std::isspace(static_cast<unsigned char>(begin[0]))
                     ? 0
                     : std::strtod(begin, &end);
  if (line->value.empty() || end != begin + line->value.size() || !std::isfinite(value) ||
      value < lowest || value > highest) {
    if (storage_) {
      storage_->log("settings: \"" + key + "\" is not a usable number, using its default");
    }
    return fallback;
  }
  return value;
}

std::string IniFile::read_string(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  const Line* line = find(section, key);
  return line ? line->value : fallback;
}

void IniFile::put(const std::string& section, const std::string& key, const std::string& value) {
  dirty_ = true;
  for (auto& line : lines_) {
    if (!line.key.empty() && line.section == section && line.key == key) {
      line.value = value;
      // An empty raw on a key line tells text() to rebuild it from key and value; the line's old
      // spacing is lost.
      line.raw.clear();
      return;
    }
  }
  // Insert after the last line of the section, or start the section at the end.
  std::size_t insert_at = lines_.size();
  bool have_section = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].section == section) {
      bool header = lines_[i].key.empty() && trim(lines_[i].raw).starts_with('[');
      if (header) have_section = true;
      // Blank lines do not move the insertion point: with [a], x=1, a blank line and [b], a new
      // key of a goes in at index 2, before the blank. The key test counts lines added by put,
      // whose raw is empty.
      if (have_section && (!trim(lines_[i].raw).empty() || !lines_[i].key.empty())) insert_at = i + 1;
    }
  }
  if (!have_section) {
    lines_.push_back(Line{"[" + section + "]", section, "", ""});
    insert_at = lines_.size();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                Line{"", section, key, value});
}

void IniFile::write_real(const std::string& section, const std::string& key, double value) {
  put(section, key, format_real(value));
}

void IniFile::write_string(const std::string& section, const std::string& key,
                           const std::string& value) {
  // Quotes need no escaping: a reader strips only the outermost pair. A line break cannot be kept.
  std::string clean;
  // A line break inside a value would be parsed as a separate line on the next read.
  for (char c : value) clean += (c == '\n' || c == '\r') ? ' ' : c;
  put(section, key, clean);
}

std::string IniFile::text() const {
  std::string out;
  for (const auto& line : lines_) {
    if (!line.key.empty() && line.raw.empty()) {
      out += line.key + "=\"" + line.value + "\"\n";
    } else {
      out += line.raw + "\n";
    }
  }
  return out;
}

bool IniFile::close() {
  // An object made by from_text has no storage, so closing it succeeds without writing.
  if (!dirty_ || !storage_) return true;
  if (unreadable_) return false;  // said when it was opened
  auto path = storage_->resolve(name_);
  if (!path) return false;
  if (!write_file_atomic(*path, text())) {
    // Still unwritten: the values stay here, and a later close tries again (said the first time).
    std::string line = "settings: cannot write " + path->string() + ": " + std::strerror(errno) +
                       " (values kept in memory)";
    storage_->log_once("unwritable " + path->string(), line);
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace engine
