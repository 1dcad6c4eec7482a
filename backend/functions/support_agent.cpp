/*
 * Answers a support message with one fixed Markdown text, with no state beyond a topic table built
 * on the first call. A message that is exactly "Accept" once trimmed gets the greeting. Any other
 * message is lowercased and searched for each topic's keywords in table order, and the first topic
 * with a hit supplies the answer. A message that matches nothing, including an empty one, gets the
 * closing text.
 */
#include "backend/functions/support_agent.h"

#include <QList>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {
// One table entry: a keyword found anywhere in the message selects the answer.
struct Topic {
    QStringList keywords;
    QString answer;
};
}  // namespace

QString SupportAgent::reply(const QString& message) {
    // Trimming lets " Accept\n" still get the greeting; the comparison is case-sensitive, so
    // "accept" goes on to the keyword search, matches nothing and gets the closing text.
    const QString text = message.trimmed();
    if (text == u"Accept"_s)
        return u"Thank you for accepting. I am **Vorn**, the automatic support agent of this installation: my answers "
               u"come from a fixed set of help texts on this computer, and nothing you write here leaves it. You can "
               u"ask about your account, passwords, sign-in sessions, your data, or anything that is not working as "
               u"expected."_s;
    // Table order decides overlaps because the first hit wins: "password reset is broken" contains
    // "broken" in the first entry and gets the fault answer, not the password one. A
    // function-local static is built once, on first use.
    static const QList<Topic> topics{
        // A fault report is answered as one, whatever it was about.
        {{u"bug"_s, u"error"_s, u"crash"_s, u"not working"_s, u"broken"_s, u"slow"_s},
         u"Sorry about that. I am an automatic agent and cannot look into it myself. You can report it in "
         u"**Settings → Feedback** (with a screenshot if you like), which keeps the report in this installation, "
         u"or e-mail it with **Send us an email** on the support page when this installation has a support "
         u"address. Say what you did just before it happened and what you saw, with the exact message."_s},
        {{u"password"_s, u"reset"_s, u"forgot"_s},
         u"To change your password, open **Settings → Privacy** and choose **Change** beside *Password*; the "
         u"change asks for your current password. If you cannot sign in, use **Forgot Password?** on the sign-in "
         u"page. This installation sends no e-mail: the reset message, with its code and a link to a page where "
         u"you choose a new password, is written to the outbox log in the application's data folder, which only "
         u"your user account on this computer can read."_s},
        {{u"delete"_s, u"close my account"_s, u"remove my account"_s},
         u"You can delete your account under **Settings → Account → Delete Account**. This removes your profile, "
         u"your conversations, projects and uploaded files for good. If you only want a copy of your data first, "
         u"use **Settings → Privacy → Export Data**."_s},
        {{u"export"_s, u"download my data"_s, u"my data"_s, u"import"_s},
         u"Your data is yours: **Settings → Privacy → Export Data** builds a JSON archive of your profile, "
         u"conversations and projects for a time range you choose. **Import Data** reads conversations exported "
         u"from another assistant as JSON or text."_s},
        {{u"session"_s, u"device"_s, u"logged in"_s, u"signed in"_s, u"log out"_s, u"logout"_s},
         u"Every sign-in is listed under **Settings → Account → Sessions**. Choose **End Session** on a device "
         u"you do not recognise; it is signed out the next time it is used."_s},
        {{u"language"_s, u"translate"_s, u"yoruba"_s, u"swahili"_s, u"patois"_s},
         u"You can choose the languages you speak under **Settings → Language**; the one marked active is used "
         u"for the interface and for answers. Vornix understands 31 languages."_s},
        {{u"price"_s, u"billing"_s, u"payment"_s, u"subscription"_s, u"refund"_s},
         u"Vornix does not charge you through this application. If you were billed somewhere, e-mail the receipt "
         u"with **Send us an email** on the support page when this installation has a support address."_s},
    };
    // Every keyword is lowercase, so lowering the message makes matching case-insensitive.
    // Matching is by substring, not whole words: "errors" hits "error", and "importance" hits
    // "import".
    const QString lower = text.toLower();
    for (const Topic& t : topics)
        for (const QString& k : t.keywords)
            if (lower.contains(k)) return t.answer;
    // Reached when no keyword of any topic is contained in the message.
    return u"Thanks for your message. I am an automatic agent and have no answer for this one; your message stays "
           u"in this conversation on this computer and is not sent anywhere. To reach a person, use **Send us an "
           u"email** on the support page."_s;
}

}  // namespace backend::functions
