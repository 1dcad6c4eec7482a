/*
 * Builds the route table and the single router the application uses. Top-level pages are animated
 * routes named by their own path. The five dashboard branches sit under one stateful shell built
 * around DashboardShell, which receives its ShellNavigation, and the settings pages are nested in
 * a further shell inside that. router() builds the table on its first call, starts at the splash
 * page "/", and reports each named page that reaches the top of the root navigator as a screen
 * view.
 */
#include "app/routes/app_router.h"

#include "app/pages/auth/auth_onboard.h"
#include "app/pages/auth/cultural_focus.h"
#include "app/pages/auth/forgot_password_screen.h"
#include "app/pages/auth/login_screen.h"
#include "app/pages/auth/personal_info.h"
#include "app/pages/auth/pick_languages.h"
#include "app/pages/auth/user_password.h"
#include "app/pages/dashboard/dashboard_shell.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/pages/dashboard/join_group_page.h"
#include "app/pages/dashboard/search/dashboard_search.h"
#include "app/pages/help/help_agent_chat.h"
#include "app/pages/images/dashboard_image.h"
#include "app/pages/onboarding/onboarding_screen.h"
#include "app/pages/projects/project_details_page.h"
#include "app/pages/projects/projects_page.h"
#include "app/pages/settings/account_settings.h"
#include "app/pages/settings/ai_prefs_settings.h"
#include "app/pages/settings/dashboard_settings.h"
#include "app/pages/settings/feedback_settings.h"
#include "app/pages/settings/general_settings.h"
#include "app/pages/settings/language_settings.h"
#include "app/pages/settings/privacy_settings.h"
#include "app/pages/settings/support_settings.h"
#include "app/pages/splash/splash_screen.h"
#include "app/routes/thread_route_args.h"
#include "app/utils/app_links.h"
#include "app/services/analytics_service.h"
#include "app/services/signed_in_user.h"
#include "app/pages/chat/thread_details.h"
#include "kit/router/root_navigator.h"
#include "kit/router/shell_navigation.h"

using namespace Qt::StringLiterals;
using kit::PageKind;
using kit::RouteNode;
using kit::RouteState;

namespace {

// Every top-level page goes through this helper: an animated page whose name is its own path, so a
// screen view for the login page is reported as "/auth/login".
RouteNode animated(const QString& path, RouteNode::PageBuilder builder) {
    return RouteNode::route(path, std::move(builder), PageKind::Animated).named(path);
}

}  // namespace

std::vector<RouteNode> appRoutes() {
    std::vector<RouteNode> routes;
    // "/" is also the router's start location in router(), so the splash page is the first page
    // built.
    routes.push_back(animated(QStringLiteral("/"), [](const RouteState&) { return new SplashScreen; }));
    routes.push_back(animated(QStringLiteral("/onboarding"), [](const RouteState&) { return new OnboardingScreen; }));
    routes.push_back(animated(QStringLiteral("/auth"), [](const RouteState&) { return new AuthOnboard; }));
    routes.push_back(animated(QStringLiteral("/auth/login"), [](const RouteState&) { return new LoginScreen; }));
    routes.push_back(animated(QStringLiteral("/auth/forgot-password"), [](const RouteState&) { return new ForgotPasswordScreen; }));
    routes.push_back(animated(QStringLiteral("/auth/register"), [](const RouteState&) { return new PersonalInfo; }));
    routes.push_back(animated(QStringLiteral("/auth/register/password"), [](const RouteState& s) {
        // Name and email come from the first registration step's query; a missing parameter
        // becomes an empty string rather than failing the build.
        return new UserPassword(s.query(QStringLiteral("name")).value_or(QString()),
                                s.query(QStringLiteral("email")).value_or(QString()));
    }));
    // Neither later step reads its query: the password never travels in a location.
    routes.push_back(animated(QStringLiteral("/auth/register/languages"), [](const RouteState&) { return new PickLanguages; }));
    routes.push_back(animated(QStringLiteral("/auth/register/focus"), [](const RouteState&) { return new registration::CulturalFocus; }));

    std::vector<RouteNode> settings;
    // "/app/settings" has no page of its own and always resolves to "/app/settings/general".
    settings.push_back(RouteNode::redirectRoute(QStringLiteral("/app/settings"), [](const RouteState&) {
        return std::optional<QString>(QStringLiteral("/app/settings/general"));
    }));
    // The paths are Latin-1 literals that the loop below turns into QStrings; each entry becomes
    // an animated, path-named child of the settings shell.
    const std::pair<const char*, RouteNode::PageBuilder> settingsPages[] = {
        {"/app/settings/general", [](const RouteState&) { return new GeneralSettings; }},
        {"/app/settings/account", [](const RouteState&) { return new AccountSettings; }},
        {"/app/settings/ai-preference", [](const RouteState&) { return new AIPrefsSettings; }},
        {"/app/settings/language", [](const RouteState&) { return new LanguageSettings; }},
        {"/app/settings/privacy", [](const RouteState&) { return new PrivacySettings; }},
        {"/app/settings/support", [](const RouteState&) { return new SupportSettings; }},
        {"/app/settings/feedback", [](const RouteState&) { return new FeedbackSettings; }}};
    for (const auto& [path, builder] : settingsPages) settings.push_back(animated(QString::fromLatin1(path), builder));

    // One list per shell branch; they are handed to the stateful shell in the order home, search,
    // images, projects, settings.
    std::vector<RouteNode> home, search, images, projects, settingsBranch;
    // Dashboard branch pages are Plain rather than Animated, so they skip animated() and are named
    // explicitly here.
    home.push_back(RouteNode::route(QStringLiteral("/app"), [](const RouteState&) { return new DashboardHome; }, PageKind::Plain)
                       .named(QStringLiteral("/app")));
    search.push_back(RouteNode::route(QStringLiteral("/app/search"), [](const RouteState&) { return new DashboardSearch; },
                                      PageKind::Plain)
                         .named(QStringLiteral("/app/search")));
    images.push_back(RouteNode::route(QStringLiteral("/app/images"), [](const RouteState&) { return new DashboardImage; },
                                      PageKind::Plain)
                         .named(QStringLiteral("/app/images")));
    // The ":id" child takes the segment after the projects path: "/app/projects/42" builds
    // ProjectDetailsPage with the id "42".
    projects.push_back(
        RouteNode::route(QStringLiteral("/app/projects"), [](const RouteState&) { return new ProjectsPage; }, PageKind::Plain,
                         {RouteNode::route(
                              QStringLiteral(":id"),
                              [](const RouteState& s) { return new ProjectDetailsPage(s.pathParameter(QStringLiteral("id"))); },
                              PageKind::Plain)
                              .named(QStringLiteral(":id"))})
            .named(QStringLiteral("/app/projects")));
    // Every settings route is shown inside DashboardSettings, which is handed the child page's
    // widget.
    settingsBranch.push_back(RouteNode::shell(
        [](const RouteState&, QWidget* child) { return new DashboardSettings(child); }, std::move(settings)));

    routes.push_back(RouteNode::statefulShell(
        [](const RouteState&, kit::ShellNavigation* navigation) -> QWidget* { return new DashboardShell(navigation); },
        {std::move(home), std::move(search), std::move(images), std::move(projects), std::move(settingsBranch)}));

    routes.push_back(animated(QStringLiteral("/app/threads/:threadId"), [](const RouteState& s) -> QWidget* {
        // A conversation's invitation joins its group first; its code is the thread id.
        const QString author = s.query(QStringLiteral("authorId")).value_or(QString());
        // The join page is chosen only when invitegc is exactly "true", authorId is present and it
        // differs from the signed-in user. With ?invitegc=true&authorId=u1, user u2 gets the join
        // page while u1 gets the thread itself.
        if (s.query(QStringLiteral("invitegc")) == QStringLiteral("true") && !author.isEmpty() && author != signedInUserId())
            return new JoinGroupPage(s.pathParameter(QStringLiteral("threadId")), author);
        return new ThreadDetails(ThreadRouteArgs::fromState(s));
    }).consumedOnce({QStringLiteral("initialPrompt"), QStringLiteral("mediaUrl"), QStringLiteral("intent"),
                     QString::fromUtf16(kDraftPromptKey), QString::fromUtf16(kDraftMediaUrlKey)}));
    // A group's invitation link.
    routes.push_back(animated(QStringLiteral("/gc/u/:code"), [](const RouteState& s) -> QWidget* {
        // The path code becomes the join code, and a missing authorId is passed on as an empty
        // string; unlike the thread route, this one makes no check against the signed-in user.
        return new JoinGroupPage(s.pathParameter(QStringLiteral("code")), s.query(QStringLiteral("authorId")).value_or(QString()));
    }));
    routes.push_back(animated(QStringLiteral("/app/help"), [](const RouteState&) { return new HelpAgentChat; }));
    return routes;
}

// Built once, on the first call, as a function-local static whose initialisation C++ runs only
// once; the router is never deleted and lives for the whole process.
kit::Router& router() {
    static kit::Router* instance = [] {
        auto* r = new kit::Router(appRoutes(), QStringLiteral("/"), &kit::rootNavigatorKey());
        // Screen views: every named page that comes to the top of the root navigator.
        static kit::ScreenViewObserver screenViews([](const QString& name) { AnalyticsService::logScreenView(name); });
        // The observer is a function-local static as well, so it outlives the router that keeps
        // its address; the name each view logs is the route's name, which is its path here.
        r->addObserver(&screenViews);
        return r;
    }();
    return *instance;
}
