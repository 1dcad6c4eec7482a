// The interface-language picker the app bar's language chip opens: a frosted panel with a search
// field, the user's active languages and the other available ones. Tapping a row switches the
// interface language at once (and, for an account, stores it with the active list); "+" and "x" add
// and remove active languages. The offered languages are the live catalogue, or sixteen built-ins
// while it is empty. The panel is frosted: what lies behind it shows through blurred.
#pragma once

#include "models/language_model.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;
namespace kit {
class FrostedBackdrop;
}

class LanguagePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideListHeight = 460;
    static constexpr double kNarrowListShare = 0.45;
    static constexpr double kBlurRadius = 10;

    struct Lists {
        QList<LanguageModel> active;
        QList<LanguageModel> available;
    };

    explicit LanguagePicker(bool isDark, QWidget* parent = nullptr);

    // The built-in languages, in their fixed order.
    static const QList<LanguageModel>& defaultLanguages();
    // What the lists show for a query (already lower-cased): the active languages that match, in
    // profile order, and the offered ones that match and are not active (same code), in offered order.
    static Lists shownLists(const QList<LanguageModel>& offered, const QList<LanguageModel>& active, const QString& query);
    // The profile update that removes `removed` from the active list; it also moves `language` when
    // the removed one was the current language.
    static QVariantMap removalUpdate(const QList<LanguageModel>& active, const LanguageModel& removed,
                                     const QString& currentCode, const QList<LanguageModel>& offered);

    QLineEdit* searchField() const { return _search; }
    // The rows on show: "active:<code>" and "available:<code>" object names, in order.
    QStringList rowNames() const;

    QCoro::Task<> _handleLanguageSelect(LanguageModel language);
    QCoro::Task<> _handleAddLanguage(LanguageModel language);
    QCoro::Task<> _handleRemoveLanguage(LanguageModel language);

    // Puts the picker behind the app bar's language chip.
    static void install();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<LanguageModel> offered() const;
    QList<LanguageModel> active() const;
    QString currentCode() const;
    void rebuild();
    void close();
    QCoro::Task<> fetchCatalogue();

    bool _dark;
    QString _query;
    QLineEdit* _search;
    QWidget* _list;
    QVBoxLayout* _rows;
    QWidget* _scroll;
    QWidget* _handle;
    kit::FrostedBackdrop* _frost;
};
