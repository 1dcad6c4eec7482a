// The login and password-reset pages against the embedded backend: what each answer shows, the second
// factor through the code dialog, and what a reset request mails.
#include "app/components/auth/auth_stepper.h"
#include "app/theme/app_theme.h"
#include "app/l10n/supported_locales.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/components/auth/social_sign_in_buttons.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "kit/async/task.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/language/language_selection_section.h"
#include "app/pages/auth/auth_onboard.h"
#include "app/pages/auth/cultural_focus.h"
#include "app/pages/auth/pick_languages.h"
#include "app/providers/providers.h"
#include "app/pages/auth/forgot_password_screen.h"
#include "app/pages/auth/login_screen.h"
#include "app/pages/auth/mfa_otp_dialog.h"
#include "app/pages/auth/personal_info.h"
#include "app/pages/auth/user_password.h"
#include "kit/router/navigator_observer.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/global_service.h"
#include "app/services/toast_service.h"
#include "app/utils/email_rules.h"
#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"
#include "server/admin/admin_command.h"
#include "docstore/document_store.h"
#include "engine/method_channel.h"
#include "kit/async/clock.h"
#include "kit/overlay/modal_route.h"
#include "kit/router/router.h"
#include "plugins/auth/client/auth_credential.h"
#include "plugins/auth/protocol.h"
#include "plugins/preferences/client/preferences.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "tests/app/core/app_test_support.h"
#include "tests/backend/support/backend_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <array>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// ---- The address checks ----------------------------------------------------------------------------

struct AddressCase {
    // The text handed, decoded as UTF-8, to all three checks; each flag is the answer that check
    // must give for it, so one row can expect the checks to disagree.
    const char* address;
    bool login;        // the login and registration check
    bool resetField;   // the reset field's own mark
    bool resetAction;  // what the reset action sends
};
// Google Test finds this overload and prints the address alone when a row fails, rather than the
// struct's raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.address; }
// An empty fixture; it exists only so TEST_P can run once per AddressCase row.
class AddressCheck : public ::testing::TestWithParam<AddressCase> {};

// Each row runs through all three functions. The table requires them to disagree in places: an
// address with a one-letter final label fails the login check but passes both reset checks; an
// address padded with blanks passes only the reset action; a hyphenated domain passes login and
// the reset action while the reset field rejects it.
TEST_P(AddressCheck, FollowsEachRule) {
    const QString a = QString::fromUtf8(GetParam().address);
    EXPECT_EQ(isValidEmailAddress(a), GetParam().login);
    EXPECT_EQ(resetFieldAcceptsEmail(a), GetParam().resetField);
    EXPECT_EQ(resetActionAcceptsEmail(a), GetParam().resetAction);
}

// Each row becomes its own instance, numbered in table order. The padded row and the
// hyphenated-domain row match the reset cases further down: there the padded text still mails the
// account, and the hyphenated address still gets its mail although the field rejects it.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressCheck,
    ::testing::Values(AddressCase{"ada@example.org", true, true, true},
                      AddressCase{"a@b", false, false, false},            // one-label domain
                      AddressCase{"a@b.c", false, true, true},            // final label of one letter
                      AddressCase{"a@b.co", true, true, true},
                      AddressCase{"\"a b\"@example.org", true, false, false},  // quoted local part with a blank
                      AddressCase{"user@[192.168.0.1]", true, false, false},    // IPv4 literal
                      AddressCase{"user@[192.168.0]", false, false, false},
                      AddressCase{"a..b@example.org", false, true, true},
                      AddressCase{"a b@example.org", false, false, false},
                      AddressCase{"bo@my-host.org", true, false, true},   // the reset field marks it, the action sends it
                      AddressCase{"a+tag@example.org", true, true, true},
                      AddressCase{"  ada@example.org ", false, false, true}));

// ---- The sign-in buttons ----------------------------------------------------------------------------

// The bounding box of the light pixels of image inside area.
QRect lightInk(const QImage& image, const QRect& area) {
    // Starts as a null rectangle. QRect's union with a null rectangle yields the other one, so the
    // first light pixel sets the box and each later pixel only widens it. If no pixel passes, the
    // result stays invalid.
    QRect box;
    // Both ends are inclusive, because QRect's bottom() and right() name the last row and column
    // inside it. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() > 200) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(SignInButtons, TheAppleMarkIsAWholeSilhouetteBesideItsLabel) {
    // Loads the resources before the button is built, so its label and icon can be drawn.
    testsupport::loadResources();
    AppleButton button;
    // A fixed 320 by 48 size keeps the centre line, and so the strip searched below, at a known
    // height.
    button.resize(320, 48);
    button.show();
    // Lets layout and polish run, so the label has its place before it is looked up and grabbed.
    QApplication::processEvents();
    QLabel* label = nullptr;
    // The label is picked by its text; if more than one matches, the last one found is kept.
    for (QLabel* l : button.findChildren<QLabel*>())
        if (l->text() == u"Continue with Apple"_s) label = l;
    ASSERT_NE(label, nullptr);
    const QImage shot = button.grab().toImage();
    // The label's left edge in the button's coordinates, the same as the grabbed image's pixels.
    const int labelLeft = label->mapTo(&button, QPoint(0, 0)).x();
    // The black face just left of the label, clear of the button's rounded ends.
    const QRect mark = lightInk(shot, QRect(labelLeft - 40, shot.height() / 2 - 14, 39, 28));
    // An invalid box means no pixel in the strip was light enough to be the mark.
    ASSERT_TRUE(mark.isValid()) << "no mark left of the label";
    // A 20 px icon: the leaf and the body stand taller than the body is wide; a glyph dot is small and round.
    EXPECT_GE(mark.height(), 14);
    // At least 11 wide rules out a thin stroke or a single dot; with the height checks, the mark
    // must be a solid shape taller than it is wide.
    EXPECT_GE(mark.width(), 11);
    EXPECT_GT(mark.height(), mark.width());
}

// The step indicator over the pale frost of the sign-in card: the squares up to the current step stand
// out from the card, the others let it show through.
class StepSquares : public ::testing::TestWithParam<int> {};

TEST_P(StepSquares, AreFilledUpToTheCurrentStep) {
    // The card colour that every square's centre is measured against.
    const QColor card(0xD6, 0xE6, 0xFF);
    QWidget ground;
    // Without auto-fill the ground's Window colour would not be painted, and squares that let the
    // card show through would show something else in the grab.
    ground.setAutoFillBackground(true);
    QPalette pal = ground.palette();
    pal.setColor(QPalette::Window, card);
    ground.setPalette(pal);
    // Made a child of the ground, so grabbing the ground also draws the stepper over the card
    // colour.
    auto* stepper = new AuthStepper(GetParam(), &ground);
    stepper->resize(stepper->sizeHint());
    // The ground takes the stepper's size with the stepper at its origin, so squareRect
    // coordinates are pixel coordinates of the grab.
    ground.resize(stepper->size());
    ground.show();
    QApplication::processEvents();
    const QImage drawn = ground.grab().toImage();
    // Straight-line distance in RGB, from 0 to about 441. Near 0 means the pixel is the card
    // colour.
    const auto distance = [](QColor a, QColor b) {
        return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    };
    // A filled square must be more than 100 away from the card and an empty one under 40; a pixel
    // in between fails either way.
    for (int i = 0; i < AuthStepper::kSteps; ++i) {
        // The square's centre, rounded to a whole pixel by toPoint.
        const QColor centre = drawn.pixelColor(stepper->squareRect(i).center().toPoint());
        // With the step at 2, squares 0, 1 and 2 must be filled and the rest empty.
        if (i <= GetParam())
            EXPECT_GT(distance(centre, card), 100) << "square " << i << " looks empty";
        else
            EXPECT_LT(distance(centre, card), 40) << "square " << i << " looks filled";
    }
    // 12 x 12 squares with corners of 4, not dots: the filled one reaches into its corner and across
    // its whole width.
    const QRect first = stepper->squareRect(0).toRect();
    // Square 0 is filled for every step value, so these corner checks apply in each instance.
    EXPECT_EQ(first.size(), QSize(12, 12));
    // A round dot of diameter 12 centred in the square would leave pixel (1, 1) in card colour.
    // The threshold of 60 is looser than the centre's 100.
    EXPECT_GT(distance(drawn.pixelColor(first.topLeft() + QPoint(1, 1)), card), 60) << "a round corner";
    // left + 11 is the last column of the 12-wide square, at its vertical middle; the fill must
    // reach it.
    EXPECT_GT(distance(drawn.pixelColor(first.left() + 11, first.center().y()), card), 100);
}

// Steps 0 to 3, one instance each.
INSTANTIATE_TEST_SUITE_P(EachStep, StepSquares, ::testing::Values(0, 1, 2, 3));

// ---- The pages ---------------------------------------------------------------------------------------

class NamedPage : public QWidget {
public:
    // The object name is all that marks the page; the dashboard route builds one, so a test can
    // land there without the real dashboard.
    explicit NamedPage(const QString& name) { setObjectName(name); }
};

// Every route of the fixture is built here: a Plain page, named by its own path.
kit::RouteNode page(const QString& path, kit::RouteNode::PageBuilder builder) {
    return kit::RouteNode::route(path, std::move(builder), kit::PageKind::Plain).named(path);
}

// The sign-in and registration pages over the backend fixture, with a router, a window, a manual
// clock and a recorder of pushed locations shared by the tests below.
class AuthPages : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        // The base setup comes first, because it supplies the registrars that the preferences
        // plugin is registered on next.
        BackendFixture::SetUp();
        testsupport::loadResources();
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(registrar(u"PreferencesPlugin"_s));
    }
    // Runs in reverse of setup. The window goes first and takes the navigator widget that start
    // placed in its layout; then the router goes. The global catalogues are emptied so the next
    // test begins without them. Event work is given time to run, both client services are
    // released, and the base teardown runs last.
    void TearDown() override {
        window.reset();
        router.reset();
        // fillCatalogues and the topic tests set these lists, and they outlive a single test.
        globalLanguages().set({});
        globalCulturalFocus().set({});
        // Gives queued events 50 ms to run after the pages are gone, before the clients behind
        // them are released.
        spin(50);
        AuthService::releaseClient();
        FCMService::releaseClient();
        BackendFixture::TearDown();
    }
    // Builds the same route table every time and opens the router at `location`. Tests call this
    // more than once; each call replaces the router and window, destroying the ones from before.
    void start(const QString& location) {
        std::vector<kit::RouteNode> routes;
        routes.push_back(page(u"/auth"_s, [](const kit::RouteState&) { return new AuthOnboard; }));
        routes.push_back(page(u"/auth/login"_s, [](const kit::RouteState&) { return new LoginScreen; }));
        routes.push_back(page(u"/auth/forgot-password"_s, [](const kit::RouteState&) { return new ForgotPasswordScreen; }));
        routes.push_back(page(u"/app"_s, [](const kit::RouteState&) { return new NamedPage(u"Dashboard"_s); }));
        routes.push_back(page(u"/auth/register"_s, [](const kit::RouteState&) { return new PersonalInfo; }));
        // The password step reads name and e-mail from the query and gets empty strings when
        // either is missing.
        routes.push_back(page(u"/auth/register/password"_s, [](const kit::RouteState& s) {
            return new UserPassword(s.query(u"name"_s).value_or(QString()), s.query(u"email"_s).value_or(QString()));
        }));
        routes.push_back(page(u"/auth/register/languages"_s, [](const kit::RouteState&) { return new PickLanguages; }));
        routes.push_back(page(u"/auth/register/focus"_s, [](const kit::RouteState&) { return new registration::CulturalFocus; }));
        router = std::make_unique<kit::Router>(std::move(routes), location);
        // The observer sees every push from here on, so the registration test can check every
        // location that came to the top.
        router->addObserver(&pushed);
        window = std::make_unique<testsupport::RootView>(QSize(1024, 768));
        // A margin-free layout makes the navigator fill the whole 1024 by 768 view.
        auto* l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router->rootNavigator());
        window->show();
        // activateWindow and the line below give this window the keyboard, so QTest key clicks and
        // Escape reach its focus widget.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());   // keys go where a user's would
    }
    template <typename W>
    W* shown() {
        return qobject_cast<W*>(router->rootNavigator()->topPage());
    }
    // The current toast's accessible name, or an empty string when none shows; tests compare with
    // "" to mean that no toast appeared.
    static QString toastText() {
        QWidget* toast = ToastService::currentToast();
        return toast ? toast->accessibleName() : QString();
    }
    static void clearToast() {
        // Deleting the toast makes the next toastText report only what the following action shows.
        if (QWidget* t = ToastService::currentToast()) delete t;
    }
    void type(CustomInput* input, const QString& text) {
        // Clears and then types key by key, so the field reacts to every keystroke as it would for
        // a user; the password indicators rely on that.
        input->lineEdit()->clear();
        QTest::keyClicks(input->lineEdit(), text);
    }
    // Presses a busy button and waits for its run to end.
    // A press that signs in leaves the page, and the page takes its button along.
    void press(CustomButton* button) {
        const QPointer<CustomButton> guard(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The wait ends when the button is destroyed or no longer busy. If it never ends, the
        // EXPECT records a failure and the test goes on.
        EXPECT_TRUE(spinUntil([&] { return !guard || !guard->isBusy(); })) << "the button's run never ended";
    }
    // The toast a login with these values ends with.
    QString login(const QString& email, const QString& password) {
        // The login page must be on top; otherwise the pointer is null and the calls below fail.
        auto* screen = shown<LoginScreen>();
        type(screen->emailInput(), email);
        type(screen->passwordInput(), password);
        // Cleared just before the press, so the result reflects this attempt alone; a sign-in that
        // succeeds with no toast returns "".
        clearToast();
        press(screen->continueButton());
        return toastText();
    }
    void makeAccount(const QString& email, const QString& password) {
        // Creating the account leaves it signed in, as the second-factor test relies on through
        // currentUser; the sign-out makes every test begin signed out.
        wait(AuthService::auth().createUserWithEmailAndPassword(email, password));
        wait(AuthService::auth().signOut());
    }
    QString lastSmsCode() {
        // Looks newest first and stops at the first entry whose kind is sms. From its body it
        // takes the first run of exactly six digits standing alone. Returns "" when no sms entry
        // exists or when the newest one holds no such run, even if an older entry does.
        const auto entries = backend().outbox().entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->value(u"kind"_s) == u"sms"_s)
                return QRegularExpression(u"\\b(\\d{6})\\b"_s).match(it->value(u"body"_s).toString()).captured(1);
        return {};
    }
    // The languages catalogue of the registration tests: Swahili carries both flags.
    static void fillCatalogues() {
        // Builds one catalogue entry. The two flags decide which section, African or global, shows
        // the language.
        auto language = [](const char* id, const char* name, const char* country, const char* code, bool african, bool global) {
            LanguageModel l;
            l.id = QString::fromLatin1(id);
            l.name = QString::fromLatin1(name);
            l.countryCode = QString::fromLatin1(country);
            l.languageCode = QString::fromLatin1(code);
            l.isAfrican = african;
            l.isGlobal = global;
            return l;
        };
        // Catalogue order matters: the African section lists Yoruba, Hausa and Swahili, and the
        // global one lists Swahili, French and German, as the section test below requires.
        globalLanguages().set({language("yo", "Yoruba", "NG", "yo", true, false), language("ha", "Hausa", "NG", "ha", true, false),
                               language("sw", "Swahili", "KEN", "sw", true, true), language("fr", "French", "FRA", "fr", false, true),
                               language("de", "German", "DEU", "de", false, true)});
        // Builds the global CulturalFocus topic type, which is not the registration page of the
        // same name.
        auto topic = [](const char* tag, const char* name) {
            ::CulturalFocus t;
            t.tag = QString::fromLatin1(tag);
            t.name = QString::fromLatin1(name);
            return t;
        };
        // Three topics; the registration test taps two of them by tag.
        globalCulturalFocus().set({topic("family", "Family"), topic("pop_culture", "Pop culture"), topic("history_kingdoms", "History")});
    }
    // Taps the first whole chip of `name` in a section's rows.
    void tapLanguage(LanguageSelectionSection* section, const QString& name) {
        // Walks the rows in order and clicks the centre of the first chip whose name matches; the
        // return stops after that one click, so a language shown in several rows is tapped once.
        for (InteractiveMarqueeRow* row : section->rows()) {
            const auto& languages = row->languages();
            for (int i = 0; i < languages.size(); ++i) {
                if (languages[i].name != name) continue;
                const QRect chip = row->chipRect(i);
                // A failed ASSERT here leaves only this helper; the calling test keeps running
                // with the failure recorded.
                ASSERT_FALSE(chip.isEmpty()) << name.toStdString();
                QTest::mouseClick(row, Qt::LeftButton, {}, chip.center());
                return;
            }
        }
        // Reached only when no row of the section holds the name.
        FAIL() << "no chip for " << name.toStdString();
    }
    static QStringList names(const QVariant& list) {
        // Keeps the list's order and reads each map's name; a value that is not a list yields an
        // empty list.
        QStringList out;
        for (const QVariant& v : list.toList()) out << v.toMap().value(u"name"_s).toString();
        return out;
    }
    QVariantMap profile(const QString& uid) {
        // Read with the admin context, so it works whether or not anyone is signed in; the result
        // is the document's data map.
        return backend().documentStore().get(docstore::AuthContext::admin(), u"users/"_s + uid).data;
    }
    // Searched among all of the window's children, so a dialog is found wherever it is placed;
    // null when none is open.
    MfaOtpDialog* codeDialog() { return window->findChild<MfaOtpDialog*>(); }
    // Answers every sign-in on the authentication channel with this error.
    void scriptSignInError(const QString& code, const QString& message, const QVariant& details) {
        // A channel on its own registrar under the auth plugin's channel name. It is kept in
        // _script so it lives as long as the fixture, and a second call replaces it.
        _script = std::make_unique<engine::MethodChannel>(registrar(u"ScriptedAuth"_s)->messenger(),
                                                          QString::fromLatin1(plugins::auth::kChannel));
        // The handler ignores which method was called, so every call on this channel receives the
        // same error. The values are captured by copy, so they outlive this function.
        _script->setMethodCallHandler([code, message, details](const engine::MethodCall&, const engine::MethodResult& r) {
            r.error(code, message, details);
        });
    }

    // Every location that came to the top, as any router observer sees it.
    struct Pushed : kit::NavigatorObserver {
        QStringList locations;
        // Records the pushed route's uri, query included, and ignores the route it covers.
        void didPush(const kit::RouteState& route, const kit::RouteState*) override { locations << route.uri; }
    } pushed;
    // Page transitions and the closing dialog's animation move only when a test calls
    // clock.advance.
    kit::ScopedManualClock clock;
    std::unique_ptr<kit::Router> router;
    std::unique_ptr<testsupport::RootView> window;

private:
    // Kept alive for the fixture's lifetime so its handler stays installed.
    std::unique_ptr<engine::MethodChannel> _script;
};

struct LoginCase {
    const char* name;
    const char* email;
    const char* password;
    // Each earlier try uses the password "not-it", so it is always wrong for the existing account.
    int earlierWrongTries;  // with the same address, before this one
    // Compared exactly, as toastText returns it.
    const char* toast;
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
// The usual Google Test form for a parameterised test on a custom fixture: AuthPages supplies the
// helpers and WithParamInterface supplies GetParam.
class LoginAnswers : public AuthPages, public ::testing::WithParamInterface<LoginCase> {};

// One account exists. The earlier tries run first, then the last login must end with the row's
// toast, on the login page, with the typed e-mail still in its field and nobody signed in.
TEST_P(LoginAnswers, ShowTheToastAndStay) {
    makeAccount(u"ada@example.org"_s, u"Secret-123"_s);
    start(u"/auth/login"_s);
    const QString email = QString::fromUtf8(GetParam().email);
    // The earlier tries' toasts are not checked; only their count matters.
    for (int i = 0; i < GetParam().earlierWrongTries; ++i) login(email, u"not-it"_s);
    EXPECT_EQ(login(email, QString::fromUtf8(GetParam().password)), QString::fromUtf8(GetParam().toast));
    EXPECT_EQ(router->location(), u"/auth/login"_s);
    EXPECT_EQ(shown<LoginScreen>()->emailInput()->text(), email) << "the fields stay as typed";
    EXPECT_FALSE(AuthService::getUser());
}

// The two eleventh-try rows require the same throttling toast whether or not the address has an
// account. The last three rows match AddressCheck: two addresses the page refuses itself, and a
// quoted local part that the page lets through and the service answers differently.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginAnswers,
    ::testing::Values(
        LoginCase{"UnknownAddress", "nobody@example.org", "Secret-123", 0, "The e-mail address or the password is wrong."},
        LoginCase{"WrongPassword", "ada@example.org", "Secret-124", 0, "The e-mail address or the password is wrong."},
        LoginCase{"EleventhTryKnown", "ada@example.org", "Secret-123", 10, "Too many failed attempts. Try again later."},
        LoginCase{"EleventhTryUnknown", "nobody@example.org", "Secret-123", 10, "Too many failed attempts. Try again later."},
        LoginCase{"OneLabelDomain", "a@b", "Secret-123", 0, "Please enter a valid email address"},
        LoginCase{"OneLetterFinalLabel", "a@b.c", "Secret-123", 0, "Please enter a valid email address"},
        LoginCase{"QuotedLocalPart", "\"a b\"@example.org", "Secret-123", 0, "The e-mail address is not valid."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthPages, AnAddressThePageRefusesNeverReachesTheAccountService) {
    makeAccount(u"ada@example.org"_s, u"Secret-123"_s);
    start(u"/auth/login"_s);
    // Eleven refusals by the page would throttle the address if any had reached the service.
    for (int i = 0; i < 11; ++i) ASSERT_EQ(login(u"a@b.c"_s, u"x"_s), u"Please enter a valid email address"_s);
    // An empty toast together with the move to /app shows that the right password still works
    // after the refusals.
    EXPECT_EQ(login(u"ada@example.org"_s, u"Secret-123"_s), u""_s);
    EXPECT_EQ(router->location(), u"/app"_s);
}

struct ScriptedCase {
    const char* name;
    const char* code;
    const char* message;
    // Passed as the error's details; the second-factor rows put the session and the hints here.
    QVariant details;
    const char* toast;  // the toast it ends with
    // When true, the toast only has to begin with the expected text.
    bool prefixOnly;
};
void PrintTo(const ScriptedCase& c, std::ostream* os) { *os << c.name; }
class LoginScriptedErrors : public AuthPages, public ::testing::WithParamInterface<ScriptedCase> {};

// No account is made. The scripted error alone decides the outcome: the login stays, no code
// dialog opens and no sms is sent.
TEST_P(LoginScriptedErrors, EndWithTheirToast) {
    start(u"/auth/login"_s);
    scriptSignInError(QString::fromLatin1(GetParam().code), QString::fromUtf8(GetParam().message), GetParam().details);
    const QString toast = login(u"ada@example.org"_s, u"Secret-123"_s);
    if (GetParam().prefixOnly) EXPECT_TRUE(toast.startsWith(QString::fromUtf8(GetParam().toast))) << toast.toStdString();
    else EXPECT_EQ(toast, QString::fromUtf8(GetParam().toast));
    EXPECT_EQ(router->location(), u"/auth/login"_s);
    EXPECT_FALSE(codeDialog());
    EXPECT_TRUE(lastSmsCode().isEmpty()) << "no code was sent";
}

// An empty message falls back to the generic text. A second-factor error with no hints, or with a
// hint whose factor is not a phone, ends with a toast and no dialog.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginScriptedErrors,
    ::testing::Values(
        ScriptedCase{"NoMessage", "internal-error", "", QVariant(), "Authentication failed", false},
        ScriptedCase{"SecondFactorWithoutHints", "multi-factor-auth-required", "A second factor is required.",
                     QVariantMap{{u"session"_s, u"s1"_s}, {u"hints"_s, QVariantList{}}},
                     "MFA is required but no authentication options were found.", false},
        ScriptedCase{"SecondFactorNotAPhone", "multi-factor-auth-required", "A second factor is required.",
                     QVariantMap{{u"session"_s, u"s1"_s},
                                 {u"hints"_s, QVariantList{QVariantMap{{u"uid"_s, u"f1"_s}, {u"factorId"_s, u"totp"_s}}}}},
                     "Failed to initialize MFA: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthPages, SecondFactorFinishesTheLoginThroughTheCodeDialog) {
    // An account with a phone enrolled (its code read from the outbox), signed out.
    auto& auth = AuthService::auth();
    // Creating the account signs it in, and the uid is read from that signed-in user.
    wait(auth.createUserWithEmailAndPassword(u"mfa@example.org"_s, u"Secret-123"_s));
    const QString uid = auth.currentUser()->uid;
    const auto enrolSession = wait(auth.getMultiFactorSession());
    // Sends an sms, so lastSmsCode on the next line reads the enrolment code.
    const QString enrolId = wait(auth.verifyPhoneNumberForEnrollment(enrolSession, u"+15551234567"_s));
    wait(auth.enrollFactor(plugins::auth::PhoneMultiFactorGenerator::getAssertion(
                               plugins::auth::PhoneAuthProvider::credential(enrolId, lastSmsCode())),
                           u"Phone"_s));
    wait(AuthService::signOut());
    // The newest sms is still the enrolment code here; the sign-in code read later must differ
    // from it.
    const QString enrolCode = lastSmsCode();

    // Everything logged from here on, every category switched on.
    static QStringList logged;
    logged.clear();
    // Enables debug output in every category, so anything that logs at debug is captured.
    QLoggingCategory::setFilterRules(u"*.debug=true"_s);
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    // The destructor puts the old handler and the filter rules back even when an ASSERT below
    // returns from the test early.
    struct Restore {
        QtMessageHandler handler;
        ~Restore() {
            qInstallMessageHandler(handler);
            QLoggingCategory::setFilterRules(QString());
        }
    } restore{previous};

    start(u"/auth/login"_s);
    // The first toast announces the code; the dialog opens afterwards, which is why the next line
    // waits for it.
    EXPECT_EQ(login(u"mfa@example.org"_s, u"Secret-123"_s), u"Two-Factor Authentication required. Sending verification code..."_s);
    ASSERT_TRUE(spinUntil([&] { return codeDialog() != nullptr; }));
    MfaOtpDialog* dialog = codeDialog();
    // Read after the dialog appears, so it is the code this sign-in sent.
    const QString code = lastSmsCode();
    ASSERT_NE(code, enrolCode);

    // A tap outside does not close the dialog.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    spin(300);
    ASSERT_EQ(codeDialog(), dialog);

    // Five digits are one short of a code.
    type(dialog->codeInput(), code.left(5));
    EXPECT_FALSE(dialog->continueButton()->isEnabled()) << "five digits keep continue disabled";
    // A six-digit code that cannot be the right one: 111111 if the real code is 000000, else
    // 000000.
    const QString wrong = code == u"000000"_s ? u"111111"_s : u"000000"_s;
    type(dialog->codeInput(), wrong);
    ASSERT_TRUE(dialog->continueButton()->isEnabled());
    clearToast();
    press(dialog->continueButton());
    // A wrong code leaves the dialog open with the text still in place and nobody signed in.
    EXPECT_EQ(toastText(), u"Invalid verification code. Please try again."_s);
    EXPECT_EQ(codeDialog(), dialog);
    EXPECT_EQ(dialog->codeInput()->text(), wrong) << "the typed code stays";
    EXPECT_FALSE(AuthService::getUser());

    type(dialog->codeInput(), code);
    press(dialog->continueButton());
    // Signing in happens after the press returns, so the test waits for the move to the dashboard.
    ASSERT_TRUE(spinUntil([&] { return router->location() == u"/app"_s; }));
    EXPECT_EQ(toastText(), u"Signed in successfully!"_s);
    ASSERT_TRUE(AuthService::getUser());
    EXPECT_EQ(AuthService::getUser()->uid, uid);
    // The stored session id, which the next line uses to find the session document under the user.
    const auto session = wait(AuthService::storedSessionId());
    ASSERT_TRUE(session);
    const QVariantMap entry =
        backend().documentStore().get(docstore::AuthContext::admin(), u"users/%1/sessions/%2"_s.arg(uid, *session)).data;
    EXPECT_EQ(entry.value(u"isActive"_s), true) << "the sign-in is among the account's active sessions";
    // Each round moves the clock 50 ms, so the dialog's closing animation can finish.
    ASSERT_TRUE(spinUntil([&] {
        clock.advance(50);
        return codeDialog() == nullptr;
    }));
    // Neither the password nor a code reached the log.
    EXPECT_FALSE(logged.isEmpty());
    // Every captured line is checked for the password, the right code and the wrong code.
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(u"Secret-123"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(code)) << line.toStdString();
        EXPECT_FALSE(line.contains(wrong)) << line.toStdString();
    }
}

// The operator enrols a phone from the command line: the account's e-mail sign-in meets the code dialog,
// with the code in the outbox; ten wrong codes lock the second factor; once the operator removes the
// phone, the password alone signs in.
TEST_F(AuthPages, APhoneTheOperatorEnrolsBringsTheCodeDialogUntilItIsRemoved) {
    makeAccount(u"ada@example.org"_s, u"Secret-123"_s);
    // Points the command-line tool at the backend's own data directory, so it changes the accounts
    // the pages use.
    const QStringList folder{u"--data-dir"_s, backend().paths().dataDir};
    // Status 0 means the phone was enrolled; on failure, the error text is shown with the
    // assertion.
    const auto enrolled = server::admin::execute(folder + QStringList{u"mfa"_s, u"enrol"_s, u"ada@example.org"_s, u"+15551234567"_s});
    ASSERT_EQ(enrolled.status, 0) << enrolled.err.toStdString();

    start(u"/auth/login"_s);
    // Uses EXPECT rather than ASSERT because Google Test allows ASSERT only in functions that
    // return void. Besides the code, it checks that the newest outbox entry went to the enrolled
    // phone.
    const auto askForCode = [&] {
        EXPECT_EQ(login(u"ada@example.org"_s, u"Secret-123"_s), u"Two-Factor Authentication required. Sending verification code..."_s);
        EXPECT_TRUE(spinUntil([&] { return codeDialog() != nullptr; }));
        EXPECT_EQ(backend().outbox().entries().last().value(u"to"_s).toString(), u"+15551234567"_s);
        return lastSmsCode();
    };
    // Returns "" when no dialog is open, so a missing dialog shows up as a wrong answer in the
    // checks.
    const auto enter = [&](const QString& code) {
        MfaOtpDialog* dialog = codeDialog();
        if (!dialog) return QString();
        type(dialog->codeInput(), code);
        clearToast();
        press(dialog->continueButton());
        return toastText();
    };
    const auto wrongFor = [](const QString& code) { return code == u"000000"_s ? u"111111"_s : u"000000"_s; };

    QString code = askForCode();
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(enter(wrongFor(code)), u"Invalid verification code. Please try again."_s);
    EXPECT_FALSE(AuthService::getUser());
    EXPECT_EQ(enter(code), u"Signed in successfully!"_s);
    ASSERT_TRUE(spinUntil([&] { return router->location() == u"/app"_s; }));
    ASSERT_TRUE(AuthService::getUser());
    wait(AuthService::signOut());

    // Ten wrong codes within the hour lock the second factor: the one above, five that use up the next
    // sign-in's code, four of the third's. Even the right code then fails.
    const QString wrongCode = u"Invalid verification code. Please try again."_s;
    // One list per further sign-in, one answer per wrong code entered. Counting the first wrong
    // code above, the fifth answer of the first list is the sixth wrong code, and the last answer
    // of the second list is the tenth.
    const QList<QStringList> answersPerSignIn{
        {wrongCode, wrongCode, wrongCode, wrongCode, u"Too many wrong codes. Ask for a new one."_s},
        {wrongCode, wrongCode, wrongCode, u"Too many wrong codes. The second factor of this account is locked for an hour."_s}};
    // Returns to the login page, because the successful sign-in above left the dashboard on top.
    router->go(u"/auth/login"_s);
    for (const QStringList& answers : answersPerSignIn) {
        // On the first round no dialog is open; on the second, the previous round's dialog is
        // cancelled first.
        if (codeDialog()) QTest::mouseClick(codeDialog()->cancelButton(), Qt::LeftButton);
        // The loop moves the clock until the dialog is gone and the login page is back on top.
        ASSERT_TRUE(spinUntil([&] {
            clock.advance(50);  // the closing dialog's animation
            return codeDialog() == nullptr && shown<LoginScreen>();
        }));
        // Every sign-in sends a fresh code, and the wrong codes are made to differ from it.
        code = askForCode();
        for (const QString& answer : answers) EXPECT_EQ(enter(wrongFor(code)), answer);
    }
    // Once locked, even the right code is refused.
    EXPECT_EQ(enter(code), u"This code can no longer be used. Ask for a new one."_s);
    EXPECT_FALSE(AuthService::getUser());
    // The lock is also mailed; it is the newest entry in the outbox.
    EXPECT_EQ(backend().outbox().entries().last().value(u"subject"_s).toString(), u"Your Vornix second factor is locked"_s);
    QTest::mouseClick(codeDialog()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        clock.advance(50);
        return codeDialog() == nullptr;
    }));
    // While locked, a correct password gets the lock toast instead of a dialog.
    login(u"ada@example.org"_s, u"Secret-123"_s);
    EXPECT_TRUE(spinUntil([&] { return toastText().startsWith(u"Too many wrong codes."_s); })) << toastText().toStdString();
    EXPECT_EQ(codeDialog(), nullptr) << "no code is sent while the second factor is locked";

    const auto removed = server::admin::execute(folder + QStringList{u"mfa"_s, u"remove"_s, u"ada@example.org"_s});
    ASSERT_EQ(removed.status, 0) << removed.err.toStdString();
    // With the phone removed, the same password signs in and lands on the dashboard with no
    // dialog.
    login(u"ada@example.org"_s, u"Secret-123"_s);
    ASSERT_TRUE(spinUntil([&] { return router->location() == u"/app"_s; }));
    EXPECT_EQ(codeDialog(), nullptr);
    EXPECT_TRUE(AuthService::getUser());
}

struct ResetCase {
    const char* name;
    const char* typed;
    // Compared only by its beginning, as far as the expected text runs.
    const char* toast;   // "" for the success text
    const char* mailTo;  // "" for none
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }
class ResetAnswers : public AuthPages, public ::testing::WithParamInterface<ResetCase> {};

// Two accounts, one with a hyphenated domain. After a press the toast must show and the outbox
// must grow by exactly one mail to mailTo, or not at all. The page and the typed text stay as they
// were.
TEST_P(ResetAnswers, ToastAndMail) {
    makeAccount(u"ada@example.org"_s, u"Secret-123"_s);
    makeAccount(u"bo@my-host.org"_s, u"Secret-123"_s);
    start(u"/auth/forgot-password"_s);
    auto* screen = shown<ForgotPasswordScreen>();
    // The count before the press; only entries beyond it are from this request.
    const qsizetype before = backend().outbox().entries().size();
    type(screen->emailInput(), QString::fromUtf8(GetParam().typed));
    clearToast();
    press(screen->sendButton());
    const QString expected = QByteArray(GetParam().toast).isEmpty() ? u"Password reset email link has been sent to your email"_s : QString::fromUtf8(GetParam().toast);
    // Only the toast's first characters, as many as the expected text has, are compared.
    EXPECT_EQ(toastText().left(expected.size()), expected);
    const auto entries = backend().outbox().entries();
    if (QByteArray(GetParam().mailTo).isEmpty()) {
        EXPECT_EQ(entries.size(), before);
    } else {
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.last().value(u"to"_s), QString::fromUtf8(GetParam().mailTo));
    }
    EXPECT_EQ(router->location(), u"/auth/forgot-password"_s);
    // The field keeps the text as typed, padding included, even though the padded row mails the
    // trimmed address.
    EXPECT_EQ(screen->emailInput()->text(), QString::fromUtf8(GetParam().typed));
}

// An unknown address gets the same success text as a known one, but no mail. The padded text is
// sent to the trimmed address.
INSTANTIATE_TEST_SUITE_P(
    Table, ResetAnswers,
    ::testing::Values(ResetCase{"Known", "ada@example.org", "", "ada@example.org"},
                      ResetCase{"Unknown", "nobody@example.org", "", ""},
                      ResetCase{"HyphenatedDomain", "bo@my-host.org", "", "bo@my-host.org"},
                      ResetCase{"Padded", "  ada@example.org  ", "", "ada@example.org"},
                      ResetCase{"Malformed", "ada@", "Please enter a valid email address", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Registration, steps 1 and 2 ----------------------------------------------------------------------

struct PasswordCase {
    const char* password;
    // The order of the four rows that the page's indicators list must follow.
    std::array<UserPassword::Indicator, 4> rows;  // length, special, upper case, number
};
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.password; }
class PasswordIndicators : public AuthPages, public ::testing::WithParamInterface<PasswordCase> {};

// The query carries the e-mail percent-encoded, %40 for the at sign. Continue must be enabled
// exactly when all four rows are Met.
TEST_P(PasswordIndicators, FollowEachKeystrokeAndGateContinue) {
    start(u"/auth/register/password?name=A&email=a%40example.org"_s);
    auto* step = shown<UserPassword>();
    ASSERT_TRUE(step);
    type(step->passwordInput(), QString::fromUtf8(GetParam().password));
    // The page must report four rows, in the order of PasswordCase::rows.
    const auto rows = step->indicators();
    ASSERT_EQ(rows.size(), 4);
    // Starts true and stays true only while every row is Met, so the empty password, with all rows
    // Neutral, expects continue disabled.
    bool all = true;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i], GetParam().rows[size_t(i)]) << "row " << i;
        all = all && rows[i] == UserPassword::Indicator::Met;
    }
    EXPECT_EQ(step->continueButton()->isEnabled(), all);
}

using I = UserPassword::Indicator;
// The length row is Met from 8 to 12 characters: 7 and 13 fail. The empty password shows every row
// Neutral rather than Failed.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordIndicators,
    ::testing::Values(PasswordCase{"", {I::Neutral, I::Neutral, I::Neutral, I::Neutral}},
                      PasswordCase{"Abcdefg1!xyz", {I::Met, I::Met, I::Met, I::Met}},        // 12 characters
                      PasswordCase{"Abcdefg1!xyzw", {I::Failed, I::Met, I::Met, I::Met}},    // 13
                      PasswordCase{"Abcdef1!", {I::Met, I::Met, I::Met, I::Met}},            // 8
                      PasswordCase{"Abcde1!", {I::Failed, I::Met, I::Met, I::Met}},          // 7
                      PasswordCase{"Abcdefg1-xyz", {I::Met, I::Failed, I::Met, I::Met}},     // "-" is not special
                      PasswordCase{"Abcdefg1_xyz", {I::Met, I::Failed, I::Met, I::Met}},     // nor is "_"
                      PasswordCase{"abcdefg1!xyz", {I::Met, I::Met, I::Failed, I::Met}},
                      PasswordCase{"Abcdefgh!xyz", {I::Met, I::Met, I::Met, I::Failed}},
                      PasswordCase{"a", {I::Failed, I::Failed, I::Failed, I::Failed}}));

// A guest signs in first. The registration steps must turn that guest into the account, keep its
// uid and session, and write the profile. No location the router pushes may hold the password.
TEST_F(AuthPages, RegistrationFromTheGuestKeepsItsIdAndNeverPutsThePasswordInALocation) {
    fillCatalogues();
    auto& auth = AuthService::auth();
    // The guest's uid, which the registered account and the profile documents must keep.
    const QString guest = wait(AuthService::anonymousAuth()).user->uid;
    const auto guestSession = wait(AuthService::storedSessionId());
    start(u"/auth/register"_s);
    auto* step1 = shown<PersonalInfo>();
    // Both "&" and "+" have a meaning in a URL query, so both are typed to test how the query is
    // encoded.
    type(step1->nameInput(), u"Tom & Jerry"_s);
    type(step1->emailInput(), u"a+b@example.org"_s);
    press(step1->continueButton());
    ASSERT_EQ(router->currentState().path, u"/auth/register/password"_s);
    // "+" and "&" arrive as typed.
    EXPECT_EQ(router->currentState().query(u"name"_s), u"Tom & Jerry"_s);
    EXPECT_EQ(router->currentState().query(u"email"_s), u"a+b@example.org"_s);

    auto* step2 = shown<UserPassword>();
    ASSERT_TRUE(step2);
    // The "+" and "!" come out as %2B and %21 under percent-encoding, and the final check looks
    // for that form too.
    const QString password = u"Pass+word1!"_s;
    type(step2->passwordInput(), password);
    // A second press while the first runs starts nothing: no second link failing after the first.
    clearToast();
    // This click is not waited on, so the press on the next line arrives while the first run may
    // still be busy.
    QTest::mouseClick(step2->continueButton(), Qt::LeftButton);
    press(step2->continueButton());
    spin(100);
    // Empty means that neither run ended with a failure toast.
    EXPECT_EQ(toastText(), u""_s);
    ASSERT_EQ(router->currentState().path, u"/auth/register/languages"_s);
    EXPECT_EQ(router->currentState().query(u"name"_s), u"Tom & Jerry"_s);
    // The query has no password key at all.
    EXPECT_FALSE(router->currentState().query(u"password"_s));
    // The guest became the account: same id, same session, and the name it had not had.
    const auto user = auth.currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, guest);
    EXPECT_FALSE(user->isAnonymous);
    EXPECT_EQ(user->email, u"a+b@example.org"_s);
    EXPECT_EQ(user->displayName, u"Tom & Jerry"_s);
    // The same session id as the guest's, read from storage again.
    EXPECT_EQ(wait(AuthService::storedSessionId()), guestSession);

    // Step 3: Swahili chosen in both sections is written once among the available languages.
    auto* step3 = shown<PickLanguages>();
    ASSERT_TRUE(step3);
    tapLanguage(step3->africanSection(), u"Swahili"_s);
    tapLanguage(step3->africanSection(), u"Yoruba"_s);
    tapLanguage(step3->globalSection(), u"French"_s);
    tapLanguage(step3->globalSection(), u"Swahili"_s);
    press(step3->continueButton());
    ASSERT_EQ(router->currentState().path, u"/auth/register/focus"_s);
    // The next step's query carries the default language code, here that of French, and no longer
    // the e-mail.
    EXPECT_EQ(router->currentState().query(u"lang"_s), u"fr"_s);
    EXPECT_FALSE(router->currentState().query(u"email"_s));
    const QVariantMap afterStep3 = profile(guest);
    EXPECT_EQ(names(afterStep3.value(u"africanLanguages"_s)), (QStringList{u"Swahili"_s, u"Yoruba"_s}));
    EXPECT_EQ(names(afterStep3.value(u"globalLanguages"_s)), (QStringList{u"French"_s, u"Swahili"_s}));
    // The available list joins the African choices and then the global ones, each language once:
    // Swahili, Yoruba, then French, and not Swahili a second time.
    EXPECT_EQ(names(afterStep3.value(u"availableLanguages"_s)), (QStringList{u"Swahili"_s, u"Yoruba"_s, u"French"_s}));

    // Step 4: two topics chosen, finishing lands on the dashboard with the whole profile written.
    auto* step4 = shown<registration::CulturalFocus>();
    ASSERT_TRUE(step4);
    // With no topic chosen, the finish button reads as a skip.
    EXPECT_EQ(step4->finishButton()->label(), dashboardText(step4, u"skip_for_now"));
    QTest::mouseClick(step4->topicPill(u"history_kingdoms"_s), Qt::LeftButton);
    QTest::mouseClick(step4->topicPill(u"family"_s), Qt::LeftButton);
    EXPECT_EQ(step4->finishButton()->label(), dashboardText(step4, u"finish_setup"));
    press(step4->finishButton());
    EXPECT_EQ(router->location(), u"/app"_s);
    EXPECT_FALSE(router->canPop());   // the registration pages are gone from the history
    const QVariantMap done = profile(guest);
    EXPECT_EQ(done.value(u"name"_s), u"Tom & Jerry"_s);
    EXPECT_EQ(names(done.value(u"availableLanguages"_s)), (QStringList{u"Swahili"_s, u"Yoruba"_s, u"French"_s}));
    // The stored focus keeps the order of the taps, history first, not the catalogue's order.
    EXPECT_EQ(done.value(u"culturalFocus"_s).toStringList(), (QStringList{u"history_kingdoms"_s, u"family"_s}));
    for (const QString& location : pushed.locations) {
        EXPECT_FALSE(location.contains(password)) << location.toStdString();
        // Also checks the percent-encoded form of the password.
        EXPECT_FALSE(location.contains(QString::fromLatin1(QUrl::toPercentEncoding(password)))) << location.toStdString();
    }
}

TEST_F(AuthPages, RegistrationRefusedByTheServiceStaysWithThePasswordTyped) {
    // The address is already taken before the password step opens.
    makeAccount(u"taken@example.org"_s, u"Secret-123"_s);
    start(u"/auth/register/password?name=A&email=taken%40example.org"_s);
    auto* step = shown<UserPassword>();
    type(step->passwordInput(), u"Abcdefg1!xyz"_s);
    clearToast();
    press(step->continueButton());
    EXPECT_EQ(toastText(), u"This e-mail address is already used by another account."_s);
    EXPECT_EQ(router->currentState().path, u"/auth/register/password"_s);
    // The refused password stays in the field.
    EXPECT_EQ(step->passwordInput()->text(), u"Abcdefg1!xyz"_s);
}

// ---- Registration, steps 3 and 4 ----------------------------------------------------------------------

// Taps in order on one page; after each, the default language code and whether continue is enabled.
struct LanguageTap {
    bool african;
    const char* name;
    const char* code;
    // Whether continue must be enabled after this tap.
    bool canContinue;
};
struct LanguageRoad {
    const char* name;
    // The taps, run in order on one page.
    std::vector<LanguageTap> taps;
};
void PrintTo(const LanguageRoad& c, std::ostream* os) { *os << c.name; }
class DefaultLanguage : public AuthPages, public ::testing::WithParamInterface<LanguageRoad> {};

// Before any tap, the default is "en" and continue is disabled. After each tap, the default code
// and the button must match the row.
TEST_P(DefaultLanguage, FollowsTheNewestFirstChoiceAndSurvivesAnEmptiedList) {
    fillCatalogues();
    start(u"/auth/register/languages"_s);
    auto* step = shown<PickLanguages>();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->defaultLanguage(), u"en"_s);
    EXPECT_FALSE(step->continueButton()->isEnabled());
    for (const LanguageTap& tap : GetParam().taps) {
        const QString name = QString::fromLatin1(tap.name);
        tapLanguage(tap.african ? step->africanSection() : step->globalSection(), name);
        EXPECT_EQ(step->defaultLanguage(), QString::fromLatin1(tap.code)) << "after " << tap.name;
        EXPECT_EQ(step->continueButton()->isEnabled(), tap.canContinue) << "after " << tap.name;
    }
}

// In RemovingTheLastKeepsTheCode, French off leaves Yoruba, so continue stays on. Yoruba off
// empties the list: continue goes off and the code stays fr. In FirstOfTheListNotTheTapped, German
// chosen first keeps de after French. In OneEntryTwoSections each section toggles its own Swahili,
// and continue goes off only when both are off.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultLanguage,
    ::testing::Values(LanguageRoad{"AfricanThenGlobal", {{true, "Yoruba", "yo", true}, {false, "French", "fr", true}}},
                      LanguageRoad{"RemovingTheLastKeepsTheCode",
                                   {{true, "Yoruba", "yo", true}, {false, "French", "fr", true}, {false, "French", "fr", true},
                                    {true, "Yoruba", "fr", false}}},
                      LanguageRoad{"FirstOfTheListNotTheTapped", {{false, "German", "de", true}, {false, "French", "de", true}}},
                      // Swahili chosen in the African section is not chosen in the global one.
                      LanguageRoad{"OneEntryTwoSections",
                                   {{true, "Swahili", "sw", true}, {false, "Swahili", "sw", true}, {true, "Swahili", "sw", true},
                                    {false, "Swahili", "sw", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthPages, LanguageSectionsFollowTheCatalogueAndTheSearch) {
    start(u"/auth/register/languages"_s);
    auto* step = shown<PickLanguages>();
    ASSERT_TRUE(step);
    // The catalogue is empty when the page opens, so both sections show no rows.
    EXPECT_TRUE(step->africanSection()->rows().isEmpty());
    EXPECT_TRUE(step->globalSection()->rows().isEmpty());
    fillCatalogues();   // the catalogue arrives while the page is open
    auto shownNames = [](LanguageSelectionSection* section) {
        QStringList out;
        for (InteractiveMarqueeRow* row : section->rows())
            for (const LanguageModel& l : row->languages()) out << *l.name;
        return out;
    };
    // The three African languages must be spread over two rows.
    EXPECT_EQ(shownNames(step->africanSection()), (QStringList{u"Yoruba"_s, u"Hausa"_s, u"Swahili"_s}));
    EXPECT_EQ(step->africanSection()->rows().size(), 2);
    EXPECT_EQ(shownNames(step->globalSection()), (QStringList{u"Swahili"_s, u"French"_s, u"German"_s}));
    // Each search replaces the one before. The expected results require matching on the country
    // code regardless of case: FRA finds French and ken finds Swahili through KEN. The letter e
    // finds Swahili only through KEN.
    const std::pair<const char*, QStringList> searches[] = {
        {"FRA", {u"French"_s}}, {"ken", {u"Swahili"_s}}, {"e", {u"Swahili"_s, u"French"_s, u"German"_s}}, {"xyz", {}}};
    for (const auto& [query, expected] : searches) {
        step->globalSection()->searchField()->setText(QString::fromLatin1(query));
        EXPECT_EQ(shownNames(step->globalSection()), expected) << query;
    }
}

TEST_F(AuthPages, ALanguageWriteThatFailsSaysSoAndKeepsTheChoice) {
    // No one signs in, so the write behind continue has no user.
    fillCatalogues();   // nobody is signed in: the profile write fails
    start(u"/auth/register/languages"_s);
    auto* step = shown<PickLanguages>();
    ASSERT_TRUE(step);
    tapLanguage(step->africanSection(), u"Hausa"_s);
    clearToast();
    press(step->continueButton());
    EXPECT_EQ(toastText(), u"No user is signed in."_s);
    EXPECT_EQ(router->currentState().path, u"/auth/register/languages"_s);
    // The tapped language is still chosen after the failure.
    ASSERT_EQ(step->africanLanguages().size(), 1);
    EXPECT_EQ(step->africanLanguages().first().name, u"Hausa"_s);
}

// Every built-in topic shows its whole name on the registration step, also in languages whose names run
// longer than the English ones, on a wide and a narrow window.
struct TopicCase {
    const char* language;
    // The window width for this run; the height is always 860.
    int width;
    // Prints a row as language and width, for example fr_500.
    friend void PrintTo(const TopicCase& c, std::ostream* os) { *os << c.language << "_" << c.width; }
};
class TopicNames : public AuthPages, public ::testing::WithParamInterface<TopicCase> {
protected:
    void TearDown() override {
        // The locale is application-wide, so the default is installed again before the base
        // teardown and later tests see the default texts.
        LocalizationScope::instance().install(AppLocalizations::delegate.load(AppLocale{}));
        AuthPages::TearDown();
    }
};

TEST_P(TopicNames, ShowWhole) {
    // Installs the row's language before the page is built, so the page takes its texts from it.
    LocalizationScope::instance().install(AppLocalizations::delegate.load(parseLocaleFromCode(QString::fromLatin1(GetParam().language))));
    globalCulturalFocus().set(GlobalService::defaultCulturalFocus());
    start(u"/auth/register/focus"_s);
    // The page is shown first and then resized, so the pills must fit again at the new width.
    window->resize(GetParam().width, 860);
    spin(30);
    auto* step = shown<registration::CulturalFocus>();
    ASSERT_NE(step, nullptr);
    const AppLocalizations* table = LocalizationScope::instance().current();
    // Every default topic needs a localized name key. Its pill text must equal that table's full
    // text, and the pill may be no wider than its parent.
    for (const ::CulturalFocus& topic : GlobalService::defaultCulturalFocus()) {
        ASSERT_TRUE(topic.localizedNameKey().has_value()) << topic.tag.toStdString();
        EXPECT_EQ(step->topicText(topic.tag).toStdString(), table->textByKey(*topic.localizedNameKey()).toStdString());
        EXPECT_LE(step->topicPill(topic.tag)->width(), step->topicPill(topic.tag)->parentWidget()->width());
    }
}

// French and German at both widths, the other two only at the narrow one. Names read as in
// PrintTo, such as de_1024.
INSTANTIATE_TEST_SUITE_P(Languages, TopicNames,
                         ::testing::Values(TopicCase{"fr", 1024}, TopicCase{"fr", 500}, TopicCase{"de", 1024},
                                           TopicCase{"de", 500}, TopicCase{"yo", 500}, TopicCase{"am", 500}),
                         [](const auto& info) { return std::string(info.param.language) + "_" + std::to_string(info.param.width); });

TEST_F(AuthPages, CulturalFocusSkipWritesAnEmptyListAndAFailureStays) {
    fillCatalogues();
    const QString uid = wait(AuthService::anonymousAuth()).user->uid;
    // An older profile holding a stale focus list, written with the admin context before the page
    // opens.
    const QVariantMap earlier{{u"name"_s, u"Ada"_s}, {u"culturalFocus"_s, QStringList{u"stale"_s}}};
    backend().documentStore().commit(docstore::AuthContext::admin(), {docstore::Write::set(u"users/"_s + uid, earlier)});
    start(u"/auth/register/focus?lang=fr"_s);
    auto* step = shown<registration::CulturalFocus>();
    ASSERT_TRUE(step);
    // A topic chosen and unchosen again leaves nothing: the button skips.
    QTest::mouseClick(step->topicPill(u"family"_s), Qt::LeftButton);
    QTest::mouseClick(step->topicPill(u"family"_s), Qt::LeftButton);
    EXPECT_TRUE(step->chosenTags().isEmpty());
    EXPECT_EQ(step->finishButton()->label(), dashboardText(step, u"skip_for_now"));
    press(step->finishButton());
    // The skip still finishes and lands on the dashboard.
    EXPECT_EQ(router->location(), u"/app"_s);
    const QVariantMap stored = profile(uid);
    // The key must be present and hold an empty list, replacing the stale one rather than leaving
    // it.
    ASSERT_TRUE(stored.contains(u"culturalFocus"_s));
    EXPECT_TRUE(stored.value(u"culturalFocus"_s).toList().isEmpty());

    // Signed out, the write fails: the message shows and the choice stays.
    wait(AuthService::auth().signOut());
    // Pushed onto the dashboard while signed out, so the write below has no user.
    router->push(u"/auth/register/focus"_s);
    auto* again = shown<registration::CulturalFocus>();
    ASSERT_TRUE(again);
    QTest::mouseClick(again->topicPill(u"pop_culture"_s), Qt::LeftButton);
    clearToast();
    press(again->finishButton());
    // Any text counts; this test only requires that a message shows.
    EXPECT_NE(toastText(), u""_s);
    EXPECT_EQ(router->currentState().path, u"/auth/register/focus"_s);
    // The chosen tag survives the failed write.
    EXPECT_EQ(again->chosenTags(), QStringList{u"pop_culture"_s});
}

// Step 4 in a window of the starting size: the card keeps its bound, and what does not fit scrolls
// inside it: the stepper in view at the top, every topic at its full height, the last topic and the
// button reachable by scrolling.
TEST_F(AuthPages, CulturalFocusScrollsInsideItsCardAtTheStartingSize) {
    globalCulturalFocus().set(GlobalService::defaultCulturalFocus());
    start(u"/auth/register/focus"_s);
    // The window is 900 high instead of 768, and spin gives the layout time to follow.
    window->resize(1024, 900);
    spin(50);
    auto* step = shown<registration::CulturalFocus>();
    ASSERT_TRUE(step);
    // The card's scroll area, found by its object name.
    auto* scroll = step->findChild<QScrollArea*>(u"AuthCardScroll"_s);
    ASSERT_NE(scroll, nullptr);
    QWidget* viewport = scroll->viewport();
    // True only when the widget's whole rectangle, mapped into the viewport, lies inside the
    // viewport.
    auto inView = [&](QWidget* w) {
        return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
    };
    auto* stepper = step->findChild<AuthStepper*>();
    ASSERT_NE(stepper, nullptr);
    EXPECT_GE(stepper->height(), stepper->sizeHint().height()) << "the stepper is not squeezed";
    EXPECT_TRUE(inView(stepper));
    QList<QWidget*> pills;
    for (const ::CulturalFocus& topic : GlobalService::defaultCulturalFocus()) {
        QWidget* pill = step->topicPill(topic.tag);
        ASSERT_NE(pill, nullptr) << topic.tag.toStdString();
        // Every pill keeps its full 40 px height rather than being squeezed.
        EXPECT_EQ(pill->height(), 40) << topic.tag.toStdString();
        EXPECT_TRUE(pill->isVisibleTo(step));
        pills << pill;
    }
    // Checks each pair of pills once, j starting past i.
    for (int i = 0; i < pills.size(); ++i)
        for (int j = i + 1; j < pills.size(); ++j)
            EXPECT_FALSE(pills[i]->geometry().intersects(pills[j]->geometry())) << i << " and " << j << " overlap";
    // Scrolls to the very bottom; then the last pill and the finish button must be fully in view.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    spin(20);
    EXPECT_TRUE(inView(pills.last()));
    EXPECT_TRUE(inView(step->finishButton()));
}

// Every built-in topic has a picture of its own (the registration chips and the AI preferences use them).
TEST(CulturalTopics, EachHasAPictureOfItsOwn) {
    testsupport::loadResources();
    // Holds the raw bytes of each picture, so two topics whose files have the same content count
    // as a repeat even if the names differ.
    QSet<QByteArray> pictures;
    for (const ::CulturalFocus& topic : GlobalService::defaultCulturalFocus()) {
        // Each picture is read from the resources under svgs, by the topic's icon name.
        QFile file(u":/svgs/"_s + topic.icon);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << topic.icon.toStdString();
        const QByteArray svg = file.readAll();
        EXPECT_FALSE(pictures.contains(svg)) << topic.icon.toStdString() << " repeats another topic's picture";
        pictures.insert(svg);
        // The bytes must also parse as a drawable SVG.
        QSvgRenderer renderer(svg);
        EXPECT_TRUE(renderer.isValid()) << topic.icon.toStdString();
    }
}

TEST_F(AuthPages, TheLandingPageOpensRegistrationOrSignInAndBackReturnsToIt) {
    // Each button's accessor as a member-function pointer, paired with the location its press must
    // open.
    const std::pair<CustomButton* (AuthOnboard::*)() const, QString> buttons[] = {
        {&AuthOnboard::getStartedButton, u"/auth/register"_s}, {&AuthOnboard::haveAccountButton, u"/auth/login"_s}};
    for (const auto& [button, location] : buttons) {
        // Each round starts a fresh router and window at the landing page, so the back step has
        // exactly one page to return to.
        start(u"/auth"_s);
        auto* landing = shown<AuthOnboard>();
        ASSERT_TRUE(landing);
        press((landing->*button)());
        EXPECT_EQ(router->location(), location);
        router->pop();
        // 400 ms on the clock lets the back transition finish before the location is read.
        clock.advance(400);
        EXPECT_EQ(router->location(), u"/auth"_s);
    }
    // Shown first, Escape has nowhere to go; opened over the dashboard, it goes back there.
    start(u"/auth"_s);
    QTest::keyClick(shown<AuthOnboard>(), Qt::Key_Escape);
    // Shown first, nothing lies beneath, so Escape leaves the location as it was.
    EXPECT_EQ(router->location(), u"/auth"_s);
    start(u"/app"_s);
    router->push(u"/auth"_s);
    clock.advance(400);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == shown<AuthOnboard>(); }));   // it takes the keys
    QTest::keyClick(shown<AuthOnboard>(), Qt::Key_Escape);
    clock.advance(400);
    EXPECT_EQ(router->location(), u"/app"_s);
}

// Opened over the dashboard, the landing page goes back by Escape at once (without a click on the page
// first: the key goes wherever the keyboard is) and by its back button; shown first, it offers none.
TEST_F(AuthPages, OverTheDashboardTheLandingPageGoesBackByEscapeOrItsBackButton) {
    start(u"/app"_s);
    router->push(u"/auth"_s);
    clock.advance(400);
    // Waits for any widget to have the focus and sends Escape to it, so no click on the page comes
    // first.
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    clock.advance(400);
    EXPECT_EQ(router->location(), u"/app"_s);

    router->push(u"/auth"_s);
    clock.advance(400);
    auto* landing = shown<AuthOnboard>();
    ASSERT_TRUE(landing);
    // Opened over the dashboard, the back button shows, and a click on it returns there.
    ASSERT_TRUE(landing->backButton()->isVisible());
    QTest::mouseClick(landing->backButton(), Qt::LeftButton);
    clock.advance(400);
    EXPECT_EQ(router->location(), u"/app"_s);

    start(u"/auth"_s);
    spin(20);
    // Shown first, the back button stays hidden.
    EXPECT_FALSE(shown<AuthOnboard>()->backButton()->isVisible());
}

// Without a system back button: Escape goes back from every page opened over another, also while
// the focus is in one of its fields.
TEST_F(AuthPages, EscapeGoesBackFromEveryOpenedPageWithTheFocusInAField) {
    // Each pair opens `to` over `from`, through the whole chain of sign-in and registration pages,
    // the password step with its query.
    const std::pair<QString, QString> cases[] = {
        {u"/auth"_s, u"/auth/login"_s},
        {u"/auth/login"_s, u"/auth/forgot-password"_s},
        {u"/auth"_s, u"/auth/register"_s},
        {u"/auth/register"_s, u"/auth/register/password?name=Ada&email=ada%40example.org"_s},
        {u"/auth/register/password?name=Ada&email=ada%40example.org"_s, u"/auth/register/languages"_s},
        {u"/auth/register/languages"_s, u"/auth/register/focus"_s},
    };
    for (const auto& [from, to] : cases) {
        start(from);
        router->push(to);
        clock.advance(400);
        QWidget* page = router->rootNavigator()->topPage();
        ASSERT_TRUE(page) << to.toStdString();
        // The window is made active again, so the key goes to this round's new window.
        QApplication::setActiveWindow(window.get());
        // The first field, or on a page without one the first control that takes the focus.
        QWidget* target = nullptr;
        // Picks the first visible text field in findChildren order.
        for (QLineEdit* f : page->findChildren<QLineEdit*>())
            if (f->isVisible() && !target) target = f;
        // Used only when no field was found: the first visible widget that can take the focus.
        for (QWidget* w : page->findChildren<QWidget*>())
            if (!target && w->isVisible() && w->focusPolicy() != Qt::NoFocus) target = w;
        ASSERT_TRUE(target) << to.toStdString();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        clock.advance(400);
        // Escape must bring back `from`, query included.
        EXPECT_EQ(router->location(), from) << to.toStdString();
    }
}

// Pictures of the sign-in and registration pages for looking at (light and dark, wide and narrow),
// written to $VORNIX_SHOTS_DIR or /tmp/auth_shots. Run with --gtest_also_run_disabled_tests
// --gtest_filter=*PageShots*.
TEST_F(AuthPages, DISABLED_PageShots) {
    // The shots directory comes from the environment, with a fixed default when it is unset.
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/auth_shots"_s);
    QDir().mkpath(dir);
    fillCatalogues();
    const std::pair<const char*, const char*> pages[] = {
        {"landing", "/auth"},
        {"login", "/auth/login"},
        {"register_1", "/auth/register"},
        {"register_2", "/auth/register/password?name=Ada&email=ada%40example.org"},
        {"register_3", "/auth/register/languages"},
        {"register_4", "/auth/register/focus"}};
    // Two themes, two sizes, six pages: 24 pictures.
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1024, 768), QSize(420, 820)}) {
            for (const auto& [name, location] : pages) {
                // Each page gets its own router and window, and both are dropped again after the
                // grab.
                start(QString::fromLatin1(location));
                window->resize(size);
                window->setDark(dark);
                spin(30);
                // The clock moves 400 ms between two spins, so page transitions have finished
                // before the grab.
                clock.advance(400);
                spin(30);
                // Gives names such as login_dark_420.png once joined with the page's name below.
                const QString look = (dark ? u"_dark_"_s : u"_light_"_s) + QString::number(size.width());
                window->grab().save(dir + u"/"_s + QString::fromLatin1(name) + look + u".png"_s);
                window.reset();
                router.reset();
            }
        }
    }
}

// The sign-in pages and the registration steps in the languages of $VORNIX_SHOT_LANGUAGES (default ar am fr
// de zh yo kmb), 1024 and 500 wide, written to $VORNIX_SHOTS_DIR or /tmp/auth_shots.
TEST_F(AuthPages, DISABLED_LanguageShots) {
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/auth_shots"_s);
    QDir().mkpath(dir);
    fillCatalogues();
    const std::pair<const char*, const char*> pages[] = {
        {"landing", "/auth"},
        {"login", "/auth/login"},
        {"forgot", "/auth/forgot-password"},
        {"register_1", "/auth/register"},
        {"register_2", "/auth/register/password?name=Ada&email=ada%40example.org"},
        {"register_3", "/auth/register/languages"},
        {"register_4", "/auth/register/focus"}};
    // A space-separated list of codes, with empty pieces dropped. Each code yields two sizes times
    // seven pages, 98 pictures for the seven defaults.
    const QStringList codes = qEnvironmentVariable("VORNIX_SHOT_LANGUAGES", u"ar am fr de zh yo kmb"_s).split(u' ', Qt::SkipEmptyParts);
    for (const QString& code : codes) {
        // The parsed code goes through resolveLocale, and its result sets both the layout
        // direction and the texts.
        const AppLocale locale = resolveLocale(parseLocaleFromCode(code));
        QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
        LocalizationScope::instance().install(AppLocalizations::delegate.load(locale));
        for (QSize size : {QSize(1024, 860), QSize(500, 860)}) {
            for (const auto& [name, location] : pages) {
                start(QString::fromLatin1(location));
                window->resize(size);
                QFont font = window->font();
                // Fonts chosen for the code, set on the window so every page in it uses them.
                font.setFamilies(AppTheme::fontFamiliesFor(code));
                window->setFont(font);
                spin(30);
                clock.advance(400);
                spin(30);
                // Names read lang, code, page and width, for example lang_fr_login_500.png.
                window->grab().save(dir + u"/lang_"_s + code + u"_"_s + QString::fromLatin1(name) + u"_"_s +
                                    QString::number(size.width()) + u".png"_s);
                window.reset();
                router.reset();
            }
        }
    }
    // Layout direction and texts are application-wide, so both are put back after the last
    // picture.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    LocalizationScope::instance().install(AppLocalizations::delegate.load(AppLocale{}));
}

// Pictures of the code dialog over the login page for looking at (light and dark, wide and narrow),
// written to $VORNIX_SHOTS_DIR or /tmp/auth_shots. Run with --gtest_also_run_disabled_tests
// --gtest_filter=*CodeDialogShots*.
TEST_F(AuthPages, DISABLED_CodeDialogShots) {
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/auth_shots"_s);
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1024, 768), QSize(420, 820)}) {
            start(u"/auth/login"_s);
            window->resize(size);
            window->setDark(dark);
            spin(30);
            // Shows the dialog over the login page with an empty resolver and a fixed phone text.
            // The returned task goes to kit::detach and is not awaited, so the test can go on to
            // grab the open dialog.
            kit::detach(MfaOtpDialog::show(shown<LoginScreen>(), u"verification"_s, plugins::auth::MultiFactorResolver(),
                                           u"+44 **** ***789"_s));
            clock.advance(400);
            spin(30);
            ASSERT_NE(codeDialog(), nullptr);
            const QString look = (dark ? u"dark_"_s : u"light_"_s) + QString::number(size.width());
            window->grab().save(dir + u"/code_dialog_"_s + look + u".png"_s);
            // Types five digits into the text field inside the code input, for a second picture
            // with a part-typed code.
            QTest::keyClicks(codeDialog()->codeInput()->findChild<QLineEdit*>(), u"12345"_s);
            spin(30);
            window->grab().save(dir + u"/code_dialog_typed_"_s + look + u".png"_s);
            window.reset();
            router.reset();
        }
    }
}

}  // namespace
