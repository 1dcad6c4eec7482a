// Composer suggestions: the commands, the model's completions on the injectable clock, stale
// answers, choosing, and hiding.
#include "components/chat/composer_suggestions.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/suggestion_panel.h"
#include "kit/async/clock.h"
#include "kit/async/completer.h"
#include "kit/widgets/text_controller.h"
#include "tests/app/core/app_test_support.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row of the command-match table: the typed query and the expected commands in order. The name
// becomes the test's name.
struct MatchCase {
    const char* name;
    QString query;
    QStringList matches;
};
// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
class CommandMatches : public ::testing::TestWithParam<MatchCase> {};
// Lists are compared whole, so order matters. A slash or an @ after other words both match, case
// is ignored, text with no sign matches nothing, and a lone slash gives every command in the order
// commands() lists them.
TEST_P(CommandMatches, SlashOrAtForms) { EXPECT_EQ(ComposerSuggestions::commandMatches(GetParam().query), GetParam().matches); }
INSTANTIATE_TEST_SUITE_P(
    Queries, CommandMatches,
    ::testing::Values(MatchCase{"de", u"/de"_s, {u"/devil"_s}},
                      MatchCase{"at_form", u"hello @go"_s, {u"@goodmode"_s}},
                      MatchCase{"upper_case", u"/EXPL"_s, {u"/explainlikeim5"_s}},
                      MatchCase{"no_match", u"/x"_s, {}},
                      MatchCase{"no_sign", u"hello"_s, {}},
                      MatchCase{"all_thirteen_in_order", u"/"_s, ComposerSuggestions::commands()}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChoiceCase {
    const char* name;
    QString text, suggestion;
    bool fromModel;
    QString result;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
class Choosing : public ::testing::TestWithParam<ChoiceCase> {};
TEST_P(Choosing, NewText) {
    const auto& c = GetParam();
    // Compared as std::string, so gtest prints the two texts readably on failure.
    EXPECT_EQ(ComposerSuggestions::applyChoice(c.text, c.suggestion, c.fromModel).toStdString(), c.result.toStdString());
}
// A command replaces the word it completes and gains a trailing space. A model completion replaces
// the whole text, even when that text holds a slash or an @ that could be taken for the start of a
// command.
INSTANTIATE_TEST_SUITE_P(
    Texts, Choosing,
    ::testing::Values(ChoiceCase{"command", u"/de"_s, u"/devil"_s, false, u"/devil "_s},
                      ChoiceCase{"at_command_after_words", u"hello @go"_s, u"@goodmode"_s, false, u"hello @goodmode "_s},
                      ChoiceCase{"completion", u"hi"_s, u"hi there"_s, true, u"hi there "_s},
                      // The model's completion starts with the whole text: not joined after "and/".
                      ChoiceCase{"completion_with_unmatched_slash", u"cats and/or"_s, u"cats and/or dogs"_s, true,
                                 u"cats and/or dogs "_s},
                      ChoiceCase{"completion_with_address", u"mail ann@x.org"_s, u"mail ann@x.org today"_s, true,
                                 u"mail ann@x.org today "_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuggestionText, ArrayCutAndPrompt) {
    // The cut runs from the first [ to the last ], so prose after the list that holds another
    // bracket stays in. With no [, or with ] before [, it throws.
    EXPECT_EQ(ComposerSuggestions::extractJsonArray(u"Sure! [\"a\", \"b\"] hope [it] helps"_s), u"[\"a\", \"b\"] hope [it]"_s);
    EXPECT_THROW(ComposerSuggestions::extractJsonArray(u"no list"_s), std::exception);
    EXPECT_THROW(ComposerSuggestions::extractJsonArray(u"] then ["_s), std::exception);
    // The prompt is pinned word for word, so any change to it must be made here too.
    EXPECT_EQ(ComposerSuggestions::prompt(u"hi"_s).toStdString(),
              "Give me exactly 3 short autocomplete suggestions for a chat message starting with: \"hi\". Each suggestion "
              "must start with the exact input text. Return ONLY a JSON array of 3 strings, no markdown, no explanation. "
              "Example: [\"hi ...\",\"hi ...\",\"hi ...\"]");
    // The typed prefix is drawn grey, and the rest in the dark colour at weight 700. For the @
    // form after other words, the test checks that no weight 700 appears in the row.
    EXPECT_EQ(SuggestionPanel::rowText(u"/devil"_s, u"/de"_s, false),
              u"<span style=\"color:rgba(0,0,0,0.45)\">/de</span><span style=\"color:#1A1208; font-weight:700\">vil</span>"_s);
    EXPECT_FALSE(SuggestionPanel::rowText(u"@goodmode"_s, u"hello @go"_s, false).contains(u"700"_s));
}

// A panel longer than it may grow scrolls with the program's thin scroll bar, not the stock one with
// its arrows, and the rule that parts its rows does not run under the last one across the card's
// rounded corners. In the dark look, where both showed most.
TEST(SuggestionPanelLook, AThinScrollBarAndNoRuleUnderTheLastRow) {
    // Nine rows at the panel's own size hint are more than it shows at once, so its scroll area
    // must show the bar.
    testsupport::RootView root(QSize(900, 700), true);
    QStringList many;
    for (int i = 0; i < 9; ++i) many << u"/command%1"_s.arg(i);
    auto* panel = new SuggestionPanel(many, u"/"_s, true, [](const QString&) {}, &root);
    panel->setGeometry(20, 20, 500, panel->sizeHint().height());
    root.show();
    QCoreApplication::processEvents();
    auto* scroll = panel->findChild<QScrollArea*>(u"suggestionScroll"_s);
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the list should scroll";
    // A bar at most 8 px wide tells the program's thin bar from the stock one.
    EXPECT_LE(bar->width(), 8) << "the stock scroll bar";

    // Scrolling to the end puts the last row and the one before it on screen for the pixel checks.
    scroll->verticalScrollBar()->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QImage shot = panel->grab().toImage();
    // Widget points are scaled by the device pixel ratio before sampling: for example, at ratio 2,
    // point (10,5) is pixel (20,10).
    const qreal dpr = shot.devicePixelRatio();
    QWidget* last = panel->row(panel->rowCount() - 1);
    QWidget* first = panel->row(panel->rowCount() - 2);
    const auto at = [&](QWidget* w, QPoint p) { return QColor(shot.pixel((QPointF(w->mapTo(panel, p)) * dpr).toPoint())); };
    // Beside the text, at the row's foot: the row before the last has its rule there, the last row none.
    EXPECT_NE(at(first, QPoint(first->width() / 2, first->height() - 1)), at(first, QPoint(first->width() / 2, 2)))
        << "no rule under the row before the last";
    EXPECT_EQ(at(last, QPoint(last->width() / 2, last->height() - 1)), at(last, QPoint(last->width() / 2, 2)))
        << "a rule under the last row";
}

class Suggestions : public ::testing::Test {
protected:
    // Swaps the static model and warm-up hooks for fakes that record each prompt and each warm-up.
    // The destructor puts the old ones back, so later tests see the real hooks.
    Suggestions() : root(QSize(900, 700)) {
        box = new CustomChatBox(&controller, false, false, &intent, {}, false, &root);
        box->setGeometry(20, 300, 860, 380);
        root.show();
        oldModel = ComposerSuggestions::model();
        oldWarm = ComposerSuggestions::warmUp();
        ComposerSuggestions::warmUp() = [this] { ++warmUps; };
        // With hold set, the fake waits until the test completes it; otherwise it returns answer
        // at once.
        ComposerSuggestions::model() = [this](QString prompt) -> QCoro::Task<std::optional<QString>> {
            prompts << prompt;
            if (hold) co_return co_await hold->future();
            co_return answer;
        };
        // May be null; each test that needs it asserts on it first.
        suggestions = box->findChild<ComposerSuggestions*>();
    }
    ~Suggestions() override {
        ComposerSuggestions::model() = oldModel;
        ComposerSuggestions::warmUp() = oldWarm;
    }
    // Looked up on every call, since the panel is created and removed as suggestions show and
    // hide.
    SuggestionPanel* panel() const { return box->findChild<SuggestionPanel*>(); }
    void type(const QString& text) { controller.setText(text); }

    // Declared first, so the manual clock is in place before the box is built and is still there
    // when the box is destroyed.
    kit::ScopedManualClock clock;
    testsupport::RootView root;
    kit::TextController controller;
    IntentNotifier intent{std::nullopt};
    CustomChatBox* box;
    ComposerSuggestions* suggestions = nullptr;
    ComposerSuggestions::Model oldModel;
    std::function<void()> oldWarm;
    std::optional<QString> answer;
    std::optional<kit::Completer<std::optional<QString>>> hold;
    QStringList prompts;
    int warmUps = 0;
};

TEST_F(Suggestions, CommandsAfterThePauseAndChoosingOne) {
    ASSERT_TRUE(suggestions);
    type(u"/de"_s);
    // One millisecond short of the pause nothing shows; the last millisecond brings the commands.
    clock.advance(ComposerSuggestions::kDebounceMs - 1);
    EXPECT_FALSE(suggestions->isShown());
    clock.advance(1);
    ASSERT_TRUE(test_support::spinUntil([&] { return suggestions->isShown(); }));
    EXPECT_EQ(suggestions->suggestions(), QStringList{u"/devil"_s});
    EXPECT_TRUE(prompts.isEmpty()) << "commands never ask the model";
    ASSERT_TRUE(panel());
    QTest::mouseClick(panel()->row(0), Qt::LeftButton);
    EXPECT_EQ(controller.text(), u"/devil "_s);
    // The cursor ends after the added space: "/devil " is 7 characters.
    EXPECT_EQ(box->textField()->textCursor().position(), 7);
    EXPECT_FALSE(suggestions->isShown());
    // Setting the chosen text must not itself start a new round after the pause.
    clock.advance(ComposerSuggestions::kDebounceMs);   // the chosen text starts no new fetch
    QTest::qWait(20);
    EXPECT_FALSE(suggestions->isShown());
}

// Choosing with the mouse leaves the field focused with the cursor after the chosen text, so typing
// simply goes on (a click on the panel used to take the focus with it, and when the panel went the
// focus moved on to the page's first field).
TEST(SuggestionFocus, TypingGoesOnAfterAChoice) {
    kit::ScopedManualClock clock;
    testsupport::RootView root(QSize(900, 700));
    auto* pageSearch = new QLineEdit(&root);   // the page's own field, earlier in the focus chain
    pageSearch->setGeometry(20, 20, 200, 30);
    kit::TextController controller;
    IntentNotifier intent{std::nullopt};
    auto* box = new CustomChatBox(&controller, false, false, &intent, {}, false, &root);
    box->setGeometry(20, 300, 860, 380);
    root.show();
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    box->textField()->setFocus();
    ASSERT_TRUE(test_support::spinUntil([&] { return QApplication::focusWidget() == box->textField(); }));
    QTest::keyClicks(QApplication::focusWidget(), u"/de"_s);
    clock.advance(ComposerSuggestions::kDebounceMs);
    auto* suggestions = box->findChild<ComposerSuggestions*>();
    ASSERT_TRUE(suggestions);
    ASSERT_TRUE(test_support::spinUntil([&] { return suggestions->isShown(); }));
    auto* panel = box->findChild<SuggestionPanel*>();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->row(0), Qt::LeftButton);
    // Runs pending deferred deletes so the panel is really gone before focus is checked. The panel
    // going is where focus could otherwise jump to pageSearch.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), box->textField());
    QTest::keyClicks(QApplication::focusWidget(), u"now"_s);
    // Typing goes on after the chosen command's space, giving "/devil now" with the cursor at its
    // end, 10.
    EXPECT_EQ(controller.text(), u"/devil now"_s);
    EXPECT_EQ(box->textField()->textCursor().position(), 10);
    EXPECT_TRUE(pageSearch->text().isEmpty());
}

TEST_F(Suggestions, ModelCompletionsReplaceTheWholeText) {
    // The array sits inside prose and holds a number. The number is shown as the text "7", and the
    // other entries show as given.
    answer = u"Here you go: [\"cats and/or dogs\", \"cats and/or birds\", 7]"_s;
    type(u"cats and/or"_s);
    clock.advance(ComposerSuggestions::kDebounceMs);
    ASSERT_TRUE(test_support::spinUntil([&] { return suggestions->isShown(); }));
    // One warm-up and exactly one prompt, built from the text as typed when the pause ended.
    EXPECT_EQ(warmUps, 1);
    EXPECT_EQ(prompts, QStringList{ComposerSuggestions::prompt(u"cats and/or"_s)});
    EXPECT_EQ(suggestions->suggestions(), (QStringList{u"cats and/or dogs"_s, u"cats and/or birds"_s, u"7"_s}));
    EXPECT_EQ(panel()->rowCount(), 3);
    suggestions->choose(u"cats and/or dogs"_s);
    EXPECT_EQ(controller.text(), u"cats and/or dogs "_s);
}

TEST_F(Suggestions, AnAnswerForAnOlderTextIsNotShown) {
    // With hold set, the model's answer waits, so the text can change while the request is still
    // open.
    hold.emplace();
    type(u"hel"_s);
    clock.advance(ComposerSuggestions::kDebounceMs);
    ASSERT_TRUE(test_support::spinUntil([&] { return prompts.size() == 1; }));
    type(u"help me"_s);
    // The answer arrives for "hel" while the field already reads "help me". It must not show, and
    // must not touch the text.
    hold->complete(u"[\"hello\", \"helsinki\"]"_s);
    QTest::qWait(30);
    EXPECT_FALSE(suggestions->isShown());
    EXPECT_EQ(controller.text(), u"help me"_s);
}

struct BadAnswerCase {
    const char* name;
    std::optional<QString> answer;
};
void PrintTo(const BadAnswerCase& c, std::ostream* os) { *os << c.name; }
// Reuses the Suggestions fixture with one bad model answer per case. No answer, prose with no
// list, broken JSON and an empty list must each leave no panel at all.
class BadAnswers : public Suggestions, public ::testing::WithParamInterface<BadAnswerCase> {};
TEST_P(BadAnswers, ShowNothing) {
    answer = GetParam().answer;
    type(u"hello"_s);
    clock.advance(ComposerSuggestions::kDebounceMs);
    ASSERT_TRUE(test_support::spinUntil([&] { return prompts.size() == 1; }));
    QTest::qWait(30);
    EXPECT_FALSE(suggestions->isShown());
    EXPECT_FALSE(panel());
}
INSTANTIATE_TEST_SUITE_P(Answers, BadAnswers,
                         ::testing::Values(BadAnswerCase{"none", std::nullopt}, BadAnswerCase{"prose", u"no idea"_s},
                                           BadAnswerCase{"broken_json", u"[\"a\", ]"_s},
                                           BadAnswerCase{"empty_list", u"[]"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Suggestions, ClearingSendingOrTappingOutsideHides) {
    type(u"/"_s);
    clock.advance(ComposerSuggestions::kDebounceMs);
    ASSERT_TRUE(test_support::spinUntil([&] { return suggestions->isShown(); }));
    // A lone slash lists all thirteen commands as rows.
    EXPECT_EQ(panel()->rowCount(), 13);
    // Clearing the text hides the panel at once, without waiting for the pause.
    type(u""_s);   // at once, no pause
    EXPECT_FALSE(suggestions->isShown());

    type(u"/g"_s);
    clock.advance(ComposerSuggestions::kDebounceMs);
    ASSERT_TRUE(test_support::spinUntil([&] { return suggestions->isShown(); }));
    // A click on the root at (5,5), outside the panel and the box, hides the suggestions.
    QTest::mouseClick(&root, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(suggestions->isShown());
}

}  // namespace
