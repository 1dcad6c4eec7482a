// The language settings page: automatic translation, the active language (chosen in a sheet, which is
// also the interface language) and the languages the user works in.
#pragma once

#include "models/language_model.h"

#include <QList>
#include <QString>
#include <QWidget>

class InteractiveMarquees;
class QLabel;
class QLineEdit;
class SettingsSkeleton;
class SettingsSwitch;

class LanguageSettings : public QWidget {
    Q_OBJECT
public:
    static const QList<LanguageModel>& builtInLanguages();
    // The languages the page offers for a search: the catalogue filtered by name or country code, or
    // the built-in ones (unfiltered) when the catalogue is empty.
    static QList<LanguageModel> offered(const QList<LanguageModel>& catalogue, const QString& query);
    // The language whose name the active box shows.
    static LanguageModel activeLanguage(const QList<LanguageModel>& catalogue, const QList<LanguageModel>& available,
                                        const QString& code);

    explicit LanguageSettings(QWidget* parent = nullptr);

    bool isLoaded() const { return _loaded; }
    const QString& activeCode() const { return _activeCode; }
    const QList<LanguageModel>& availableLanguages() const { return _available; }

    void _toggleAvailableLanguage(const LanguageModel& language);
    void _toggleAutoTranslate(bool value);
    void _showActiveLanguageSelectorSheet();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _showErrorSnackBar(const QString& message);
    void onProfile();
    void refresh();
    void applyLook();
    void storeAvailable();

    bool _loaded = false;
    bool _autoTranslate = false;
    QString _activeCode = QStringLiteral("en");
    QList<LanguageModel> _available;
    QString _query;

    QWidget* _body;
    SettingsSkeleton* _skeleton;
    SettingsSwitch* _auto;
    QLabel* _activeName;
    QWidget* _activeBox;
    QLineEdit* _search;
    InteractiveMarquees* _marquees;
    QList<QLabel*> _texts;
    QList<QLabel*> _muted;
};

// The sheet that chooses the active language; it closes with the chosen code.
class ActiveLanguageSelector : public QWidget {
    Q_OBJECT
public:
    ActiveLanguageSelector(bool narrow, bool dark, QWidget* parent = nullptr);
    // The catalogue entries matching a search by name, country code or language code.
    static QList<LanguageModel> matching(const QList<LanguageModel>& catalogue, const QString& query);
    QString emptyText() const;

    void _updateActiveLanguage(const QString& code);

private:
    void refresh();

    bool _dark;
    QString _query;
    QLineEdit* _search;
    QWidget* _list;
    QLabel* _empty;
};
