/*
 * Shows the side bar's thread list as a scroll area whose content widget is emptied and rebuilt on
 * every change. setThreads, setError and setActiveThreadId each update the state, the groups or
 * the active id, and then call rebuild. Each row is a ThreadListItem, and its open and menu
 * signals are forwarded unchanged through this list's own signals. Until a setter runs, the state
 * stays at its initial Waiting value, so the constructor's rebuild shows a progress ring.
 */
#include "app/components/dashboard/thread_history_list.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/theme/scroll_bar_look.h"

#include "app/components/dashboard/thread_list_item.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/progress_ring.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ThreadHistoryList::ThreadHistoryList(QString userId, bool isDark, QWidget* parent)
    : QScrollArea(parent), _userId(std::move(userId)), _dark(isDark), _content(new QWidget), _column(new QVBoxLayout(_content)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The side bar's own background shows through; the scroll bar is a thin handle only.
    _content->setObjectName(u"historyContent"_s);
    // The first selector clears the frame. The second matches the viewport and the content widget
    // by the object name set just above.
    setStyleSheet(u"QScrollArea { background: transparent; border: none; }"
                  u"QWidget#qt_scrollarea_viewport, QWidget#historyContent { background: transparent; }"_s);
    applyScrollBarLook(verticalScrollBar());
    viewport()->setAutoFillBackground(false);
    _column->setContentsMargins(8, 0, 8, 0);
    _column->setSpacing(0);
    setWidget(_content);
    _content->setAutoFillBackground(false);   // after setWidget, which turns it on: the side bar shows through
    // _state still holds its initial Waiting value here, so the first build shows the progress
    // ring.
    rebuild();
}

void ThreadHistoryList::setThreads(const QList<ThreadDoc>& docs, const QDateTime& now) {
    _groups = threadhistory::groupByDate(docs, now);
    // The state follows the document count, not the number of groups that grouping produced.
    _state = docs.isEmpty() ? State::Empty : State::Items;
    rebuild();
}

void ThreadHistoryList::setError() {
    _groups.clear();
    _state = State::Error;
    rebuild();
}

void ThreadHistoryList::setActiveThreadId(const QString& threadId) {
    // An unchanged id returns early, so re-selecting the open thread costs no rebuild.
    if (threadId == _activeId) return;
    _activeId = threadId;
    rebuild();
}

// Searches the content widget's descendants. Old rows are deleted at once in rebuild, so this
// returns only the rows of the latest build.
QList<ThreadListItem*> ThreadHistoryList::items() const { return _content->findChildren<ThreadListItem*>(); }

QStringList ThreadHistoryList::headings() const {
    QStringList out;
    // Read from the stored groups, not from the built labels. After setError the list is empty.
    for (const auto& g : _groups) out << g.label;
    return out;
}

void ThreadHistoryList::rebuild() {
    // Emptying the column collapses the content, which would reset the scroll position. The value
    // is saved here and restored as the last step.
    const int scroll = verticalScrollBar()->value();
    // takeAt(0) is repeated until nothing is left. Spacing and stretch items have no widget, and
    // deleting their null widget pointer does nothing.
    while (QLayoutItem* item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    switch (_state) {
        case State::Error:
            break;   // an empty area
        case State::Waiting: {
            auto* ring = new kit::ProgressRing(20, 2, QColor::fromRgb(0x327EFA), _content);
            _column->addSpacing(8);
            _column->addWidget(ring, 0, Qt::AlignHCenter);
            break;
        }
        case State::Empty: {
            auto* text = new QLabel(dashboardText(this, u"no_threads_yet"), _content);
            text->setObjectName(u"historyEmpty"_s);
            // Wraps at the side bar's edge: some languages say it in more than its width.
            text->setWordWrap(true);
            QFont f = text->font();
            f.setPixelSize(13);
            text->setFont(f);
            // The column already has 8 px side margins, so 16 - 8 puts the text 16 px from the
            // side bar's edge.
            text->setContentsMargins(16 - 8, 12, 16 - 8, 12);
            // Half-white on the dark side bar: fainter does not read at 4.5:1 at this size.
            text->setStyleSheet(_dark ? u"color: rgba(255,255,255,0.5);"_s : u"color: rgba(0,0,0,0.38);"_s);
            _column->addWidget(text);
            break;
        }
        case State::Items:
            for (const auto& group : _groups) {
                auto* heading = new QLabel(group.label, _content);
                QFont f = heading->font();
                f.setPixelSize(12);
                heading->setFont(f);
                heading->setContentsMargins(12, 14, 0, 4);
                heading->setStyleSheet(_dark ? u"color: rgba(255,255,255,0.5);"_s : u"color: #A7AAAE;"_s);
                heading->setObjectName(u"historyHeading"_s);
                kit::alignToReadingSide(heading);   // fixed English, also inside a right-to-left window
                _column->addWidget(heading);
                for (const auto& doc : group.threads) {
                    // Only the row whose id equals _activeId is built highlighted.
                    auto* item = new ThreadListItem(doc, _userId, doc.id == _activeId, _dark, _content);
                    // Signal-to-signal connections re-emit the row's arguments unchanged, so
                    // listeners only need to know about this list.
                    connect(item, &ThreadListItem::openRequested, this, &ThreadHistoryList::openRequested);
                    connect(item, &ThreadListItem::menuRequested, this, &ThreadHistoryList::menuRequested);
                    _column->addWidget(item);
                }
            }
            break;
    }
    // The trailing stretch keeps a short list packed at the top instead of spreading it over the
    // height.
    _column->addStretch(1);
    verticalScrollBar()->setValue(scroll);
}
