#include "backend/functions/support_agent.h"

#include <QList>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {
struct Topic {
    QStringList keywords;
    QString answer;
};
}  // namespace

QString SupportAgent::reply(const QString& message) {
    const QString text = message.trimmed();
    if (text == u"Accept"_s)
        return u"Thank you for accepting. I am **Vorn**, the automatic support agent of this installation: my answers "
               u"come from a fixed set of help texts on this computer, and nothing you write here leaves it. You can "
               u"ask about your account, passwords, sign-in sessions, your data, or anything that is not working as "
               u"expected."_s;
    static const QList<Topic> topics{
        {{u"password"_s, u"reset"_s, u"forgot"_s},
         u"To change your password, open **Settings → Privacy → Change password**. If you cannot sign in, use "
         u"**Forgot password?** on the sign-in page: we send a reset code to your e-mail address. For your "
         u"safety, a password change needs a recent sign-in; sign in again if you are asked to."_s},
        {{u"delete"_s, u"close my account"_s, u"remove my account"_s},
         u"You can delete your account under **Settings → Account → Delete account**. This removes your profile, "
         u"your conversations, projects and uploaded files for good. If you only want a copy of your data first, "
         u"use **Settings → Privacy → Export data**."_s},
        {{u"export"_s, u"download my data"_s, u"my data"_s, u"import"_s},
         u"Your data is yours: **Settings → Privacy → Export data** builds a JSON archive of your profile, "
         u"conversations and projects for a time range you choose. **Import data** reads conversations exported "
         u"from another assistant as JSON or text."_s},
        {{u"session"_s, u"device"_s, u"logged in"_s, u"signed in"_s, u"log out"_s, u"logout"_s},
         u"Every sign-in is listed under **Settings → Account → Sessions**. Choose **End session** on a device "
         u"you do not recognise; it is signed out the next time it is used."_s},
        {{u"bug"_s, u"error"_s, u"crash"_s, u"not working"_s, u"broken"_s, u"slow"_s},
         u"Sorry about that. I am an automatic agent and cannot look into it myself. To tell a person, use "
         u"**Send us an email** on the support page or **Settings → Feedback** (you can add a screenshot there): "
         u"say what you did just before it happened and what you saw, with the exact message."_s},
        {{u"language"_s, u"translate"_s, u"yoruba"_s, u"swahili"_s, u"patois"_s},
         u"You can choose the languages you speak under **Settings → Language**; the one marked active is used "
         u"for the interface and for answers. Vornix understands 31 languages."_s},
        {{u"price"_s, u"billing"_s, u"payment"_s, u"subscription"_s, u"refund"_s},
         u"Vornix does not charge you through this application. If you were billed somewhere, send us the "
         u"receipt by e-mail from the support page and we will look into it."_s},
    };
    const QString lower = text.toLower();
    for (const Topic& t : topics)
        for (const QString& k : t.keywords)
            if (lower.contains(k)) return t.answer;
    return u"Thanks for your message. I am an automatic agent and have no answer for this one; your message stays "
           u"in this conversation on this computer and is not sent anywhere. To reach a person, use **Send us an "
           u"email** on the support page."_s;
}

}  // namespace backend::functions
