// Address records and the phone mapping.
#include <gtest/gtest.h>

#include <vector>

#include "conduit/addressrecord.h"
#include "conduit/conduitdatabase.h"
#include "conduit/tests/conduittestsetup.h"

namespace {

using Bytes = std::vector<uint8_t>;

class AddressTest : public ::testing::Test {
  protected:
    void SetUp() override { conduittests::RegisterAll(); }

    static Bytes Pack(TwAddressInfo& a, RecordBuffer& r) {
        EXPECT_TRUE(PackAddress(a, r));
        return Bytes(r.Data().begin(), r.Data().end());
    }
    static bool Unpack(const Bytes& bytes, TwAddressInfo& a, uint16_t category = 0,
                       uint8_t attributes = 0) {
        RecordBuffer r(1);
        std::copy(bytes.begin(), bytes.end(), r.Block().begin());
        r.SetSize(static_cast<uint32_t>(bytes.size()));
        r.SetCategory(category);
        r.SetAttributes(attributes);
        r.SetRecordId(9);
        return UnpackAddress(r, a, false);
    }
    static std::vector<uint16_t> Labels(TwAddressInfo& a) {
        std::vector<uint16_t> out;
        for (int slot = 0; slot < 5; ++slot)
            out.push_back(a.NumberType(slot));
        return out;
    }
};

TEST_F(AddressTest, GoldenRecordOfANewAddress) {
    TwAddressInfo a;
    a.LastName = u"B";
    RecordBuffer r(1);
    EXPECT_EQ(Pack(a, r),
              (Bytes{0x00, 0xF4, 0x32, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x42, 0x00}));
    EXPECT_EQ(r.Category(), 0);
    EXPECT_EQ(r.Attributes(), 0);
}

TEST_F(AddressTest, FaxAndMobileFindTheirSlots) {
    TwAddressInfo a;
    a.Fax = u"111";
    a.PhoneCell = u"222";
    a.Note = u"x\r\ny";
    a.Private = 1;
    a.CategoryId = 3;
    RecordBuffer r(1);
    const Bytes bytes = Pack(a, r);
    EXPECT_EQ(Labels(a), (std::vector<uint16_t>{7, 1, 2, 3, 4}));
    EXPECT_EQ(a.NumberShown, 2);
    EXPECT_EQ(a.Number1, ZepString(u"222"));
    EXPECT_EQ(a.Number3, ZepString(u"111"));
    // Options 0x00243217: labels 7, 1, 2, 3, 4 and 2 shown; fields: phone 1, phone 3, note.
    EXPECT_EQ(bytes, (Bytes{0x00, 0x24, 0x32, 0x17, 0x00, 0x04, 0x00, 0x28, 0x00, '2', '2',
                            '2',  0x00, '1',  '1',  '1',  0x00, 'x',  '\n', 'y',  0x00}));
    EXPECT_EQ(r.Category(), 3);
    EXPECT_EQ(r.Attributes(), kRecordPrivate);

    TwAddressInfo back;
    ASSERT_TRUE(Unpack(bytes, back, 3, kRecordPrivate));
    EXPECT_EQ(back.Fax, ZepString(u"111"));
    EXPECT_EQ(back.PhoneCell, ZepString(u"222"));
    EXPECT_EQ(back.Note, ZepString(u"x\r\ny"));
    EXPECT_EQ(back.NumberShown, 2);
    EXPECT_TRUE(back.Private);
    EXPECT_EQ(back.CategoryId, 3);
    EXPECT_EQ(back.RecId, 9u);
}

TEST_F(AddressTest, TwoWorkNumbers) {
    // Slots: work "1", work "2"; the first fills PhoneComp, the second stays in its slot.
    const Bytes bytes = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x18, 0x00, '1',  0x00, '2',  0x00};
    TwAddressInfo a;
    ASSERT_TRUE(Unpack(bytes, a));
    EXPECT_EQ(a.PhoneComp, ZepString(u"1"));
    EXPECT_EQ(a.Number2, ZepString(u"2"));
    // Changed on the PC: the PC number goes to the first work slot, the second is emptied.
    a.PhoneComp = u"9";
    RecordBuffer r(1);
    Pack(a, r);
    EXPECT_EQ(a.Number1, ZepString(u"9"));
    EXPECT_EQ(a.Number2, ZepString());
}

TEST_F(AddressTest, LimitsOfThePhoneMapping) {
    std::string email(60, 'e');
    Bytes bytes = {0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x18, 0x00};  // e-mail, label 8
    bytes.insert(bytes.end(), email.begin(), email.end());
    bytes.push_back(0);
    bytes.push_back('x');
    bytes.push_back(0);
    TwAddressInfo a;
    ASSERT_TRUE(Unpack(bytes, a));
    EXPECT_EQ(a.EMail.Length(), 50u);
    EXPECT_EQ(a.Number1.Length(), 60u);
    EXPECT_EQ(a.Number2, ZepString(u"x"));  // label 8 reaches no PC property
    EXPECT_EQ(a.NumberType2, 8);

    // Every slot full with other labels: a fax has no place.
    TwAddressInfo full;
    for (int slot = 0; slot < 5; ++slot) {
        full.NumberType(slot) = kPhoneHome;
        full.Number(slot) = u"h";
    }
    PlacePhoneNumbers(full, kPhoneFax, u"f");
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(full.Number(slot), ZepString(u"h"));

    // Several numbers in one property, separated by NUL.
    TwAddressInfo several;
    PlacePhoneNumbers(several, kPhoneWork,
                      ZepString(std::u16string(u"1\0\0"
                                               u"2",
                                               4)));
    EXPECT_EQ(several.Number1, ZepString(u"1"));
    EXPECT_EQ(several.Number2, ZepString(u"2"));  // the first empty slot, relabelled
    EXPECT_EQ(several.NumberType2, kPhoneWork);
}

TEST_F(AddressTest, CarryOverAndDamage) {
    TwAddressInfo backup, fresh;
    backup.RecId = 5;
    backup.CategoryId = 4;
    backup.Number2 = u"n";
    backup.NumberShown = 1;
    backup.Private = 1;
    backup.LastName = u"old";
    fresh.CursorPos = 17;
    fresh.LastName = u"new";
    CarryOverAddress(backup, fresh);
    EXPECT_EQ(fresh.RecId, 5u);
    EXPECT_EQ(fresh.CategoryId, 4);
    EXPECT_EQ(fresh.Number2, ZepString(u"n"));
    EXPECT_TRUE(fresh.Private);
    EXPECT_EQ(fresh.LastName, ZepString(u"new"));
    EXPECT_EQ(backup.CursorPos, 17u);

    TwAddressInfo a;
    EXPECT_FALSE(Unpack({0x00, 0x00}, a));
    EXPECT_FALSE(Unpack({0, 0, 0, 0, 0, 0, 0, 1, 0, 'B'}, a));
}

}  // namespace
