// The account page and the account dialogs against the embedded backend: only real sessions are shown
// (and ended), logging out of all devices ends the others, deletion and the password change ask for
// the current password, and one password rule serves every form.
#include "app/pages/settings/account_dialogs.h"
#include "app/pages/dashboard/own_session_watch.h"
#include "app/pages/settings/account_settings.h"
#include "app/pages/settings/privacy_settings.h"
#include "app/services/auth_service.h"
#include "app/services/modal_service.h"
#include "app/utils/password_rules.h"
#include "backend/docstore/value.h"
#include "kit/widgets/network_image_cache.h"
#include "plugins/preferences/client/preferences.h"
#include "kit/widgets/progress_ring.h"
#include "kit/overlay/modal_route.h"
#include "tests/app/pages/settings/settings_test_support.h"
#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Wraps a QDateTime as the docstore Timestamp that session documents hold in createdAt and
// lastUsedAt.
QVariant at(const QDateTime& t) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(t.toMSecsSinceEpoch())); }

TEST(PasswordRulesTable, EachRuleOnItsOwn) {
    struct Case {
        const char16_t* text;
        bool length, special, upper, digit;
    };
    // Each password is checked against the four rules one at a time. The length rule holds for 8
    // to 12 characters inclusive: 7 and 13 fail, while 9 and 12 pass.
    const Case cases[] = {
        {u"Ab1!xyz", false, true, true, true},          // 7 characters
        {u"Abcdef1!x", true, true, true, true},         // 9 with capital, digit, "!"
        {u"Abcdefgh1!xy", true, true, true, true},      // 12
        {u"Abcdefgh1!xyz", false, true, true, true},    // 13
        {u"Abcdef1_-x", true, false, true, true},       // only "_" and "-"
        {u"\u00C9bcdef1!x", true, true, false, true},   // an accented capital
    };
    for (const Case& c : cases) {
        const PasswordRules r = PasswordRules::of(QString::fromUtf16(c.text));
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(r.eightToTwelve, c.length);
        EXPECT_EQ(r.specialChar, c.special);
        EXPECT_EQ(r.upperCase, c.upper);
        EXPECT_EQ(r.number, c.digit);
        // valid() holds only when all four rules hold.
        EXPECT_EQ(r.valid(), c.length && c.special && c.upper && c.digit);
    }
}

TEST(DeletionReasonsTable, ButtonAndPayload) {
    struct Case {
        std::optional<int> selected;
        const char16_t* other;
        bool enabled;
        const char16_t* reason;
        const char16_t* otherText;
    };
    // Index 4 is "Other": it needs text that is not blank, and the payload sends that text
    // trimmed. For any other index the typed other text is dropped. With nothing selected the
    // reason would be "reason_other", but the button stays off.
    const Case cases[] = {
        {std::nullopt, u"", false, u"reason_other", u""},
        {0, u"", true, u"reason_not_useful", u""},
        {4, u"   ", false, u"reason_other", u""},                       // other with blanks
        {4, u"  too slow ", true, u"reason_other", u"too slow"},
        {2, u"typed while other was chosen", true, u"reason_privacy_concerns", u""},   // other, then privacy
    };
    for (const Case& c : cases) {
        const QString other = QString::fromUtf16(c.other);
        EXPECT_EQ(DeleteAccountModal::isButtonEnabled(c.selected, other), c.enabled);
        // The payload is checked only when some reason is selected.
        if (!c.selected) continue;
        const QVariantMap p = DeleteAccountModal::payload(c.selected, other);
        EXPECT_EQ(p.value(u"reason"_s).toString(), QString::fromUtf16(c.reason));
        EXPECT_EQ(p.value(u"otherText"_s).toString(), QString::fromUtf16(c.otherText));
    }
}

TEST(SessionRowsTable, NamesOrderAndDates) {
    // A fixed "now" makes the formatted dates predictable.
    const QDateTime now(QDate(2026, 4, 3), QTime(21, 5));
    // "ended" has isActive false and is left out. Documents with no isActive, such as "week",
    // "today" and "never", are kept. The order is by lastUsedAt, newest first, with no date last.
    const QList<std::pair<QString, QVariantMap>> docs{
        {u"week"_s, {{u"device"_s, u"Vornix on Android"_s}, {u"lastUsedAt"_s, at(now.addDays(-7))}}},
        {u"today"_s, {{u"browser"_s, u"Safari"_s}, {u"lastUsedAt"_s, at(now)}, {u"createdAt"_s, at(now)}}},
        {u"ended"_s, {{u"device"_s, u"Old"_s}, {u"isActive"_s, false}, {u"lastUsedAt"_s, at(now)}}},
        {u"never"_s, {}},
        {u"yesterday"_s, {{u"device"_s, u"Desk"_s}, {u"isActive"_s, true}, {u"lastUsedAt"_s, at(now.addDays(-1))}}}};
    const QList<SessionItem> items = SessionsTable::itemsFrom(docs);
    QStringList order;
    for (const SessionItem& i : items) order << i.id;
    EXPECT_EQ(order, (QStringList{u"today"_s, u"yesterday"_s, u"week"_s, u"never"_s}));
    // With no device field, the browser name is shown as the device.
    EXPECT_EQ(items[0].device, u"Safari"_s);
    EXPECT_EQ(items[0].lastUsed, u"April 3, 2026, 9:05 PM"_s);
    EXPECT_FALSE(items[0].phone);
    // items[2] is "week", whose device text names Android, so it is shown as a phone.
    EXPECT_TRUE(items[2].phone);
    // The document with no fields gets the three "Unknown" placeholders.
    EXPECT_EQ(items[3].device, u"Unknown Device"_s);
    EXPECT_EQ(items[3].location, u"Unknown Location"_s);
    EXPECT_EQ(items[3].created, u"Unknown Date"_s);

    // Times use a 12-hour clock: 0:07 is 12:07 AM, noon is 12:00 PM, and 23:01 is 11:01 PM.
    const std::pair<QTime, const char16_t*> clock[] = {{QTime(0, 7), u"12:07 AM"}, {QTime(12, 0), u"12:00 PM"},
                                                       {QTime(11, 59), u"11:59 AM"}, {QTime(23, 1), u"11:01 PM"}};
    for (const auto& [t, text] : clock)
        EXPECT_TRUE(SessionsTable::formatDateTime(QDateTime(QDate(2026, 1, 9), t)).endsWith(QString::fromUtf16(text)));
}

class AccountSettingsTest : public settings_test::SettingsFixture {
protected:
    // Signs in ada, writes her profile, opens the account page and waits until it has loaded, in
    // that order. uid is set here for the other helpers.
    void start(QSize size = QSize(1100, 900)) {
        uid = signInMember(u"ada@example.org"_s, u"Ada"_s);
        putDocument(u"users/"_s + uid, {{u"name"_s, u"Ada"_s}});
        account = openPage<AccountSettings>(u"/app/settings/account"_s, size);
        ASSERT_NE(account, nullptr);
        ASSERT_TRUE(spinUntil([&] { return account->isLoaded(); }));
    }
    // Writes an active session used minutesAgo minutes back. The table puts smaller values first,
    // newest use on top.
    void session(const QString& id, const QString& device, int minutesAgo) {
        const QDateTime t = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        putDocument(u"users/%1/sessions/%2"_s.arg(uid, id),
                    {{u"isActive"_s, true}, {u"device"_s, device}, {u"location"_s, u"Lagos, Africa"_s},
                     {u"createdAt"_s, at(t)}, {u"lastUsedAt"_s, at(t)}});
    }
    SessionsTable* table() { return account->findChild<SessionsTable*>(); }
    // Reads isActive from the store; a missing document reads as false.
    bool active(const QString& id) {
        return document(u"users/%1/sessions/%2"_s.arg(uid, id)).value(u"isActive"_s).toBool();
    }
    // Waits for the dialog by its object name, then looks up the button by its name. Returns null
    // if either is missing.
    QPushButton* dialogButton(const QString& dialog, const QString& name) {
        QWidget* d = waitFor<QWidget>(dialog);
        return d ? d->findChild<QPushButton*>(name) : nullptr;
    }
    // Types with key clicks into the line edit inside the named field, so the dialog reacts to the
    // text as it would to a user. Key clicks add to any text already there.
    void type(QWidget* dialog, const QString& field, const QString& text) {
        QLineEdit* edit = dialog->findChild<QWidget*>(field)->findChild<QLineEdit*>();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    AccountSettings* account = nullptr;
};

TEST_F(AccountSettingsTest, ShowsOnlyRealSessionsAndEndsTheChosenOne) {
    start();
    ASSERT_TRUE(spinUntil([&] { return table()->state() == SessionsTable::State::Ready; }));
    EXPECT_TRUE(table()->items().isEmpty()) << "no invented sessions";
    auto* message = table()->findChild<QLabel*>(u"sessionsMessage"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), u"No active sessions."_s);

    // The laptop was used 5 minutes ago and the phone 60, so the laptop comes first.
    session(u"laptop"_s, u"Work laptop"_s, 5);
    session(u"phone"_s, u"Phone"_s, 60);
    ASSERT_TRUE(spinUntil([&] { return table()->items().size() == 2; }));
    EXPECT_EQ(table()->items().first().id, u"laptop"_s);

    // At 651 the table, at 650 cards.
    table()->resize(651, table()->height());
    EXPECT_TRUE(table()->showsTable());
    table()->resize(650, table()->height());
    EXPECT_FALSE(table()->showsTable());

    // Lets the rebuilt layout settle before its session menu is looked up.
    spin(30);
    auto* menu = table()->findChild<QToolButton*>(u"sessionMenu_phone"_s);
    ASSERT_NE(menu, nullptr);
    // The first action in a session's menu ends that session.
    menu->menu()->actions().first()->trigger();
    QPushButton* confirm = dialogButton(u"EndSessionConfirm"_s, u"confirmEndSession"_s);
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    // Moves the test clock past the dialog's duration so the confirm dialog finishes closing.
    clock.advance(ModalService::kDialogMs);
    ASSERT_TRUE(spinUntil([&] { return !active(u"phone"_s); }));
    EXPECT_TRUE(active(u"laptop"_s));
    // Ending another device's session leaves this device signed in.
    EXPECT_TRUE(AuthService::getUser().has_value()) << "this device stays signed in";
    ASSERT_TRUE(spinUntil([&] { return table()->items().size() == 1; }));
}

TEST_F(AccountSettingsTest, EndingThisDevicesOwnSessionSignsItOut) {
    start();
    session(u"mine"_s, u"This desk"_s, 1);
    // Stores "mine" as this device's own session id, so the watch below follows that session
    // document.
    const QString key = QString::fromLatin1(AuthService::kSessionIdKey);
    test_support::await(plugins::preferences::Preferences::set(key, u"mine"_s));
    // The watch is parented to the account page, so it goes when the page does.
    auto* watch = new OwnSessionWatch(account);
    ASSERT_TRUE(spinUntil([&] { return watch->isFollowing(); }));
    ASSERT_TRUE(spinUntil([&] { return table()->items().size() == 1; }));
    table()->findChild<QToolButton*>(u"sessionMenu_mine"_s)->menu()->actions().first()->trigger();
    QPushButton* confirm = dialogButton(u"EndSessionConfirm"_s, u"confirmEndSession"_s);
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    clock.advance(ModalService::kDialogMs);
    // When the followed session is ended, this device is signed out and sent to /auth.
    ASSERT_TRUE(spinUntil([&] { return router->location() == u"/auth"_s; }));
    EXPECT_FALSE(AuthService::getUser().has_value());
    EXPECT_FALSE(active(u"mine"_s));
}

TEST_F(AccountSettingsTest, AListenerErrorShowsItsText) {
    start();
    ASSERT_TRUE(spinUntil([&] { return table()->state() == SessionsTable::State::Ready; }));
    // With the store down, going to another page and coming back makes the account page listen
    // again, and that listener fails.
    takeStoreDown();
    router->go(u"/app/settings/general"_s);
    spin(30);
    router->go(u"/app/settings/account"_s);
    // Gives the page change its time on the test clock.
    clock.advance(400);
    spin(30);
    // The account page is looked up again because the page shown after coming back may not be the
    // one start() found.
    account = window->findChild<AccountSettings*>();
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(spinUntil([&] { return table() && table()->state() == SessionsTable::State::Failed; }));
    EXPECT_TRUE(table()->items().isEmpty());
    // On failure the message label holds the error text rather than "No active sessions.".
    EXPECT_FALSE(table()->findChild<QLabel*>(u"sessionsMessage"_s)->text().isEmpty());
}

TEST_F(AccountSettingsTest, LogOutOfAllDevicesEndsTheOthersThenSignsOut) {
    start();
    session(u"a"_s, u"Desk"_s, 1);
    session(u"b"_s, u"Phone"_s, 2);
    ASSERT_TRUE(spinUntil([&] { return table()->items().size() == 2; }));
    // One click ends every session, this device's included, and then signs out.
    click(account->findChild<QPushButton*>(u"logOutButton"_s));
    ASSERT_TRUE(spinUntil([&] { return router->location() == u"/auth"_s; }));
    EXPECT_FALSE(active(u"a"_s));
    EXPECT_FALSE(active(u"b"_s));
    EXPECT_FALSE(AuthService::getUser().has_value());
}

TEST_F(AccountSettingsTest, DeletionNeedsTheCurrentPassword) {
    start();
    click(account->findChild<QPushButton*>(u"deleteAccountButton"_s));
    // The proceed button belongs to the first step, the warning.
    QPushButton* proceed = dialogButton(u"DeleteAccountModal"_s, u"proceedButton"_s);
    ASSERT_NE(proceed, nullptr);
    click(proceed);
    auto* dialog = waitFor<DeleteAccountModal>(u"DeleteAccountModal"_s);
    ASSERT_EQ(dialog->step(), 2);
    // A reason alone is not enough; Delete also needs the current password.
    click(dialog->findChild<QPushButton*>(u"reason_0"_s));
    auto* remove = dialog->findChild<QPushButton*>(u"deleteButton"_s);
    EXPECT_FALSE(remove->isEnabled()) << "the password is still missing";
    // Any typed password enables Delete, but a wrong one fails on the backend and leaves the
    // account and step 2 as they were.
    type(dialog, u"currentPasswordField"_s, u"wrong-one"_s);
    ASSERT_TRUE(remove->isEnabled());
    click(remove);
    ASSERT_TRUE(spinUntil([&] { return !dialog->isDeleting(); }));
    EXPECT_TRUE(AuthService::getUser().has_value());
    EXPECT_FALSE(document(u"users/"_s + uid).isEmpty()) << "a wrong password deletes nothing";
    EXPECT_EQ(dialog->step(), 2);

    // A picture this device keeps of the account's conversations.
    const QString cached = kit::NetworkImageCache::instance().cachePathFor(u"https://example.org/a.png"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cached).absolutePath()));
    QFile picture(cached);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("png");
    picture.close();
    // Cleared first, because typing adds to the wrong password already in the field.
    QLineEdit* password = dialog->findChild<QWidget*>(u"currentPasswordField"_s)->findChild<QLineEdit*>();
    password->clear();
    // With this password the deletion goes through: the user is signed out and the profile
    // removed.
    type(dialog, u"currentPasswordField"_s, u"correct horse 9"_s);
    click(remove);
    ASSERT_TRUE(spinUntil([&] { return router->location() == u"/auth"_s; }));
    EXPECT_FALSE(AuthService::getUser().has_value());
    EXPECT_TRUE(document(u"users/"_s + uid).isEmpty());
    EXPECT_FALSE(QFile::exists(cached)) << "the cached media goes with the account";
}

// Each step of the deletion dialog is sized to itself: the short warning opens as a short panel with
// its buttons in view, and the longer second step opens at its first line, taller, scrolling only when
// the window cannot hold it. As a centred dialog and as a bottom sheet.
class DeletionDialogSize : public AccountSettingsTest, public ::testing::WithParamInterface<QSize> {
protected:
    // True only when the widget's rectangle lies both within the panel and within the scroll
    // area's visible viewport.
    static bool inView(QWidget* w, kit::ModalRoute* route, QScrollArea* scroll) {
        const QRect onPanel(w->mapTo(route->panel(), QPoint(0, 0)), w->size());
        const QRect onViewport(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return QRect(QPoint(), route->panel()->size()).contains(onPanel) && scroll->viewport()->rect().contains(onViewport);
    }
};

TEST_P(DeletionDialogSize, EachStepIsSizedToItselfWithItsButtonsInView) {
    start(GetParam());
    click(account->findChild<QPushButton*>(u"deleteAccountButton"_s));
    auto* dialog = waitFor<DeleteAccountModal>(u"DeleteAccountModal"_s);
    ASSERT_NE(dialog, nullptr);
    // Lets the opening animation finish on the test clock before anything is measured.
    clock.advance(400);
    spin(50);
    kit::ModalRoute* route = kit::ModalRoute::of(dialog);
    ASSERT_NE(route, nullptr);
    QScrollArea* scroll = dialog->stepScroll();
    QPushButton* proceed = dialog->findChild<QPushButton*>(u"proceedButton"_s);
    const int firstHeight = route->panel()->height();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the warning needs no scrolling";
    EXPECT_TRUE(inView(proceed, route, scroll));
    // No blank panel below the buttons: the last one ends near the panel's foot.
    QPushButton* lastButton = nullptr;
    // Picks the step-1 button whose bottom edge sits lowest on the panel.
    for (QPushButton* b : dialog->findChild<QWidget*>(u"deleteStep1"_s)->findChildren<QPushButton*>())
        if (!lastButton || b->mapTo(route->panel(), QPoint(0, b->height())).y() > lastButton->mapTo(route->panel(), QPoint(0, lastButton->height())).y())
            lastButton = b;
    ASSERT_NE(lastButton, nullptr);
    EXPECT_TRUE(inView(lastButton, route, scroll));
    // The lowest button ends no more than 48 px above the panel's foot.
    EXPECT_LE(route->panel()->height() - lastButton->mapTo(route->panel(), QPoint(0, lastButton->height())).y(), 48);

    click(proceed);
    clock.advance(400);
    spin(50);
    ASSERT_EQ(dialog->step(), 2);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the second step opens at its top";
    EXPECT_TRUE(inView(dialog->findChild<QWidget*>(u"sorryText"_s), route, scroll));
    EXPECT_GT(route->panel()->height(), firstHeight);
    // The tallest the panel may be is the window height times maxHeightFactor. Only a panel below
    // that bound must show step 2 whole, without scrolling.
    const int bound = int(window->height() * route->options().maxHeightFactor);
    if (route->panel()->height() < bound) {
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(inView(dialog->findChild<QPushButton*>(u"deleteButton"_s), route, scroll));
    }

    // "Other (specify)" shows the reason field right under the reasons: the dialog grows for it, or,
    // at its tallest, scrolls, and Delete and Cancel can still be reached.
    const int beforeField = route->panel()->height();
    // reason_4 is "Other (specify)", which shows the reason field.
    click(dialog->findChild<QPushButton*>(u"reason_4"_s));
    clock.advance(400);
    spin(50);
    QWidget* field = dialog->findChild<QWidget*>(u"otherReasonField"_s);
    ASSERT_TRUE(field->isVisible());
    QPushButton* lastReason = dialog->findChild<QPushButton*>(u"reason_4"_s);
    // At most 16 px between the bottom of the last reason and the top of the field.
    EXPECT_LE(field->mapTo(scroll->widget(), QPoint(0, 0)).y() - lastReason->mapTo(scroll->widget(), QPoint(0, lastReason->height())).y(),
              16)
        << "no blank gap above the field";
    // The panel either grew or is at its bound, with 1 px allowed for rounding.
    EXPECT_TRUE(route->panel()->height() > beforeField || route->panel()->height() >= bound - 1)
        << route->panel()->height() << " of at most " << bound;
    // No widget reaches outside the panel.
    EXPECT_EQ(testsupport::widgetsOutside(route->panel()), QStringList());
    // When it scrolls, it is with the program's thin handle (not a stock bar with arrows).
    if (scroll->verticalScrollBar()->isVisible()) {
        EXPECT_LE(scroll->verticalScrollBar()->sizeHint().width(), 8) << "a stock scroll bar";
    }
    for (const char* name : {"deleteButton", "cancelButton"}) {
        auto* button = dialog->findChild<QWidget*>(u"deleteStep2"_s)->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        // Scrolls to each button with no margin, then checks that it is fully in view.
        scroll->ensureWidgetVisible(button, 0, 0);
        spin(20);
        EXPECT_TRUE(inView(button, route, scroll)) << name;
    }
}

// Wide, narrow and short windows, with test names such as "1024x900".
INSTANTIATE_TEST_SUITE_P(Windows, DeletionDialogSize, ::testing::Values(QSize(1024, 900), QSize(600, 900), QSize(1024, 600)),
                         [](const auto& info) { return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height()); });

// On the dark look the deletion dialog is one panel: its scrolling step draws no darker box inside it,
// and the Delete button, disabled until a reason and the password are given, is a faint light box with a
// faint label (not the light look's grey).
TEST_F(AccountSettingsTest, TheDarkDeletionDialogIsOnePanelWithAFaintDisabledDelete) {
    start();
    window->setDark(true);
    click(account->findChild<QPushButton*>(u"deleteAccountButton"_s));
    click(dialogButton(u"DeleteAccountModal"_s, u"proceedButton"_s));
    auto* dialog = waitFor<DeleteAccountModal>(u"DeleteAccountModal"_s);
    ASSERT_NE(dialog, nullptr);
    clock.advance(400);
    spin(50);
    ASSERT_EQ(dialog->step(), 2);
    kit::ModalRoute* route = kit::ModalRoute::of(dialog);
    // The panel is grabbed once, and the lambda below scales widget points by the device pixel
    // ratio to read pixels from that image.
    const QImage shot = route->panel()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](QWidget* w, QPoint p) { return QColor(shot.pixel((QPointF(w->mapTo(route->panel(), p)) * dpr).toPoint())); };
    const QColor panel = route->options().background;
    QScrollArea* scroll = dialog->stepScroll();
    // A pixel near the viewport's top-right corner must be the panel's own background colour.
    EXPECT_EQ(at(scroll->viewport(), QPoint(scroll->viewport()->width() - 3, 2)), panel) << "a box inside the panel";
    auto* remove = dialog->findChild<QPushButton*>(u"deleteButton"_s);
    ASSERT_FALSE(remove->isEnabled());
    const QColor box = at(remove, QPoint(remove->width() / 2, 3));
    // The disabled box is lighter than the panel but keeps a lightness below 0.3.
    EXPECT_LT(box.lightnessF(), 0.3) << box.name().toStdString();
    EXPECT_GT(box.lightnessF(), panel.lightnessF()) << box.name().toStdString();
}

TEST_F(AccountSettingsTest, PasswordChangeChecksTheCurrentOneAndFollowsTheRulesAfterAPause) {
    uid = signInMember(u"ada@example.org"_s, u"Ada"_s);
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Ada"_s}});
    auto* privacy = openPage<PrivacySettings>(u"/app/settings/privacy"_s);
    ASSERT_NE(privacy, nullptr);
    ASSERT_TRUE(spinUntil([&] { return privacy->isLoaded(); }));
    click(privacy->findChild<QPushButton*>(u"changePasswordButton"_s));
    auto* dialog = waitFor<ChangePasswordModal>(u"ChangePasswordModal"_s);
    ASSERT_NE(dialog, nullptr);
    type(dialog, u"newPasswordField"_s, u"Abcdef1!x"_s);
    // While typing, no rule is shown as met until the pause.
    EXPECT_EQ(dialog->shownRules(), (QList<bool>{false, false, false, false})) << "nothing moves while typing";
    // After a 300 ms pause all four rules show as met for "Abcdef1!x".
    clock.advance(300);
    ASSERT_TRUE(spinUntil([&] { return dialog->shownRules() == QList<bool>{true, true, true, true}; }));
    auto* set = dialog->findChild<QPushButton*>(u"setPasswordButton"_s);
    EXPECT_FALSE(set->isEnabled()) << "the current password is still missing";
    type(dialog, u"currentPasswordField"_s, u"not-it"_s);
    clock.advance(300);
    // With a current password typed, the button turns on after the same pause.
    ASSERT_TRUE(spinUntil([&] { return set->isEnabled(); }));
    click(set);
    // At work the label gives way to a turning ring.
    ASSERT_TRUE(dialog->isLoading());
    auto* ring = set->findChild<kit::ProgressRing*>(u"busyRing"_s);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_TRUE(set->text().isEmpty());
    // When the work ends, the ring hides and the label returns. A wrong current password gives a
    // failure toast and no success view.
    ASSERT_TRUE(spinUntil([&] { return !dialog->isLoading(); }));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(set->text(), u"Set New Password"_s);
    EXPECT_FALSE(dialog->isSuccess());
    EXPECT_TRUE(toastText().startsWith(u"Failed to update password: "_s));

    QLineEdit* current = dialog->findChild<QWidget*>(u"currentPasswordField"_s)->findChild<QLineEdit*>();
    // Cleared first, because typing adds to "not-it".
    current->clear();
    type(dialog, u"currentPasswordField"_s, u"correct horse 9"_s);
    clock.advance(300);
    ASSERT_TRUE(spinUntil([&] { return set->isEnabled(); }));
    click(set);
    ASSERT_TRUE(spinUntil([&] { return dialog->isSuccess(); }));
    // The dialog closes round the short success view: no empty bands between its lines.
    auto* view = dialog->findChild<QWidget*>(u"SuccessView"_s);
    ASSERT_NE(view, nullptr);
    // The height the success view needs at its width: heightForWidth when it has one, otherwise
    // its size hint.
    const auto needed = [view] { return view->hasHeightForWidth() ? view->heightForWidth(view->width()) : view->sizeHint().height(); };
    EXPECT_TRUE(spinUntil([&] {
        // The clock moves on at each poll so the shrinking can finish. Up to 2 px of extra height
        // is allowed.
        clock.advance(50);
        return view->height() <= needed() + 2;
    })) << view->height() << " for " << needed();
    // The new password is the one that signs in now.
    test_support::await(AuthService::auth().signOut());
    // Signing in again with the new password must succeed, which shows the change reached the
    // backend.
    EXPECT_NO_THROW(test_support::await(AuthService::auth().signInWithEmailAndPassword(u"ada@example.org"_s, u"Abcdef1!x"_s)));
}

TEST_F(AccountSettingsTest, AGuestHasNoPasswordToChange) {
    // An anonymous user has no password, so the change must fail on the backend.
    uid = test_support::await(AuthService::auth().signInAnonymously()).user->uid;
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Guest"_s}});
    auto* privacy = openPage<PrivacySettings>(u"/app/settings/privacy"_s);
    ASSERT_NE(privacy, nullptr);
    // Until the profile arrives the loading cover takes every click.
    ASSERT_TRUE(spinUntil([&] { return privacy->isLoaded(); }));
    click(privacy->findChild<QPushButton*>(u"changePasswordButton"_s));
    auto* dialog = waitFor<ChangePasswordModal>(u"ChangePasswordModal"_s);
    ASSERT_NE(dialog, nullptr);
    // With both fields filled and the pause over, the button turns on. The click then fails with
    // the guest's own message.
    type(dialog, u"currentPasswordField"_s, u"anything"_s);
    type(dialog, u"newPasswordField"_s, u"Abcdef1!x"_s);
    clock.advance(300);
    auto* set = dialog->findChild<QPushButton*>(u"setPasswordButton"_s);
    ASSERT_TRUE(spinUntil([&] { return set->isEnabled(); }));
    click(set);
    ASSERT_TRUE(spinUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), u"Failed to update password: This account has no password to change."_s);
    EXPECT_FALSE(dialog->isSuccess());
}

}  // namespace
