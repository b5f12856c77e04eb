// dsnadmin.exe: the test administrator of dsnconfig.dll.
//   dsnadmin.exe SCENARIO [--screenshot FILE.bmp]
// SCENARIO is one of installer, registry, inifile, fallback (run with odbccp32 disabled),
// odbccp32, messages, dialog. Prints every check and exits with 1 when one failed.
#include <cstdio>
#include <cstring>
#include <string>

#include "dsnsetup/admin/checks.h"
#include "dsnsetup/admin/scenarios.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dsnadmin SCENARIO [--screenshot FILE.bmp]\n");
        return 2;
    }
    dsnadmin::Options options;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--screenshot") == 0) {
            options.screenshot = argv[i + 1];
        }
    }
    if (!dsnadmin::RunScenario(argv[1], options)) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    const int failures = dsnadmin::FailureCount();
    std::printf("%s: %d failed check(s)\n", argv[1], failures);
    return failures == 0 ? 0 : 1;
}
