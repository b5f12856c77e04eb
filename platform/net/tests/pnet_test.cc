/*
 * Tests the mail path through the built library as a program would use it: the fixture loads
 * "pnet", looks up its entry points by name and makes a session. Mails go to a local SmtpSink, and
 * the tests compare what it received with what was sent. The last test calls the header and base64
 * functions directly, without library or server.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ctl/dynamiclibrary.h"
#include "platform/net/inet.h"
#include "platform/net/mailmessage.h"
#include "platform/net/tests/smtpsink.h"

namespace {

using smtptest::Base64Decode;

// GetINetConfig and NewINetCoreMailer are in this list, so the library under test must be built
// without PNET_WITHOUT_CONFIG and PNET_WITHOUT_MAILER.
const char* const kEntryPoints[] = {"INetGlobalInitialize",   "INetGlobalCleanup",
                                    "GetINetConfig",          "NewINetSession",
                                    "NewPlugInManager",       "NewPlugInManager2",
                                    "NewINetFileDialog",      "NewINetHbci",
                                    "NewINetImapMailer",      "NewINetCoreFTPConnection",
                                    "NewINetCoreHTTPWrapper", "NewINetCoreLDAPWrapper",
                                    "NewINetCoreMailer"};

class Pnet : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded());
        // The global start comes before the first session, so libcurl is set up once the tests
        // send mail.
        reinterpret_cast<INetGlobalInitializeFunction>(
            library.GetFunction("INetGlobalInitialize"))();
        auto create =
            reinterpret_cast<INetNewSessionFunction>(library.GetFunction("NewINetSession"));
        session.reset(create());
        ASSERT_NE(session, nullptr);
    }
    std::unique_ptr<INetMessageBody> Body(const std::string& type, const std::string& text) {
        // The factory is a temporary and is gone after this statement; the body does not depend on
        // it.
        auto body = session->NewBodyFactory()->Create();
        body->SetContentType(type.c_str());
        body->SetBody(text.data(), text.size());
        return body;
    }

    // Declared before the session, so it is destroyed after it: the session's destructor is code
    // from this library.
    DynamicLibrary library{"pnet"};
    std::unique_ptr<INetSession> session;
};

TEST_F(Pnet, ExportsAllEntryPointsAndTheOthersAnswerNull) {
    for (const char* name : kEntryPoints)
        EXPECT_NE(library.GetFunction(name), nullptr) << name;
    // The lookup above only proves that the names exist; this one factory is also called to see
    // its null answer.
    auto mailer = reinterpret_cast<void* (*)()>(library.GetFunction("NewINetCoreMailer"));
    EXPECT_EQ(mailer(), nullptr);
}

TEST_F(Pnet, SendsOneMailToTheServer) {
    smtptest::SmtpSink sink;
    INetMailServer server{sink.Url(), "", "", 10};
    // The subject carries a CRLF followed by what would be a Bcc header if the break went through.
    INetMailEnvelope envelope{"me@example.org", "Reminder me@example.org", "you@example.org",
                              "Reminder: Café\r\nBcc: evil@example.org"};
    // A line with a lone dot ends the message in SMTP. The body travels as base64, which has no
    // dots, so it must arrive unchanged.
    std::string html = "<HTML>\n.\nline after a lone dot\n</HTML>\n";
    ASSERT_EQ(session->SendMail(server, envelope, *Body("text/html", html)), kINetMailSent);

    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    // The angle brackets are added by SendOverSmtp; the envelope holds the bare address.
    EXPECT_EQ(mails[0].from, "<me@example.org>");
    EXPECT_EQ(mails[0].to, (std::vector<std::string>{"<you@example.org>"}));
    const std::string& data = mails[0].data;
    EXPECT_NE(data.find("From: Reminder me@example.org\r\n"), std::string::npos);
    EXPECT_NE(data.find("To: you@example.org\r\n"), std::string::npos);
    EXPECT_NE(data.find("Content-Type: text/html; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_EQ(data.find("\r\nBcc:"), std::string::npos) << "a line break cannot add a header";
    // CR and LF each become a blank, hence the two blanks before "Bcc". The é makes the whole line
    // one encoded word, so the expected text is built by the same function.
    std::string subject = pnet::HeaderText("Reminder: Café  Bcc: evil@example.org");
    EXPECT_NE(data.find("Subject: " + subject + "\r\n"), std::string::npos);
    // Decoding may start at the blank line itself, because Base64Decode skips CR and LF.
    EXPECT_EQ(Base64Decode(data.substr(data.find("\r\n\r\n"))), html);
}

TEST_F(Pnet, LogsInWithTheConfiguredUser) {
    smtptest::SmtpSink sink;
    INetMailServer server{sink.Url(), "ann", "s3cret", 10};
    INetMailEnvelope envelope{"ann@example.org", "", "bob@example.org", "Hello"};
    testing::internal::CaptureStderr();
    ASSERT_EQ(session->SendMail(server, envelope, *Body("text/plain", "x")), kINetMailSent);
    // The password must not show up in anything the library prints while it logs in.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("s3cret"), std::string::npos);
    auto mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    // AUTH PLAIN carries "\0ann\0s3cret" in base64.
    EXPECT_EQ(Base64Decode(mails[0].auth.substr(mails[0].auth.find(' ') + 1)),
              std::string("\0ann\0s3cret", 11));
    EXPECT_EQ(mails[0].data.find("s3cret"), std::string::npos);
}

TEST_F(Pnet, RefusesBadAddressesAndReportsRefusals) {
    smtptest::SmtpSink sink;
    INetMailServer server{sink.Url(), "", "", 10};
    auto body = Body("text/plain", "x");
    // Each row has one bad address, so a pass cannot come from the other field.
    struct Row {
        const char* name;
        const char* from;
        const char* to;
    } rows[] = {{"empty recipient", "me@example.org", ""},
                {"line break", "me@example.org", "you@example.org\r\nRCPT TO:<x@y>"},
                {"angle bracket", "me@example.org>", "you@example.org"},
                {"empty sender", "", "you@example.org"}};
    for (const Row& row : rows) {
        INetMailEnvelope envelope{row.from, "", row.to, "s"};
        EXPECT_EQ(session->SendMail(server, envelope, *body), kINetMailBadAddress) << row.name;
    }
    EXPECT_EQ(sink.Connections(), 0) << "refused before any connection";

    // Here the address is well formed and the server itself says no with a 550, so the result is a
    // failed transfer rather than a bad address.
    smtptest::SmtpSink refusing(/*rejectRecipients=*/true);
    INetMailEnvelope envelope{"me@example.org", "", "you@example.org", "s"};
    EXPECT_EQ(session->SendMail({refusing.Url(), "", "", 10}, envelope, *body),
              kINetMailTransferFailed);
    // The address check passes, so it is the protocol limit in SendOverSmtp that makes this URL
    // fail.
    EXPECT_EQ(session->SendMail({"file:///etc/passwd", "", "", 10}, envelope, *body),
              kINetMailTransferFailed)
        << "only mail protocols";
}

TEST(MailMessage, HeaderTextAndBase64) {
    struct Row {
        const char* name;
        std::string in;
        std::string out;
    } rows[] = {{"ascii", "Plain text", "Plain text"},
                {"line breaks", "a\r\nb\nc", "a  b c"},
                {"utf-8", "Caf\xC3\xA9", "=?UTF-8?B?Q2Fmw6k=?="}};
    for (const Row& row : rows)
        EXPECT_EQ(pnet::HeaderText(row.in), row.out) << row.name;
    EXPECT_EQ(pnet::Base64Lines(""), "");
    EXPECT_EQ(pnet::Base64Lines("ab"), "YWI=\r\n");
    // 100 bytes become 136 base64 characters, so one line of 76 and one of 60.
    std::string long_text(100, 'x');
    std::string lines = pnet::Base64Lines(long_text);
    EXPECT_EQ(lines.find("\r\n"), 76u) << "lines of 76 characters";
    EXPECT_EQ(Base64Decode(lines), long_text);
}

}  // namespace
