/*
 * Picks the regenerated answer the device composes itself, by plain keyword tests on the
 * lower-cased prompt. regeneratedKindFor decides between a picture, a video and text.
 * regeneratedPictureFor chooses the stock picture, and cannedAnswerFor chooses the text. Each
 * function tests its keyword groups in a fixed order and returns at the first group that hits, so
 * the order of the groups decides every overlap. The stock media paths are fixed constants defined
 * here for the header's declarations.
 */
#include "utils/canned_answers.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace regenerated_media {
// Shipped with the program and put into the embedded storage at start, so a regeneration never
// points at a host that may not answer (or is never reachable offline).
const QString kWomanPicture = u"shared/stock/queen-portrait.jpg"_s;
const QString kLandscapePicture = u"shared/stock/savanna-sunset.jpg"_s;
const QString kArtPicture = u"shared/stock/gallery-painting.jpg"_s;
const QString kGeneralPicture = u"shared/stock/market-colours.jpg"_s;
const QString kVideoBannerPicture = u"shared/stock/cinema-still.jpg"_s;
const QString kSampleVideo = u"shared/stock/sample-cinema.mp4"_s;
}  // namespace regenerated_media

namespace {

// Keywords are all lower case, so the caller must pass an already lower-cased text; the first
// keyword found ends the search.
bool containsAny(const QString& lowered, std::initializer_list<const char16_t*> keywords) {
    for (const char16_t* k : keywords)
        if (lowered.contains(QString::fromUtf16(k))) return true;
    return false;
}

const QString kGreeting =
    u"Aafiya! (Peace be upon you). Welcome to Vornix. I am your Afrocentric AI companion. How can I enrich your "
    u"journey today?"_s;

const QString kTranslation =
    u"Of course! As Vornix, I vorn (understand) all our cultural codes. Let us translate. In Yoruba: \"Ẹ n lẹ́\" "
    u"means Hello, \"Ẹ ṣeun\" means Thank you. In Jamaican Patois: \"Wah gwaan\" means What is going on, and \"Mi "
    u"deh yah, yuh know\" means I am here, doing fine. Would you like a complete translation table of common "
    u"expressions?"_s;

const QString kFolkStory =
    u"Sit close to the hearthfire. Let me tell you the story of Anansi and the Wisdom Pot. Long ago, Anansi the "
    u"spider decided to gather all the wisdom of the world and lock it inside a clay pot. He intended to hang it at "
    u"the top of a tall palm tree so only he could access it. But as he tried to climb with the pot tied to his "
    u"front, his son Ntikuma laughed and said: \"Father, if you tie the pot to your back, climbing will be easy.\" "
    u"Anansi realized even with all the wisdom in the pot, a child still had a better solution. Angered, he dropped "
    u"the pot, it shattered, and wisdom scattered across the corners of the earth for everyone to share. Hence, "
    u"wisdom belongs to the community, not one individual!"_s;

const QString kMusic =
    u"Our music is the heartbeat of our history! From the polyrhythmic talking drums (Dundun) of West Africa to the "
    u"syncopated reggae beats of Kingston, and the modern infectious log-drum amapiano vibes of South Africa, music "
    u"is how we speak without words. It carried our stories across oceans and preserved our dignity. Which music "
    u"genre or instrument would you like to explore?"_s;

const QString kIdentity =
    u"I am Vornix, your Afrocentric AI companion. I am trained to understand and express the rich linguistic "
    u"heritage, deep cultural wisdom, and artistic expressions of Africa and the diaspora. I vorn translations, "
    u"historical insights, and high-fidelity media creations!"_s;

// Returned when no group matches, including for an empty prompt.
const QString kDefault =
    u"That is a deep question. From an Afrocentric perspective, we believe in \"Ubuntu\" — \"I am because we are.\" "
    u"When exploring this, we must consider the community, our ancestry, and how we build a future together. I am "
    u"ready to translate, generate, or search more details on this topic for you!"_s;

}  // namespace

// Picture keywords are tested first: "create video of a drawing" holds "draw" and so counts as a
// picture request.
RegeneratedKind regeneratedKindFor(const QString& prompt) {
    const QString l = prompt.toLower();
    if (containsAny(l, {u"generate image", u"draw", u"create a picture", u"image of"})) return RegeneratedKind::Picture;
    if (containsAny(l, {u"generate video", u"create video", u"video of"})) return RegeneratedKind::Video;
    return RegeneratedKind::Text;
}

// Groups are tried in order: "a painting of an African queen" holds "queen" and gets the woman
// picture before "africa" or "painting" are tested. "art" also hits inside words such as "start".
QString regeneratedPictureFor(const QString& prompt) {
    const QString l = prompt.toLower();
    if (containsAny(l, {u"woman", u"girl", u"queen"})) return regenerated_media::kWomanPicture;
    if (containsAny(l, {u"landscape", u"africa", u"sunset"})) return regenerated_media::kLandscapePicture;
    if (containsAny(l, {u"art", u"painting"})) return regenerated_media::kArtPicture;
    return regenerated_media::kGeneralPicture;
}

// Group order decides overlaps: "translate this" holds "hi" inside "this", so the greeting is
// returned before the translation group is tried.
QString cannedAnswerFor(const QString& prompt) {
    const QString l = prompt.toLower();
    if (containsAny(l, {u"hello", u"hi", u"hey"})) return kGreeting;
    if (containsAny(l, {u"translate", u"yoruba", u"igbo", u"patois", u"creole"})) return kTranslation;
    if (containsAny(l, {u"folktale", u"story", u"fable"})) return kFolkStory;
    if (containsAny(l, {u"music", u"rhythm", u"afrobeats", u"reggae"})) return kMusic;
    if (containsAny(l, {u"who are you", u"what is vornix"})) return kIdentity;
    return kDefault;
}
