// The search page of the dashboard: the user's recent conversations, and while the user types, the
// conversations whose titles start with the typed words. A tap opens the conversation.
#pragma once

#include "models/thread.h"

#include "kit/async/clock.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QLabel;
class QVBoxLayout;

class DashboardSearch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kTitleRiseMs = 400;
    static constexpr int kCrossFadeMs = 250;

    using Search = std::function<QCoro::Task<QList<Thread>>(QString lowerCasedQuery)>;
    using Recent = std::function<QCoro::Task<QList<Thread>>()>;

    // search and recent default to SearchService.
    explicit DashboardSearch(QWidget* parent = nullptr, Search search = {}, Recent recent = {});

    // Every change of the field: the search runs 300 ms after the last one.
    void onSearchChanged();

    QLineEdit* field() const { return _field; }
    const QString& activeQuery() const { return _activeQuery; }
    const QList<Thread>& results() const { return _results; }
    const QList<Thread>& recent() const { return _recent; }
    // The list shown now (results while a query is active, else the recent threads).
    const QList<Thread>& shownThreads() const { return _activeQuery.isEmpty() ? _recent : _results; }
    int searchesSent() const { return _sent; }
    QString headingText() const;

Q_SIGNALS:
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> loadRecent();
    QCoro::Task<> runSearch(quint64 number, QString trimmed);
    void rebuildList();
    void open(const QString& location);

    Search _search;
    Recent _readRecent;
    QWidget* _body;
    QLineEdit* _field;
    QWidget* _box = nullptr;  // the search box around the field
    bool _dark = false;       // the look the texts were coloured for
    QLabel* _heading;
    QWidget* _listArea;
    QVBoxLayout* _rows;
    QList<Thread> _recent;
    QList<Thread> _results;
    QString _activeQuery;
    kit::Timer _debounce;
    quint64 _latest = 0;   // the number of the newest search; an older answer is dropped
    int _sent = 0;
};
