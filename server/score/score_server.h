#pragma once
// The score server: settings, command line, and the run of the whole service.

#include <optional>
#include <string>
#include <vector>

#include "server/score/protocol.h"
#include "server/score/store.h"

namespace score {

struct ServerSettings {
    std::string bindAddress = "127.0.0.1";
    int port = 8080;  ///< 0 takes a free port; the port is printed when listening
    StoreSettings store{"sqlite:quindle-score.db"};
    std::string schedulePath;              ///< "" : no schedule, missions and challenges answer "null"
    std::string timezone = "UTC";          ///< calendar of the schedule: UTC, local, +HH:MM or a zone name
    std::string scheduleDate;              ///< "YYYY-MM-DD" pins the schedule's day; "" follows the clock
    std::vector<std::string> changeLinks;  ///< where "/Others/ChangeLink.php?index=N" sends; entry N
    int threads = 2;                       ///< HTTP threads, each with its own storage connection
    int requestTimeoutMs = 10'000;      ///< a request must arrive whole, and its answer leave, in this time
    int idleTimeoutMs = 30'000;         ///< a kept-alive connection without a request is closed after this
    int shutdownGraceMs = 10'000;       ///< on SIGTERM, requests under way get this long to finish
    std::size_t maxBodyBytes = 8192;    ///< larger bodies are refused (413)
    std::size_t maxHeaderBytes = 8192;  ///< larger request heads are refused (431)
    int maxConnections = 4096;          ///< further connections are answered 503 and closed
    int maxClientConnections = 64;      ///< open connections from one client (IPv4 address, IPv6 /64)
    int clientRequestsPerSecond = 20;   ///< sustained requests of one client; more are answered 503; 0: any
    int clientRequestBurst = 100;       ///< requests one client may make at once before that rate applies
    int maxBatch = 512;                 ///< score posts per write transaction at most
    /// A list body is answered from memory for this long after its query; this process's own posts drop
    /// it at once, other processes' posts on the same database are seen after this long at most. 0: every
    /// list request is a query.
    int listCacheMs = 1000;
    ProtocolLimits limits;
};

struct ParsedCommandLine {
    std::optional<ServerSettings> settings;  ///< nothing when the program should exit
    int exitCode = 0;                        ///< 0 after --help, 2 after a wrong argument
    std::string message;                     ///< the help text or the reason
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();

/// Runs until SIGTERM or SIGINT; returns the process's exit code (0 after a clean stop, 1 when it could not
/// start). Prints "listening on ADDRESS:PORT" on stderr once it accepts connections.
int RunServer(const ServerSettings& settings);

}  // namespace score
