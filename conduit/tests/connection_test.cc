// The way to the desktop: the port of TWPORT and what happens when nobody listens there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "conduit/conduitexceptions.h"
#include "conduit/conduitrun.h"
#include "conduit/serviceconnection.h"
#include "objectmodel/items/syncrecords.h"

namespace {

// Feeds the connection code through environment variables and checks what comes back: first the
// service URL alone, then a session for which no desktop answers. Each test unsets TWPORT at its
// end, because the environment belongs to the whole process and a leftover port would reach later
// tests.
TEST(Connection, TheUrlTakesOnlyAPortNumberFromTwport) {
    struct Row {
        const char* value;  // null: unset
        const char* url;
    };
    // The whole value must be a number from 1 to 65535; otherwise the default 4242 is used.
    // "5000/x" is rejected outright, not cut to 5000.
    const Row rows[] = {
        {nullptr, "zep://localhost:4242"},  {"5000", "zep://localhost:5000"},
        {"65535", "zep://localhost:65535"}, {"0", "zep://localhost:4242"},
        {"65536", "zep://localhost:4242"},  {"5000/x", "zep://localhost:4242"},
        {"host:1", "zep://localhost:4242"},
    };
    for (const Row& row : rows) {
        if (row.value)
            setenv("TWPORT", row.value, 1);
        else
            unsetenv("TWPORT");
        EXPECT_EQ(ServiceAccessUrl(), row.url) << (row.value ? row.value : "unset");
    }
    unsetenv("TWPORT");
}

TEST(Connection, WithoutADesktopThereIsNoDataViewAndNoConfiguration) {
    RegisterConduitTypes();
    setenv("HOME", "/nonexistent-home", 1);
    unsetenv("XDG_CONFIG_HOME");
    // Port 1 is in range, so the attempt does not fall back to 4242, where a real desktop might
    // listen.
    setenv("TWPORT", "1", 1);
    SyncSession session;
    TwSyncPrefs prefs;
    session.SetPreferences(&prefs);
    EXPECT_FALSE(ConnectServiceManager(session));
    try {
        GetDataView(session);
        ADD_FAILURE() << "no exception";
    } catch (const TwServerException& e) {
        EXPECT_EQ(e.managerReached, 0);
    }
    std::vector<uint8_t> block(kPrefBlockSize, 0);
    // A non-zero marker, so that clearing or rewriting the block would show.
    block[kPrefBlockSyncTypeOffset] = 7;
    EXPECT_EQ(RunConfigureConduit(block), 1);
    EXPECT_EQ(block[kPrefBlockSyncTypeOffset], 7) << "the block stays as it was";
    EXPECT_EQ(block[kPrefBlockKindOffset], 0);
    unsetenv("TWPORT");
}

}  // namespace
