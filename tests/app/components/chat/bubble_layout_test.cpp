// The user's message bubble laid out offscreen: at most 75 % of the window wide, and the same line
// height (1.4 times the 14.5 px text) as an answer.
#include "components/chat/chat_bubble.h"
#include "tests/app/core/app_test_support.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ChatBubble* userBubble(QWidget* parent, const QString& text) {
    ChatBubble::Input in;
    in.isUser = true;
    in.text = text;
    in.message.id = u"m1"_s;
    in.message.text = text;
    auto* bubble = new ChatBubble(in, parent);
    parent->layout()->addWidget(bubble);
    return bubble;
}

}  // namespace

TEST(UserBubble, AtMostThreeQuartersWideWithTheAnswersLineHeight) {
    testsupport::RootView root(QSize(1000, 700));
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    ChatBubble* longOne = userBubble(&root, QString(u"a long message about a weekend by the sea "_s).repeated(12));
    ChatBubble* oneLine = userBubble(&root, u"one line"_s);
    ChatBubble* threeLines = userBubble(&root, u"one\ntwo\nthree"_s);
    column->addStretch(1);
    root.show();
    QCoreApplication::processEvents();

    QLabel* longText = longOne->findChild<QLabel*>();
    ASSERT_NE(longText, nullptr);
    EXPECT_EQ(longText->parentWidget()->width(), 750);  // the box: 75 % of the window
    EXPECT_GE(longText->width(), 750 - 28 - 4);          // the text fills the box inside its padding

    QLabel* one = oneLine->findChild<QLabel*>();
    QLabel* three = threeLines->findChild<QLabel*>();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, nullptr);
    const int perLine = (three->heightForWidth(600) - one->heightForWidth(600)) / 2;
    EXPECT_NEAR(perLine, 14.5 * 1.4, 1.0);
}
