// The scenarios of the test administrator. Each drives dsnconfig.dll (or one of its test builds)
// through ConfigDSN or through the ODBC installer's SQLConfigDataSource, answers its dialog and
// message boxes, and checks what landed in the registry and in the Windows folder's ini files.
#pragma once

#include <string>

namespace dsnadmin {

struct Options {
    std::string screenshot;  // dialog scenario: where to save a picture of the filled dialog
};

// Runs the named scenario; false when it is unknown. Failures are counted by the checks.
bool RunScenario(const std::string& name, const Options& options);

}  // namespace dsnadmin
