// The composer's add menu: photos, files, camera, Google Drive, Google Photos and notebook sources.
// Every entry first closes the menu (through onClose), then runs its action.
#pragma once

#include <QWidget>

#include <functional>

class ChatImport : public QWidget {
    Q_OBJECT
public:
    enum class PictureSource { Gallery, Camera };
    struct Actions {
        std::function<void(PictureSource)> pickPictures;
        std::function<void()> pickDocuments;       // "add files"
        std::function<void()> pickDriveDocuments;  // "add from Google Drive"
        std::function<void()> pickVornBook;        // none: the entry is left out
        std::function<void()> close;
        bool camera = false;                       // the device has a camera: the camera entry is offered
    };

    ChatImport(bool isDark, Actions actions, QWidget* parent = nullptr);

    // The entries' labels, top to bottom (tests).
    QStringList labels() const;
    // Runs the entry at row as a tap would.
    void trigger(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addEntry(const QString& icon, int iconWidth, bool tinted, const QString& label, std::function<void()> action);

    bool _dark;
    Actions _actions;
    QWidget* _handleArea = nullptr;
    QStringList _labels;
    std::vector<std::function<void()>> _run;
};
