/*
 * Builds the dashboard search page: a rising title, a frosted search box, a heading and a
 * scrolling list of conversation rows, all inside a column that resizeEvent centres by hand. The
 * constructor shows the list at once (an empty-state label, since nothing is loaded yet) and then
 * loads the recent threads asynchronously. Each text change restarts a debounce timer. When it
 * fires, it either clears the query or starts runSearch with a new sequence number, and answers
 * that are no longer the newest, or whose text left the field, are dropped. rebuildList replaces
 * every row from shownThreads, cross-fading a picture of the old list, and changed() follows each
 * rebuild caused by new data.
 */
#include "pages/dashboard/search/dashboard_search.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/pages/dashboard/search/search_highlight.h"
#include "app/services/search_service.h"
#include "app/services/signed_in_user.h"
#include "app/utils/invite_links.h"
#include "app/theme/app_theme.h"
#include "kit/async/alive.h"
#include "kit/async/animation.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/fade_out.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>

#include <vector>

using namespace Qt::StringLiterals;

// Debug-level messages go out on this category when a search or the recent-thread load fails.
Q_LOGGING_CATEGORY(lcSearch, "vornix.search")

namespace {

// The page title, fading in while it rises 10 points when the page is built.
class RisingTitle : public QWidget {
public:
    // The font is set before the fixed height, so the height follows the 22-pixel DemiBold metrics
    // plus 12 points of room. The rise starts as soon as the widget exists.
    RisingTitle(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
        setObjectName(u"SearchTitle"_s);
        QFont f = font();
        f.setPixelSize(22);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setFixedHeight(fontMetrics().height() + 12);
        _rise.setDuration(DashboardSearch::kTitleRiseMs);
        _rise.setCurve(QEasingCurve::OutCubic);
        // Every animation tick repaints; qOverload selects the no-argument update() among its
        // overloads.
        connect(&_rise, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
        _rise.forward();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // t runs from 0 to 1 along the OutCubic curve. At t = 0 the text is invisible and drawn 10
        // points low, at t = 0.5 it is half opaque and 5 points low, and at t = 1 it sits in
        // place.
        const double t = _rise.curved();
        p.setOpacity(t);
        // The colour is chosen at every paint from the current theme, so a switched look shows on
        // the next repaint without any restyling.
        p.setPen(AppTheme::isDark() ? QColor(0xF8FAFC) : QColor(0x0F172A));
        p.drawText(rect().translated(0, int(10 * (1 - t))), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }

private:
    QString _text;
    kit::Animation _rise;
};

// One conversation: its title with the query's occurrences in weight 600, and its date at the right.
// Row n fades in and slides up 20 points over 300 + 40·n ms.
class SearchRow : public QWidget {
public:
    // The pieces are computed once, from the query the list was built with, so a row keeps its
    // highlighting until rebuildList replaces it. The index lengthens the animation: row 0 takes
    // 300 ms and row 5 takes 500 ms, so lower rows settle later and the list cascades in.
    SearchRow(const Thread& thread, const QString& query, int index, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _pieces(highlightText(thread.title, query)), _date(thread.createdAtLabel()), _onTap(std::move(onTap)) {
        setObjectName(u"SearchRow"_s);
        setProperty("threadId", thread.id);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setAccessibleName(thread.title);
        _in.setDuration(300 + 40 * index);
        _in.setCurve(QEasingCurve::OutCubic);
        connect(&_in, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
        _in.forward();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = _in.curved();
        p.setOpacity(t);
        // The whole row, hover fill included, is drawn 20·(1 − t) points lower, so at t = 0.5 it
        // is 10 points down and half opaque.
        p.translate(0, 20 * (1 - t));
        const bool dark = AppTheme::isDark();
        if (_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(255, 255, 255, 18) : QColor(0xF5F9FF));
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        // Laid out left to right, then mirrored in a window that reads right to left: the title from the
        // reading side, the date at the other end.
        QFont dateFont = font();
        dateFont.setPixelSize(13);
        // The date keeps a 12-point right margin. In a row 400 wide with a date 60 wide, the
        // date's rect spans x = 328 to 387.
        const int dateWidth = QFontMetrics(dateFont).horizontalAdvance(_date);
        const QRect dateRect(width() - 12 - dateWidth, 0, dateWidth, height());
        p.setFont(dateFont);
        p.setPen(dark ? QColor(0x94A3B8) : QColor(0x627188));
        p.drawText(kit::visualRect(this, dateRect), kit::textFlags(this, _date), _date);
        // The title, plain text piece by piece, cut with an ellipsis at its end before the date. The
        // pieces follow the title's own direction inside the room it takes at the reading side.
        QFont normal = font();
        normal.setPixelSize(15);   // 14.6 on the pixel grid
        normal.setWeight(QFont::Normal);
        QFont bold = normal;
        bold.setWeight(QFont::DemiBold);
        // The title gets x = 12 up to 16 points before the date. With the date at 328, that is 300
        // points wide. std::max keeps the width at zero, not negative, when a long date leaves no
        // room.
        const QRect area = kit::visualRect(this, QRect(12, 0, std::max(0, dateRect.left() - 16 - 12), height()));
        QString whole;
        // QString::isRightToLeft decides from the first strong directional letter, so the title's
        // direction comes from its joined text, not from any single piece.
        for (const TitlePiece& piece : _pieces) whole += piece.text;
        const bool rtlTitle = whole.isRightToLeft();
        struct Run {
            QString text;
            // Points at the normal or bold font declared above, which live only for this paint.
            const QFont* font;
            int width;
        };
        std::vector<Run> runs;
        int used = 0;
        for (const TitlePiece& piece : _pieces) {
            const QFont& f = piece.match ? bold : normal;
            const QFontMetrics fm(f);
            const int w = fm.horizontalAdvance(piece.text);
            // The first piece that does not fit is cut with an ellipsis to the remaining room, and
            // every later piece is dropped. With 300 points of room, 260 used and a piece 80 wide,
            // the piece is elided to at most 40.
            if (used + w > area.width()) {
                const QString cut = fm.elidedText(piece.text, Qt::ElideRight, area.width() - used);
                runs.push_back({cut, &f, fm.horizontalAdvance(cut)});
                used += runs.back().width;
                break;
            }
            runs.push_back({piece.text, &f, w});
            used += w;
        }
        // The title's block starts at the reading side; inside it the pieces run in the title's direction.
        const int blockLeft = isRightToLeft() ? area.right() + 1 - used : area.left();
        // A right-to-left title starts at the block's right end, and each run steps left before it
        // is drawn. Otherwise x steps right after each run.
        int x = rtlTitle ? blockLeft + used : blockLeft;
        const int textDirection = rtlTitle ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        p.setPen(dark ? QColor(0xF1F5F9) : QColor(0x0F172A));
        for (const Run& run : runs) {
            if (rtlTitle) x -= run.width;
            p.setFont(*run.font);
            // AlignAbsolute stops AlignLeft from being mirrored again, because x is already
            // computed for the window's direction. The forced direction keeps each run's letters
            // in the title's order.
            p.drawText(QRect(x, 0, run.width, height()), Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft | textDirection,
                       run.text);
            if (!rtlTitle) x += run.width;
        }
    }
    // Hover only toggles the fill painted in paintEvent.
    void enterEvent(QEnterEvent*) override {
        _hover = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        _hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The tap fires only when the release lands inside the row, with any button, so a press
        // dragged off the row opens nothing.
        if (rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    QList<TitlePiece> _pieces;
    QString _date;
    std::function<void()> _onTap;
    kit::Animation _in;
    bool _hover = false;
};

// The frosted search box: full width, 48 high, fully rounded, a search mark and the field.
class SearchBox : public QWidget {
public:
    // parent serves both as the Qt parent and as the context dashboardText reads the placeholder
    // text from.
    explicit SearchBox(QWidget* parent) : QWidget(parent) {
        setFixedHeight(48);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 0, 18, 0);
        row->setSpacing(10);
        _mark = new QLabel(this);
        row->addWidget(_mark);
        field = new QLineEdit(this);
        field->setObjectName(u"SearchField"_s);
        field->setFrame(false);
        QFont f = field->font();
        f.setPixelSize(14);
        field->setFont(f);
        field->setPlaceholderText(dashboardText(parent, u"search_by_title_or_words_from"));
        row->addWidget(field, 1);
        // The box is coloured once for the current look here; later switches arrive through
        // DashboardSearch::changeEvent calling restyle.
        restyle(AppTheme::isDark());
    }
    // dark: the look now coming (the palette may not have reached this box yet).
    void restyle(bool dark) {
        _mark->setPixmap(kit::SvgIcon::render(u":/svgs/dashboard/search.svg"_s, QSize(20, 20),
                                              dark ? QColor(0x94A3B8) : QColor(0x627188), devicePixelRatioF()));
        // Text and hint through the palette, so that the hint takes the look's colour too.
        field->setStyleSheet(u"background: transparent;"_s);
        QPalette pal = field->palette();
        pal.setColor(QPalette::Text, dark ? QColor(0xF1F5F9) : QColor(0x0F172A));
        pal.setColor(QPalette::PlaceholderText, dark ? QColor(0x94A3B8) : QColor(0x64748B));
        field->setPalette(pal);
    }
    QLineEdit* field;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppTheme::isDark();
        p.setPen(QPen(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 20), 1));
        p.setBrush(dark ? QColor(30, 41, 59, 150) : QColor(255, 255, 255, 200));
        // The half-pixel inset puts the 1-point border on whole pixels. A radius of 24, half the
        // 48-point height, rounds both ends fully.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }

private:
    QLabel* _mark;
};

}  // namespace

// _search is given the query already lower-cased by runSearch. An empty search or recent function
// is replaced by the matching SearchService call.
DashboardSearch::DashboardSearch(QWidget* parent, Search search, Recent recent)
    : QWidget(parent), _search(std::move(search)), _readRecent(std::move(recent)) {
    setObjectName(u"DashboardSearch"_s);
    if (!_search) _search = [](QString q) { return SearchService::search(std::move(q)); };
    if (!_readRecent) _readRecent = [] { return SearchService::getRecentThreads(); };

    // The column: centred, at most 860 wide (the side margins grow on wide windows).
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* body = new QWidget(this);
    body->setLayout(column);
    // _body sits in no layout of this widget; resizeEvent alone places it.
    _body = body;

    column->addWidget(new RisingTitle(dashboardText(this, u"search"), body));
    column->addSpacing(16);
    auto* box = new SearchBox(body);
    _box = box;
    _field = box->field;
    column->addWidget(box);
    column->addSpacing(20);
    _heading = new QLabel(body);
    _heading->setObjectName(u"SearchHeading"_s);
    QFont hf = _heading->font();
    hf.setPixelSize(16);
    hf.setWeight(QFont::DemiBold);
    _heading->setFont(hf);
    column->addWidget(_heading);
    column->addSpacing(8);
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list area is created without a parent; setWidget hands it to the scroll area.
    _listArea = new QWidget;
    _listArea->setObjectName(u"SearchList"_s);
    _rows = new QVBoxLayout(_listArea);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(2);
    scroll->setWidget(_listArea);
    scroll->viewport()->setAutoFillBackground(false);
    _listArea->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Each keystroke only restarts the debounce timer; no search runs from here directly.
    connect(_field, &QLineEdit::textChanged, this, [this] { onSearchChanged(); });
    // The heading and empty-state label appear before the recent threads arrive. The list is not
    // visible yet, so no cross-fade is made.
    rebuildList();
    // The load may answer after the user has typed. It replaces only _recent, and shownThreads
    // keeps showing results while a query is active.
    kit::detach(loadRecent());
}

// Only palette and parent changes are considered. Comparing with _dark, which rebuildList also
// sets, turns repeated events for the same look into no-ops.
void DashboardSearch::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ParentChange) return;
    // A theme switched while the page stands: every text takes the colours of the new look at once.
    const bool dark = AppTheme::isDark();
    if (dark == _dark) return;
    _dark = dark;
    // The cast holds because _box is set only in the constructor, to the SearchBox made there.
    static_cast<SearchBox*>(_box)->restyle(dark);
    _heading->setStyleSheet(dark ? u"color: #F1F5F9;"_s : u"color: #0F172A;"_s);
    // Only empty-state labels need restyling here, because rows read the theme at every paint.
    for (QLabel* none : _listArea->findChildren<QLabel*>(u"SearchEmpty"_s))
        none->setStyleSheet(dark ? u"color: #94A3B8; padding: 28px;"_s : u"color: #627188; padding: 28px;"_s);
}

void DashboardSearch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In a window 1000 wide the column is 860 wide at x = 70. In a window 500 wide it is 460 wide
    // at x = 20. It has 12 points above and below.
    const int width = std::min(860, std::max(0, this->width() - 40));
    _body->setGeometry((this->width() - width) / 2, 12, width, std::max(0, height() - 24));
}

// _activeQuery is set only when results arrive, so while a first search is pending the heading
// still reads as recents.
QString DashboardSearch::headingText() const { return dashboardText(this, _activeQuery.isEmpty() ? u"recents" : u"results"); }

QCoro::Task<> DashboardSearch::loadRecent() {
    // The page can be destroyed during the await; alive is checked before any member is touched
    // afterwards.
    auto alive = kit::alive(this);
    try {
        QList<Thread> threads = co_await _readRecent();
        if (!alive) co_return;
        _recent = std::move(threads);
        rebuildList();
        Q_EMIT changed();
    } catch (...) {
        qCDebug(lcSearch).noquote() << "Search: recent threads failed: " + kit::Error::current().text();
    }
}

void DashboardSearch::onSearchChanged() {
    // Each start restarts the timer, so typing "abc" quickly fires once, 300 ms after the "c".
    _debounce.start(kDebounceMs, [this] {
        const QString trimmed = _field->text().trimmed();
        // Every firing is a newer search: whatever is still under way is dropped when it answers.
        const quint64 number = ++_latest;
        // A field holding only spaces counts as empty. It returns to the recent list without a
        // search, and since _latest was just raised, any answer still pending is dropped.
        if (trimmed.isEmpty()) {
            _activeQuery.clear();
            _results.clear();
            rebuildList();
            Q_EMIT changed();
            return;
        }
        kit::detach(runSearch(number, trimmed));
    });
}

QCoro::Task<> DashboardSearch::runSearch(quint64 number, QString trimmed) {
    auto alive = kit::alive(this);
    // Counts searches started, including those that later fail or are dropped.
    ++_sent;
    QList<Thread> found;
    try {
        // Only the service gets the lower-cased text. trimmed keeps the typed case for
        // _activeQuery and the row highlighting, which folds case itself.
        const QString query = trimmed.toLower();
        found = co_await _search(query);
    } catch (...) {
        qCDebug(lcSearch).noquote() << "Search: failed: " + kit::Error::current().text();
        // A failed search leaves the list showing whatever it showed.
        co_return;
    }
    if (!alive) co_return;
    // Only the newest search counts, and only while the field still holds its text.
    if (number != _latest || _field->text().trimmed() != trimmed) co_return;
    _results = std::move(found);
    _activeQuery = trimmed;
    rebuildList();
    Q_EMIT changed();
}

void DashboardSearch::rebuildList() {
    const bool dark = AppTheme::isDark();
    // Records the look the texts are coloured for, so changeEvent skips restyling for that same
    // look.
    _dark = dark;
    _heading->setText(headingText());
    _heading->setStyleSheet(dark ? u"color: #F1F5F9;"_s : u"color: #0F172A;"_s);
    // A picture of the old list is taken only when one is on screen with rows in it, and it fades
    // out over the new rows.
    if (_listArea->isVisible() && !_listArea->size().isEmpty() && _rows->count() > 0)
        new kit::FadeOut(_listArea->grab(), _listArea, kCrossFadeMs);  // the list as it was: the two cross-fade
    // takeAt(0) until empty removes every row, the empty-state label and the trailing stretch.
    // Widgets are hidden now so they vanish at once, and deleted later from the event loop.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<Thread>& threads = shownThreads();
    if (threads.isEmpty()) {
        // The empty text differs for an empty recent list and a search with no hits.
        auto* none = new QLabel(dashboardText(this, _activeQuery.isEmpty() ? u"no_recent_chats" : u"no_results_found"), _listArea);
        none->setObjectName(u"SearchEmpty"_s);
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(dark ? u"color: #94A3B8; padding: 28px;"_s : u"color: #627188; padding: 28px;"_s);
        _rows->addWidget(none);
    } else {
        // Read once per rebuild and compared with each thread's owner.
        const QString me = signedInUserId();
        for (int i = 0; i < threads.size(); ++i) {
            const Thread& t = threads.at(i);
            // A group joined in someone else's tree opens under its owner, as the side bar opens it.
            const QString location = !t.userId.isEmpty() && t.userId != me ? groupThreadLocation(t.id, t.userId)
                                                                            : u"/app/threads/"_s + QString::fromLatin1(QUrl::toPercentEncoding(t.id));
            // The location is captured by value, so each row opens its own thread. i staggers the
            // rows' entrance.
            _rows->addWidget(new SearchRow(t, _activeQuery, i, [this, location] { open(location); }, _listArea));
        }
    }
    // The stretch keeps the rows packed at the top of the scroll area.
    _rows->addStretch(1);
}

void DashboardSearch::open(const QString& location) {
    // Without a router above the page, a tap opens nothing.
    if (kit::Router* r = kit::Router::of(this)) r->push(location);
}
