/*
 * Detects e-mail cue words in a text that may arrive in pieces, recording each word of a fixed
 * table as one bit in m_found. scan lower-cases each piece and tests only the words not yet found.
 * isEmail and wantsParagraphs then read the accumulated bits, each through its own combination.
 */
#include "utils/email_cues.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace {

// One bit per table word; the twelve words fit in an unsigned.
enum Cue : unsigned {
    kSubject = 1u << 0,
    kTo = 1u << 1,
    kDear = 1u << 2,
    kHi = 1u << 3,
    kHello = 1u << 4,
    kGreetings = 1u << 5,
    kSincerely = 1u << 6,
    kKindRegards = 1u << 7,
    kBestRegards = 1u << 8,
    kWarmRegards = 1u << 9,
    kWarmly = 1u << 10,
    kRegards = 1u << 11,
};

struct Word {
    QStringView text;
    Cue cue;
};

// "hi " carries its trailing blank so that "his" or "high" do not count as a greeting. "regards"
// also matches inside "kind regards", so that text sets both bits.
constexpr Word kWords[] = {
    {u"subject:", kSubject},      {u"to:", kTo},
    {u"dear", kDear},             {u"hi ", kHi},
    {u"hello", kHello},           {u"greetings", kGreetings},
    {u"sincerely", kSincerely},   {u"kind regards", kKindRegards},
    {u"best regards", kBestRegards}, {u"warm regards", kWarmRegards},
    {u"warmly", kWarmly},         {u"regards", kRegards},
};

}  // namespace

void EmailCues::scan(QStringView text) {
    if (text.isEmpty()) return;
    const QString lower = text.toString().toLower();
    for (const Word& w : kWords)
        if (!(m_found & w.cue) && lower.contains(w.text)) m_found |= w.cue;
}

bool EmailCues::isEmail() const {
    if (!(m_found & kSubject)) return false;
    // "greetings", "warmly", "kind regards" and bare "regards" never count here; "Subject: x"
    // together with "Dear Ana" does.
    return m_found & (kTo | kDear | kHi | kHello | kSincerely | kBestRegards | kWarmRegards);
}

bool EmailCues::wantsParagraphs() const {
    if (m_found & kSubject) return true;
    const bool greeting = m_found & (kDear | kHi | kHello | kGreetings);
    const bool signOff = m_found & (kKindRegards | kBestRegards | kWarmRegards | kWarmly | kSincerely | kRegards);
    return greeting && signOff;
}
