// Texts the setup loader hands to the second stage: the split of its own command line, the
// second stage's command line and the setup.ini file.
//
//   auto split = kickoff::SplitCommandLine("ws=E:\\src /q");  // source "E:\\src", passed on "/q"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kickoff {

struct LoaderCommandLine {
    std::string sourcePath;  // from a leading "ws=" word; empty when none
    std::string passedOn;
};

LoaderCommandLine SplitCommandLine(std::string_view commandLine);

// The second stage's path (quoted) + " " + the passed-on command line.
std::string SecondStageCommandLine(std::string_view secondStagePath, std::string_view passedOn);

struct SetupIniInput {
    std::string loaderPath;
    std::string loaderDirectory;  // as LoaderDirectory gives it: "D:" for a drive root
    std::string sourcePath;
    int32_t containerOffset = 0;  // 0 = plain mode
};

// The [source] and [share] sections, each line ending with CR LF.
std::string SetupIniText(const SetupIniInput& input);

}  // namespace kickoff
