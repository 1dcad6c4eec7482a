// Registration step 3 ("/auth/register/languages"): the languages the newcomer speaks, chosen in an
// African and a global section from the live catalogue. "Continue" writes them to the profile and
// opens the topics step with the default language code as its only query value.
#pragma once

#include "models/language_model.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

class CustomButton;
class LanguageSelectionSection;

class PickLanguages : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardHeightShare = 0.84;

    explicit PickLanguages(QWidget* parent = nullptr);

    LanguageSelectionSection* africanSection() const { return _africanSection; }
    LanguageSelectionSection* globalSection() const { return _globalSection; }
    CustomButton* continueButton() const { return _continue; }
    QString defaultLanguage() const { return _defaultLanguage; }
    const QList<LanguageModel>& africanLanguages() const { return _african; }
    const QList<LanguageModel>& globalLanguages() const { return _global; }

    // What "continue" writes: both lists, and every language once in `availableLanguages`.
    static QVariantMap profileUpdate(const QList<LanguageModel>& african, const QList<LanguageModel>& global);
    static QString nextLocation(const QString& languageCode);

private:
    QCoro::Task<> _handleContinue();
    void refresh();
    void select(bool african, const QList<LanguageModel>& selection);

    QList<LanguageModel> _african;
    QList<LanguageModel> _global;
    QString _defaultLanguage = QStringLiteral("en");
    LanguageSelectionSection* _africanSection;
    LanguageSelectionSection* _globalSection;
    CustomButton* _continue;
};
