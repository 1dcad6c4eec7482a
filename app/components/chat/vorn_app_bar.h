// The bar across the top of the conversation page and the dashboard. Conversation form: back, logo,
// title (or the project breadcrumb), then the language chip, share and the conversation's menu.
// Default form: the drawer button on narrow windows, the logo with the name, then the language chip.
// A guest sees a sign-up button in both. The bar keeps no state: it reads the profile, the languages
// catalogue and the sign-in state and follows their changes.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class VornAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    struct Fields {
        bool isThreadView = false;
        std::optional<QString> threadId;
        std::optional<QString> authorId;
        std::optional<QString> title;
        std::optional<bool> isOwner;
        bool isGroup = false;
        std::optional<QString> projectId;
        std::optional<QString> projectTitle;
        std::function<void()> onMenuTap;
    };

    // The dialogs and the menu the bar opens come from their own components; what is not there yet is
    // left out of the bar.
    struct Hooks {
        std::function<QWidget*(bool isDark)> languagePicker;  // opened at width 480
        std::function<QWidget*(const QString& threadId, const QString& ownerId)> shareChat;  // width 420
        std::function<QWidget*(const QString& threadId, const QString& ownerId, const QString& title, bool isOwner,
                               bool isDark, bool isGroup, QWidget* parent)>
            headerMenu;
    };
    static Hooks& hooks();
    // Opens the share dialog over context's window; false when this build has none.
    static bool openShareChat(QWidget* context, const QString& threadId, const QString& ownerId, bool isDark);

    explicit VornAppBar(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    const Fields& fields() const { return _fields; }

    // The language chip's label now (the catalogue's name for the profile's language, else "English").
    QString languageLabel() const;
    QWidget* findPart(const QString& name) const;
    QSize sizeHint() const override { return QSize(600, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void go(const QString& location);
    void back();

    Fields _fields;
    bool _wide = true;
};
