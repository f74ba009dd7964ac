// flarnwick-scores: the game's leaderboard service.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config.hpp"
#include "protocol/scores_protocol.hpp"
#include "service.hpp"
#include "store.hpp"

namespace {

// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler; the service's run loop is given the flag to watch.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

void log_line(const std::string& s) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::cerr << stamp << " flarnwick-scores: " << s << '\n' << std::flush;
}

void usage() {
    std::cerr << "usage: flarnwick-scores [--port N] [--bind ADDRESS] [--db PATH] [--config PATH]"
                 " [--port-file PATH]\n"
                 "  --port N          TCP port (default 25500; 0 picks a free one)\n"
                 "  --bind ADDRESS    numeric address to listen on (default 127.0.0.1)\n"
                 "  --db PATH         SQLite database (default flarnwick-scores.db)\n"
                 "  --config PATH     settings file (player_limit, leaderboards, admin_token, banned, ...)\n"
                 "  --port-file PATH  write the port actually bound to this file once listening\n";
}

// Descriptors besides the connections: the standard streams, the listener, the database with
// its journal and shared memory, and room for what the C library opens.
constexpr rlim_t kReservedDescriptors = 32;

// Every connection holds a descriptor. Raises the soft open-file limit as far as the hard limit
// allows, and lowers max_connections, saying so, when it still does not fit.
bool fit_descriptor_limit(scores::Config& cfg) {
    rlimit rl{};
    // When the limit cannot be read, start-up goes on with max_connections as configured.
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return true;
    // A process may raise its soft limit up to the hard one without privileges. If that fails, rl
    // keeps the old soft limit and the sums below use that.
    if (rl.rlim_cur < rl.rlim_max) {
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
    }
    if (rl.rlim_cur == RLIM_INFINITY) return true;
    // Must come before the subtraction: rlim_t is unsigned, so a limit below 32 would wrap round
    // to a huge room.
    if (rl.rlim_cur <= kReservedDescriptors) {
        log_line("the open-file limit of " + std::to_string(rl.rlim_cur) +
                 " leaves no room for connections; raise it (ulimit -n, or LimitNOFILE= in a systemd unit)");
        return false;
    }
    // With a limit of 256 the room is 256 - 32 = 224, so the default of 512 connections is lowered
    // to 224; with 1024 the room is 992 and 512 stays.
    rlim_t room = rl.rlim_cur - kReservedDescriptors;
    if (static_cast<rlim_t>(cfg.max_connections) > room) {
        log_line("max_connections " + std::to_string(cfg.max_connections) + " does not fit the open-file limit of " +
                 std::to_string(rl.rlim_cur) + ": lowered to " + std::to_string(room) +
                 " (raise the limit with ulimit -n, or LimitNOFILE= in a systemd unit)");
        cfg.max_connections = static_cast<int>(room);
    }
    return true;
}

}  // namespace

// Start-up runs in a fixed order: arguments, settings, descriptor limit, database, signals,
// listener, port file, then the service loop. Bad arguments or settings, or too few descriptors,
// exit with 2; a database or listener that cannot be opened exits with 1.
int main(int argc, char** argv) {
    int port = services::proto::kDefaultPort;
    std::string bind = "127.0.0.1";
    std::string db = "flarnwick-scores.db";
    std::string config_path;
    std::string port_file;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it. With none left it
        // returns false, the branch is not taken, and the chain ends in the "bad argument"
        // message. `a` still refers to the option itself after i has moved.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--port" && value(v)) {
            // Zero is allowed and asks the system for a free port.
            auto n = services::proto::parse_int(v);
            if (!n || *n < 0 || *n > 65535) {
                std::cerr << "flarnwick-scores: --port must be 0 to 65535\n";
                return 2;
            }
            port = static_cast<int>(*n);
        } else if (a == "--bind" && value(v)) {
            bind = v;
        } else if (a == "--db" && value(v)) {
            db = v;
        } else if (a == "--config" && value(v)) {
            config_path = v;
        } else if (a == "--port-file" && value(v)) {
            port_file = v;
        } else {
            std::cerr << "flarnwick-scores: bad argument '" << a << "'\n";
            usage();
            return 2;
        }
    }

    scores::Config cfg;
    // Without --config the defaults built into the record apply.
    if (!config_path.empty()) {
        std::vector<std::string> errors;
        if (!scores::load_config(config_path, cfg, errors)) {
            for (const auto& e : errors) log_line("settings: " + e);
            return 2;
        }
    }
    if (cfg.admin_token.empty()) log_line("no admin_token set: administrative commands are off");
    // Needs the final settings and may lower max_connections, so it stands after loading and
    // before the service is given the record.
    if (!fit_descriptor_limit(cfg)) return 2;

    scores::Store store;
    std::string error;
    if (!store.open(db, error)) {
        if (store.damaged()) {
            log_line("database " + db + " is damaged (" + error + "); it was left as it is");
            log_line("to recover, restore " + db + " from a copy, or save what can be read with SQLite's .recover: "
                     "sqlite3 " + db + " .recover | sqlite3 recovered.db, then start with --db recovered.db");
        } else {
            log_line("cannot open database " + db + ": " + error);
        }
        return 1;
    }

    // Writing to a connection the peer has closed would otherwise raise SIGPIPE and end the whole
    // process; ignored, it becomes an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);
    // The zeroed flags leave out SA_RESTART, so a blocking wait that a signal interrupts returns
    // with EINTR instead of resuming. Until these handlers are in place, SIGINT and SIGTERM end
    // the process at once.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    scores::Service service(cfg, store, log_line);
    if (!service.listen(bind, port, error)) {
        log_line(error);
        return 1;
    }
    // Reports the bound port, not the requested one, because the two differ when 0 was asked for.
    log_line("listening on " + bind + ":" + std::to_string(service.bound_port()));
    if (!port_file.empty()) {
        // The number goes to a temporary name first and is then renamed into place, so a program
        // waiting for the port file does not find it half written. The inner block closes the
        // stream, and so flushes it, before the rename.
        std::string tmp = port_file + ".tmp";
        {
            std::ofstream f(tmp, std::ios::trunc);
            f << service.bound_port() << '\n';
        }
        std::rename(tmp.c_str(), port_file.c_str());
    }
    service.run(g_stop);
    return 0;
}
