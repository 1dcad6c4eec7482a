// Writes pictures of the controls, toasts and dialogs in both looks into the folder given as the
// first argument, for a person to look at.
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/providers/providers.h"
#include "app/routes/app_router.h"
#include "app/vornix.h"
#include "app_test_support.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "kit/async/completer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using testsupport::RootView;

namespace {
// A validator is added only when minLength is positive and passes once the text has at least that
// many characters, so "abc" with 8 fails (3 < 8) and "secret-pass" passes (11 ≥ 8).
CustomInput::Config config(QString label, QString hint, QString initial, bool obscure = false, int minLength = 0) {
    CustomInput::Config c;
    c.label = std::move(label);
    c.hint = std::move(hint);
    c.initialText = std::move(initial);
    c.obscure = obscure;
    if (minLength > 0) c.validators = {[minLength](const QString& t) { return t.size() >= minLength; }};
    return c;
}

// Forty steps of 20 ms move the manual clock 800 ms in all, processing events after each step so
// timers, animations and the layouts they trigger keep pace.
void settle(kit::ManualClock& clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(20);
        QApplication::processEvents();
    }
}

// Builds the rename-chat form placed in the modal shots: a title in the light theme's size-18
// demi-bold font, a description, a prefilled input and a 48-px-high button.
QWidget* dialogContent(bool dark) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(24, 24, 24, 24);
    l->setSpacing(14);
    auto* title = new QLabel("Rename chat");
    title->setFont(AppTheme::lightTheme().font(18, QFont::DemiBold));
    l->addWidget(title);
    auto* desc = new QLabel("Edit the name of the chat");
    l->addWidget(desc);
    l->addWidget(new CustomInput(config("Chat name", "Enter a name", "Trip to Accra")));
    auto* b = new CustomButton("Save name");
    b->setMinimumHeight(48);
    l->addWidget(b);
    Q_UNUSED(dark);
    return w;
}
}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since Qt picks its platform plugin then; offscreen
    // lets the pictures be made without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The output folder defaults to the working directory; mkpath creates it with any missing
    // parents.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // Time is moved by hand through this clock, in settle and in the single advance before the
    // mid-push shot.
    kit::ScopedManualClock clock;

    // Each block below owns its RootView, so its widgets are destroyed at the block's end before
    // the next group is drawn.
    for (bool dark : {false, true}) {
        const QString look = dark ? "dark" : "light";
        {
            RootView root(QSize(520, 900), dark);
            auto* col = new QVBoxLayout(&root);
            col->setContentsMargins(24, 24, 24, 24);
            col->setSpacing(16);
            auto* normal = new CustomButton("Continue");
            auto* noShadow = new CustomButton("No shadow");
            noShadow->setShadow(false);
            auto* disabled = new CustomButton("Disabled");
            disabled->setDisabled(true);
            auto* busy = new CustomButton("Busy");
            // A completer that is never completed keeps the busy button's action suspended, so the
            // picture catches the button while its action is running.
            kit::Completer<int> never;
            busy->setAction([never]() -> QCoro::Task<> { co_await never.future(); });
            auto* secondary = new CustomButton("Secondary");
            // The secondary button takes its colours from the look being drawn.
            secondary->setBackgroundColor(dark ? QColor(0x1E293B) : QColor(0xF7F7F7));
            secondary->setLabelColor(dark ? QColor(0xF1F5F9) : QColor(0x252525));
            secondary->setBorderColor(dark ? QColor(0x334155) : QColor(0xEBEBEB));
            secondary->setShadow(false);
            for (auto* b : {normal, noShadow, disabled, busy, secondary}) col->addWidget(b);
            // Four inputs: empty with a hint, a name meeting its 3-character minimum, an obscured
            // password failing its 8-character minimum, and an obscured password meeting it.
            auto* empty = new CustomInput(config("Email address", "Enter your email", {}));
            auto* valid = new CustomInput(config("Full name", {}, "Amara Okafor", false, 3));
            auto* invalid = new CustomInput(config("Password (invalid: 8+ characters)", {}, "abc", true, 8));
            auto* shown = new CustomInput(config("Password", {}, "secret-pass", true, 8));
            for (auto* i : {empty, valid, invalid, shown}) col->addWidget(i);
            col->addStretch();
            root.show();
            QApplication::processEvents();
            // Focus is set only after the window is shown and events processed, and the click on
            // busy starts its pending action before the shot settles.
            shown->lineEdit()->setFocus();
            busy->click();
            settle(clock);
            root.grab().save(out + "/controls_" + look + ".png");
        }
        {
            RootView root(QSize(900, 520), dark);
            root.show();
            // Each picture's name uses the enum's integer value, so every kind is written to its
            // own file.
            const std::pair<ToastType, QString> kinds[] = {
                {ToastType::success, "Profile image updated successfully!"},
                {ToastType::error, "Failed to send message: network unreachable"},
                {ToastType::info, "Please wait..."},
                {ToastType::warning, "An upload is still running"}};
            for (const auto& [type, text] : kinds) {
                // Each show replaces the toast before it, so every shot holds one toast.
                ToastService::show(&root, text, std::nullopt, type);
                settle(clock);
                root.grab().save(out + "/toast_" + QString::number(int(type)) + "_" + look + ".png");
            }
            ToastService::showWithAction(&root, "Chat deleted", "Undo", [] {});
            settle(clock);
            root.grab().save(out + "/snackbar_" + look + ".png");
            // The toast state is process-wide, so the current toast is deleted before this root
            // goes away.
            delete ToastService::currentToast();
        }
        // 840 and 839 sit on either side of the width where ModalService switches from a centred
        // dialog to a full-width bottom sheet, as the presentation tests expect.
        for (int width : {840, 839}) {
            RootView root(QSize(width, 760), dark);
            root.show();
            auto task = ModalService::show(&root, [dark](QWidget*) { return dialogContent(dark); }, 440);
            settle(clock);
            root.grab().save(out + "/modal_" + QString::number(width) + "_" + look + ".png");
        }
    }
    // The text font with its fallbacks over the scripts of the supported languages and emoji.
    {
        RootView root(QSize(700, 330), false);
        auto* col = new QVBoxLayout(&root);
        const QStringList lines = {
            QString::fromUtf8("English: Welcome back · Deutsch: Willkommen zurück · Hrvatski: Dobrodošli"),
            QString::fromUtf8("Yorùbá: Ẹ kú àbọ̀ · Igbo: Nnọọ · Hausa: Barka da ɗawowa · Lingála: Boyei malamu"),
            QString::fromUtf8("Amharic: እንኳን ደህና መጡ · Tigrinya: እንቋዕ ብደሓን መጻእኩም"),
            QString::fromUtf8("Arabic: مرحبا بعودتك · Armenian: Բարի վերադարձ · Русский: С возвращением"),
            QString::fromUtf8("日本語: おかえりなさい · 中文: 欢迎回来 · Emoji: 🌍🎨🥁✨")};
        for (const QString& line : lines) {
            auto* label = new QLabel(line);
            // One font for every line, so the picture shows how its fallbacks cover each script.
            label->setFont(AppTheme::lightTheme().font(16));
            col->addWidget(label);
        }
        root.show();
        settle(clock);
        root.grab().save(out + "/scripts.png");
    }

    // The root with its temporary pages, light and dark, at a few locations. The engine is there, but no
    // platform service answers (every call reports a missing plugin).
    {
        // The messenger wraps the engine's API and is installed as the app's messenger before the
        // root is built; declared after the engine, it is destroyed before it.
        engine::Engine eng;
        engine::AbiMessenger messenger(eng.api());
        engine::setAppMessenger(&messenger);
        // Resources are loaded before the root widget is created.
        testsupport::loadResources();
        QWidget window;
        window.resize(1024, 700);
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new Vornix(&window));
        window.show();
        settle(clock);
        for (bool dark : {false, true}) {
            // The theme switches through the provider, so the same root redraws in each look.
            themeProvider().setTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
            const QString look = dark ? "dark" : "light";
            for (const auto& [name, location] : std::vector<std::pair<QString, QString>>{
                     {"splash", "/"}, {"settings", "/app/settings"}, {"thread", "/app/threads/t1?isGroup=true&intent=write_code"},
                     {"missing", "/app/nowhere"}}) {
                // Per the route table tests, /app/settings lands on its general page and
                // /app/nowhere on the not-found page.
                router().go(location);
                settle(clock);
                window.grab().save(out + "/root_" + name + "_" + look + ".png");
            }
        }
        router().go("/app");
        settle(clock);
        ToastService::show(&window, "Profile image updated successfully!");
        router().push("/app/threads/t2");
        // Only 100 ms pass before the grab, so the push transition is caught part-way; settle then
        // finishes it.
        clock.advance(100);
        QApplication::processEvents();
        window.grab().save(out + "/root_push_midway.png");
        settle(clock);
        // Clears the global messenger before the messenger goes out of scope at the block's end,
        // so nothing is left pointing at it.
        engine::setAppMessenger(nullptr);
    }
    return 0;
}
