// An Echo server in a process of its own, for tests that must change the server's process
// limits: `zep_test_server --nofile N` lowers the descriptor limit to N, listens on a loopback
// port, prints "port P" and serves until its standard input ends.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/zep/tests/zeptestecho.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--nofile") {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(std::atoi(argv[2]));
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 2;
    }
    zeptest::Echo echo;
    auto acceptor = ZepAcceptor::Open("zep://127.0.0.1:0", zeptest::EchoRegistry(echo), nullptr);
    if (!acceptor)
        return 1;
    std::printf("port %u\n", acceptor->Port());
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    acceptor->Close();
    return 0;
}
