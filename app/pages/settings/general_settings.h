// The general settings page: the profile (picture, name, nickname, occupation), the two notification
// switches and the theme. Text fields save themselves after a pause in typing; there is no save button.
#pragma once

#include "kit/async/animation.h"
#include "kit/async/clock.h"
#include "kit/widgets/text_controller.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class CustomInput;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SettingsSkeleton;
class SettingsSwitch;
class GeneralAvatar;
class UploadBar;
class ThemePreview;

class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 800;
    // The occupation keys in the order of the menu; "other" asks for a free text.
    static const QStringList& occupations();
    // The upload's status line and bar value for bytes sent of total; a total of 0 has no share
    // (the bar then shows it is busy).
    static QString uploadStatus(const QString& transmittingText, qint64 sent, qint64 total);
    static std::optional<double> uploadShare(qint64 sent, qint64 total);

    explicit GeneralSettings(QWidget* parent = nullptr);
    // Text typed but not yet saved is saved at once.
    ~GeneralSettings() override;

    bool isLoaded() const { return _loaded; }
    bool isUploading() const { return _uploading; }
    QString uploadStatusText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void _onFieldChanged(const QString& field, const QString& text);
    void _saveOccupation(const QString& key);
    void _saveNotificationToggle(const QString& field, bool value);
    void _pickAndUploadAvatar();
    void _removeAvatar();
    void _showSnackBar(const QString& message, bool isError = false);

    void onProfile();
    void savePending();
    void refreshAvatar();
    void refreshUpload();
    void refreshTheme();
    void applyLook();
    QWidget* section(const QString& titleKey);
    QWidget* notificationRow(const QString& titleKey, const QString& descKey, SettingsSwitch* toggle);

    kit::TextController _name;
    kit::TextController _nickname;
    kit::TextController _otherWork;
    bool _uploading = false;
    double _uploadProgress = 0.0;
    bool _progressKnown = true;
    std::optional<QString> _uploadStatus;
    bool _loaded = false;
    std::optional<QString> _selectedOccupation;
    bool _pushNotifications = false;
    bool _emailNotifications = false;
    kit::Timer _debounce;
    QMap<QString, QString> _pending;   // field -> text typed since the last save
    bool _filling = false;

    QScrollArea* _scroll;
    QWidget* _body;
    SettingsSkeleton* _skeleton;
    GeneralAvatar* _avatar;
    QLabel* _status;
    UploadBar* _bar;
    QPushButton* _change;
    QPushButton* _remove;
    QComboBox* _occupation;
    QLabel* _occupationLabel;
    CustomInput* _otherField;
    SettingsSwitch* _push;
    SettingsSwitch* _email;
    QList<ThemePreview*> _previews;
    QList<QLabel*> _muted;
    QList<QLabel*> _headings;
    bool _dark = false;
};
