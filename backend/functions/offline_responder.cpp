/*
 * Picks the answers given without a model. Both functions lower-case the prompt and run ordered
 * substring tests through containsAny, so the first matching group decides and later groups are
 * never tried. cannedAnswer returns a fixed text, while kindOf only classifies the request as
 * text, picture or video.
 */
#include "backend/functions/offline_responder.h"

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {

// True when any of the words occurs anywhere in the already lower-cased text. The words are
// matched as plain substrings, not whole words, and an empty list gives false.
bool containsAny(const QString& lower, std::initializer_list<const char16_t*> words) {
    for (const char16_t* w : words)
        if (lower.contains(QStringView(w))) return true;
    return false;
}

}  // namespace

// Case is folded once here so that every keyword below can be written in lower case; for example
// "Make a PowerPoint" becomes "make a powerpoint" and matches the deck group.
QString OfflineResponder::cannedAnswer(const QString& prompt) {
    const QString l = prompt.toLower();
    // A request naming a kind of file gets one fixed sample of it, so every answer card can be seen
    // without a model.
    if (containsAny(l, {u"slide", u"presentation", u"deck", u"pptx", u"powerpoint"}))
        return uR"TXT(Here is your slide deck:
```json
{"title": "Rhythms of the Diaspora", "slides": [{"title": "Roots", "bullets": ["Talking drums carried messages between villages", "Call and response shaped the songs"]}, {"title": "Crossings", "bullets": ["Rhythms travelled across the Atlantic", "New instruments met old patterns"]}, {"title": "Today", "bullets": ["Afrobeats, reggae and amapiano share one heartbeat"]}]}
```
Open the preview to step through the slides.)TXT"_s;
    // Checked only after the deck group, so a prompt naming both a presentation and a spreadsheet
    // gets the deck. The sample is a csv block whose first line carries the title.
    if (containsAny(l, {u"spreadsheet", u"excel", u"xlsx", u"csv", u"table of"}))
        return uR"TXT(Here is your spreadsheet:
```csv
Title: Festival Budget
Item,Cost,Notes
Stage,1200,Rented for two days
Sound,800,Includes an engineer
Food,650,"Jollof, plantain and drinks"
```
Download it to open it in your spreadsheet program.)TXT"_s;
    // The Word sample is HTML inside an html-docx block; the ".doc" keyword also matches ".docx".
    if (containsAny(l, {u"word document", u"docx", u".doc", u"word file"}))
        return uR"TXT(Here is your Word document:
```html-docx
<h1>Community Garden Plan</h1>
<p>The garden brings neighbours together around food &amp; shared work.</p>
<h2>Steps</h2>
<ul><li>Find a plot</li><li>Gather volunteers</li><li>Plant in the rainy season</li></ul>
```
)TXT"_s;
    // Reached only when none of the deck, spreadsheet or Word keywords occurs; the sample is HTML
    // in an html-pdf block.
    if (containsAny(l, {u"pdf"}))
        return uR"TXT(Here is your PDF document:
```html-pdf
<h1>Reading List: African Literature</h1>
<p>Things Fall Apart by Chinua Achebe.</p>
<p>Half of a Yellow Sun by Chimamanda Ngozi Adichie.</p>
<p>Petals of Blood by Ngugi wa Thiong'o.</p>
```
)TXT"_s;
    // The e-mail sample is the whole answer: one email block with subject, recipient and body, and
    // no text around it.
    if (containsAny(l, {u"email", u"e-mail", u"letter to"}))
        return uR"TXT(```email
Subject: Invitation to our cultural evening
To: friends@example.org

Dear friends,
We would love to see you at our cultural evening on Saturday.
There will be music, food and stories.

Warm regards,
Vornix
```)TXT"_s;
    // Code requests get a short python block. The file-kind groups come first, so "python code for
    // a spreadsheet" gets the spreadsheet sample.
    if (containsAny(l, {u"code", u"program", u"python", u"javascript"}))
        return uR"TXT(Here is a small program:
```python
def greet(name):
    return f"Akwaaba, {name}!"

print(greet("Ama"))
```
)TXT"_s;
    // From here on the answers are plain prose without a fenced block; the greeting group is
    // tested before translation, story, music and identity.
    if (containsAny(l, {u"hello", u"hi", u"hey"}))
        return uR"TXT(Aafiya! (Peace be upon you). Welcome to Vornix. I am your Afrocentric AI companion. How can I enrich your journey today?)TXT"_s;
    if (containsAny(l, {u"translate", u"yoruba", u"igbo", u"patois", u"creole"}))
        return uR"TXT(Of course! As Vornix, I vorn (understand) all our cultural codes. Let us translate. In Yoruba: "Ẹ n lẹ́" means Hello, "Ẹ ṣeun" means Thank you. In Jamaican Patois: "Wah gwaan" means What is going on, and "Mi deh yah, yuh know" means I am here, doing fine. Would you like a complete translation table of common expressions?)TXT"_s;
    if (containsAny(l, {u"folktale", u"story", u"fable"}))
        return uR"TXT(Sit close to the hearthfire. Let me tell you the story of Anansi and the Wisdom Pot. Long ago, Anansi the spider decided to gather all the wisdom of the world and lock it inside a clay pot. He intended to hang it at the top of a tall palm tree so only he could access it. But as he tried to climb with the pot tied to his front, his son Ntikuma laughed and said: "Father, if you tie the pot to your back, climbing will be easy." Anansi realized even with all the wisdom in the pot, a child still had a better solution. Angered, he dropped the pot, it shattered, and wisdom scattered across the corners of the earth for everyone to share. Hence, wisdom belongs to the community, not one individual!)TXT"_s;
    if (containsAny(l, {u"music", u"rhythm", u"afrobeats", u"reggae"}))
        return uR"TXT(Our music is the heartbeat of our history! From the polyrhythmic talking drums (Dundun) of West Africa to the syncopated reggae beats of Kingston, and the modern infectious log-drum amapiano vibes of South Africa, music is how we speak without words. It carried our stories across oceans and preserved our dignity. Which music genre or instrument would you like to explore?)TXT"_s;
    if (containsAny(l, {u"who are you", u"what is vornix"}))
        return uR"TXT(I am Vornix, your Afrocentric AI companion. I am trained to understand and express the rich linguistic heritage, deep cultural wisdom, and artistic expressions of Africa and the diaspora. I vorn translations, historical insights, and high-fidelity media creations!)TXT"_s;
    // Fallback for any prompt, including an empty one, that matches no group above.
    return uR"TXT(That is a deep question. From an Afrocentric perspective, we believe in "Ubuntu" — "I am because we are." When exploring this, we must consider the community, our ancestry, and how we build a future together. I am ready to translate, generate, or search more details on this topic for you!)TXT"_s;
}

// Only the two picture intents are read. Any other intent, including an empty one, leaves the
// decision to the prompt's keywords.
OfflineResponder::Kind OfflineResponder::kindOf(const QString& prompt, const QString& intent) {
    const QString l = prompt.toLower();
    if (intent == u"create_image"_s || intent == u"edit_image"_s ||
        containsAny(l, {u"generate image", u"draw", u"create a picture", u"image of"}))
        return Kind::Picture;
    // Reached only when no picture keyword matched, so "draw a video of dancers" is a picture;
    // anything else is text.
    if (containsAny(l, {u"generate video", u"create video", u"video of"})) return Kind::Video;
    return Kind::Text;
}

}  // namespace backend::functions
