/*
 * Splits the loader's command line and composes the second stage's command line and settings text.
 */
#include "setuploader/core/loader_texts.h"

namespace kickoff {

LoaderCommandLine SplitCommandLine(std::string_view commandLine) {
    LoaderCommandLine split;
    // The prefix must be lower case and at the very start; otherwise the whole line is passed on.
    if (commandLine.substr(0, 3) != "ws=") {
        split.passedOn = std::string(commandLine);
        return split;
    }
    std::string_view rest = commandLine.substr(3);
    size_t blank = rest.find(' ');
    // The path ends at the first blank, so it cannot contain one. Without a blank, the rest is all
    // path and nothing is passed on.
    split.sourcePath = std::string(rest.substr(0, blank));
    if (blank != std::string_view::npos)
        split.passedOn = std::string(rest.substr(blank + 1));
    return split;
}

std::string SecondStageCommandLine(std::string_view secondStagePath, std::string_view passedOn) {
    std::string line = "\"";
    line += secondStagePath;
    line += "\" ";
    line += passedOn;
    return line;
}

std::string SetupIniText(const SetupIniInput& in) {
    std::string text = "[source]\r\n";
    // The first matching case wins: a nonzero offset points at the loader file itself, and the
    // drive-root form gets its backslash back, "D:" becoming "D:\".
    if (in.containerOffset != 0) {
        text += "path=" + in.loaderPath + "\r\n";
        text += "big=1\r\n";
        text += "offset=" + std::to_string(in.containerOffset) + "\r\n";
    } else if (in.loaderDirectory.size() == 2 && in.loaderDirectory[1] == ':') {
        text += "path=" + in.loaderDirectory + "\\\r\n";
    } else if (!in.sourcePath.empty()) {
        text += "path=" + in.sourcePath + "\r\n";
    } else {
        text += "path=" + in.loaderDirectory + "\r\n";
    }
    text += "[share]\r\n";
    text += "load=0\r\n";
    return text;
}

}  // namespace kickoff
