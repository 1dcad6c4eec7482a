// The bubbles follow the reading: a change of the read-aloud state rebuilds the action row of the
// message it concerns and nothing else (not its parsed text, not the other bubbles).
#include "app/services/read_aloud_service.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/read_aloud_action.h"
#include "tests/app/core/app_test_support.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ChatBubble* answer(const QString& id, QWidget* parent) {
    ChatBubble::Input in;
    in.text = u"An answer with **some** text."_s;
    in.message.id = id;
    in.message.threadId = u"t"_s;
    in.message.text = in.text;
    return new ChatBubble(in, parent);
}

TEST(ReadAloudBubbles, AStateChangeRebuildsOnlyTheActionRowOfItsMessage) {
    testsupport::RootView root(QSize(900, 700));
    ReadAloudAction::install();
    auto* layout = new QVBoxLayout(&root);
    ChatBubble* first = answer(u"c1"_s, &root);
    ChatBubble* second = answer(u"c2"_s, &root);
    layout->addWidget(first);
    layout->addWidget(second);
    root.show();
    const void* firstText = first->content();
    QWidget* secondRow = second->actionRow();
    ASSERT_TRUE(firstText != nullptr && secondRow);
    EXPECT_FALSE(first->findAction(u"reading"_s));

    // Generating: the ring shows on the first message only.
    ReadAloudService::instance().startGenerating(u"c1"_s);
    EXPECT_EQ(ReadAloudAction::readingState(u"c1"_s), 1);
    ASSERT_TRUE(first->findAction(u"reading"_s));
    EXPECT_EQ(static_cast<const void*>(first->content()), firstText);      // the parsed text was not rebuilt
    EXPECT_EQ(second->actionRow(), secondRow);   // the other bubble was not touched
    EXPECT_FALSE(second->findAction(u"reading"_s));

    // Moving to the second message clears the first one's ring and gives the second one its own.
    ReadAloudService::instance().startGenerating(u"c2"_s);
    EXPECT_FALSE(first->findAction(u"reading"_s));
    EXPECT_TRUE(second->findAction(u"reading"_s));
    EXPECT_EQ(static_cast<const void*>(first->content()), firstText);
}

}  // namespace
