// The panel of completions above a composer's input box: a "SUGGESTIONS" header and one row per
// completion (the typed part muted, the rest bold), scrolling past 180 pixels.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class SuggestionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 180;

    SuggestionPanel(QStringList suggestions, QString typed, bool dark, std::function<void(const QString&)> onChoose,
                    QWidget* parent = nullptr);
    // The row texts as rich text (what the rows show).
    static QString rowText(const QString& suggestion, const QString& typed, bool dark);
    QWidget* row(int i) const;
    int rowCount() const;
};
