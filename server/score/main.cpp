// quindle-score-server: see --help.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "server/score/score_server.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    score::ParsedCommandLine parsed = score::ParseCommandLine(arguments);
    if (!parsed.settings) {
        std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        std::fputc('\n', parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    return score::RunServer(*parsed.settings);
}
