// The second stage of the Wine tests, started by the loader as setup.exe from its working
// directory. It reports what it was given (command line, current directory, setup.ini, the
// unpacked files, whether the loader still holds its lock file) to the file named by
// KICKOFF_STAGE2_LOG, stays a moment so the loader has to wait for it, and leaves shutdown.me
// when KICKOFF_STAGE2_SHUTDOWN is set.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string FileText(const char* path) {
    std::string text;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    } else {
        text = "<missing>";
    }
    return text;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const char* logPath = std::getenv("KICKOFF_STAGE2_LOG");
    if (!logPath)
        return 1;
    std::FILE* log = std::fopen(logPath, "ab");
    if (!log)
        return 1;
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::fprintf(log, "cmdline=%s\n", GetCommandLineA());
    std::fprintf(log, "cwd=%s\n", cwd);
    std::fprintf(log, "ini=%s\n", Escaped(FileText("setup.ini")).c_str());
    std::fprintf(log, "readme=%s\n", Escaped(FileText("readme.txt")).c_str());
    std::fprintf(log, "nested=%s\n", Escaped(FileText("sub\\nested.txt")).c_str());
    if (const char* lock = std::getenv("KICKOFF_STAGE2_LOCK"))
        std::fprintf(log, "lock=%s\n",
                     GetFileAttributesA(lock) != INVALID_FILE_ATTRIBUTES ? "present" : "gone");
    std::fflush(log);
    Sleep(400);  // the loader polls meanwhile and must not clean up under a running stage
    if (std::getenv("KICKOFF_STAGE2_SHUTDOWN")) {
        if (std::FILE* flag = std::fopen("shutdown.me", "wb"))
            std::fclose(flag);
    }
    std::fprintf(log, "end\n");
    std::fclose(log);
    return 0;
}
