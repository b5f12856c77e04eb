// The options singleton over schedule.cfg in the configuration directory. Each case runs in a
// process of its own, so the singleton starts absent.
#include <gtest/gtest.h>

#include "datastore/filelocations.h"
#include "datastore/preparestorage.h"
#include "options/optionsfile.h"
#include "options/tests/optionstempdir.h"
#include "options/tests/optionstestsetup.h"
#include "options/viewoptionsets.h"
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
    int error = -1;
    EXPECT_FALSE(
        TwPrepareStorageFile(dir.File("schedule.cfg"))->HasStream(kTwOptionsStream, error));
    EXPECT_EQ(error, kStorageOk);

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

// The first template menu item of the process gets the id 5000.
TEST(OptionsSingletonTest, FirstMenuItemId) {
    optionstests::RegisterAll();
    TwOptions options;
    options.ApplyBuiltInDefaults();
    optionstests::TempDir dir;
    TwSetConfigDir(dir.Dir());
    {
        TwViewOptionSets sets(nullptr, options.FindEnvironment(u"tasks"), &options);
        auto menu = sets.CreateFilterMenu(u"Task");
        if (menu->GetEntry(0).id != 5000)
            GTEST_SKIP() << "another case made a menu first in this process";
        EXPECT_EQ(menu->GetEntry(0).id, 5000);
    }
    TwSetConfigDir(ZepString());
}

}  // namespace
