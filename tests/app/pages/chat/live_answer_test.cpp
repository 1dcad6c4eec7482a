// The streamed answer: markers read and taken out before typing, the typewriter's pace, and text that
// never shows a marker or a half character, however the stream is cut into chunks.
#include "pages/chat/live_answer.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Calls tick() until it returns 0, which every test here reads as nothing left to type. The loop
// body is empty because each call already moves the shown text on by itself.
void typeAll(LiveAnswer& live) {
    while (live.tick() > 0) {}
}

// Fragments that must never be on screen.
bool showsMarkerFragment(const QString& shown) {
    // These are pieces of the IMG and VID markers and the opening of a markdown picture. Prose
    // such as snake_case or __bold__ matches none of them, so a match means a marker or a picture
    // reached the screen.
    return shown.contains(u"__I"_s) || shown.contains(u"__V"_s) || shown.contains(u"_IMG"_s) ||
           shown.contains(u"_VID"_s) || shown.contains(u"!["_s);
}

// One answer that uses every video marker: two progress lines, a scene list given as JSON, a plain
// URL and a merged one, plus a markdown picture inside the last line of prose.
const QString kVideoStream =
    u"__VID_GENERATING__\n__VID_ESTIMATE__:40\n__VID_PROGRESS__: Writing scenes\nHere is your clip.\n"
    u"__VID_MULTI_SCENE__:2\n__VID_SCENE_START__:1\n__VID_PROGRESS__: Scene 1 of 2 \n__VID_SCENE_DONE__:1\n"
    u"__VID_SCENES__:[\"https://m.test/s1.mp4\",\"https://m.test/s2.mp4\"]\n__VID_MERGING__\n"
    u"__VID_URL__:https://m.test/s1.mp4\n__VID_MERGED__:https://m.test/full.mp4\nEnjoy ![still](https://m.test/a.png) it!\n"_s;

}  // namespace

TEST(LiveAnswerMarkers, VideoStreamIsReadAndNoMarkerIsShown) {
    LiveAnswer live;
    // Nothing has been ticked yet when the markers are checked: appendChunk and finish alone have
    // read them all.
    live.appendChunk(kVideoStream);
    live.finish();
    const LiveMarkers& m = live.markers();
    EXPECT_TRUE(m.videoGenerating);
    EXPECT_FALSE(m.imageGenerating);
    EXPECT_TRUE(m.videoMerging);
    EXPECT_EQ(m.videoUrl, u"https://m.test/s1.mp4"_s);
    EXPECT_EQ(m.mergedVideoUrl, u"https://m.test/full.mp4"_s);
    // videoUrl keeps the __VID_URL__ value. generatedVideo() gives the merged URL when both are
    // present.
    EXPECT_EQ(m.generatedVideo(), u"https://m.test/full.mp4"_s);
    EXPECT_EQ(m.videoScenes, (QStringList{u"https://m.test/s1.mp4"_s, u"https://m.test/s2.mp4"_s}));
    EXPECT_EQ(m.progress, u"Scene 1 of 2"_s);  // the last one, trimmed
    EXPECT_FALSE(m.videoError);
    typeAll(live);
    // Marker lines leave no blank line behind. The removed picture leaves both of its neighbouring
    // spaces, hence the double space in "Enjoy  it!".
    EXPECT_EQ(live.displayed(), u"Here is your clip.\nEnjoy  it!"_s);
}

// Holds one stream, the bubble text expected once it is all typed, and the image URL and scene
// list the markers must yield. An empty QString or list means none.
struct MarkerCase {
    const char* name;
    QString stream;
    QString shown;  // the bubble's text once everything is typed
    QString imageUrl;
    QStringList scenes;
};

class LiveAnswerCases : public ::testing::TestWithParam<MarkerCase> {};

// Each case is fed as a single chunk and finished, so it checks how markers are read, not how the
// stream is cut.
TEST_P(LiveAnswerCases, BubbleTextAndMarkers) {
    LiveAnswer live;
    live.appendChunk(GetParam().stream);
    live.finish();
    typeAll(live);
    // bubbleText is compared, not displayed. In the progress and error cases the expected text
    // comes from a marker rather than from prose.
    EXPECT_EQ(live.bubbleText(), GetParam().shown);
    EXPECT_EQ(live.markers().imageUrl, GetParam().imageUrl);
    EXPECT_EQ(live.markers().videoScenes, GetParam().scenes);
}

// In these cases a second __IMG_URL__ does not replace the first. The error text keeps the space
// after its colon, giving two spaces after the prefix, and drops the "Working" before it. JSON
// that fails to parse gives no scenes, while numbers in the list become strings. An ftp value
// still takes its marker line out of the text. Markdown pictures go, but underscores in prose
// stay.
INSTANTIATE_TEST_SUITE_P(
    Streams, LiveAnswerCases,
    ::testing::Values(
        MarkerCase{"picture", u"__IMG_GENERATING__\n__IMG_URL__:https://p.test/x.png?w=2\nYour artwork"_s,
                   u"Your artwork"_s, u"https://p.test/x.png?w=2"_s, {}},
        MarkerCase{"first_picture_url_wins", u"__IMG_URL__:https://p.test/1.png\n__IMG_URL__:https://p.test/2.png\n"_s,
                   QString(), u"https://p.test/1.png"_s, {}},
        MarkerCase{"progress_alone_is_the_text", u"__VID_GENERATING__\n__VID_PROGRESS__: Rendering\n"_s,
                   u"Rendering"_s, QString(), {}},
        MarkerCase{"video_error", u"Working\n__VID_ERROR__: quota exceeded\n"_s,
                   u"Video Generation Failed:  quota exceeded"_s, QString(), {}},
        MarkerCase{"scenes_not_json", u"__VID_SCENES__:[not json]\nok"_s, u"ok"_s, QString(), {}},
        MarkerCase{"scenes_numbers_as_text", u"__VID_SCENES__:[1,2]\nok"_s, u"ok"_s, QString(), {u"1"_s, u"2"_s}},
        MarkerCase{"malformed_marker_line_dropped", u"A\n__VID_URL__:ftp://x\nB"_s, u"A\nB"_s, QString(), {}},
        MarkerCase{"trimmed_both_ends", u"\n\n   Hello world  \n\n"_s, u"Hello world"_s, QString(), {}},
        MarkerCase{"markdown_pictures_removed", u"a ![x](https://p.test/y.png) b"_s, u"a  b"_s, QString(), {}},
        MarkerCase{"underscores_in_prose_stay", u"snake_case and __bold__ text_"_s, u"snake_case and __bold__ text_"_s,
                   QString(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every way of cutting the stream into two or three chunks shows the same text in the end and never
// a piece of a marker on the way.
TEST(LiveAnswerChunks, NoCutShowsAMarkerFragment) {
    // The stream ends with "Done_", whose trailing underscore could still grow into a marker. The
    // expected text shows it is typed once the stream is finished.
    const QString stream = u"Intro line\n__IMG_GENERATING__\n__VID_PROGRESS__: 50%\nSee ![p](https://p.test/q.png)!\n"
                           u"__IMG_URL__:https://p.test/q.png\nDone_\n"_s;
    LiveAnswer whole;
    whole.appendChunk(stream);
    whole.finish();
    typeAll(whole);
    // The one-chunk result is the text every cut must reach in the end. Each display on the way
    // must be a prefix of it.
    const QString expected = whole.displayed();
    ASSERT_EQ(expected, u"Intro line\nSee !\nDone_"_s);
    // a runs over every cut point. With b equal to a there are two chunks; otherwise a middle
    // chunk of at most 7 characters makes three. Near the end qMin clamps b to the size, so the
    // last chunk is empty.
    for (qsizetype a = 1; a < stream.size(); ++a) {
        for (qsizetype b : {a, qMin(stream.size(), a + 7)}) {
            LiveAnswer live;
            // Each chunk is typed as far as it goes before the next one arrives. A marker cut in
            // two therefore sits at the end of what was received and must not show.
            auto feed = [&](const QString& chunk) {
                live.appendChunk(chunk);
                // Type as far as possible between chunks, checking every step.
                while (live.tick() > 0) {
                    ASSERT_FALSE(showsMarkerFragment(live.displayed())) << a << "/" << b << ": " << live.displayed().toStdString();
                    ASSERT_TRUE(expected.startsWith(live.displayed())) << a << "/" << b << ": " << live.displayed().toStdString();
                }
                // takeRewound staying false means a later chunk never made the shown text go back.
                EXPECT_FALSE(live.takeRewound()) << a << "/" << b;
            };
            feed(stream.left(a));
            if (b > a) feed(stream.mid(a, b - a));
            feed(stream.mid(b));
            live.finish();
            typeAll(live);
            ASSERT_EQ(live.displayed(), expected) << "cut at " << a << "/" << b;
        }
    }
}

TEST(LiveAnswerTypewriter, StepsByWhatIsLeftAndNeverSplitsASurrogatePair) {
    LiveAnswer live;
    // No finish() is called here. Plain text without markers is typed to its end while the stream
    // is still open.
    live.appendChunk(QString(150, u'x'));
    QList<qsizetype> steps;
    while (qsizetype n = live.tick()) steps << n;
    // 150 → 8s while more than 100 wait (7 steps to 94), 4s while more than 40 (14 steps to 38), then 1s.
    EXPECT_EQ(steps.count(8), 7);
    EXPECT_EQ(steps.count(4), 14);
    // The three counts add up to 150: 7×8 + 14×4 + 38×1.
    EXPECT_EQ(steps.count(1), 38);

    LiveAnswer emoji;
    // The string is 117 UTF-16 units, with the emoji pairs at 61–66. After three steps of 8 (24
    // shown), steps of 4 would stop at 64, whose last unit is the high half of the second emoji,
    // so the step there must not end on it.
    emoji.appendChunk(u"a"_s + QString(60, u'b') + u"😀😀😀"_s + QString(50, u'c'));
    while (emoji.tick() > 0) {
        const QString& shown = emoji.displayed();
        // Only the last unit is checked: a high surrogate there is half of a character.
        ASSERT_FALSE(shown.back().isHighSurrogate()) << shown.size();
    }
}

TEST(LiveAnswerTypewriter, ResetStartsAfresh) {
    LiveAnswer live;
    live.appendChunk(u"__IMG_GENERATING__\nfirst"_s);
    live.finish();
    // reset after finish clears the raw text and the markers, so the next chunk starts a new
    // answer.
    live.reset();
    EXPECT_TRUE(live.raw().isEmpty());
    EXPECT_FALSE(live.markers().imageGenerating);
    live.appendChunk(u"second"_s);
    typeAll(live);
    // The new answer types out whole, with nothing kept from "first".
    EXPECT_EQ(live.displayed(), u"second"_s);
}
