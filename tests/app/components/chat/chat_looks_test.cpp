// How the conversation's smaller pieces look once they sit in a window: the read-only banner in the
// window's theme, the thinking loader's room for its changing title, the video placeholder inside
// its column, the user's text measured as drawn, and the answer's more menu.
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/providers/app_locale.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/chat_texts.h"
#include "components/chat/read_only_banner.h"
#include "components/chat/vorn_thinking_loader.h"
#include "kit/async/clock.h"
#include "tests/app/core/app_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QColor pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// The banner is built with the page, before the page is in its window: it is drawn in the program's
// look from the start, and follows it when it changes.
TEST(ReadOnlyBannerLook, FollowsTheThemeOfTheWindowItEndsUpIn) {
    for (const bool dark : {true, false}) {
        testsupport::RootView root(QSize(700, 300), dark);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* banner = new ReadOnlyBanner({u"Read-only view"_s, u"Shared thread"_s, u"My dashboard"_s}, page);
        column->addWidget(banner);
        page->setParent(&root);
        page->setGeometry(0, 0, 700, 200);
        root.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(pixel(banner, QPoint(4, banner->height() / 2)), dark ? QColor(0x0A0E1A) : QColor(0xF7F7F7));
        root.setDark(!dark);
        QCoreApplication::processEvents();
        EXPECT_EQ(pixel(banner, QPoint(4, banner->height() / 2)), !dark ? QColor(0x0A0E1A) : QColor(0xF7F7F7));
    }
}

// The loader sits at the left of the list; a longer title drawn later must still fit.
TEST(ThinkingLoaderLook, ALongerTitleIsNeverCut) {
    kit::ScopedManualClock clock;
    QWidget holder;
    holder.resize(900, 120);
    auto* column = new QVBoxLayout(&holder);
    const quint32 draws[] = {9, 0, 14, 0};   // "Linking Ideas", then "Finding Hidden Paths"
    int call = 0;
    auto* loader = new VornThinkingLoader(u""_s, false, &holder, [&](quint32 bound) { return draws[call++ % 4] % bound; });
    column->addWidget(loader, 0, Qt::AlignLeft | Qt::AlignVCenter);
    holder.show();
    QFont titleFont;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(titleFont);
    for (const QString& id : {u"vornix_linking_ideas"_s, u"vornix_finding_hidden_paths"_s}) {
        SCOPED_TRACE(id.toStdString());
        if (id != loader->title()) clock.advance(2500);
        QCoreApplication::processEvents();
        ASSERT_EQ(loader->title(), id);
        EXPECT_GE(loader->width(), 16 + 8 + fm.horizontalAdvance(VornThinkingLoader::formatTitle(id)));
    }
}

ChatBubble::Input answer(const QString& text) {
    ChatBubble::Input in;
    in.text = text;
    in.message.id = u"a1"_s;
    in.message.text = text;
    return in;
}

// The video placeholder takes 65 % of the window at most, but never more than the column it is in
// (a side bar takes the rest of a wide window).
TEST(MediaPlaceholderLook, StaysInsideANarrowerColumn) {
    testsupport::RootView root(QSize(1280, 800));
    auto* column = new QWidget(&root);
    column->setGeometry(340, 0, 600, 800);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    ChatBubble::Input in = answer(u""_s);
    in.isVideo = true;
    in.status = u"generating"_s;
    auto* bubble = new ChatBubble(in, column);
    layout->addWidget(bubble);
    layout->addStretch(1);
    root.show();
    QCoreApplication::processEvents();
    auto* placeholder = bubble->findChild<QWidget*>(u"media_placeholder"_s);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_LE(placeholder->mapTo(column, QPoint(placeholder->width(), 0)).x(), column->width());
    EXPECT_GE(placeholder->width(), 120);
    for (QLabel* label : placeholder->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        EXPECT_LE(label->sizeHint().width(), placeholder->width()) << label->text().toStdString();
    }
}

// The user's text is measured as it is drawn: links, hashtags and mentions in the heavier weight.
// A text that fits on one line stays on one line.
struct OneLineCase {
    const char* name;
    QString text;
};
void PrintTo(const OneLineCase& c, std::ostream* os) { *os << c.name; }
class UserTextOnOneLine : public ::testing::TestWithParam<OneLineCase> {};

TEST_P(UserTextOnOneLine, DoesNotWrapEarly) {
    testsupport::RootView root(QSize(1000, 700));
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    ChatBubble::Input plain;
    plain.isUser = true;
    plain.text = u"one line"_s;
    plain.message.id = u"u0"_s;
    ChatBubble::Input tokens = plain;
    tokens.text = GetParam().text;
    tokens.message.id = u"u1"_s;
    auto* reference = new ChatBubble(plain, &root);
    auto* bubble = new ChatBubble(tokens, &root);
    column->addWidget(reference);
    column->addWidget(bubble);
    column->addStretch(1);
    root.show();
    QCoreApplication::processEvents();
    QLabel* oneLine = reference->findChild<QLabel*>();
    QLabel* label = bubble->findChild<QLabel*>();
    ASSERT_NE(oneLine, nullptr);
    ASSERT_NE(label, nullptr);
    ASSERT_LT(label->width(), 700) << "the case must fit on one line of the widest box";
    EXPECT_EQ(label->height(), oneLine->height());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UserTextOnOneLine,
    ::testing::Values(OneLineCase{"links", u"See https://example.org/gardens/community/plots and https://example.org/seeds/yams"_s},
                      OneLineCase{"hashtags", u"Ideas #CommunityGarden #UrbanFarming #WeekendVolunteers #Harvest2026"_s},
                      OneLineCase{"mentions", u"Thanks @AdaezeOkonkwo @BabajideAdeyemi @ChiamakaNwosu @Oluwaseun"_s},
                      OneLineCase{"mixed", u"Plan with @Adaeze at https://example.org/plan #GardenDay #Volunteers"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer's more menu: the app's own menu look, its entries in the interface language, and no
// entry that needs a Google account this build cannot reach.
class MoreMenu : public ::testing::TestWithParam<const char*> {
protected:
    MoreMenu() : saved(ChatBubble::hooks()) {
        ChatBubble::hooks().readAloud = [](QWidget*, const Chat&, const QString&) {};
        ChatBubble::hooks().reportDialog = [](QWidget*, const Chat&, bool) {};
        useLanguage(QString::fromLatin1(GetParam()));
    }
    ~MoreMenu() override {
        ChatBubble::hooks() = saved;
        useLanguage(u"en"_s);
    }
    static void useLanguage(const QString& code) {
        const AppLocale locale = resolveLocale(parseLocaleFromCode(code));
        QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
        LocalizationScope::instance().install(AppLocalizations::delegate.load(locale));
        QCoreApplication::processEvents();
    }
    ChatBubble::Hooks saved;
};

TEST_P(MoreMenu, AppLookInTheInterfaceLanguage) {
    testsupport::RootView root(QSize(1000, 700), true);
    auto* column = new QVBoxLayout(&root);
    ChatBubble::Input in = answer(u"Here is a plan for the garden."_s);
    in.isDark = true;
    auto* bubble = new ChatBubble(in, &root);
    column->addWidget(bubble);
    column->addStretch(1);
    root.show();
    QCoreApplication::processEvents();
    auto* more = qobject_cast<QAbstractButton*>(bubble->findAction(u"more"_s));
    ASSERT_NE(more, nullptr);
    more->click();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList names, texts;
    for (QAction* a : menu->actions()) {
        names << a->objectName();
        texts << a->text();
    }
    EXPECT_EQ(names, (QStringList{u"read_aloud"_s, u"report_issue"_s}));
    EXPECT_EQ(texts, (QStringList{chatText(bubble, u"read_aloud"), chatText(bubble, u"report_issue")}));
    EXPECT_EQ(texts.first(), LocalizationScope::instance().current()->textByKey(u"read_aloud"));
    const QImage shot = menu->grab().toImage();
    EXPECT_EQ(qAlpha(shot.pixel(1, 1)), 0) << "a rounded corner, not a square one";
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 3), QColor(0x0F172A));
    menu->close();
}

INSTANTIATE_TEST_SUITE_P(Languages, MoreMenu, ::testing::Values("en", "fr", "ar", "kmb"));

}  // namespace
