// Persistent players, scores and bans of the leaderboard service (SQLite).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace scores {

struct Entry {
    std::string name;  // the entry name, "Guest_" and the login name
    std::int64_t score = 0;
};

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens or creates the database; on failure `error` says why.
    bool open(const std::string& path, std::string& error);

    // Records a login of `name`. False on a storage failure.
    bool record_login(const std::string& name);
    // Keeps the better of the stored and the given score. `best` receives the
    // score kept, `changed` whether the board changed. False on storage failure.
    bool submit(int board, const std::string& entry_name, std::int64_t score, std::int64_t& best, bool& changed);
    // The top `limit` entries of a board in rank order.
    std::vector<Entry> top(int board, int limit);

    bool is_banned(const std::string& name);
    bool set_banned(const std::string& name, bool banned);

private:
    bool exec(const char* sql);
    bool begin();
    bool commit();
    void rollback();
    sqlite3_stmt* prepare(const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* login_ = nullptr;
    sqlite3_stmt* get_score_ = nullptr;
    sqlite3_stmt* put_score_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    sqlite3_stmt* is_banned_ = nullptr;
    sqlite3_stmt* ban_ = nullptr;
    sqlite3_stmt* unban_ = nullptr;
    sqlite3_stmt* next_seq_ = nullptr;
};

}  // namespace scores
