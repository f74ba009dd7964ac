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

// What the database knows of a login name. A bound name belongs to the player who holds its
// login key; only a salted hash of the key is stored.
struct PlayerRecord {
    bool exists = false;
    std::string key_salt, key_hash;  // empty while the name is not bound
    bool bound() const { return !key_hash.empty(); }
};

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens or creates the database after SQLite's quick integrity check; on
    // failure `error` says why, and damaged() tells a damaged file from others.
    bool open(const std::string& path, std::string& error);
    bool damaged() const { return damaged_; }
    // SQLite's message for the last failure, for the log.
    const std::string& last_error() const { return last_error_; }

    // Writes go into one transaction, the batch, until commit_batch() (group
    // commit): nothing written is durable, and nothing may be acknowledged,
    // before the batch it went into has committed. Reads see the batch's writes.
    bool commit_batch();
    bool in_batch() const { return in_batch_; }
    // The batch the last write went into, and the last batch that committed.
    std::uint64_t batch() const { return batch_; }
    std::uint64_t committed() const { return committed_; }

    // The record of `name`; nothing on a storage failure.
    std::optional<PlayerRecord> player(const std::string& name);
    // Records a login of `name`, and binds the name to the key whose salt and
    // hash are given unless it is bound already. False on a storage failure.
    bool record_login(const std::string& name, const std::string& key_salt = {}, const std::string& key_hash = {});
    // Keeps the better of the stored and the given score. `best` receives the
    // score kept, `changed` whether the board changed. False on storage failure.
    bool submit(int board, const std::string& entry_name, std::int64_t score, std::int64_t& best, bool& changed);
    // The top `limit` entries of a board in rank order. False on a storage
    // failure: a read that fails is never taken as the end of the board.
    bool top(int board, int limit, std::vector<Entry>& out);

    // Nothing on a storage failure: a failed look-up is not "not banned".
    std::optional<bool> is_banned(const std::string& name);
    bool set_banned(const std::string& name, bool banned);

private:
    bool failed();  // records SQLite's message; always false
    bool exec(const char* sql);
    bool begin();  // opens the batch unless it is open
    bool add_key_columns(char*& msg);
    void rollback();
    sqlite3_stmt* prepare(const char* sql);

    sqlite3* db_ = nullptr;
    bool damaged_ = false;
    bool in_batch_ = false;
    std::uint64_t batch_ = 0, committed_ = 0;
    std::int64_t next_seq_ = 1;  // order of arrival of the next improved score, read once at open
    std::string last_error_;
    sqlite3_stmt* login_ = nullptr;
    sqlite3_stmt* player_ = nullptr;
    sqlite3_stmt* get_score_ = nullptr;
    sqlite3_stmt* put_score_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    sqlite3_stmt* is_banned_ = nullptr;
    sqlite3_stmt* ban_ = nullptr;
    sqlite3_stmt* unban_ = nullptr;
};

}  // namespace scores
