/*
 * Gives each contact kind its option name and warning label, reads that option from the
 * initialized Firebase app's options, and turns it into an address to open. open chains value,
 * address and then either openUrl or a warning toast. A failed read counts the same as an unset
 * option, so the user sees the warning and never an error.
 */
#include "app/services/contact_links.h"

#include "app/components/chat/open_url.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "plugins/firebase_core/client/firebase_core_client.h"

#include <QWidget>

using namespace Qt::StringLiterals;

QString ContactLinks::optionKey(Kind kind) {
    switch (kind) {
    case Kind::SupportEmail: return u"supportEmail"_s;
    case Kind::WebSite: return u"webSite"_s;
    case Kind::MakerSite: return u"makerSite"_s;
    case Kind::CommunityLink: return u"communityLink"_s;
    }
    // Reached only for a value outside the enum; an empty key reads no option, so that kind is
    // reported as unset.
    return {};
}

QString ContactLinks::label(Kind kind) {
    switch (kind) {
    case Kind::SupportEmail: return u"The support e-mail address"_s;
    case Kind::WebSite: return u"The web site"_s;
    case Kind::MakerSite: return u"The maker's site"_s;
    case Kind::CommunityLink: return u"The community link"_s;
    }
    return {};
}

QString ContactLinks::notSetMessage(Kind kind) { return label(kind) + u" is not set for this installation."_s; }

QCoro::Task<std::optional<QString>> ContactLinks::value(Kind kind) {
    const auto app = co_await plugins::firebase_core::Firebase::initializeApp();
    // Trimmed, so an option holding only whitespace is treated as unset.
    const QString v = app.options.value(optionKey(kind)).toString().trimmed();
    if (v.isEmpty()) co_return std::nullopt;
    co_return v;
}

std::optional<QString> ContactLinks::address(Kind kind, const std::optional<QString>& value, const QString& suffix) {
    if (!value || value->isEmpty()) return std::nullopt;
    if (kind == Kind::SupportEmail) {
        const QString mail = value->startsWith(u"mailto:"_s) ? *value : u"mailto:"_s + *value;
        return mail + suffix;
    }
    QString site = value->contains(u"://"_s) ? *value : u"https://"_s + *value;
    // The trailing '/' is dropped only when a suffix follows, so a site ending in '/' plus a
    // suffix starting with '/' gets one slash between them.
    if (!suffix.isEmpty() && site.endsWith(u'/')) site.chop(1);
    return site + suffix;
}

QCoro::Task<> ContactLinks::open(QWidget* context, Kind kind, QString suffix) {
    // The context may be destroyed while the read is awaited, so alive is checked before it is
    // used for the toast.
    auto alive = kit::alive(context);
    std::optional<QString> configured;
    try {
        configured = co_await value(kind);
    } catch (...) {
        // Any exception while initializing or reading is treated as an unset option.
        configured.reset();
    }
    const std::optional<QString> target = address(kind, configured, suffix);
    if (!target) {
        if (alive) ToastService::show(context, notSetMessage(kind), std::nullopt, ToastType::warning);
        co_return;
    }
    const QString url = *target;
    openUrl(url);
}
