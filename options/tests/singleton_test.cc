// The options singleton over schedule.cfg in the configuration directory. Each case runs in a
// process of its own, so the singleton starts absent.
#include <gtest/gtest.h>

#include "datastore/filelocations.h"
#include "datastore/preparestorage.h"
#include "options/optionsfile.h"
#include "options/tests/optionstempdir.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/clock.h"

namespace {

using optionstests::Narrow;

TEST(OptionsSingletonTest, MadeOnceLoadedOnceSavedOnRequest) {
    optionstests::RegisterAll();
    optionstests::TempDir dir;
    TwSetConfigDir(dir.Dir());

    TwOptions::Save();  // no options yet: nothing is written
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "schedule.cfg"));

    TwOptions& options = TwOptions::Get();
    EXPECT_EQ(&TwGetOptions(), &options);
    EXPECT_EQ(options.Environments.GetLength(), 2u);
    EXPECT_FALSE(TwPrepareStorageFile(dir.File("schedule.cfg"))->HasStream(kTwOptionsStream));

    // Another writer changes the file: the live options are not read again.
    TwOptions other;
    other.ServiceName = u"elsewhere";
    ASSERT_TRUE(TwSaveOptions(other, dir.File("schedule.cfg")));
    EXPECT_EQ(&TwOptions::Get(), &options);
    EXPECT_TRUE(options.ServiceName.IsEmpty());

    options.ServiceName = u"mine";
    TwOptions::Save();
    TwOptions read;
    ASSERT_TRUE(TwLoadOptions(read, dir.File("schedule.cfg")));
    EXPECT_EQ(Narrow(read.ServiceName), "mine");
    EXPECT_EQ(read.Environments.GetLength(), 2u);
    TwSetConfigDir(ZepString());
}

TEST(OptionsSingletonTest, LoadsAnExistingFile) {
    optionstests::RegisterAll();
    optionstests::TempDir dir;
    TwOptions saved;
    saved.DefaultEnvironmentUid = u"mine";
    ASSERT_TRUE(TwSaveOptions(saved, dir.File("schedule.cfg")));
    TwSetConfigDir(dir.Dir());
    EXPECT_EQ(Narrow(TwOptions::Get().DefaultEnvironmentUid), "mine");
    EXPECT_TRUE(TwOptions::Get().Environments.IsEmpty());
    TwSetConfigDir(ZepString());
}

}  // namespace
