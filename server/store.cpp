/*
 * Keeps players, scores and bans in one SQLite database, through statements that open() prepares
 * once. A write calls begin(), which opens a transaction if none is open, and stays in it until
 * commit_batch(); batch_ and committed_ let a caller tell whether the batch its write went into
 * has been committed. Reads use the same connection and so see writes not yet committed. Reads and
 * writes that fail go through failed(), which keeps SQLite's message and notices when SQLite has
 * ended the transaction itself. open() must succeed first, since the other calls use the
 * statements without checking them.
 */
#include "store.hpp"

#include <sqlite3.h>

#include <ctime>
#include <string>

namespace scores {

namespace {

// Resets a statement on every way out of a scope.
struct Reset {
    // Null is allowed and does nothing. Clearing the bindings matters as much as the reset: a
    // parameter left unbound on the next use is then NULL rather than the value of the previous
    // call, which record_login() relies on.
    sqlite3_stmt* s;
    ~Reset() {
        if (s) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    }
};

}  // namespace

// Statements are finalized before the connection closes, because sqlite3_close() refuses to close
// while prepared statements remain. After a failed open() some pointers may still be null, hence
// the checks.
Store::~Store() {
    for (sqlite3_stmt* s : {login_, player_, get_score_, put_score_, top_, is_banned_, ban_, unban_})
        if (s) sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
}

// Call this right after the failing SQLite call, before another call replaces the message.
// Autocommit being on means no transaction is open any more, so in_batch_ is cleared and the next
// write starts a new batch instead of running outside one.
bool Store::failed() {
    last_error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // Some errors (I/O, a full disk, damage) make SQLite roll the whole transaction back.
    if (in_batch_ && db_ && sqlite3_get_autocommit(db_)) in_batch_ = false;
    return false;
}
bool Store::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || failed(); }
// IMMEDIATE takes the write lock at once, so a lock held by another connection shows up here and
// not halfway through the batch. The batch number goes up only after BEGIN has succeeded.
bool Store::begin() {
    if (in_batch_) return true;
    if (!exec("BEGIN IMMEDIATE")) return false;
    in_batch_ = true;
    ++batch_;
    return true;
}
// With no batch open this succeeds and leaves committed_ as it was. A failed COMMIT can leave the
// transaction open, so it is rolled back; otherwise the next BEGIN would fail inside it.
bool Store::commit_batch() {
    if (!in_batch_) return true;
    in_batch_ = false;
    if (exec("COMMIT")) {
        committed_ = batch_;
        return true;
    }
    rollback();
    return false;
}
void Store::rollback() {
    // Straight to SQLite, not exec(): the failure that led here is the one to report.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_batch_ = false;
}

sqlite3_stmt* Store::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) return nullptr;
    return s;
}

bool Store::open(const std::string& path, std::string& error) {
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use this
    // object at the same time. A handle may exist even when opening fails; the destructor closes
    // it.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // Before anything is written: a damaged file is reported as it is, never served or changed.
    std::string verdict;
    char* check_msg = nullptr;
    // Joins the rows of the check into one text. A sound file gives the single row "ok"; past 400
    // characters the non-zero return stops the query, which sqlite3_exec() reports as
    // SQLITE_ABORT. That is why ABORT counts below as a finished check with a bad verdict.
    auto collect = [](void* out, int n, char** values, char**) {
        auto& v = *static_cast<std::string*>(out);
        for (int i = 0; i < n; ++i) {
            if (!v.empty()) v += "; ";
            v += values[i] ? values[i] : "";
        }
        return v.size() > 400 ? 1 : 0;  // enough to say what is wrong
    };
    int rc = sqlite3_exec(db_, "PRAGMA quick_check", collect, &verdict, &check_msg);
    if ((rc != SQLITE_OK && rc != SQLITE_ABORT) || verdict != "ok") {
        // Findings in the verdict, a corrupt file and a file that is no database count as damage.
        // Other codes, such as a busy or unreadable file, leave damaged_ false.
        damaged_ = rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_OK || rc == SQLITE_ABORT;
        error = rc == SQLITE_OK || rc == SQLITE_ABORT ? verdict : (check_msg ? check_msg : sqlite3_errmsg(db_));
        sqlite3_free(check_msg);
        return false;
    }
    exec("PRAGMA journal_mode=WAL");
    // A commit reaches the disk before it returns: an acknowledged score survives a power loss.
    exec("PRAGMA synchronous=FULL");
    const char* schema =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE IF NOT EXISTS players(name TEXT PRIMARY KEY, first_login INTEGER NOT NULL,"
        " last_login INTEGER NOT NULL, logins INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS scores(board INTEGER NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
        " seq INTEGER NOT NULL, PRIMARY KEY(board, name));"
        "CREATE INDEX IF NOT EXISTS scores_rank ON scores(board, score DESC, seq ASC);"
        "CREATE TABLE IF NOT EXISTS bans(name TEXT PRIMARY KEY, since INTEGER NOT NULL);";
    char* msg = nullptr;
    // The schema text opens a transaction, add_key_columns() works inside it and COMMIT ends it,
    // so a failure in any of the three leaves the tables as they were.
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &msg) != SQLITE_OK || !add_key_columns(msg) ||
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : sqlite3_errmsg(db_);
        sqlite3_free(msg);
        rollback();
        return false;
    }
    // Prepared after the schema step, since this statement names the two key columns. COALESCE
    // keeps a key that is already stored and fills in the new one only where the column is NULL.
    login_ = prepare(
        "INSERT INTO players(name, first_login, last_login, logins, key_salt, key_hash) VALUES(?1, ?2, ?2, 1, ?3, ?4) "
        "ON CONFLICT(name) DO UPDATE SET last_login = ?2, logins = logins + 1, "
        "key_salt = COALESCE(key_salt, ?3), key_hash = COALESCE(key_hash, ?4)");
    player_ = prepare("SELECT key_salt, key_hash FROM players WHERE name = ?1");
    get_score_ = prepare("SELECT score FROM scores WHERE board = ?1 AND name = ?2");
    put_score_ = prepare(
        "INSERT INTO scores(board, name, score, seq) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(board, name) DO UPDATE SET score = ?3, seq = ?4");
    top_ = prepare("SELECT name, score FROM scores WHERE board = ?1 ORDER BY score DESC, seq ASC LIMIT ?2");
    is_banned_ = prepare("SELECT 1 FROM bans WHERE name = ?1");
    ban_ = prepare("INSERT OR IGNORE INTO bans(name, since) VALUES(?1, ?2)");
    unban_ = prepare("DELETE FROM bans WHERE name = ?1");
    if (!login_ || !player_ || !get_score_ || !put_score_ || !top_ || !is_banned_ || !ban_ || !unban_) {
        error = sqlite3_errmsg(db_);
        damaged_ = sqlite3_errcode(db_) == SQLITE_CORRUPT;
        return false;
    }
    // Read once here, so that a submission never looks over the whole table.
    sqlite3_stmt* max_seq = prepare("SELECT COALESCE(MAX(seq), 0) + 1 FROM scores");
    bool read = max_seq && sqlite3_step(max_seq) == SQLITE_ROW;
    if (read) next_seq_ = sqlite3_column_int64(max_seq, 0);
    else error = sqlite3_errmsg(db_);
    sqlite3_finalize(max_seq);
    return read;
}

// Databases from before login keys get the two columns of the key; their names stay unbound.
bool Store::add_key_columns(char*& msg) {
    bool has_key = false;
    auto find = [](void* out, int n, char** values, char** names) {
        for (int i = 0; i < n; ++i)
            if (std::string(names[i]) == "name" && values[i] && std::string(values[i]) == "key_hash")
                *static_cast<bool*>(out) = true;
        return 0;
    };
    if (sqlite3_exec(db_, "PRAGMA table_info(players)", find, &has_key, &msg) != SQLITE_OK) return false;
    if (has_key) return true;
    return sqlite3_exec(db_, "ALTER TABLE players ADD COLUMN key_salt BLOB; ALTER TABLE players ADD COLUMN key_hash BLOB;",
                        nullptr, nullptr, &msg) == SQLITE_OK;
}

// No such name is a normal answer, a record with `exists` false; only a failed step gives nullopt.
std::optional<PlayerRecord> Store::player(const std::string& name) {
    Reset r{player_};
    sqlite3_bind_text(player_, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(player_);
    PlayerRecord out;
    if (rc == SQLITE_ROW) {
        out.exists = true;
        // A NULL column becomes an empty string, which makes bound() false. The bytes are copied
        // here because SQLite's pointer is no longer valid once the statement is reset.
        auto blob = [&](int col) {
            const void* p = sqlite3_column_blob(player_, col);
            return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(player_, col)))
                     : std::string();
        };
        out.key_salt = blob(0);
        out.key_hash = blob(1);
        return out;
    }
    if (rc == SQLITE_DONE) return out;
    failed();
    return std::nullopt;
}

bool Store::record_login(const std::string& name, const std::string& key_salt, const std::string& key_hash) {
    if (!begin()) return false;
    Reset r{login_};
    sqlite3_bind_text(login_, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(login_, 2, static_cast<sqlite3_int64>(std::time(nullptr)));
    // Without a hash, parameters 3 and 4 stay NULL, so the upsert leaves a stored key alone and a
    // new name unbound.
    if (!key_hash.empty()) {
        sqlite3_bind_blob(login_, 3, key_salt.data(), static_cast<int>(key_salt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(login_, 4, key_hash.data(), static_cast<int>(key_hash.size()), SQLITE_TRANSIENT);
    }
    return sqlite3_step(login_) == SQLITE_DONE || failed();
}

bool Store::submit(int board, const std::string& entry_name, std::int64_t score, std::int64_t& best, bool& changed) {
    changed = false;
    if (!begin()) return false;
    std::optional<std::int64_t> stored;
    {
        Reset r{get_score_};
        sqlite3_bind_int(get_score_, 1, board);
        sqlite3_bind_text(get_score_, 2, entry_name.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(get_score_);
        if (rc == SQLITE_ROW) stored = sqlite3_column_int64(get_score_, 0);
        else if (rc != SQLITE_DONE) return failed();
    }
    // A tie keeps the old row and its seq, so whoever reached the score first stays ahead. With
    // 500 stored, 500 or 400 reports 500 as best and changes nothing, while 600 replaces it with a
    // new seq.
    if (stored && *stored >= score) {
        best = *stored;
        return true;
    }
    Reset r{put_score_};
    sqlite3_bind_int(put_score_, 1, board);
    sqlite3_bind_text(put_score_, 2, entry_name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(put_score_, 3, score);
    sqlite3_bind_int64(put_score_, 4, next_seq_);
    if (sqlite3_step(put_score_) != SQLITE_DONE) return failed();
    ++next_seq_;
    best = score;
    changed = true;
    return true;
}

// `out` is emptied first and again on failure, so a caller does not see part of a board.
bool Store::top(int board, int limit, std::vector<Entry>& out) {
    out.clear();
    Reset r{top_};
    sqlite3_bind_int(top_, 1, board);
    sqlite3_bind_int(top_, 2, limit);
    int rc;
    while ((rc = sqlite3_step(top_)) == SQLITE_ROW) {
        const unsigned char* n = sqlite3_column_text(top_, 0);
        out.push_back({n ? reinterpret_cast<const char*>(n) : "", sqlite3_column_int64(top_, 1)});
    }
    if (rc != SQLITE_DONE) {
        out.clear();
        return failed();
    }
    return true;
}

std::optional<bool> Store::is_banned(const std::string& name) {
    Reset r{is_banned_};
    sqlite3_bind_text(is_banned_, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(is_banned_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    failed();
    return std::nullopt;
}

bool Store::set_banned(const std::string& name, bool banned) {
    if (!begin()) return false;
    sqlite3_stmt* s = banned ? ban_ : unban_;
    Reset r{s};
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    // Only the ban statement has a second parameter. Banning a banned name keeps the first date,
    // and lifting a ban that does not exist also succeeds.
    if (banned) sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(std::time(nullptr)));
    return sqlite3_step(s) == SQLITE_DONE || failed();
}

}  // namespace scores
