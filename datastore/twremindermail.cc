/*
 * Writes the reminder for a calendar event as an HTML mail and puts it in the outbox.
 * TwSendReminderMail settles the recipient, queues the header, then builds the body and attaches
 * it to the queued message before asking for it to be sent. The wording comes from string
 * resources with $(...) marks that are filled from the event. Texts are escaped piece by piece as
 * they are added, so markup in a title or a name shows as plain text.
 */
#include "datastore/twremindermail.h"

#include "datastore/twalarmcontext.h"
#include "datastore/twalarmevent.h"
#include "datastore/twalarmtexts.h"
#include "platform/base/resourcemanager.h"
#include "platform/doc/htmltext.h"
#include "platform/doc/mailfolders.h"

namespace {

// The quotation marks belong to the mark, so they are cut out with it; DateLine puts its own pair
// inside the link.
constexpr std::string_view kTitleMark = "\"$(TITLE)\"";

std::string Text(TwAlarmContext& context, uint16_t number) {
    return context.GetResources().GetString(number).ToUtf8();
}

std::string Escaped(std::string_view text) {
    std::string out;
    HtmlWriteEscaped(out, text);
    return out;
}

// `<A href="url">`: the URL quoted and escaped; a browser reads back the same URL.
std::string Anchor(const ZepString& url) {
    return "<A href=\"" + Escaped(url.ToUtf8()) + "\">";
}

// Fills in the times and dates first, then splits the line at the title mark and sets the link
// between the halves. The title is added after the replacements, so a title that itself contains
// "$(ENDDATE)" stays as typed.
std::string DateLine(TwAlarmContext& context, const TwAlarmEvent& event, const ZepString& formUrl) {
    const DateTime start = event.GetStartDate();
    const DateTime end = event.GetEndDate();
    std::string line = Text(context, kTwMailDateLineText);
    line = TwReplaceAll(std::move(line), "$(STARTTIME)", TwLocaleTimeText(start.time));
    line = TwReplaceAll(std::move(line), "$(STARTDATE)", TwLocaleDateText(start.date));
    line = TwReplaceAll(std::move(line), "$(ENDDATE)", TwLocaleDateText(end.date));
    line = TwReplaceAll(std::move(line), "$(ENDTIME)", TwLocaleTimeText(end.time));
    // A text without the quoted title mark still gets the link, after the whole line.
    size_t mark = line.find(kTitleMark);
    // For the text "Event \"$(TITLE)\" today" the part before is "Event " and the part after "
    // today"; the ten characters of the mark are dropped. Without a mark the part after is empty.
    std::string before = mark == std::string::npos ? line : line.substr(0, mark);
    std::string after = mark == std::string::npos ? "" : line.substr(mark + kTitleMark.size());
    // The halves are escaped separately from the anchor; escaping the joined line would turn the
    // link's own tags into text.
    std::string out = Escaped(before);
    out += "\n" + Anchor(formUrl);
    out += Escaped("\"" + event.GetTitle().ToUtf8() + "\"");
    out += "</A>\n";
    out += Escaped(after);
    return out;
}

std::string Label(TwAlarmContext& context, const char16_t* property) {
    // A property without a label still gives the colon.
    return Escaped(context.GetEventLabel(ZepString(property)).value_or(ZepString()).ToUtf8() + ":");
}

}  // namespace

// The subject is plain text for the mail header, so it isn't escaped here; the HTML builder
// escapes it when it repeats it as the page title.
std::string TwReminderSubject(TwAlarmContext& context, const TwAlarmEvent& event) {
    return TwReplaceAll(Text(context, kTwMailSubjectText), "$(ARG1)", event.GetTitle().ToUtf8());
}

std::string TwBuildReminderHtml(TwAlarmContext& context, const TwAlarmEvent& event,
                                const ZepString& formUrl, const std::string& subject) {
    std::string html;
    // Only a starting capacity to save reallocations; longer mails grow past it.
    html.reserve(512);
    html += "<HTML><HEAD><TITLE>" + Escaped(subject) + "</TITLE></HEAD><BODY>\n";
    html += "<BIG>" + Escaped(Text(context, kTwMailHeadingText)) + "</BIG>\n<P>\n";
    html += DateLine(context, event, formUrl);
    // This one label decides about all three blocks: without a label for Description, participants
    // and links are left out too.
    if (context.GetEventLabel(ZepString(u"Description"))) {
        const ZepString description = event.GetDescription();
        if (!description.IsEmpty()) {
            html += "\n<P>\n<DL><DT><B>\n" + Label(context, u"Description") + "\n</B><DD>\n";
            html += Escaped(description.ToUtf8()) + "\n</DL>";
        }
        // Empty names are dropped before the heading is written, so a list of nothing but empty
        // names leaves no bare heading. The links below are handled likewise.
        std::vector<ZepString> names;
        for (const ZepString& name : event.GetParticipantNames())
            if (!name.IsEmpty())
                names.push_back(name);
        if (!names.empty()) {
            html += "\n<P>\n<DL><DT><B>" + Label(context, u"Participants") + "</B><DD>\n";
            for (const ZepString& name : names)
                html += Escaped(name.ToUtf8()) + "<BR>\n";
            html += "</DL>";
        }
        std::vector<TwAlarmLink> links;
        for (const TwAlarmLink& link : event.GetLinks())
            if (!link.name.IsEmpty())
                links.push_back(link);
        if (!links.empty()) {
            html += "\n<P>\n<DL><DT><B>" + Label(context, u"Links") + "</B><DD>\n";
            for (const TwAlarmLink& link : links)
                html += Anchor(link.url) + Escaped(link.name.ToUtf8()) + "</A><BR>\n";
            html += "</DL>";
        }
    }
    html += "</P></BODY></HTML>\n";
    return html;
}

// Each return before PutMessage leaves the outbox untouched: no mail folders or root URL, no
// outbox, or no address to send to.
void TwSendReminderMail(TwAlarmContext& context, const TwAlarmEvent& event,
                        const ZepString& formUrl, int16_t reminderIndex) {
    MailFolders* folders = context.GetMailFolders();
    if (!folders || folders->GetRootUrl().empty())
        return;
    MailOutbox* outbox = folders->FindOutbox();
    if (!outbox)
        return;
    const std::string own = folders->GetOwnAddress();
    std::string recipient;
    const std::vector<TwAlarmReminder> reminders = event.GetReminders();
    // The reminder's action text serves as the address. A negative index, one past the end (2 with
    // two reminders) or an empty action falls back to the user's own address.
    if (reminderIndex >= 0 && static_cast<size_t>(reminderIndex) < reminders.size())
        recipient = reminders[static_cast<size_t>(reminderIndex)].action.ToUtf8();
    if (recipient.empty())
        recipient = own;
    if (recipient.empty())
        return;

    MailOutboxMessage header;
    header.recipient = recipient;
    // Without an own address the sender stays empty, and the mail can still go out when the
    // reminder names a recipient.
    header.sender = own.empty() ? "" : Text(context, kTwMailSenderText) + " " + own;
    header.subject = TwReminderSubject(context, event);
    // Copied before the header is moved away in the next statement; the HTML title is made from
    // this copy, so it matches the mail's subject.
    const std::string subject = header.subject;
    const size_t message = outbox->PutMessage(std::move(header));

    // Without the library the message stays in the outbox without a body; it is never sent.
    std::unique_ptr<INetSession> session = context.GetInternetLibrary().NewSession();
    if (!session)
        return;
    std::unique_ptr<INetBodyFactory> factory = session->NewBodyFactory();
    std::unique_ptr<INetMessageBody> body = factory->Create();
    const std::string html = TwBuildReminderHtml(context, event, formUrl, subject);
    body->SetContentType("text/html");
    body->SetBody(html.data(), html.size());
    // The number from PutMessage ties the body to its header. The content must be in place before
    // RequestSend, and the body belongs to the outbox after the move.
    outbox->PutContent(message, std::move(body));
    outbox->RequestSend(*session);
}
