// Dictation in the composer, from the microphone button to the text in the field, over the real
// speech bridge with scripted sound: the base-text rule, partial results replacing each other, a user
// edit during dictation, an unusable recogniser, a lost microphone and a composer that closes.
#include "tests/plugins/voice/voice_test_support.h"

#include "app/services/speech_service.h"
#include "app/services/toast_service.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/dictation_text.h"
#include "kit/widgets/text_controller.h"
#include "plugin_test_fixture.h"
#include "plugins/speech/host/speech_plugin.h"
#include "tests/app/core/app_test_support.h"

#include <QAbstractButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// ---- The text rules ---------------------------------------------------------------------------------

struct BaseCase {
    QString field;
    QString base;
};
class BaseText : public ::testing::TestWithParam<BaseCase> {};
TEST_P(BaseText, OneBlankBetweenOldTextAndSpokenWords) {
    EXPECT_EQ(DictationText::baseText(GetParam().field), GetParam().base);
}
// An empty field stays empty. "Note:" gains one blank. A trailing space or newline is kept with
// nothing added. "a\tb" gains a blank because the tab is inside the text, not at its end.
INSTANTIATE_TEST_SUITE_P(Cases, BaseText,
                         ::testing::Values(BaseCase{u""_s, u""_s}, BaseCase{u"Note:"_s, u"Note: "_s},
                                           BaseCase{u"Note: "_s, u"Note: "_s}, BaseCase{u"Note:\n"_s, u"Note:\n"_s},
                                           BaseCase{u"a\tb"_s, u"a\tb "_s}));

// `apply` takes the field as it is now and the recogniser's latest result, which holds the whole
// utterance so far. Each result replaces the previous one after the base rather than adding to it.
// The third call shows that earlier words may change too ("hello" becomes "yellow").
TEST(DictationTextRule, PartialsReplaceEachOtherAndAUserEditBecomesTheNewBase) {
    DictationText d(u"Note:"_s);
    EXPECT_EQ(d.apply(u"Note:"_s, u"hello"_s), u"Note: hello"_s);
    EXPECT_EQ(d.apply(u"Note: hello"_s, u"hello how"_s), u"Note: hello how"_s);
    EXPECT_EQ(d.apply(u"Note: hello how"_s, u"yellow how are"_s), u"Note: yellow how are"_s);
    // The user types while dictating: the typed text stays, later words come after it.
    EXPECT_EQ(d.apply(u"Note: yellow how are!"_s, u"yellow how are you"_s), u"Note: yellow how are! you"_s);
    // The edited field "Note: yellow how are!" became the base, with " you" placed after it. This
    // result adds only "today".
    EXPECT_EQ(d.apply(u"Note: yellow how are! you"_s, u"yellow how are you today"_s),
              u"Note: yellow how are! you today"_s);
    // An edit before any result: the edited text is the base.
    DictationText early(u""_s);
    EXPECT_EQ(early.apply(u"typed"_s, u"spoken"_s), u"typed spoken"_s);
}

// `code` is the language code asked for, `locales` the recogniser's offered locales, and `chosen`
// the expected pick.
struct LocaleCase {
    QString code;
    QStringList locales;
    QString chosen;
};
class RecogniserLocale : public ::testing::TestWithParam<LocaleCase> {};
TEST_P(RecogniserLocale, FirstOfTheLanguageElseTheFirst) {
    EXPECT_EQ(SpeechService::chooseLocale(GetParam().code, GetParam().locales), GetParam().chosen);
}
// "en_GB" picks "en-US", the first entry in the language "en", even though "en-GB" is also
// offered. "yo" has no match, so the first entry is used. "FR-ca" matches "fr_FR" despite the
// differing case and separator. An empty list returns the code itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecogniserLocale,
    ::testing::Values(LocaleCase{u"en_GB"_s, {u"en-US"_s, u"en-GB"_s}, u"en-US"_s},
                      LocaleCase{u"yo"_s, {u"en-US"_s, u"fr-FR"_s}, u"en-US"_s},
                      LocaleCase{u"FR-ca"_s, {u"en-US"_s, u"fr_FR"_s}, u"fr_FR"_s},
                      LocaleCase{u"sw_KE"_s, {}, u"sw_KE"_s}));

// ---- The composer over the speech bridge ------------------------------------------------------------

class Dictation : public vornix_test::PluginFixture {
protected:
    // Both plugins are registered over the same scripted devices, so the source that dictation
    // opens is one the test can feed with sound (`devices.last`) and count (`devices.made`). The
    // composer is created only after that and is parented to `root`.
    Dictation() : root(QSize(900, 700)) {
        plugins::microphone::MicrophonePlugin::registerWithRegistrar(registrar(u"MicrophonePlugin"_s),
                                                                     devices.devices());
        plugins::speech::SpeechPlugin::registerWithRegistrar(registrar(u"SpeechPlugin"_s), {{}, devices.devices()});
        box = new CustomChatBox(&controller, false, false, &intent, [](auto&&...) {}, false, &root);
        box->setGeometry(20, 400, 860, 260);
        root.show();
    }
    // `SpeechService` is one instance for the whole process. Clearing `onError` here keeps one
    // test's handler from reaching the next test.
    ~Dictation() override { SpeechService::instance().onError = nullptr; }
    QAbstractButton* mic() const { return box->findChild<QAbstractButton*>(u"mic"_s); }
    QAbstractButton* pulsing() const { return box->findChild<QAbstractButton*>(u"pulsingMic"_s); }
    // The toast's text is read from its accessible name. It is empty when no toast is shown.
    QString toastText() const {
        QWidget* toast = ToastService::currentToast();
        return toast ? toast->accessibleName() : QString();
    }
    // Clicking the microphone must start a scripted source. The wait allows up to 30 seconds for
    // it to run.
    void startDictating() {
        QAbstractButton* button = mic();
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(vornix_test::waitUntil([&] { return devices.last && devices.last->running; }, 30000));
        ASSERT_TRUE(box->isDictating());
    }

    // Members are destroyed in reverse order. `root` deletes the box as its child, and `devices`,
    // declared first, outlives both.
    voice_test::ScriptedDevices devices;
    testsupport::RootView root;
    kit::TextController controller;
    IntentNotifier intent{std::nullopt};
    // A `QPointer` reads null once the box is deleted, either by a test or by `root`.
    QPointer<CustomChatBox> box;
};

// With no device, nothing is created (`made` stays 0) and only the toast reports the failure.
TEST_F(Dictation, WithoutAMicrophoneTheToastSaysSoAndNothingListens) {
    devices.state = u"no-device"_s;
    QTest::mouseClick(mic(), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), u"Speech recognition is not available or permission was denied."_s);
    EXPECT_FALSE(box->isDictating());
    EXPECT_EQ(devices.made, 0);
}

TEST_F(Dictation, SpokenWordsFollowTheBaseTextAndTypedTextSurvives) {
    controller.setText(u"Note:"_s);
    startDictating();
    EXPECT_EQ(box->trailing(), CustomChatBox::Trailing::Dictation);
    ASSERT_TRUE(pulsing() && pulsing()->isVisible());
    devices.last->feedSpeech(voice_test::speech16k(u"hello how are you"_s));
    // "Note: " is 6 characters, so a length above 6 means at least one spoken character has
    // arrived.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return controller.text().size() > 6; }));
    EXPECT_TRUE(controller.text().startsWith(u"Note: "_s)) << controller.text().toStdString();
    EXPECT_EQ(box->textField()->textCursor().position(), controller.text().size());  // cursor at the end

    // The user types at the end while dictating: later results keep it.
    QTest::keyClicks(box->textField(), u" ok"_s);
    // This snapshot includes the typed " ok". Everything dictated afterwards must come after it.
    const QString typed = controller.text();
    devices.last->feedSpeech(voice_test::speech16k(u"good morning"_s));
    // The pulsing button stops dictation. Once it stops, the recogniser and the scripted source
    // must both have stopped.
    QTest::mouseClick(pulsing(), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !box->isDictating(); }));
    EXPECT_TRUE(controller.text().startsWith(typed)) << controller.text().toStdString();
    EXPECT_FALSE(pulsing()->isVisible());
    EXPECT_FALSE(SpeechService::instance().isListening());
    EXPECT_FALSE(devices.last && devices.last->running);
}

// Unplugging mid-utterance ends dictation with an error toast. The words heard so far stay, and
// the trailing button returns to Send.
TEST_F(Dictation, ALostMicrophoneEndsDictationWithAToastAndKeepsTheText) {
    startDictating();
    devices.last->feedSpeech(voice_test::speech16k(u"hello"_s));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !controller.text().isEmpty(); }));
    const QString heard = controller.text();
    devices.last->unplug();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !box->isDictating(); }));
    EXPECT_EQ(toastText(), u"Speech recognition error: The microphone was disconnected."_s);
    EXPECT_EQ(controller.text(), heard);
    EXPECT_EQ(box->trailing(), CustomChatBox::Trailing::Send);
    EXPECT_FALSE(SpeechService::instance().isListening());
}

// Deleting the composer while it listens must stop or destroy its source and clear the service's
// error handler. No text may reach the field.
TEST_F(Dictation, AClosingComposerReleasesTheMicrophoneAndHearsNothingMore) {
    startDictating();
    QPointer<voice_test::ScriptedSource> source = devices.last;
    delete box;
    // `source` is a `QPointer`, so a source destroyed along with the box also counts as released.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return source.isNull() || !source->running; }));
    EXPECT_FALSE(SpeechService::instance().onError);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !SpeechService::instance().isListening(); }));
    EXPECT_EQ(controller.text(), QString());
}

}  // namespace
