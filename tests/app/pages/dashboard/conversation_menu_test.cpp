// The conversation app bar's menu against the embedded backend: which entries a viewer gets, where
// the panel goes near the window's edge, and that rename and delete act on the right thread even
// when the bar does not know the owner (the signed-in user's own conversation).
#include "app/components/chat/vorn_app_bar.h"
#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/group_chat_header_menu.h"
#include "app/components/dashboard/group_chat_header_panel.h"
#include "app/components/dashboard/share_chat.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/providers/providers.h"
#include "app/services/chat_service.h"
#include "host/scripted_input.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using dashboard_test::NamedPage;
using test_support::await;
using threadmenu::Action;

namespace {

class ConversationMenuTest : public dashboard_test::DashboardBackendFixture {
protected:
    void SetUp() override {
        DashboardBackendFixture::SetUp();
        saved = VornAppBar::hooks();
        GroupChatHeaderMenu::install();
    }
    void TearDown() override {
        VornAppBar::hooks() = saved;
        DashboardBackendFixture::TearDown();
    }

    // A conversation page holding only its app bar, at /app/threads/{threadId}.
    void start(VornAppBar::Fields fields) {
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new NamedPage(u"/app"_s); },
                                               kit::PageKind::Plain));
        routes.push_back(kit::RouteNode::route(
            u"/app/threads/:threadId"_s,
            [fields](const kit::RouteState&) {
                auto* page = new NamedPage(u"conversation"_s);
                auto* column = new QVBoxLayout(page);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(new VornAppBar(fields, page));
                column->addStretch(1);
                return page;
            },
            kit::PageKind::Plain));
        open(std::move(routes), u"/app/threads/"_s + fields.threadId.value_or(QString()));
        spin(50);
    }
    GroupChatHeaderMenu* menuButton() {
        auto* bar = window->findChild<VornAppBar*>();
        return bar ? bar->findChild<GroupChatHeaderMenu*>(u"conversation_menu"_s) : nullptr;
    }
    GroupChatHeaderPanel* openPanel() {
        GroupChatHeaderMenu* button = menuButton();
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        for (GroupChatHeaderPanel* p : window->findChildren<GroupChatHeaderPanel*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    static VornAppBar::Fields fieldsFor(const QString& threadId, std::optional<QString> author, bool isOwner, bool isGroup) {
        VornAppBar::Fields f;
        f.isThreadView = true;
        f.threadId = threadId;
        f.authorId = std::move(author);
        f.title = u"Plan a trip to Accra"_s;
        f.isOwner = isOwner;
        f.isGroup = isGroup;
        return f;
    }
    static QList<Action> actions(const GroupChatHeaderPanel* panel) {
        QList<Action> out;
        for (const auto& e : panel->entries()) out << e.action;
        return out;
    }

    VornAppBar::Hooks saved;
};

TEST_F(ConversationMenuTest, OwnConversationRenamesAndDeletesThroughTheSignedInOwner) {
    const QString uid = signInMember(u"ada@example.org"_s);
    const QString thread = await(ChatService::createThread(uid, u"Plan a trip to Accra"_s));
    start(fieldsFor(thread, std::nullopt, true, false));   // the bar does not know the owner
    ASSERT_NE(menuButton(), nullptr);

    GroupChatHeaderPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // No "Open in Docs": this build reaches no Google account, so the entry could only fail.
    EXPECT_EQ(actions(panel), (QList<Action>{Action::Share, Action::Rename, Action::Files, Action::DownloadPdf,
                                             Action::Delete}));
    // Right-aligned under the button, inside the window.
    const QRect button(menuButton()->mapTo(window.get(), QPoint(0, 0)), menuButton()->size());
    EXPECT_EQ(panel->panelRect().right(), button.right());
    EXPECT_EQ(panel->panelRect().top(), button.top() + 38);
    EXPECT_LE(panel->panelRect().right(), window->width() - 12);

    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->entryRect(Action::Rename).center());
    auto* dialog = waitFor<ChatDialogFrame>(u"RenameChatModal"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(panel->isVisible());   // the menu went first
    auto* field = dialog->findChild<CustomInput*>(u"RenameChatField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"Plan a trip to Accra"_s);
    // The field has the focus with the title selected: typing replaces it and Enter saves.
    ASSERT_TRUE(spinUntil([&] { return dialog->window()->focusWidget() == field->lineEdit(); }));
    QTest::keyClicks(field->lineEdit(), u"Accra in March"_s);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] {
        return document(u"users/%1/threads/%2"_s.arg(uid, thread)).value(u"title"_s).toString() == u"Accra in March"_s;
    }));

    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    panel->choose(Action::Delete);
    auto* confirm = waitFor<ChatDialogFrame>(u"DeleteChatModal"_s);
    ASSERT_NE(confirm, nullptr);
    confirm->primaryButton()->click();
    EXPECT_TRUE(spinUntil([&] { return document(u"users/%1/threads/%2"_s.arg(uid, thread)).isEmpty(); }));
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/app"_s; })) << router->location().toStdString();
}

// Someone else's conversation opened by its link is read only: neither the share button nor the menu
// offers sharing or renaming (both are the owner's, and the store would refuse them).
TEST_F(ConversationMenuTest, AViewerOfASharedConversationIsOfferedOnlyWhatReadingAllows) {
    ShareChat::install();
    const QString owner = signInMember(u"ada@example.org"_s);
    const QString thread = await(ChatService::createThread(owner, u"Plan a trip to Accra"_s));
    await(ChatService::publishThread(owner, thread));
    {
        const VornAppBar own(fieldsFor(thread, std::nullopt, true, false));
        EXPECT_NE(own.findPart(u"share"_s), nullptr);
    }
    signInMember(u"kofi@example.org"_s);
    start(fieldsFor(thread, owner, false, false));
    EXPECT_EQ(window->findChild<VornAppBar*>()->findPart(u"share"_s), nullptr);
    GroupChatHeaderPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(actions(panel), (QList<Action>{Action::Files, Action::DownloadPdf}));
}

TEST_F(ConversationMenuTest, SomeoneElsesGroupHasNoDeleteAndTheBackgroundCloses) {
    signInMember(u"ada@example.org"_s);
    start(fieldsFor(u"t-group"_s, u"boss"_s, false, true));
    GroupChatHeaderPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(actions(panel), (QList<Action>{Action::Members, Action::ManageLink, Action::Rename, Action::Files,
                                             Action::DownloadPdf, Action::Leave}));
    EXPECT_EQ(menuButton()->actionOwner(), u"boss"_s);
    QPointer<GroupChatHeaderPanel> guard(panel);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, window->height() - 20));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(window->findChildren<ChatDialogFrame*>().isEmpty());
    // Escape closes it too.
    guard = openPanel();
    ASSERT_FALSE(guard.isNull());
    QTest::keyClick(guard.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

}  // namespace

// The chip names the language in force, also for a guest whose pick lives only in the locale.
TEST_F(ConversationMenuTest, TheLanguageChipNamesTheLanguageInForce) {
    QList<LanguageModel> catalogue;
    for (const auto& [name, code] : {std::pair{u"English"_s, u"en"_s}, std::pair{u"Amharic"_s, u"am"_s}}) {
        LanguageModel l;
        l.name = name;
        l.languageCode = code;
        catalogue << l;
    }
    globalLanguages().set(catalogue);
    VornAppBar::Fields fields;
    fields.isThreadView = true;
    fields.threadId = u"t1"_s;
    start(fields);
    auto* chip = window->findChild<QWidget*>(u"language"_s);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), u"English"_s);
    appLocaleProvider().setLocaleFromCode(u"am"_s);
    chip = window->findChild<QWidget*>(u"language"_s);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), u"Amharic"_s);
    appLocaleProvider().setLocaleFromCode(u"en"_s);
}

// The bar's icon buttons say what they do to assistive technology (and to scripted input), in the
// language in force, from the program's own texts.
TEST_F(ConversationMenuTest, TheIconButtonsAreNamedInTheLanguageInForce) {
    ShareChat::install();
    const struct {
        const char* locale;
        QString back, share, logo;
    } cases[] = {
        {"en", u"Back"_s, u"Share Chat"_s, u"Vornix"_s},
        {"am", u"ተመለስ"_s, u"ውይይቱን አጋራ"_s, u"ቮርኒክስ"_s},
        {"sw", u"Rudi"_s, u"Shiriki gumzo"_s, u"Vornix"_s},
    };
    const auto backToEnglish = qScopeGuard([] {
        LocalizationScope::instance().install(AppLocalizations::delegate.load(AppLocale{}));
        appLocaleProvider().setLocaleFromCode(u"en"_s);
    });
    start(fieldsFor(u"t1"_s, std::nullopt, true, false));
    for (const auto& c : cases) {
        // As the root does: the locale's table goes in, and the locale in force changes.
        LocalizationScope::instance().install(AppLocalizations::delegate.load(parseLocaleFromCode(QString::fromLatin1(c.locale))));
        appLocaleProvider().setLocaleFromCode(QString::fromLatin1(c.locale));
        auto* bar = window->findChild<VornAppBar*>();
        ASSERT_NE(bar, nullptr);
        const auto nameOf = [bar](const char* object) {
            const QWidget* w = bar->findChild<QWidget*>(QString::fromLatin1(object));
            return w ? w->accessibleName() : u"(none)"_s;
        };
        EXPECT_EQ(nameOf("back"), c.back) << c.locale;
        EXPECT_EQ(nameOf("share"), c.share) << c.locale;
        EXPECT_EQ(nameOf("logo"), c.logo) << c.locale;
        auto* back = bar->findChild<QAbstractButton*>(u"back"_s);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(shownText(back), c.back) << c.locale;
    }
}
