// The privacy page: how data is protected, the data export and import dialogs, the memory preferences
// sheet (with the import of another assistant's conversations) and the improve-the-assistant switch.
// Every switch is written to the profile at once; there is no save button.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class SettingsStepList;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class SettingsSkeleton;
class SettingsSwitch;

class PrivacySettings : public QWidget {
    Q_OBJECT
public:
    explicit PrivacySettings(QWidget* parent = nullptr);

    bool isLoaded() const { return _loaded; }
    bool searchReferenceChats() const { return _searchReferenceChats; }
    bool rememberChats() const { return _rememberChats; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _toggleImproveAI(bool value);
    void _showErrorSnackBar(const QString& message);
    void _showChangePasswordSheet();
    void _showDataProtectionSheet();
    void _triggerExportData();
    void _triggerImportData();
    void _showManageMemorySheet(bool searchReferenceChats, bool rememberChats);
    void _openPrivacyPolicy();

    void onProfile();
    void applyLook();
    QLabel* heading(const QString& key, int size);
    QWidget* actionRow(const QString& titleKey, const QString& descKey, QWidget* control);
    QPushButton* outlined(const QString& labelKey, const QString& name);

    bool _loaded = false;
    bool _improveAI = false;
    bool _searchReferenceChats = true;
    bool _rememberChats = true;

    QWidget* _body;
    SettingsSkeleton* _skeleton;
    SettingsSwitch* _improve;
    QList<QLabel*> _headings;
    QList<QLabel*> _muted;
    QList<QPushButton*> _buttons;
    QLabel* _policy;
    QLabel* _masked;
};

// What the product does to protect the user's data; reads and writes nothing.
class DataProtectionModal : public QWidget {
    Q_OBJECT
public:
    DataProtectionModal(bool narrow, bool dark, QWidget* parent = nullptr);
};

// The memory switches, and the import of another assistant's conversations: pick a file of the
// provider's export, send it to the backend, and report what the backend answered.
class MemoryPreferencesModal : public QWidget {
    Q_OBJECT
public:
    enum class View { Main, Providers, Importing, Success };
    struct Provider {
        QString title;
        QString description;
        QString key;   // sent as the import's "provider"
        QString icon;
        bool acceptsZip = false;   // the provider's export comes as a ZIP archive
    };
    static const QList<Provider>& providers();
    static const QStringList& steps();
    // Called with the profile key and the new value after every switch change.
    using OnChange = std::function<void(const QString& key, bool value)>;

    MemoryPreferencesModal(bool searchReferenceChats, bool rememberChats, bool narrow, bool dark, OnChange onChange,
                           QWidget* parent = nullptr);

    View view() const { return _view; }
    int currentStep() const { return _currentStep; }
    QString provider() const { return _provider; }

private:
    void _toggle(const QString& key, bool value);
    void _startImport(const Provider& provider);
    void showView(View view);
    void refreshSteps();
    QWidget* buildMain();
    QWidget* buildProviders();
    QWidget* buildImporting();
    QWidget* buildSuccess();
    QWidget* header(const QString& titleKey, const QString& subtitleKey, QWidget* parent, bool withBack);

    bool _dark;
    OnChange _onChange;
    bool _searchReferenceChats;
    bool _rememberChats;
    View _view = View::Main;
    QString _provider;
    int _currentStep = 0;
    QStackedLayout* _stack;
    QList<QWidget*> _views;
    QLabel* _importingTitle = nullptr;
    QLabel* _successText = nullptr;
    SettingsStepList* _stepList = nullptr;
};
