// The conversation's message list: reversed (item 0 at the bottom, the newest end), and lazy — only
// the items on screen (and a little around it) have widgets; the others are known by their measured
// or estimated height. Scrolling back through a long conversation therefore keeps a flat number of
// widgets, and a finished message is laid out once for a width (its height is kept by key).
#pragma once

#include "kit/async/animation.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <list>

class QScrollBar;

class ChatMessageList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEstimate = 120;  // height of an item not yet measured
    static constexpr int kKeptWidgets = 24;  // widgets kept off screen for a quick way back

    struct Delegate {
        std::function<int()> count;
        // Stable identity of item i; an item with a new revision is built (or updated) and measured again.
        std::function<QString(int)> key;
        std::function<quint64(int)> revision;
        std::function<QWidget*(int, QWidget* parent)> create;
        // Refreshes a shown widget for item i; answers false when it must be built anew.
        std::function<bool(int, QWidget*)> update;
    };

    explicit ChatMessageList(QWidget* parent = nullptr);

    void setDelegate(Delegate delegate);
    void setPadding(const QMargins& padding);
    // The items changed (count, order or revisions): lays out again, keeping the scroll offset.
    void reload();

    // Offset from the newest end (0 = bottom) and the largest offset (the oldest item at the top).
    double offset() const { return _offset; }
    double maxExtent() const;
    void jumpTo(double offset);
    void animateTo(double offset, int ms, const QEasingCurve& curve = QEasingCurve::OutCubic);
    // Scrolls so that the item's middle sits at `alignment` of the view (0.5: centred).
    bool ensureVisible(const QString& key, double alignment, int ms);
    // The widget shown for an item, or nullptr when it is off screen.
    QWidget* shownWidget(const QString& key) const;
    int indexOfKey(const QString& key) const;

    // Widgets alive now (shown and kept), and how many were ever built.
    int widgetCount() const { return int(_shown.size() + _kept.size()); }
    int shownCount() const { return int(_shown.size()); }
    int builtCount() const { return _built; }

Q_SIGNALS:
    void scrolled(double offset, double maxExtent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A thin handle without arrows, in the text colour of the current look.
    struct Measure {
        quint64 revision = 0;
        int width = -1;
        int height = kEstimate;
    };
    int heightOf(int i) const;
    void layoutItems();
    void setOffset(double offset, bool fromScrollBar = false);
    QWidget* takeWidget(const QString& key);
    void keepWidget(const QString& key, QWidget* widget);
    int contentWidth() const;
    void syncScrollBar();

    Delegate _d;
    QMargins _padding{20, 12, 20, 12};
    QWidget* _viewport;
    QScrollBar* _bar;
    double _offset = 0;
    QHash<QString, Measure> _measures;
    std::vector<QString> _keys;      // keys by index, refreshed by reload()
    std::vector<int> _heights;       // heights by index
    QHash<QString, QPointer<QWidget>> _shown;
    std::list<std::pair<QString, QPointer<QWidget>>> _kept;  // most recent first
    int _built = 0;
    bool _laying = false;
    bool _layoutPending = false;
    kit::Animation _scroll;
    double _scrollFrom = 0, _scrollTo = 0;
};
