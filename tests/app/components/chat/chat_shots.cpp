// Offscreen pictures of the conversation components in both looks, for looking at (run by hand):
//   chat_shots <folder>
#include "app/services/read_aloud_service.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/read_aloud_action.h"
#include "kit/async/task.h"
#include "kit/widgets/text_controller.h"
#include "tests/app/core/app_test_support.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

void settle(int ms = 200) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void composer(const QString& dir, bool dark, int width) {
    testsupport::RootView root(QSize(width, 330), dark);
    kit::TextController text(u"Plan a weekend in Accra with live music,\nand a short list of places to eat"_s);
    IntentNotifier intent{std::nullopt};
    auto* box = new CustomChatBox(&text, false, dark, &intent, {}, false, &root);
    box->addAttachment(u"https://example.invalid/a.png"_s, u"a.png"_s);
    box->addVornBookSources({{{u"title"_s, u"Notes"_s}, {u"url"_s, u"https://example.invalid/n"_s}}});
    root.show();
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    settle();
    if (qEnvironmentVariableIsSet("SHOTS_DEBUG"))
        for (QWidget* w : box->findChildren<QWidget*>())
            qDebug() << w->metaObject()->className() << w->objectName() << w->geometry() << w->isVisible() << w->sizeHint() << w->minimumSizeHint() << w->sizePolicy();
    root.grab().save(dir + u"/composer_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    text.clear();
    box->clearAttachments();
    box->setSending(false);
    settle(50);
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    root.grab().save(dir + u"/composer_empty_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    // Dictating: the pulsing microphone, the rounder box.
    text.setText(u"Note: hello how are you"_s);
    box->setDictating(true);
    settle(450);
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    root.grab().save(dir + u"/composer_dictating_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    box->setDictating(false);
}

// An answer while its audio is generated (ring), played (pause) and paused (play).
void readingBubble(const QString& dir, bool dark, int width) {
    testsupport::RootView root(QSize(width, 260), dark);
    ReadAloudAction::install();
    ChatBubble::Input in;
    in.text = u"Accra has live highlife most weekends; **Jamestown** is a good start."_s;
    in.isDark = dark;
    in.message.id = u"c1"_s;
    in.message.text = in.text;
    auto* bubble = new ChatBubble(in, &root);
    root.show();
    bubble->setGeometry(20, 20, width - 40, bubble->heightForWidth(width - 40));
    ReadAloudService::instance().startGenerating(u"c1"_s);
    settle();
    root.grab().save(dir + u"/bubble_generating_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    kit::detach(ReadAloudService::instance().pause());  // no player here: only the state changes
    settle();
    root.grab().save(dir + u"/bubble_paused_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    kit::detach(ReadAloudService::instance().stop());
    settle();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/chat_shots"_s;
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        composer(dir, dark, 900);
        composer(dir, dark, 420);
        readingBubble(dir, dark, 900);
    }
    return 0;
}
