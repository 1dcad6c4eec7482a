// Offscreen pictures of the dashboard, a conversation with a long answer, the language picker over the
// dashboard, the sign-in pages and the start pages in the given languages, wide and narrow, light and
// dark, for a person to look at (run by hand):
//   dashboard_shots <folder> --languages ar am de yo zh ja
#include "../../core/app_test_support.h"

#include "app/components/chat/chat_bubble.h"
#include "app/components/chat/custom_chat_box.h"
#include "app/components/chat/vorn_app_bar.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/dashboard_layout.h"
#include "app/components/dashboard/thread_history_list.h"
#include "app/components/dashboard/thread_item_menu.h"
#include "app/components/dashboard/thread_list_item.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/components/language/language_picker.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/models/document_fields.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/pages/auth/forgot_password_screen.h"
#include "app/pages/auth/login_screen.h"
#include "app/pages/auth/pick_languages.h"
#include "app/pages/onboarding/onboarding_screen.h"
#include "app/providers/providers.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "kit/async/clock.h"
#include "kit/async/task.h"
#include "kit/widgets/text_controller.h"

#include <QApplication>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each round moves the manual clock 20 units and then runs pending events, so the timers and
// animations it drives fire and repaint before the next round. The default 20 rounds add up to
// 400. Alternating the two matters, because an advance can queue work that only processEvents
// carries out.
void settle(kit::ManualClock& clock, int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        clock.advance(20);
        QApplication::processEvents();
    }
}

// Six sample threads whose titles are in several scripts. They are dated 40, 0, 0, 1, 5 and 20
// days before now, so the history spreads them over several date headings. "p" is pinned, "g" is a
// group, and "b" has only a firstPrompt, which exercises the title fallback.
QList<ThreadDoc> threads() {
    const QDateTime now = QDateTime::currentDateTime();
    // The lambda captures a single now, so every thread is dated from the same instant.
    const auto ts = [&](int daysAgo) { return docfields::timestampFromDateTime(now.addDays(-daysAgo)); };
    return {
        {u"p"_s, {{u"title"_s, u"أمثال يوروبا لحفل زفاف"_s}, {u"isPinned"_s, true}, {u"createdAt"_s, ts(40)}}},
        {u"a"_s, {{u"title"_s, u"Translate a letter into Twi"_s}, {u"createdAt"_s, ts(0)}}},
        {u"g"_s, {{u"title"_s, u"የቤተሰብ ስብሰባ እቅድ"_s}, {u"isGroup"_s, true}, {u"createdAt"_s, ts(0)}}},
        {u"b"_s, {{u"firstPrompt"_s, u"阿散蒂王国的历史"_s}, {u"createdAt"_s, ts(1)}}},
        {u"c"_s, {{u"title"_s, u"Ọbẹ̀ ẹ̀fọ́ fún èèyàn méjìlá"_s}, {u"createdAt"_s, ts(5)}}},
        {u"d"_s, {{u"title"_s, u"Հայկական խոհանոցի բաղադրատոմսեր"_s}, {u"createdAt"_s, ts(20)}}},
    };
}

// Used as the app bar title in the conversation shot, and as the user's bubble for every language
// except Arabic.
const QString kQuestion = u"Explain compound interest with a formula, and show it in Python."_s;

// Picks an intro paragraph by code. Any code other than ar, am, zh, ja and yo falls through to the
// German text. Each intro mixes inline math, inline code and figures, so the bubble has to lay out
// both scripts and markup.
QString answerFor(const QString& code) {
    QString intro;
    if (code == u"ar") intro = u"الفائدة المركبة تعني أن الفائدة تُضاف إلى رأس المال كل سنة، ثم تُحسب الفائدة التالية على المبلغ الجديد. مثلاً، 1000 بمعدل 5% لمدة 3 سنوات تصبح 1157.63. الصيغة هي $A = P(1 + r)^n$ حيث `P` هو رأس المال."_s;
    else if (code == u"am") intro = u"የተደራረበ ወለድ ማለት ወለዱ በየዓመቱ ወደ ዋናው ገንዘብ ይጨመራል ማለት ነው። ለምሳሌ 1000 በ5% ለ3 ዓመት 1157.63 ይሆናል። ቀመሩ $A = P(1 + r)^n$ ነው፤ `P` ዋናው ገንዘብ ነው።"_s;
    else if (code == u"zh") intro = u"复利是指每年把利息加入本金，下一年的利息按新的金额计算。例如，1000 按 5% 计算 3 年后变成 1157.63。公式是 $A = P(1 + r)^n$，其中 `P` 是本金。"_s;
    else if (code == u"ja") intro = u"複利とは、毎年の利息を元本に加え、翌年の利息を新しい金額で計算することです。例えば 1000 を 5% で 3 年運用すると 1157.63 になります。式は $A = P(1 + r)^n$ で、`P` は元本です。"_s;
    else if (code == u"yo") intro = u"Èlé àkópọ̀ túmọ̀ sí pé a máa ń fi èlé kún owó ìpìlẹ̀ lọ́dọọdún. Fún àpẹẹrẹ, 1000 ní 5% fún ọdún 3 di 1157.63. Ìlànà náà ni $A = P(1 + r)^n$, níbi tí `P` jẹ́ owó ìpìlẹ̀."_s;
    else intro = u"Zinseszins bedeutet, dass die Zinsen jedes Jahr dem Kapital zugeschlagen werden. Zum Beispiel werden 1000 bei 5 % in 3 Jahren zu 1157.63. Die Formel lautet $A = P(1 + r)^n$, wobei `P` das Startkapital ist."_s;
    // The shared tail holds the yearly balances of 1000 at 5%: 1000 × 1.05 = 1050.00, × 1.05 =
    // 1102.50, × 1.05 = 1157.625, shown rounded as 1157.63. A fenced Python block follows.
    return intro + u"\n\n- 1: 1050.00\n- 2: 1102.50\n- 3: 1157.63\n\n```python\ndef grow(p, r, n):\n    return p * (1 + r) ** n  # 1157.63\n```\n"_s;
}

// Sets process-wide state: the application layout direction and the installed localizations. It
// must run before any widget for that language is built, and shootLanguages resets it at the end.
void use(const QString& code) {
    const AppLocale locale = resolveLocale(parseLocaleFromCode(code));
    QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
    LocalizationScope::instance().install(AppLocalizations::delegate.load(locale));
}

// The theme is built only to take the font families for the code. Its 14-size font becomes the
// root's font, and the dark flag reaches the view separately through RootView.
void dressRoot(testsupport::RootView& root, const QString& code, bool dark) {
    AppThemeData theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
    theme.fontFamilies = AppTheme::fontFamiliesFor(code);
    root.setFont(theme.font(14));
}

// The dashboard's home filling the dressed root view; a narrow view (below 840) has the app bar.
DashboardLayout* dashboardIn(testsupport::RootView& root, const QString& code, bool dark) {
    dressRoot(root, code, dark);
    // 840 splits the two shot widths: 500 is narrow and 1280 is wide.
    const bool narrow = root.width() < 840;
    auto* bar = new VornAppBar(VornAppBar::Fields{false, {}, {}, {}, {}, false, {}, {}, [] {}});
    // Only a narrow layout receives the app bar; a wide one is given nullptr.
    auto* layout = new DashboardLayout(narrow ? bar : nullptr, new DashboardHome, &root);
    layout->setGeometry(root.rect());
    return layout;
}

// Writes up to four pictures per call: the dashboard, the opened drawer (narrow only), the row
// menu with its More panel, and the account menu with a toast.
void dashboard(const QString& dir, const QString& code, bool dark, int width) {
    kit::ScopedManualClock clock;
    testsupport::RootView root(QSize(width, 760), dark);
    const bool narrow = width < 840;
    DashboardLayout* layout = dashboardIn(root, code, dark);
    layout->setUser(u"me"_s, AccountSnapshot{u"Adaeze Okafor-Nwachukwu"_s, u"adaeze.okafor@example.org"_s, std::nullopt, false});
    // A wide layout has its drawer inline. A narrow one may return no drawer here, so the threads
    // are set only when there is one.
    if (layout->drawer()) layout->drawer()->history()->setThreads(threads());
    root.show();
    settle(clock);
    // The two-argument arg fills %1 and %2, and the second call fills %3. For example, "ar", dark
    // and 500 give "ar_dark_500".
    const QString tag = u"%1_%2_%3"_s.arg(code, dark ? u"dark"_s : u"light"_s).arg(width);
    root.grab().save(dir + u"/dash_"_s + tag + u".png"_s);
    DashboardDrawer* drawer = layout->drawer();
    if (narrow) {
        layout->openDrawer();
        settle(clock);
        // On a narrow view the opened drawer is a separate mobile drawer, so it is looked up after
        // opening and given the threads again.
        drawer = layout->mobileDrawer();
        drawer->history()->setThreads(threads());
        settle(clock);
        root.grab().save(dir + u"/drawer_"_s + tag + u".png"_s);
    }
    auto items = drawer->history()->items();
    // The menu hangs off the second row's button, so at least two rows are needed.
    if (items.size() > 1) {
        auto* menu = ThreadItemMenu::open(items[1]->menuButton(), {u"me"_s, items[1]->thread().id, items[1]->title(), false,
                                                                  false}, dark);
        settle(clock);
        // Choosing More opens the extra panel, so the picture shows both menus. The menu is closed
        // afterwards so it does not cover the account shot.
        menu->choose(threadmenu::Action::More);
        settle(clock);
        root.grab().save(dir + u"/menu_"_s + tag + u".png"_s);
        menu->close();
    }
    ToastService::show(&root, LocalizationScope::instance().current()->chat_link_copied(), std::nullopt, ToastType::success);
    if (drawer->accountCard()) drawer->accountCard()->showMenu();
    // The toast and the account menu are open together, and this step uses 30 rounds instead of
    // the default 20.
    settle(clock, 30);
    root.grab().save(dir + u"/account_"_s + tag + u".png"_s);
}

void conversation(const QString& dir, const QString& code, bool dark, int width) {
    kit::ScopedManualClock clock;
    testsupport::RootView root(QSize(width, 900), dark);
    dressRoot(root, code, dark);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    VornAppBar::Fields fields;
    fields.isThreadView = true;
    fields.threadId = u"t1"_s;
    fields.title = kQuestion;
    column->addWidget(new VornAppBar(fields));
    auto* list = new QWidget;
    auto* bubbles = new QVBoxLayout(list);
    bubbles->setContentsMargins(16, 12, 16, 12);
    ChatBubble::Input user;
    user.isUser = true;
    // Arabic gets a translated question; every other language keeps the English one.
    user.text = code == u"ar" ? u"اشرح الفائدة المركبة بمعادلة، وأرني ذلك في Python."_s : kQuestion;
    user.isDark = dark;
    user.message.text = user.text;
    bubbles->addWidget(new ChatBubble(user));
    ChatBubble::Input answer;
    answer.text = answerFor(code);
    answer.isDark = dark;
    answer.message.text = answer.text;
    answer.message.id = u"m2"_s;
    bubbles->addWidget(new ChatBubble(answer));
    bubbles->addStretch(1);
    column->addWidget(list, 1);
    // Prefills the chat box: Arabic text for Arabic, German for all other codes.
    kit::TextController text(code == u"ar" ? u"سؤال آخر عن 5%"_s : u"Noch eine Frage"_s);
    IntentNotifier intent{std::nullopt};
    auto* box = new CustomChatBox(&text, false, dark, &intent, {}, false);
    column->addWidget(box);
    root.show();
    // 40 rounds, twice the default, before the grab.
    settle(clock, 40);
    root.grab().save(dir + u"/chat_%1_%2_%3.png"_s.arg(code, dark ? u"dark"_s : u"light"_s).arg(width));
}

// Light theme only, at the width it is given.
void onboarding(const QString& dir, const QString& code, int width) {
    kit::ScopedManualClock clock;
    testsupport::RootView root(QSize(width, 760), false);
    dressRoot(root, code, false);
    auto* l = new QVBoxLayout(&root);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new OnboardingScreen);
    root.show();
    settle(clock, 30);
    root.grab().save(dir + u"/onboarding_%1_%2.png"_s.arg(code).arg(width));
}

// The builder creates the LanguagePicker only when the modal service calls it.
QCoro::Task<> openPicker(QWidget* context, bool dark) {
    ModalService::Builder builder = [dark](QWidget*) { return new LanguagePicker(dark); };
    co_await ModalService::show(context, builder, 480);
}

// The picker over the dashboard: the panel is frosted, so the page behind shows through blurred.
void picker(const QString& dir, const QString& code, bool dark, int width) {
    kit::ScopedManualClock clock;
    testsupport::RootView root(QSize(width, 760), dark);
    DashboardLayout* layout = dashboardIn(root, code, dark);
    if (layout->drawer()) layout->drawer()->history()->setThreads(threads());
    root.show();
    settle(clock);
    // Detaching starts the coroutine without waiting for the modal to close, so the grab after
    // settling captures the picker while it is open.
    kit::detach(openPicker(&root, dark));
    settle(clock, 40);
    root.grab().save(dir + u"/picker_%1_%2_%3.png"_s.arg(code, dark ? u"dark"_s : u"light"_s).arg(width));
}

// The sign-in pages on their frame (the card frosted over the backdrop), and the language step's rows.
void authPages(const QString& dir, const QString& code, int width) {
    // The built-in languages, the first half offered as African and the rest as global ones.
    QList<LanguageModel> catalogue = LanguagePicker::defaultLanguages();
    // Indices 0 to 10 are flagged African and every later index global, whatever the catalogue's
    // size.
    for (int i = 0; i < catalogue.size(); ++i) (i < 11 ? catalogue[i].isAfrican : catalogue[i].isGlobal) = true;
    // globalLanguages is shared state that the language step reads. It is emptied at the end so
    // later shots start without it.
    globalLanguages().set(catalogue);
    // Each page comes from a factory, so it is built only after its own clock and root exist and
    // the root has been dressed.
    for (const auto& [name, make] : {std::pair<QString, std::function<QWidget*()>>{u"login"_s, [] { return new LoginScreen; }},
                                     {u"forgot"_s, [] { return new ForgotPasswordScreen; }},
                                     {u"languages"_s, [] { return new PickLanguages; }}}) {
        kit::ScopedManualClock clock;
        testsupport::RootView root(QSize(width, 860), false);
        dressRoot(root, code, false);
        auto* l = new QVBoxLayout(&root);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(make());
        root.show();
        settle(clock, 30);
        root.grab().save(dir + u"/auth_%1_%2_%3.png"_s.arg(name, code).arg(width));
    }
    globalLanguages().set({});
}

}  // namespace

// For each code, installs the locale first and then takes every shot. Dashboard, conversation and
// picker are taken light and dark at 1280 and 500; onboarding and the sign-in pages are light
// only. That gives each language 4 conversation, 4 picker, 2 onboarding and 6 sign-in pictures on
// top of the dashboard ones.
void shootLanguages(const QString& dir, const QStringList& codes) {
    for (const QString& code : codes) {
        use(code);
        for (bool dark : {false, true})
            for (int width : {1280, 500}) {
                dashboard(dir, code, dark, width);
                conversation(dir, code, dark, width);
            }
        for (int width : {1280, 500}) onboarding(dir, code, width);
        for (bool dark : {false, true})
            for (int width : {1280, 500}) picker(dir, code, dark, width);
        for (int width : {1280, 500}) authPages(dir, code, width);
    }
    // Puts English back so the last language's direction and strings do not leak into whatever
    // runs next.
    use(u"en"_s);
}
