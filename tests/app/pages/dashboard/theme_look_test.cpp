// Every screen, dialog, sheet, menu and pop-over of the program in both looks, inside the program's own
// window (the host's main window, its view, the App's root applying the stored or chosen look), each
// look reached both ways: stored when the program starts, and chosen while the screen stands. From the
// window's pixels: every text and icon is readable against what lies behind it, and no panel is drawn
// in the other look's colour.
#include "app/components/chat/chat_text_field.h"
#include "app/components/chat/custom_chat_box.h"
#include "app/components/chat/feedback_modal.h"
#include "app/components/chat/import_vornbook_modal.h"
#include "app/components/chat/report_issue_modal.h"
#include "app/models/chat.h"
#include "app/components/chat/vorn_app_bar.h"
#include "app/components/dashboard/group_chat_link_modal.h"
#include "app/components/dashboard/new_chat_menu.h"
#include "app/components/dashboard/share_chat.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/pages/chat/consent_dialog.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/components/projects/new_project_modal.h"
#include "app/pages/projects/project_card.h"
#include "app/pages/projects/project_details_page.h"
#include "app/pages/projects/project_modals.h"
#include "app/pages/settings/support_settings.h"
#include "app/providers/providers.h"
#include "app/routes/app_router.h"
#include "app/services/auth_service.h"
#include "app/theme/app_theme.h"
#include "app/vornix.h"
#include "backend/docstore/timestamp.h"
#include "engine/view_controller.h"
#include "host/main_window.h"
#include "host/scripted_input.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "kit/router/navigator.h"
#include "kit/widgets/see_through_windows.h"
#include "plugins/preferences/client/preferences.h"
#include "tests/app/pages/dashboard/program_window_fixture.h"
#include "tests/app/pages/dashboard/text_contrast.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>

#include <functional>
#include <map>
#include <sstream>

using namespace Qt::StringLiterals;

namespace {

using look_test::commonest;
using look_test::contrast;
using look_test::luminance;

// The weakest of the area's texts: the area is cut into runs of columns that hold anything but the
// background, apart where a gap wider than a word space lies between them (a row's title and its date
// are two runs); each run reads as well as its strongest pixel against the background. The background
// is taken column by column (a gradient or a frosted backdrop drifts across a wide label), and what
// shows around a rounded field or box (its parent, in the corners) is not ink either, nor the field
// itself in a corner's columns, nor a box's ends (a pill's round end, a border, a shadow), nor
// the soft top and bottom edges of a box (a blend of what is around it and its own fill).
double weakestRun(const QImage& shot, const QRect& area) {
    constexpr double kInk = 1.04;  // anything at all drawn over the background
    const QRgb around = shot.pixel(area.topLeft()) | 0xFF000000;
    const QRgb whole = commonest(shot, area);
    const int corner = std::min(12, area.height() / 4);
    const auto inCorner = [&](int x, int y) {
        return (x - area.left() < corner || area.right() - x < corner) && (y - area.top() < corner || area.bottom() - y < corner);
    };
    const int end = std::min(30, area.height() / 2 + 2);
    const auto blendsIn = [&](QRgb c) {
        const double d[] = {double(qRed(whole) - qRed(around)), double(qGreen(whole) - qGreen(around)),
                            double(qBlue(whole) - qBlue(around))};
        const double v[] = {double(qRed(c) - qRed(around)), double(qGreen(c) - qGreen(around)), double(qBlue(c) - qBlue(around))};
        const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double t = length > 0 ? std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length, 0.0, 1.0) : 0.0;
        double off = 0;
        for (int i = 0; i < 3; ++i) off += (v[i] - t * d[i]) * (v[i] - t * d[i]);
        return off < 10 * 10;
    };
    const bool box = contrast(around, whole) > kInk;
    std::vector<double> column(size_t(area.width()), 1.0);
    for (int x = area.left(); x <= area.right(); ++x) {
        std::map<QRgb, int> counts;
        std::map<QRgb, bool> inside;  // seen away from the box's edges
        const bool atEnd = x - area.left() < end || area.right() - x < end;
        if (box && atEnd) continue;   // a box's round end, its border and shadow: no text sits there
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (inCorner(x, y)) continue;
            const QRgb c = shot.pixel(x, y) | 0xFF000000;
            ++counts[c];
            inside[c] |= !atEnd && y - area.top() >= corner && area.bottom() - y >= corner;
        }
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        double& strongest = column[size_t(x - area.left())];
        for (const auto& [c, n] : counts)
            if (contrast(c, around) > kInk && contrast(c, whole) > kInk && (inside[c] || !blendsIn(c)))
                strongest = std::max(strongest, contrast(c, background));
    }
    constexpr int kGap = 14;
    double weakest = 100, run = 0;
    int blank = kGap;
    for (double c : column) {
        if (c > kInk) {
            if (blank >= kGap && run > 0) weakest = std::min(weakest, run), run = 0;
            run = std::max(run, c);
            blank = 0;
        } else {
            ++blank;
        }
    }
    if (run > 0) weakest = std::min(weakest, run);
    return weakest;
}

bool isShowingHint(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().isEmpty();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText().isEmpty();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText().isEmpty();
    return false;
}

bool isPicture(const QWidget* w) {
    if (w->objectName().startsWith(u"themePreview"_s)) return true;   // a picture of a look, both looks in it
    if (auto* l = qobject_cast<const QLabel*>(w)) return !l->pixmap().isNull() || l->movie();
    const QByteArray cls = w->metaObject()->className();
    return cls.contains("Picture") || cls.contains("Image") || cls.contains("Avatar") || cls.contains("Video") ||
           cls.contains("Shimmer") || cls.contains("Background");
}

// The sign-in buttons and the powered-by chip keep their makers' colours in both looks (a white and
// a black button, a white chip): they are not panels of either look.
bool keepsItsOwnColours(const QWidget* w) {
    for (const char* cls : {"GoogleButton", "AppleButton", "Tavro"})
        if (w->inherits(cls)) return true;
    return false;
}

// Large text (24 px, or 18.7 px bold) reads at 3:1, as a button's lone icon does; body text needs 4.5:1.
bool isLargeText(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && b->text().isEmpty() && !b->icon().isNull()) return true;
    const QFontInfo font(w->font());
    return font.pixelSize() >= 24 || (font.pixelSize() >= 19 && font.weight() >= QFont::Bold);
}

enum class Look { Dark, Light };
enum class Start { Stored, Live };

// Every row in both looks, each reached both ways; a case is named "<row>_<Dark|Light>_<Stored|Live>".
template <typename Row, size_t N>
auto inBothLooksBothWays(const Row (&rows)[N]) {
    return ::testing::Combine(::testing::ValuesIn(rows), ::testing::Values(Look::Dark, Look::Light),
                              ::testing::Values(Start::Stored, Start::Live));
}

template <typename Info>
std::string caseName(const Info& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Look::Dark ? "_Dark" : "_Light") +
           (std::get<2>(info.param) == Start::Stored ? "_Stored" : "_Live");
}

struct LookCase {
    const char* name;
    const char* location;
    // Opens what the row looks at over the page (a dialog, sheet, menu or pop-over); the page alone
    // when empty. Answers the widget whose texts are looked at (nullptr: the whole window).
    std::function<QWidget*(QWidget* window, QWidget* page)> open;
    QSize size = QSize(1024, 900);
};

using Param = std::tuple<LookCase, Look, Start>;

class ThemeLook : public dashboard_test::ProgramWindowFixture, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        ProgramWindowFixture::SetUp();
        ShareChat::install();
        // A desktop without a compositor, where a pop-up's see-through corners show black.
        kit::setSeeThroughWindowsForTesting(false);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w)) w->close();
        ProgramWindowFixture::TearDown();
        kit::setSeeThroughWindowsForTesting(std::nullopt);
    }

    void seed(const QString& uid) {
        const auto at = [](qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); };
        const auto thread = [&](const QString& id, const QString& title, qint64 ms, QVariantMap fields) {
            fields.insert(QVariantMap{{u"userId"_s, uid}, {u"title"_s, title}, {u"titleLowercase"_s, title.toLower()},
                           {u"titleWords"_s, QVariantList{title.toLower().section(u' ', 0, 0)}},
                           {u"isIncognito"_s, false}, {u"isPinned"_s, false}, {u"createdAt"_s, at(ms)},
                           {u"updatedAt"_s, at(ms)}});
            putDocument(u"users/%1/threads/%2"_s.arg(uid, id), fields);
        };
        // The side bar lists them under their dates. The first has a group link (its owner's dialog
        // shows the link with its "more" menu).
        thread(u"t1"_s, u"Trip to Accra"_s, 1733000000000, {{u"inviteCode"_s, u"k3v9q2"_s}, {u"isPublic"_s, true}});
        thread(u"t2"_s, u"Soup recipes"_s, 1733100000000, {});
        putDocument(u"users/%1/threads/t1/messages/m1"_s.arg(uid),
                    {{u"text"_s, u"Plan a week in Accra"_s}, {u"role"_s, u"user"_s}, {u"createdAt"_s, at(1733000000000)}});
        // A support conversation long enough to scroll, consent given.
        putDocument(u"users/%1/threads/support"_s.arg(uid), {{u"conversationId"_s, u"c1"_s}});
        for (int i = 0; i < 10; ++i)
            putDocument(u"users/%1/threads/support/chats/s%2"_s.arg(uid).arg(i),
                        {{u"text"_s, i == 0 ? u"Accept"_s : u"How do I export my chats? I looked in the settings and found nothing about it."_s},
                         {u"sender"_s, i % 2 == 0 ? uid : u"vornix_support"_s}, {u"createdAt"_s, at(1733000000000 + i * 1000)}});
        putDocument(u"users/%1/projects/p9"_s.arg(uid),
                    {{u"userId"_s, uid}, {u"title"_s, u"Garden plans"_s}, {u"goals"_s, u"Grow beans"_s},
                     {u"createdAt"_s, at(1733000000000)}});
        // A sign-in session (the account page lists it, with its menu).
        putDocument(u"users/%1/sessions/s1"_s.arg(uid), {{u"device"_s, u"Vornix Desktop"_s}, {u"isActive"_s, true},
                                                          {u"createdAt"_s, at(1733000000000)}, {u"lastUsedAt"_s, at(1733100000000)}});
    }

    void settle() {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // no blinking cursor
        for (int i = 0; i < 8; ++i) {
            clock.advance(250);
            spin(15);
        }
    }

    // What is wrong in the picture of scope (or of the whole window), one line each.
    std::vector<std::string> faults(QWidget* scope, bool dark) {
        QWidget* top = scope ? scope->window() : host.get();
        if (!scope) scope = top;
        const QImage shot = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        // For looking at them: VORNIX_THEME_SHOTS=folder keeps every picture taken.
        if (const QString folder = qEnvironmentVariable("VORNIX_THEME_SHOTS"); !folder.isEmpty())
            shot.save(folder + u"/"_s + QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace(u'/', u'_') + u".png"_s);
        std::vector<std::string> found;
        const auto describe = [](const QWidget* w) {
            QString path;
            for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
                if (!p->objectName().isEmpty()) {
                    path = p->objectName();
                    break;
                }
            return QString(QString::fromLatin1(w->metaObject()->className()) + u"(" + path + u")").toStdString();
        };
        QList<QWidget*> widgets = scope->findChildren<QWidget*>();
        widgets.prepend(scope);
        for (QWidget* w : widgets) {
            if (!w->isVisible() || w->isWindow() != (w == top) || isPicture(w)) continue;
            const QRect visible = w->visibleRegion().boundingRect();
            if (visible.width() < 6 || visible.height() < 6) continue;
            const QRect area = QRect(QPointF(w->mapTo(top, visible.topLeft()) * dpr).toPoint(), visible.size() * dpr)
                                   .intersected(shot.rect());
            if (area.isEmpty()) continue;
            // A panel in the other look's colour (not a frame around a picture).
            bool framesPicture = false;
            for (QWidget* c : w->findChildren<QWidget*>())
                framesPicture |= c->isVisible() && isPicture(c) && c->width() * c->height() * 2 >= w->width() * w->height();
            if (!framesPicture && !keepsItsOwnColours(w) && area.width() >= 48 && area.height() >= 24) {
                const double l = luminance(commonest(shot, area));
                if (dark ? l > 0.6 : l < 0.012)
                    found.push_back(describe(w) + " is a " + (dark ? "light" : "dark") + " panel: " +
                                    QColor(commonest(shot, area)).name().toStdString());
            }
            // A drop-down is drawn as the program's field, in the look's field colour, not as a stock grey box.
            if (qobject_cast<QComboBox*>(w)) {
                const QColor field = dark ? QColor(0x0F172A) : QColor(0xFFFFFF);
                if (QColor(commonest(shot, area)) != field)
                    found.push_back(describe(w) + " is a stock drop-down: " + QColor(commonest(shot, area)).name().toStdString());
            }
            // A text area is a rounded field, as every field of the program is: the stock one is a square
            // frame, whose corner shows its border where a rounded one shows what lies behind it.
            if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
                const QPoint corner = area.topLeft();
                if (corner.x() > 0 && corner.y() > 0 &&
                    QColor(shot.pixel(corner)) != QColor(shot.pixel(corner - QPoint(1, 1))))
                    found.push_back(describe(w) + " is a stock square text area");
            }
            // The program's scroll bar is a thin handle; the stock one (arrows, a grey groove) is not its look.
            if (auto* bar = qobject_cast<QScrollBar*>(w); bar && std::min(bar->width(), bar->height()) > 8)
                found.push_back(describe(w) + " is a stock scroll bar");
            const QString text = shownText(w).trimmed();
            // On the dark look body text reads at 4.5:1; large text, a field's hint and a disabled
            // control's text at 3:1. The light look's field hints and muted greys are its design's
            // own (2.3:1 to 2.7:1, and #9BBFF9 hints), held to a lower floor, its disabled texts
            // and hints to none.
            const bool hint = isShowingHint(w);
            if (text.isEmpty() || (!dark && (hint || !w->isEnabled()))) continue;
            const double floor = !dark ? 2.2 : isLargeText(w) || hint || !w->isEnabled() ? 3.0 : 4.5;
            // A scrolling text is read in its view, apart from its scroll bars.
            QRect textArea = area;
            if (auto* scrolling = qobject_cast<QAbstractScrollArea*>(w)) {
                const QWidget* view = scrolling->viewport();
                const QRect shown = view->visibleRegion().boundingRect();
                textArea = QRect(QPointF(view->mapTo(top, shown.topLeft()) * dpr).toPoint(), shown.size() * dpr)
                               .intersected(shot.rect());
                if (textArea.width() < 6 || textArea.height() < 6) continue;
            }
            const double c = weakestRun(shot, textArea);
            if (c < floor) {
                std::ostringstream line;
                line.precision(3);
                line << describe(w) << " \"" << text.left(30).toStdString() << "\": " << c << ":1 on "
                     << QColor(commonest(shot, area)).name().toStdString() << " in " << area.x() << "," << area.y()
                     << " " << area.width() << "x" << area.height();
                found.push_back(line.str());
            }
        }
        return found;
    }
};

// Whether a pop-up list (a menu, a drop-down's list) is drawn in the program's menu look: the menus'
// panel colour of the look, entries at least 36 high, and see-through corners only where the desktop
// shows them as such (else black squares).
std::vector<std::string> menuLookFaults(QWidget* popup, bool dark) {
    std::vector<std::string> found;
    const QImage shot = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor panel(shot.pixel(QPointF(popup->width() / 2.0 * shot.devicePixelRatio(), 2.5 * shot.devicePixelRatio()).toPoint()));
    const QColor expected = dark ? QColor(0x0F172A) : QColor(0xFFFFFF);
    if (panel != expected) found.push_back("panel " + panel.name().toStdString() + ", not " + expected.name().toStdString());
    int entry = 0;
    if (auto* menu = qobject_cast<QMenu*>(popup); menu && !menu->actions().isEmpty())
        entry = menu->actionGeometry(menu->actions().first()).height();
    else if (auto* view = popup->findChild<QAbstractItemView*>(); view && view->model() && view->model()->rowCount())
        entry = view->visualRect(view->model()->index(0, 0)).height();
    if (entry < 36) found.push_back("entries " + std::to_string(entry) + " high");
    if (popup->testAttribute(Qt::WA_TranslucentBackground) && !kit::seeThroughWindowsShow())
        found.push_back("see-through corners on a desktop that draws them black");
    // There the panel is square too: its border runs into the corners. A rounded border inside the
    // square window leaves the panel's fill in them, outside the line.
    if (!kit::seeThroughWindowsShow() && QColor(shot.pixel(0, 0)) == panel)
        found.push_back("a rounded border in a square window (its corners are the panel's fill)");
    return found;
}

TEST_P(ThemeLook, EveryTextIsReadableAndNoPanelIsInTheOtherLooksColour) {
    const auto& [row, look, start] = GetParam();
    const bool dark = look == Look::Dark;
    const QString uid = signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    seed(uid);
    ASSERT_TRUE(startProgram(start == Start::Stored ? dark : !dark, row.size)) << "the stored look never came";
    ::router().go(QString::fromUtf8(row.location));
    settle();
    if (start == Start::Live) {
        test_support::await(themeProvider().setTheme(dark ? ThemeMode::Dark : ThemeMode::Light));
        settle();
        ASSERT_EQ(AppTheme::isDark(), dark);
    }
    QWidget* page = shownPage();
    ASSERT_NE(page, nullptr);
    QWidget* scope = nullptr;
    if (row.open) {
        scope = row.open(host.get(), page);
        settle();
        ASSERT_NE(scope, nullptr) << "nothing opened";
    }
    std::ostringstream all;
    for (const std::string& f : faults(scope, dark)) all << "\n  " << f;
    if (scope && scope->isWindow() && (qobject_cast<QMenu*>(scope) || scope->findChild<QAbstractItemView*>()))
        for (const std::string& f : menuLookFaults(scope, dark)) all << "\n  menu look: " << f;
    EXPECT_TRUE(all.str().empty()) << all.str();
}

template <typename W>
W* shown(QWidget* window) {
    for (W* w : window->findChildren<W*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// Runs the event loop until done() holds (a dialog opens once its opening call has run there; what
// it shows from the store comes later still); false when it never does.
bool eventsUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        QCoreApplication::processEvents();
        if (done()) return true;
        QThread::msleep(5);
    }
    return false;
}

// The panel of the dialog or sheet on top.
QWidget* topModal(QWidget* window) {
    kit::ModalRoute* route = nullptr;
    eventsUntil([&] {
        for (kit::ModalRoute* open : window->findChildren<kit::ModalRoute*>())
            if (open->isVisible() && !open->isClosing()) route = open;
        return route != nullptr;
    });
    return route ? route->panel() : nullptr;
}

QWidget* openedMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(w) && w->isVisible()) return w;
    return nullptr;
}

// The context menu a right click opens on field.
QWidget* contextMenuOf(QWidget* field) {
    if (!field) return nullptr;
    QWidget* target = qobject_cast<QAbstractScrollArea*>(field) ? static_cast<QAbstractScrollArea*>(field)->viewport() : field;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 8), target->mapToGlobal(QPoint(8, 8)));
    QCoreApplication::sendEvent(target, &event);
    return openedMenu();
}

QWidget* dropDownList(QComboBox* box) {
    if (!box) return nullptr;
    box->showPopup();
    return box->view()->window();
}

const LookCase kCases[] = {
    {"home", "/app", {}},
    {"search", "/app/search", {}},
    {"searchResults", "/app/search",
     [](QWidget* window, QWidget* page) -> QWidget* {
         QLineEdit* field = shown<QLineEdit>(page);
         if (field) field->setText(u"trip"_s);
         return window;
     }},
    {"images", "/app/images", {}},
    {"projects", "/app/projects", {}},
    {"projectWorkspace", "/app/projects/p9", {}},
    {"conversation", "/app/threads/t1", {}},
    {"accountPopover", "/app",
     [](QWidget* window, QWidget*) -> QWidget* {
         auto* card = shown<UserInfoUI>(window);
         if (!card) return nullptr;
         card->showMenu();
         return card->openMenu();
     }},
    {"composerMenu", "/app",
     [](QWidget*, QWidget* page) -> QWidget* {
         auto* home = qobject_cast<DashboardHome*>(page);
         return home ? contextMenuOf(home->composer()->textField()) : nullptr;
     }},
    {"settingsGeneral", "/app/settings/general", {}},
    {"occupationList", "/app/settings/general",
     [](QWidget*, QWidget* page) -> QWidget* { return dropDownList(page->findChild<QComboBox*>(u"occupationMenu"_s)); }},
    {"homeNarrow", "/app", {}, QSize(600, 900)},
    {"searchNarrow", "/app/search", {}, QSize(600, 900)},
    {"projectWorkspaceNarrow", "/app/projects/p9", {}, QSize(600, 900)},
    {"joinGroup", "/gc/u/abc?authorId=o1", {}},
    {"loginFieldMenu", "/auth/login",
     [](QWidget*, QWidget* page) -> QWidget* { return contextMenuOf(shown<QLineEdit>(page)); }},
    {"settingsAccount", "/app/settings/account", {}},
    {"settingsAI", "/app/settings/ai-preference", {}},
    {"settingsLanguage", "/app/settings/language", {}},
    {"settingsPrivacy", "/app/settings/privacy", {}},
    {"settingsSupport", "/app/settings/support", {}},
    {"settingsFeedback", "/app/settings/feedback", {}},
    {"notFound", "/app/unknown", {}},
    // The dialogs opened over a page.
    {"memoryDialog", "/app/projects/p9",
     [](QWidget* window, QWidget* page) -> QWidget* {
         auto* details = qobject_cast<ProjectDetailsPage*>(page);
         if (!details || !details->project()) return nullptr;
         kit::detach(ProjectMemoryModal::show(page, *details->project()));
         return topModal(window);
     }},
    {"shareDialog", "/app/threads/t1",
     [](QWidget* window, QWidget* page) -> QWidget* {
         VornAppBar::openShareChat(page, u"t1"_s, AuthService::getUser()->uid, AppTheme::isDark());
         return topModal(window);
     }},
    {"notebookImport", "/app",
     [](QWidget* window, QWidget* page) -> QWidget* {
         kit::detach(ImportVornbookModal::show(page, [](const QList<QVariantMap>&) {}));
         return topModal(window);
     }},
    {"consentDialog", "/app/threads/t1",
     [](QWidget* window, QWidget* page) -> QWidget* {
         kit::detach([](QWidget* page) -> QCoro::Task<> {
             const bool dark = AppTheme::isDark();
             co_await showConsentDialog(page, dark);
         }(page));
         return topModal(window);
     }},
    {"dislikeForm", "/app/threads/t1",
     [](QWidget* window, QWidget* page) -> QWidget* {
         Chat answer;
         answer.id = u"m1"_s;
         answer.threadId = u"t1"_s;
         FeedbackModal::open(page, answer, AuthService::getUser()->uid, false, AppTheme::isDark());
         return topModal(window);
     }},
    {"dislikeIssueList", "/app/threads/t1",
     [](QWidget* window, QWidget* page) -> QWidget* {
         Chat answer;
         answer.id = u"m1"_s;
         answer.threadId = u"t1"_s;
         FeedbackModal::open(page, answer, AuthService::getUser()->uid, false, AppTheme::isDark());
         QWidget* panel = topModal(window);
         return panel ? dropDownList(panel->findChild<QComboBox*>(u"issueTag"_s)) : nullptr;
     }},
    {"reportFormOther", "/app/threads/t1",
     [](QWidget* window, QWidget* page) -> QWidget* {
         Chat answer;
         answer.id = u"m1"_s;
         answer.threadId = u"t1"_s;
         kit::detach([](QWidget* page, Chat answer) -> QCoro::Task<> {
             const bool dark = AppTheme::isDark();
             co_await ReportIssueModal::open(page, answer, dark);
         }(page, answer));
         QWidget* panel = topModal(window);
         auto* other = panel ? panel->findChild<QAbstractButton*>(u"other"_s) : nullptr;
         if (other) other->click();  // shows the text field for the reason
         return other ? panel : nullptr;
     }},
    {"groupLinkMenu", "/app/threads/t1",
     [](QWidget* window, QWidget* page) -> QWidget* {
         kit::detach(GroupChatLinkModal::show(page, u"t1"_s, AuthService::getUser()->uid, AppTheme::isDark()));
         QWidget* panel = topModal(window);
         auto* more = panel ? panel->findChild<QAbstractButton*>(u"GroupLinkMore"_s) : nullptr;
         // The owner's "more" button shows with the stored link, once it is read.
         if (!more || !eventsUntil([more] { return more->isVisible(); })) return nullptr;
         more->click();
         return openedMenu();
     }},
    {"help", "/app/help", {}},
    // The host window's own menu, opened from its menu bar.
    {"fileMenu", "/app",
     [](QWidget* window, QWidget*) -> QWidget* {
         auto* host = qobject_cast<QMainWindow*>(window);
         QMenu* file = host ? host->menuBar()->findChild<QMenu*>() : nullptr;
         if (!file) return nullptr;
         file->popup(host->menuBar()->mapToGlobal(QPoint(0, host->menuBar()->height())));
         return file;
     }},
    // The support chat, scrolled, with a long message being typed (both scroll bars show).
    {"supportChat", "/app/settings/support",
     [](QWidget* window, QWidget*) -> QWidget* {
         auto* support = shown<SupportSettings>(window);
         if (!support) return nullptr;
         support->showView(SupportSettings::SupportView::chat);
         if (!eventsUntil([support] { return support->hasConsent() && support->bubbles().size() >= 10; })) return nullptr;
         support->field()->setPlainText(QStringList(12, u"A line of a long question"_s).join(u'\n'));
         return window;
     },
     QSize(1024, 600)},
    // The menus of the side bar's new-chat entry, of a project's card and of a sign-in session.
    {"newChatMenu", "/app",
     [](QWidget* window, QWidget*) -> QWidget* {
         auto* button = shown<NewChatMenuButton>(window);
         if (!button) return nullptr;
         button->openMenu();
         return openedMenu();
     }},
    {"projectCardMenu", "/app/projects",
     [](QWidget* window, QWidget*) -> QWidget* {
         ProjectCard* card = nullptr;
         eventsUntil([&] { return (card = shown<ProjectCard>(window)) != nullptr; });
         return card ? card->openMenu() : nullptr;
     }},
    {"sessionMenu", "/app/settings/account",
     [](QWidget* window, QWidget*) -> QWidget* {
         QToolButton* button = nullptr;
         eventsUntil([&] {
             for (QToolButton* b : window->findChildren<QToolButton*>())
                 if (b->isVisible() && b->objectName().startsWith(u"sessionMenu_"_s)) button = b;
             return button != nullptr;
         });
         if (!button || !button->menu()) return nullptr;
         button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
         return button->menu();
     }},
    // The start and sign-in pages.
    {"onboarding", "/onboarding", {}},
    {"authOnboard", "/auth", {}},
    {"login", "/auth/login", {}},
    {"forgotPassword", "/auth/forgot-password", {}},
    {"register", "/auth/register", {}},
    {"registerPassword", "/auth/register/password?name=A&email=a@b.c", {}},
    {"registerLanguages", "/auth/register/languages", {}},
    {"registerFocus", "/auth/register/focus", {}},
    {"registerFocusNarrow", "/auth/register/focus", {}, QSize(600, 900)},
};

INSTANTIATE_TEST_SUITE_P(Screens, ThemeLook, inBothLooksBothWays(kCases), [](const auto& info) { return caseName(info); });

}  // namespace

namespace {

// A one-colour mark drawn over a panel stands out from it (3:1, as for large text): its opaque pixels,
// read from the window where the mark's picture puts them, against the panel around the mark. The
// table leaves pictures out, so a mark drawn in the colour of the look it sits in goes unseen there.
struct MarkCase {
    const char* name;
    const char* location;
    const char* mark;  // the QLabel showing the mark
    friend void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
};

class MarkLook : public dashboard_test::ProgramWindowFixture,
                 public ::testing::WithParamInterface<std::tuple<MarkCase, Look, Start>> {};

TEST_P(MarkLook, TheMarkStandsOutFromItsPanel) {
    const auto& [row, look, start] = GetParam();
    const bool dark = look == Look::Dark;
    ASSERT_TRUE(startProgram(start == Start::Stored ? dark : !dark)) << "the stored look never came";
    const auto settle = [this] {
        for (int i = 0; i < 8; ++i) {
            clock.advance(250);
            spin(15);
        }
    };
    ::router().go(QString::fromUtf8(row.location));
    settle();
    if (start == Start::Live) {
        test_support::await(themeProvider().setTheme(dark ? ThemeMode::Dark : ThemeMode::Light));
        settle();
    }
    QLabel* mark = nullptr;
    for (QLabel* l : host->findChildren<QLabel*>(QString::fromUtf8(row.mark)))
        if (l->isVisible()) mark = l;
    ASSERT_NE(mark, nullptr);
    ASSERT_FALSE(mark->pixmap().isNull());
    const QImage picture = mark->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage shot = host->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    const QRect placed = QStyle::alignedRect(mark->layoutDirection(), mark->alignment(),
                                             mark->pixmap().deviceIndependentSize().toSize(), mark->contentsRect());
    const QPoint origin = (QPointF(mark->mapTo(host.get(), placed.topLeft())) * dpr).toPoint();
    const QRgb panel = look_test::commonest(shot, QRect(origin, picture.size()).intersected(shot.rect()));
    double sum = 0;
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) >= 230 && shot.rect().contains(origin + QPoint(x, y))) {
                sum += look_test::contrast(shot.pixel(origin + QPoint(x, y)) | 0xFF000000, panel);
                ++opaque;
            }
    ASSERT_GT(opaque, 0) << "the mark has no opaque pixels";
    EXPECT_GE(sum / opaque, 3.0) << "the mark reads " << sum / opaque << ":1 on " << QColor(panel).name().toStdString();
}

const MarkCase kMarks[] = {
    {"landingMark", "/auth", "AuthOnboardMark"},
};

INSTANTIATE_TEST_SUITE_P(Marks, MarkLook, inBothLooksBothWays(kMarks), [](const auto& info) { return caseName(info); });

}  // namespace

namespace {

// A bottom sheet is at most 9/16 of the window high: on a narrow window what no longer fits in it
// scrolls, and nothing in the dialog is squeezed below the height it needs.
class NarrowSheet : public dashboard_test::ProgramWindowFixture {};

TEST_F(NarrowSheet, TheProjectEditorScrollsWhatNoLongerFitsInsteadOfSqueezingIt) {
    signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    ASSERT_TRUE(startProgram(true, QSize(600, 900)));
    ::router().go(u"/app/projects"_s);
    const auto settle = [this] {
        for (int i = 0; i < 8; ++i) {
            clock.advance(250);
            spin(15);
        }
    };
    settle();
    kit::detach(NewProjectModal::show(shownPage()));
    QPointer<QWidget> panel = topModal(host.get());
    ASSERT_NE(panel, nullptr);
    settle();
    auto* memoryRow = panel->findChild<QWidget*>(u"projectMemoryRow"_s);
    ASSERT_NE(memoryRow, nullptr);
    QTest::mouseClick(memoryRow, Qt::LeftButton, {}, QPoint(20, memoryRow->height() / 2));  // unfolds the two modes
    settle();
    ASSERT_TRUE(panel) << "the sheet closed";
    EXPECT_LE(panel->height(), 900 * 9 / 16 + 1) << "the sheet keeps to its height";
    for (const char* name : {"projectGoalsField", "memoryOption_default", "memoryOption_project_only", "projectSubmit"}) {
        auto* w = panel->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        const int wants = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
        EXPECT_GE(w->height(), std::clamp(wants, w->minimumHeight(), w->maximumHeight())) << name << " is squeezed";
    }
}

}  // namespace
