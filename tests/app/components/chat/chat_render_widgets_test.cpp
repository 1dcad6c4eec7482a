/*
 * Tests the answer view that buildParsedContent returns, which splits an answer into text pieces
 * and code cards: the blinking cursor shown while streaming, widgets kept while text grows, pieces
 * stacked at exact heights, long answers measured only as they are painted, pictures that load
 * late, and where tapped links go. Then the thinking loader's titles and lines under a manual
 * clock, the cursor's fade and rocking, and the read-only banner's button. Animated parts advance
 * only through kit::ScopedManualClock, so their timing checks are exact. Tests that call snapshot
 * also write pictures, but only when VORNIX_RENDER_SNAPSHOTS names a folder.
 */
#include "components/chat/read_only_banner.h"
#include "theme/app_theme.h"
#include "components/chat/vorn_blinking_cursor.h"
#include "components/chat/vorn_thinking_loader.h"
#include "kit/async/clock.h"
#include "kit/markdown/markdown_view.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/network_image_cache.h"
#include "tests/kit/widgets/test_media_server.h"
#include "tests/support/await.h"
#include "utils/build_parsed_content.h"

#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sizes the widget to its height for the width when it has one, otherwise to its hint's height,
// and activates the layout so the children are placed before rendering. The image is filled first
// because a new QImage holds undefined pixels.
void snapshot(QWidget& w, int width, const QColor& bg, const QString& name) {
    const QString dir = qEnvironmentVariable("VORNIX_RENDER_SNAPSHOTS");
    if (dir.isEmpty()) return;
    w.resize(width, w.hasHeightForWidth() ? w.heightForWidth(width) : w.sizeHint().height());
    if (w.layout()) w.layout()->activate();
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(bg);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QDir().mkpath(dir);
    img.save(dir + u"/chat_"_s + name + u".png"_s);
}

// One fixed family and pixel size, so a streamed view and a fresh one are measured with the same
// font.
QFont answerFont() {
    QFont f(u"Noto Sans"_s);
    f.setPixelSize(15);
    return f;
}

// The two callbacks record each tapped picture URL and link URL into the given lists; a null list
// drops them.
ParsedContentView* build(const QString& text, bool streaming, QStringList* pictures = nullptr,
                         QStringList* links = nullptr) {
    return buildParsedContent(
        text, answerFont(), Qt::black, false, streaming,
        [pictures](const QString& u) { if (pictures) pictures->append(u); },
        [links](const QString& u) { if (links) links->append(u); });
}

TEST(ParsedContent, EmptyAnswerShowsOnlyTheCursorWhileStreaming) {
    std::unique_ptr<ParsedContentView> live(build(u""_s, true));
    EXPECT_EQ(live->pieceCount(), 0);
    EXPECT_NE(live->cursor(), nullptr);
    std::unique_ptr<ParsedContentView> done(build(u""_s, false));
    EXPECT_EQ(done->pieceCount(), 0);
    EXPECT_EQ(done->cursor(), nullptr);
}

// Text, code fence and more text give three pieces, the last one text, so a cursor follows it.
// When the fence ends the answer, the last piece is a card and no cursor is shown. A finished
// answer has no cursor at all.
TEST(ParsedContent, CursorFollowsTextButNeverACard) {
    std::unique_ptr<ParsedContentView> text(build(u"Intro\n```js\nx\n```\nmore"_s, true));
    EXPECT_EQ(text->pieceCount(), 3);
    EXPECT_NE(text->cursor(), nullptr);
    std::unique_ptr<ParsedContentView> card(build(u"Intro\n```js\nx\n```"_s, true));
    EXPECT_EQ(card->pieceCount(), 2);
    EXPECT_EQ(card->cursor(), nullptr);
    std::unique_ptr<ParsedContentView> finished(build(u"Intro"_s, false));
    EXPECT_EQ(finished->cursor(), nullptr);
}

// Grows the answer three characters at a time. The first text widget and, once three pieces exist,
// the code card must stay the same objects, not be rebuilt.
TEST(ParsedContent, StreamingKeepsTheWidgetsOfFinishedPieces) {
    const QString answer = u"First part with $x^2$.\n```py\nprint(1)\n```\nThen a long tail of text that grows."_s;
    std::unique_ptr<ParsedContentView> view(build(u""_s, true));
    QWidget* firstText = nullptr;
    QWidget* code = nullptr;
    for (qsizetype n = 1; n <= answer.size(); n += 3) {
        view->setAnswer(answer.left(n), true);
        if (view->pieceCount() >= 1 && !firstText) firstText = view->pieceWidget(0);
        if (view->pieceCount() == 3) {
            if (!code) code = view->pieceWidget(1);
            EXPECT_EQ(view->pieceWidget(1), code) << "the closed fence keeps its card";
        }
    }
    view->setAnswer(answer, false);
    ASSERT_EQ(view->pieceCount(), 3);
    EXPECT_EQ(view->pieceWidget(0), firstText) << "the first text grew in place";
    EXPECT_EQ(view->cursor(), nullptr);
    auto* tail = qobject_cast<kit::MarkdownView*>(view->pieceWidget(2));
    ASSERT_NE(tail, nullptr);
    // The tail begins with the newline that followed the closing fence.
    EXPECT_EQ(tail->markdown(), u"\nThen a long tail of text that grows."_s);
}

// The view stacks its pieces itself and only measures what changed: while it streams, its height
// and the pieces' places must stay those of a view built from scratch for the same text.
TEST(ParsedContent, StreamedStackMatchesAFreshOne) {
    const QString answer = u"Intro with \\(x^2\\) and more words to wrap around the line.\n```py\nprint(1)\n```\n"
                           u"- a list\n- of items\n\n| a | b |\n|---|---|\n| 1 | 2 |\n```js\nlet y = 2;\n```\nThe end."_s;
    const int width = 360;
    std::unique_ptr<ParsedContentView> view(build(u""_s, true));
    view->resize(width, 10);
    view->show();
    // Each piece must start at y, fill the width and be exactly as tall as heightForWidth; the
    // next starts kGap below it. For example, a first piece 40 tall puts the second at 40 + kGap.
    // The cursor goes right under the last piece, or at 0 when there is none.
    auto expectStacked = [&](ParsedContentView& v) {
        int y = 0;
        for (int i = 0; i < v.pieceCount(); ++i) {
            const QRect g = v.pieceWidget(i)->geometry();
            EXPECT_EQ(g.top(), y) << "piece " << i;
            EXPECT_EQ(g.width(), width);
            EXPECT_EQ(g.height(), v.pieceWidget(i)->heightForWidth(width));
            y = g.bottom() + 1 + ParsedContentView::kGap;
        }
        if (v.cursor()) {
            EXPECT_EQ(v.cursor()->geometry().top(), v.pieceCount() ? y : 0);
        }
    };
    // Steps of five characters pass through half-open fences, lists and tables; each step is
    // checked against a view built from scratch for the same text.
    for (qsizetype n = 1; n <= answer.size(); n += 5) {
        const QString text = answer.left(n);
        view->setAnswer(text, true);
        std::unique_ptr<ParsedContentView> fresh(build(text, true));
        ASSERT_EQ(view->heightForWidth(width), fresh->heightForWidth(width)) << "at " << n;
        expectStacked(*view);   // placed by the step itself, only from the first piece that changed
        // Stops at the first failing step instead of repeating it for every step after.
        if (HasFailure()) return;
    }
    view->setAnswer(answer, false);
    // A narrower width measures every piece again.
    view->resize(width, view->heightForWidth(width));
    std::unique_ptr<ParsedContentView> fresh(build(answer, false));
    // Half the width invalidates every cached height, so the two views must agree again.
    EXPECT_EQ(view->heightForWidth(width / 2), fresh->heightForWidth(width / 2));
    expectStacked(*view);
}

// A long finished answer: its pieces below the first screens are not laid out to answer the height
// query; as each is painted it is measured for real and what follows moves, until the stack is the
// exact one.
TEST(ParsedContent, ALongFinishedAnswerLaysOutWhatIsShownAndTheRestAsItScrollsIn) {
    // Sixty parts, each a wrapping sentence and a code fence, make well over a hundred pieces.
    QString answer;
    for (int i = 1; i <= 60; ++i)
        answer += u"Part %1 explains a step of the method in a few sentences that wrap over the line.\n"
                  u"```py\nprint(%1)\n```\n"_s.arg(i);
    const int width = 500;
    std::unique_ptr<ParsedContentView> view(build(answer, false));
    view->resize(width, view->heightForWidth(width));
    ASSERT_GT(view->pieceCount(), 100);
    // More than a third still carry estimates, so most pieces were not laid out to answer that
    // height query.
    EXPECT_GT(view->estimatedPieces(), view->pieceCount() / 3) << "every piece was laid out for one height query";
    view->show();
    // Grabbing each 300 px strip paints it, which measures the pieces there for real; resizing
    // afterwards takes the corrected height, so the loop keeps going until the true bottom.
    for (int top = 0; top < view->height(); top += 300) {
        view->grab(QRect(0, top, width, 300));
        QCoreApplication::processEvents();
        view->resize(width, view->heightForWidth(width));
    }
    EXPECT_EQ(view->estimatedPieces(), 0);
    int y = 0;
    for (int i = 0; i < view->pieceCount(); ++i) {
        const QRect g = view->pieceWidget(i)->geometry();
        ASSERT_EQ(g.top(), y) << "piece " << i;
        ASSERT_EQ(g.height(), view->pieceWidget(i)->heightForWidth(width)) << "piece " << i;
        y = g.bottom() + 1 + ParsedContentView::kGap;
    }
    // The stack's height is the last piece's bottom plus one, which is y less the gap added after
    // it.
    EXPECT_EQ(view->heightForWidth(width), y - ParsedContentView::kGap);
}

// A picture that arrives later makes its text taller: the view measures it again and moves the
// pieces after it.
TEST(ParsedContent, APictureArrivingMovesWhatFollows) {
    // A fresh cache folder makes the picture come from the local server, not from a file cached by
    // another run.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kit::NetworkImageCache::instance().setDirectory(dir.path());
    test_support::MediaServer server;
    ASSERT_TRUE(server.isListening());
    // A 200 by 300 picture, so the text must grow once it loads.
    server.putPicture(u"tall.png"_s, QSize(200, 300), Qt::blue);
    QStringList pictures;
    std::unique_ptr<ParsedContentView> view(
        build(u"Look ![tall](%1)\n```js\nx\n```\nAfter."_s.arg(server.url(u"tall.png"_s)), false, &pictures));
    const int width = 320;
    view->resize(width, view->heightForWidth(width));
    view->show();
    ASSERT_EQ(view->pieceCount(), 3);
    const int before = view->heightForWidth(width);
    auto* text = qobject_cast<kit::MarkdownView*>(view->pieceWidget(0));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->pictureViews().size(), 1u);
    ASSERT_TRUE(test_support::spinUntil(
        [&] { return text->pictureViews()[0]->state() == kit::CachedNetworkImage::State::Ready; }));
    QCoreApplication::processEvents();
    EXPECT_GE(view->heightForWidth(width), before + 200);
    EXPECT_EQ(view->pieceWidget(0)->height(), text->heightForWidth(width));
    EXPECT_EQ(view->pieceWidget(1)->y(), view->pieceWidget(0)->geometry().bottom() + 1 + ParsedContentView::kGap);
    // Clicking the loaded picture reports its URL through the picture callback.
    QTest::mouseClick(text->pictureViews()[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(pictures, QStringList{server.url(u"tall.png"_s)});
}

struct Route {
    QString url;
    ParsedContentView::LinkTarget target;
};
class LinkRouting : public ::testing::TestWithParam<Route> {};
// Hashtag anchors go nowhere; a picture extension in any case is a picture; a query after the
// extension makes it a plain link, as is a mailto address.
TEST_P(LinkRouting, GoesWhereItShould) { EXPECT_EQ(ParsedContentView::routeLink(GetParam().url), GetParam().target); }
INSTANTIATE_TEST_SUITE_P(Urls, LinkRouting,
                         ::testing::Values(Route{u"#hashtag-ai"_s, ParsedContentView::LinkTarget::None},
                                           Route{u"https://x.org/CAT.PNG"_s, ParsedContentView::LinkTarget::Picture},
                                           Route{u"https://x.org/a.webp"_s, ParsedContentView::LinkTarget::Picture},
                                           Route{u"https://x.org/a.png?s=1"_s, ParsedContentView::LinkTarget::Link},
                                           Route{u"mailto:a@x.org"_s, ParsedContentView::LinkTarget::Link}));

TEST(ParsedContent, TappedLinksAreRouted) {
    QStringList pictures, links;
    std::unique_ptr<ParsedContentView> view(
        build(u"[pic](https://x.org/p.jpg)\n\n#tag\n\n[site](https://x.org)"_s, false, &pictures, &links));
    view->resize(400, view->heightForWidth(400));
    view->show();
    auto* md = qobject_cast<kit::MarkdownView*>(view->pieceWidget(0));
    ASSERT_NE(md, nullptr);
    const auto& doc = md->document();
    // Click the first character of each paragraph.
    for (int y = 2; y < md->height(); y += 4) {
        const auto hit = doc.hitTest(QPointF(4, y));
        if (!hit.link.isEmpty()) QTest::mouseClick(md, Qt::LeftButton, {}, QPoint(4, y));
    }
    EXPECT_TRUE(pictures.contains(u"https://x.org/p.jpg"_s));
    EXPECT_TRUE(links.contains(u"https://x.org"_s));
    // The hashtag is routed to no target, so it never reaches the links callback.
    EXPECT_FALSE(links.contains(u"#hashtag-tag"_s));
}

TEST(ThinkingLoader, FormatsIdentifiers) {
    // Underscores become spaces and each word is capitalised; titles also get a trailing ellipsis.
    // A double underscore leaves an empty word, so two spaces.
    EXPECT_EQ(VornThinkingLoader::formatTitle(u"vornix_digging_for_answers"_s), u"Vornix Digging For Answers..."_s);
    EXPECT_EQ(VornThinkingLoader::formatId(u"cross_referencing_sources"_s), u"Cross Referencing Sources"_s);
    EXPECT_EQ(VornThinkingLoader::formatId(u"a__b"_s), u"A  B"_s);
    EXPECT_EQ(VornThinkingLoader::titleIds().size(), 15);
    EXPECT_EQ(VornThinkingLoader::messageIds().size(), 20);
}

struct Subtext {
    const char* name;
    QString subtext;
    bool keepsSubtext;
};
void PrintTo(const Subtext& s, std::ostream* os) { *os << s.name; }
class LoaderLine : public ::testing::TestWithParam<Subtext> {};

TEST_P(LoaderLine, RedrawsEveryTwoAndAHalfSeconds) {
    kit::ScopedManualClock clock;
    quint32 next = 0;
    // The random source returns 0, 1, 2 and so on, so the first title is the first id and the next
    // one the second.
    VornThinkingLoader loader(GetParam().subtext, false, nullptr, [&](quint32 bound) { return next++ % bound; });
    EXPECT_EQ(loader.title(), u"vornix_searching_roots"_s);
    const QString expectLine = GetParam().keepsSubtext ? GetParam().subtext : u"Thinking"_s;
    EXPECT_EQ(loader.line(), expectLine);
    // 2499 ms changes nothing and one more does, so the title changes at exactly 2500 ms.
    clock.advance(2499);
    EXPECT_EQ(loader.title(), u"vornix_searching_roots"_s);
    clock.advance(1);
    EXPECT_EQ(loader.title(), u"vornix_tracing_connections"_s);
    EXPECT_EQ(loader.line(), GetParam().keepsSubtext ? GetParam().subtext : u"Analyzing Context"_s);
    if (GetParam().keepsSubtext) {
        snapshot(loader, 360, Qt::white, u"loader_light"_s);
        VornThinkingLoader dark(GetParam().subtext, true);
        snapshot(dark, 360, QColor(0xFF0F172Au), u"loader_dark"_s);
    }
}

// An empty or generic subtext is replaced by the loader's own lines; a picture's progress text is
// kept as it is.
INSTANTIATE_TEST_SUITE_P(Subtexts, LoaderLine,
                         ::testing::Values(Subtext{"empty", u""_s, false},
                                           Subtext{"generic_response", u"Generating RESPONSE"_s, false},
                                           Subtext{"picture_progress", u"Painting your picture (40%)"_s, true}));

TEST(BlinkingCursor, SizeFollowsTheStyle) {
    QFont twenty;
    twenty.setPixelSize(20);
    VornBlinkingCursor styled(twenty);
    // A 20 px font gives a 22 px glyph, 1.1 times the text; with no font the base is 14.5 px.
    EXPECT_DOUBLE_EQ(styled.glyphPixelSize(), 22);
    VornBlinkingCursor plain;
    EXPECT_DOUBLE_EQ(plain.glyphPixelSize(), 14.5 * 1.1);
}

TEST(BlinkingCursor, FadesAndRocksWithinItsRange) {
    kit::ScopedManualClock clock;
    VornBlinkingCursor cursor;
    cursor.show();   // it blinks only while it can be seen
    double minOpacity = 1, maxOpacity = 0, minTurn = 1, maxTurn = -1;
    // Samples every 16 ms for 2.2 s, long enough for the whole fade and rocking cycle; opacity
    // must span 0.2 to 1 and the turn ±0.04.
    for (int t = 0; t < 2200; t += 16) {
        clock.advance(16);
        minOpacity = std::min(minOpacity, cursor.opacity());
        maxOpacity = std::max(maxOpacity, cursor.opacity());
        minTurn = std::min(minTurn, cursor.turns());
        maxTurn = std::max(maxTurn, cursor.turns());
    }
    EXPECT_NEAR(minOpacity, 0.2, 0.03);
    EXPECT_NEAR(maxOpacity, 1.0, 0.03);
    EXPECT_NEAR(minTurn, -0.04, 0.005);
    EXPECT_NEAR(maxTurn, 0.04, 0.005);
}

TEST(ReadOnlyBanner, ButtonLeadsToTheDashboard) {
    // The theme is applied before the banner is built so its first snapshot is drawn in the dark
    // look.
    AppTheme::apply(AppTheme::darkTheme());
    ReadOnlyBanner banner({u"Read-only view"_s, u"You are viewing a shared thread"_s, u"My dashboard"_s});
    QSignalSpy spy(&banner, &ReadOnlyBanner::replaceLocation);
    QTest::mouseClick(banner.dashboardButton(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"/app"_s);
    snapshot(banner, 560, Qt::black, u"banner_dark"_s);
    AppTheme::apply(AppTheme::lightTheme());
    ReadOnlyBanner light({u"Read-only view"_s, u"You are viewing a shared thread"_s, u"My dashboard"_s});
    snapshot(light, 560, Qt::white, u"banner_light"_s);
}

TEST(ParsedContent, Snapshot) {
    // Bold text, a code fence, then a formula and a hashtag after it make three pieces.
    std::unique_ptr<ParsedContentView> view(
        build(u"Here is **code**:\n```cpp\nint main() { return 0; }\n```\nand $e^{i\\pi}+1=0$ #math"_s, true));
    snapshot(*view, 480, Qt::white, u"parsed_content"_s);
    EXPECT_EQ(view->pieceCount(), 3);
}

}  // namespace
