/*
 * Tests the URL launcher plugin by registering its host with an opener that records each URL
 * instead of opening it, then driving the client's canLaunch and launch through the fixture's run
 * helper. A parameterized table checks that http, https and mailto links reach the opener exactly
 * once. Every other scheme is refused with "refused-scheme", and malformed text is refused with
 * "invalid-url"; neither kind reaches the opener. A separate test makes the opener report failure
 * and expects "launch-failed", with the opener still called once.
 */
#include "plugin_test_fixture.h"
#include "plugins/url_launcher/client/url_launcher.h"
#include "plugins/url_launcher/host/url_launcher_plugin.h"
#include "plugins/url_launcher/protocol.h"

#include "engine/method_channel.h"

using namespace Qt::StringLiterals;
using plugins::url_launcher::UrlLauncher;
using plugins::url_launcher::UrlLauncherPlugin;
using vornix_test::run;

namespace {

class UrlLauncherTest : public vornix_test::PluginFixture {
protected:
    // Each test gets a fresh fixture, so opened starts empty. The lambda captures this, so a test
    // body that sets openerSucceeds before launching decides what the opener returns.
    void SetUp() override {
        UrlLauncherPlugin::registerWithRegistrar(registrar(QString::fromLatin1(plugins::url_launcher::kRegistrarName)),
                                                 [this](const QUrl& url) {
                                                     opened << url;
                                                     return openerSucceeds;
                                                 });
    }
    QList<QUrl> opened;
    bool openerSucceeds = true;
};

struct Link {
    const char* label;
    QString url;
    const char* refusal;  // nullptr when the link is opened
    // Makes gtest print only the label, not the struct's bytes, when a case fails.
    friend void PrintTo(const Link& c, std::ostream* os) { *os << c.label; }
};

class UrlLauncherLinks : public UrlLauncherTest, public ::testing::WithParamInterface<Link> {};

TEST_P(UrlLauncherLinks, OpensOnlyWebAndMailLinks) {
    const Link& link = GetParam();
    // canLaunch must agree with launch: it is true exactly for the rows whose refusal is null.
    EXPECT_EQ(run(UrlLauncher::canLaunch(link.url)), link.refusal == nullptr);
    if (!link.refusal) {
        run(UrlLauncher::launch(link.url));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.front(), QUrl(link.url));
        return;
    }
    try {
        run(UrlLauncher::launch(link.url));
        FAIL() << "opened";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, QString::fromLatin1(link.refusal));
        EXPECT_FALSE(e.message.isEmpty());
    }
    // Even when launch threw the expected code, a URL that reached the opener first would still
    // fail here.
    EXPECT_TRUE(opened.isEmpty()) << "a refused link reached the opener";
}

// The name generator turns each label into the case name, for example
// Cases/UrlLauncherLinks.OpensOnlyWebAndMailLinks/Https. Labels therefore must stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlLauncherLinks,
    ::testing::Values(
        Link{"Https", u"https://vornix.app/app/threads/t1?authorId=u2#m"_s, nullptr},
        Link{"Http", u"http://example.org/"_s, nullptr},
        Link{"UpperCaseScheme", u"HTTPS://example.org/x"_s, nullptr},
        Link{"Mailto", u"mailto:help@example.org?subject=Hi%20there&body=A%0AB"_s, nullptr},
        Link{"MailtoWithoutAddress", u"mailto:?subject=Hi"_s, nullptr},
        Link{"File", u"file:///etc/passwd"_s, "refused-scheme"},
        Link{"FileUpperCase", u"FILE:///home"_s, "refused-scheme"},
        Link{"Javascript", u"javascript:alert(1)"_s, "refused-scheme"},
        Link{"JavascriptMixedCase", u"JaVaScRiPt:alert(document.cookie)"_s, "refused-scheme"},
        Link{"Data", u"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg=="_s, "refused-scheme"},
        Link{"OwnScheme", u"vornix://app/settings"_s, "refused-scheme"},
        Link{"CustomScheme", u"steam://run/1"_s, "refused-scheme"},
        Link{"Ftp", u"ftp://example.org/f"_s, "refused-scheme"},
        Link{"Relative", u"/app/threads/t1"_s, "refused-scheme"},
        Link{"BareHost", u"www.example.org"_s, "refused-scheme"},
        Link{"Empty", u""_s, "invalid-url"},
        Link{"WebWithoutHost", u"https:///path"_s, "invalid-url"},
        Link{"LeadingSpaceJavascript", u" javascript:alert(1)"_s, "invalid-url"},
        Link{"ControlCharacter", u"https://exa\nmple.org"_s, "invalid-url"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UrlLauncherTest, FailedOpenerIsReported) {
    openerSucceeds = false;
    try {
        run(UrlLauncher::launch(u"https://example.org"_s));
        FAIL() << "reported success";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"launch-failed"_s);
    }
    // The failure is reported after the opener ran, not instead of running it.
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
