// A class table as the tests write it out, independently of the code, and the check of a
// registered record class against it: name, registration by name, Version, no key property,
// and per property its index, name, type name and flags.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "objectmodel/twobjectclass.h"
#include "options/tests/optionstestsetup.h"

namespace optionstests {

struct Row {
    const char16_t* name;
    const char16_t* type;
    uint32_t flags = 0;
};

struct ClassCase {
    const char* label;
    const TwObjectClass* (*cls)();
    const char16_t* name;
    uint32_t version;
    std::vector<Row> rows;
};

inline void ExpectClassTable(const ClassCase& c) {
    SCOPED_TRACE(c.label);
    const TwObjectClass* cls = c.cls();
    EXPECT_EQ(Narrow(cls->GetName()), Narrow(ZepString(c.name)));
    EXPECT_EQ(TwType::FindByName(ZepString(c.name)), cls) << "registered by name";
    EXPECT_EQ(cls->GetVersion(), c.version);
    EXPECT_EQ(cls->GetKeyProperty(), -1);
    ASSERT_EQ(cls->GetPropertyCount(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const TwProperty& p = cls->GetPropertyAt(i);
        SCOPED_TRACE(Narrow(ZepString(c.rows[i].name)));
        EXPECT_EQ(Narrow(p.name), Narrow(ZepString(c.rows[i].name)));
        EXPECT_EQ(Narrow(p.type->GetName()), Narrow(ZepString(c.rows[i].type)));
        EXPECT_EQ(p.flags, c.rows[i].flags);
    }
}

}  // namespace optionstests
