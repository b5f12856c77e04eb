// tide_rc OUTPUT SOURCE...: compiles resource sources into one module file.
#include <cstdio>
#include <exception>
#include <fstream>

#include "platform/resources/compiler/resourcecompiler.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT SOURCE...\n", argv[0]);
        return 2;
    }
    try {
        // One compiler takes all sources, so a resource defined in two files is caught as a
        // duplicate.
        ResourceCompiler compiler;
        for (int i = 2; i < argc; ++i)
            compiler.AddFile(argv[i]);
        // A source that fails to compile throws before an output file is opened, which leaves an
        // earlier module in place.
        auto bytes = compiler.Module();
        std::string temporary = std::string(argv[1]) + ".tmp";
        {
            // The enclosing block ends the stream's life, so the file is closed before the rename
            // gives it its final name.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            if (!out)
                throw ResourceCompileError(temporary + ": cannot write");
        }
        if (std::rename(temporary.c_str(), argv[1]) != 0)
            throw ResourceCompileError(std::string(argv[1]) + ": cannot write");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tide_rc: %s\n", e.what());
        return 1;
    }
    return 0;
}
