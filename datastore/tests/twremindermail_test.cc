/*
 * Follows a reminder mail from its subject and HTML to the SMTP sink and the outbox. The fixture
 * holds one event full of markup characters and empty fields and one with a title alone; Configure
 * gives the shared context mail folders that point at a sink. Golden files are opened by relative
 * path, so the tests must run from the directory above tests/data.
 */
#include "datastore/twremindermail.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "datastore/tests/alarmtestsupport.h"
#include "platform/net/tests/smtpsink.h"

namespace {

using smtptest::Base64Decode;

using alarmtest::Context;
using alarmtest::EventRecord;

const ZepString kFormUrl(u".component:tw/formular?calendaruid=C1&uid=E1&page=1&type=event");

// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// text mismatch. Binary mode leaves line ends untouched.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReminderMail : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        ASSERT_NE(context.resources, nullptr);
        full.Title = u"Budget <Q1> & more";
        full.Description = u"Bring \"figures\"\nand <b>coffee</b>";
        // The empty name, the untitled link and the URL that closes its quote are edge cases whose
        // output the golden file fixes.
        full.participants = {u"Ann & Bob", u"", u"Cy"};
        full.links = {{u"Agenda <draft>", u"http://intra/agenda?a=1&b=2"},
                      {u"", u"http://hidden"},
                      {u"Evil", u"x\"><script>alert(1)</script>"}};
        // The two differ in their action alone; the last argument of TwSendReminderMail is the
        // index into this list.
        full.reminders = {{4, u""}, {4, u"boss@example.org"}};
        plain.Title = u"Lunch";
    }
    // Replaces the folders, and with them the outbox. The sink must exist first, since its URL
    // goes into the server settings.
    void Configure(const std::string& url, bool outbox = true, std::string own = "me@example.org",
                   std::string root = "mail://root") {
        MailSettings settings;
        settings.rootUrl = std::move(root);
        settings.ownAddress = std::move(own);
        settings.hasOutbox = outbox;
        settings.server = {url, "", "", 10};
        context.folders = std::make_unique<MailFolders>(settings);
    }

    Context context{"tw505"};
    EventRecord full;
    EventRecord plain;
};

TEST_F(ReminderMail, HtmlMatchesTheGoldenFiles) {
    struct Row {
        const char* name;
        EventRecord* event;
        bool labels;
        const char* golden;
    } rows[] = {{"everything, escaped", &full, true, "tests/data/remindermail_full.html"},
                {"heading and date line only", &plain, true, "tests/data/remindermail_plain.html"},
                {"no event property list", &full, false, "tests/data/remindermail_nolabels.html"}};
    for (const Row& row : rows) {
        context.hasLabels = row.labels;
        std::string subject = TwReminderSubject(context, *row.event);
        std::string html = TwBuildReminderHtml(context, *row.event, kFormUrl, subject);
        EXPECT_EQ(html, ReadFile(row.golden)) << row.name;
    }
    // The subject is plain text: its angle brackets and ampersand stay as they are.
    EXPECT_EQ(TwReminderSubject(context, full), "Reminder: Budget <Q1> & more");
}

TEST_F(ReminderMail, SendsToTheActionOrTheOwnAddress) {
    smtptest::SmtpSink sink;
    Configure(sink.Url());
    TwSendReminderMail(context, full, kFormUrl, 0);  // empty action: the own address
    TwSendReminderMail(context, full, kFormUrl, 1);
    auto mails = sink.Mails();
    // Fatal on a wrong count, because the lines below index both mails.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].to, (std::vector<std::string>{"<me@example.org>"}));
    EXPECT_EQ(mails[1].to, (std::vector<std::string>{"<boss@example.org>"}));
    for (const auto& mail : mails) {
        EXPECT_EQ(mail.from, "<me@example.org>");
        EXPECT_NE(mail.data.find("From: Tidewell reminder me@example.org\r\n"), std::string::npos);
        EXPECT_NE(mail.data.find("Subject: Reminder: Budget <Q1> & more\r\n"), std::string::npos);
        EXPECT_NE(mail.data.find("Content-Type: text/html"), std::string::npos);
        // The blank line ends the headers; the decoder is handed its four line-end characters
        // ahead of the encoded text.
        std::string body = Base64Decode(mail.data.substr(mail.data.find("\r\n\r\n")));
        EXPECT_EQ(body, ReadFile("tests/data/remindermail_full.html"));
    }
    const auto& messages = context.folders->FindOutbox()->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].result, kINetMailSent);
    EXPECT_EQ(messages[1].sender, "Tidewell reminder me@example.org");
}

TEST_F(ReminderMail, NothingIsSentWithoutRootOutboxRecipientOrLibrary) {
    smtptest::SmtpSink sink;
    // Each row takes away one thing a mail needs. In the last one the message reaches the outbox
    // before the library is found unusable, hence the 1.
    struct Row {
        const char* name;
        bool folders;
        const char* root;
        bool outbox;
        const char* own;
        const char* library;
        size_t inOutbox;  // messages put into the outbox
    } rows[] = {{"no mail settings", false, "", true, "", "pnet", 0},
                {"empty mail root", true, "", true, "me@example.org", "pnet", 0},
                {"no outbox", true, "mail://root", false, "me@example.org", "pnet", 0},
                {"no recipient", true, "mail://root", true, "", "pnet", 0},
                {"no internet library", true, "mail://root", true, "me@example.org",
                 "pnet_without_mailer", 1}};
    for (const Row& row : rows) {
        // A new context for each row, so the outbox count starts at zero.
        Context local("tw505");
        if (row.folders) {
            MailSettings settings{row.root, row.own, row.outbox, {sink.Url(), "", "", 10}};
            local.folders = std::make_unique<MailFolders>(settings);
        }
        local.library = std::make_unique<TwInternetLibrary>(row.library);
        TwSendReminderMail(local, full, kFormUrl, 0);
        MailOutbox* outbox = local.folders ? local.folders->FindOutbox() : nullptr;
        EXPECT_EQ(outbox ? outbox->Messages().size() : 0u, row.inOutbox) << row.name;
        if (outbox && row.inOutbox) {
            EXPECT_EQ(outbox->Messages()[0].body, nullptr) << row.name << ": no body made";
        }
    }
    // Checked once for all rows: not even a connection was opened.
    EXPECT_EQ(sink.Connections(), 0);
}

}  // namespace
