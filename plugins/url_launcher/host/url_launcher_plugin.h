// Host side of opening links and mail: QDesktopServices, for http, https and mailto links only.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace engine {
class PluginRegistrar;
}

namespace plugins::url_launcher {

class UrlLauncherPlugin {
public:
    // Hands a link to its default application; false when that failed.
    using Opener = std::function<bool(const QUrl&)>;

    // Opens with QDesktopServices::openUrl.
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // With another opener (tests: one that records instead of opening).
    static void registerWithRegistrar(engine::PluginRegistrar* registrar, Opener opener);

    struct Refusal {
        QString code;     // "refused-scheme" or "invalid-url"
        QString message;
    };
    // Why `text` must not be opened, or nothing when it may.
    static std::optional<Refusal> refusalFor(const QString& text, QUrl* parsed = nullptr);
};

}  // namespace plugins::url_launcher
