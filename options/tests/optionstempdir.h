// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/obj/zepstring.h"

namespace optionstests {

// Makes an empty folder named after the running test and the process id, so parallel processes
// don't share one, and deletes it on destruction. Create it only while a test runs, because
// current_test_info() is null otherwise.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("tideoptions-") + info->test_suite_name() + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        // Clears leftovers of an aborted run whose process id has come round again.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    ZepString File(const char* name) const { return ZepString::FromUtf8((path_ / name).string()); }
    ZepString Dir() const { return ZepString::FromUtf8(path_.string()); }

  private:
    std::filesystem::path path_;
};

}  // namespace optionstests
