// A titled, searchable block of drifting language rows (at most two) for the registration language
// step. A tap on a chip toggles that entry in the selection and reports the new selection; the
// section keeps no selection of its own beyond what the page hands back.
#pragma once

#include "app/components/language/interactive_marquees.h"
#include "models/language_model.h"

#include <QList>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

class LanguageSelectionSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 2;
    static constexpr int kRowGap = 10;

    LanguageSelectionSection(const QString& title, const QString& icon, QWidget* parent = nullptr);

    // The offered languages (the catalogue may change while the page is open) and the selection.
    void setLanguages(const QList<LanguageModel>& offered, const QList<LanguageModel>& selected);
    QList<InteractiveMarqueeRow*> rows() const { return _rows; }
    QLineEdit* searchField() const { return _search; }

    // The selection after a tap on `language`: every occurrence removed when it was chosen, else appended.
    static QList<LanguageModel> toggled(QList<LanguageModel> selection, const LanguageModel& language);

Q_SIGNALS:
    void selectionChanged(const QList<LanguageModel>& selection);

private:
    void _onLanguageTapped(const LanguageModel& language);
    void _onSearchChanged();
    void rebuildRows();

    QList<LanguageModel> _offered;
    QList<LanguageModel> _selected;
    QList<LanguageModel> _shown;
    QLineEdit* _search;
    QVBoxLayout* _rowsLayout;
    QList<InteractiveMarqueeRow*> _rows;
};
