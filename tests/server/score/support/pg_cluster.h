#pragma once
// A throw-away PostgreSQL cluster for tests: initdb into a temporary folder, a server on a unix socket in
// that folder (no TCP port), stopped and removed at the end. PostgreSQL refuses to run as root, so as root
// the cluster runs as the "postgres" system user (through runuser) in a folder that user owns.

#include <glob.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace score_test {

class PgCluster {
public:
    ~PgCluster() { Stop(); }

    /// Starts the cluster once; false with the reason when PostgreSQL is not installed or does not start.
    bool Start(std::string& error) {
        if (started_) return true;
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        if (!Launch(error_)) {
            error = error_;
            Stop();
            return false;
        }
        started_ = true;
        return true;
    }

    void Stop() {
        if (!dir_.empty()) {
            if (started_) Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
            dir_.clear();
        }
        started_ = false;
    }

    /// The server's --db url for a database of this cluster.
    std::string Url(const std::string& database) const {
        return "postgresql:///" + database + "?host=" + dir_ + "&port=5432&user=postgres";
    }

    /// Runs SQL in a database of this cluster ("postgres" always exists); false with the server's message.
    bool Exec(const std::string& database, const std::string& sql, std::string& error) const {
        const std::string conninfo = "host=" + dir_ + " port=5432 user=postgres dbname=" + database;
        PGconn* conn = PQconnectdb(conninfo.c_str());
        bool ok = PQstatus(conn) == CONNECTION_OK;
        if (ok) {
            PGresult* result = PQexec(conn, sql.c_str());
            ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
            PQclear(result);
        }
        if (!ok) error = PQerrorMessage(conn);
        PQfinish(conn);
        return ok;
    }

private:
    bool Launch(std::string& error) {
        glob_t found{};
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
            globfree(&found);
            error =
                "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): install the postgresql "
                "package "
                "(scripts/install-deps does)";
            return false;
        }
        std::vector<std::string> candidates(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        globfree(&found);
        std::sort(candidates.begin(), candidates.end());
        bin_ = std::filesystem::path(candidates.back()).parent_path().string();

        char pattern[] = "/tmp/quindle-pg-XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "cannot make a temporary folder for PostgreSQL";
            return false;
        }
        dir_ = pattern;
        if (getuid() == 0) {
            const passwd* user = getpwnam("postgres");
            if (!user || access("/usr/sbin/runuser", X_OK) != 0) {
                error = "running as root, PostgreSQL needs the postgres system user and runuser";
                return false;
            }
            if (chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
                error = "cannot hand " + dir_ + " to the postgres user";
                return false;
            }
            asUser_ = "postgres";
        }
        chmod(dir_.c_str(), 0700);
        if (Run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "postgres", "-A", "trust", "-E", "UTF8",
                 "--locale=C", "--no-sync"}) != 0) {
            error = "initdb failed:\n" + ReadFile(dir_ + "/command.log");
            return false;
        }
        const std::string options =
            "-k " + dir_ + " -c listen_addresses= -p 5432 -c fsync=off -c max_connections=200";
        if (Run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60", "-o",
                 options, "start"}) != 0) {
            error = "PostgreSQL did not start:\n" + ReadFile(dir_ + "/server.log");
            return false;
        }
        started_ = true;
        return true;
    }

    // Runs a PostgreSQL program (as the postgres user when we are root) in the cluster's folder.
    int Run(std::vector<std::string> command) const {
        if (!asUser_.empty()) command.insert(command.begin(), {"/usr/sbin/runuser", "-u", asUser_, "--"});
        std::vector<char*> argv;
        for (auto& part : command) argv.push_back(part.data());
        argv.push_back(nullptr);
        const std::string log = dir_ + "/command.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin_, dir_, asUser_, error_;
    bool started_ = false;
};

}  // namespace score_test
