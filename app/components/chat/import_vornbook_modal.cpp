/*
 * Lists the signed-in user's notebooks, each with its stored sources, in a modal panel where the
 * user ticks whole notebooks and hands their sources to a callback. ImportVornbookModal::show asks
 * ModalService to build an ImportPanel. The panel shows a progress ring, then awaits
 * fetchBooksAndSources, which reads the notebooks collection and then each notebook's sources
 * collection, turning them into maps through sourceMap and notebookItem. fill then puts one
 * NotebookRow per notebook. Each tap toggles that notebook's id in a set that also enables the Add
 * button, and Add gathers the chosen sources through chosenSources, calls the callback and closes
 * the modal.
 */
#include "app/components/chat/import_vornbook_modal.h"
#include "app/theme/scroll_bar_look.h"

#include "app/components/chat/chat_texts.h"
#include "app/components/form/custom_button.h"
#include "app/services/modal_service.h"
#include "app/services/signed_in_user.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QTimeZone>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

// A failed fetch is logged here at debug level only; the panel then shows its empty-list text.
Q_LOGGING_CATEGORY(lcVornbookImport, "vornix.vornbook_import")

namespace {

// Accepts either a Firestore Timestamp or an ISO text, trying the form with milliseconds before
// the plain one, and returns local time. A missing field, a number or unparsable text gives
// nullopt, so relativeDate can fall back to the next field.
std::optional<QDateTime> dateOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<fs::Timestamp>())
        return v.value<fs::Timestamp>().toDateTime().toLocalTime();
    if (v.metaType().id() == QMetaType::QString) {
        const QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (parsed.isValid()) return parsed.toLocalTime();
        const QDateTime plain = QDateTime::fromString(v.toString(), Qt::ISODate);
        if (plain.isValid()) return plain.toLocalTime();
    }
    return std::nullopt;
}

// One notebook: check mark, notebook mark, title, and "n sources • Created …"; a tap toggles it.
class NotebookRow : public QWidget {
public:
    // All text is worked out once from the notebookItem map. For example, sourcesCount 1 gives "1
    // source", and a missing count reads as 0 and gives "0 sources". created_at already holds a
    // relative phrase, so this shows "Created today".
    NotebookRow(const QVariantMap& item, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(u"NotebookRow"_s);
        setProperty("notebookId", item.value(u"id"_s));
        setCursor(Qt::PointingHandCursor);
        _title = item.value(u"title"_s).toString();
        const int n = item.value(u"sourcesCount"_s).toInt();
        _meta = QString::number(n) + (n == 1 ? u" source"_s : u" sources"_s);
        _created = u"Created "_s + item.value(u"created_at"_s).toString();
        setFixedHeight(56);
    }
    // The panel builds rows with an empty callback and sets it here afterwards, so the lambda can
    // hold a QPointer to the row it belongs to.
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    // Only stores the flag and repaints; the panel's id set decides what is selected.
    void setSelected(bool on) {
        _selected = on;
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    // Positions run left to right from x = 10: an 18 px box, the icon at 38, and the text at 72.
    // The text width is width minus 82, so a 400 px row leaves 318 px for the title and meta line.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppTheme::isDark();
        const QColor blue(0x327EFA);
        p.setPen(QPen(_selected ? blue : (dark ? QColor(0x334155) : QColor(0xE2E8F0)), 1));
        p.setBrush(_selected ? (dark ? QColor(50, 126, 250, 40) : QColor(0xEBF2FF)) : Qt::transparent);
        // The half-pixel inset puts the 1 px border on pixel centres, so it is neither blurred nor
        // clipped at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        int x = 10;
        // The check mark box.
        const QRectF check(x, height() / 2.0 - 9, 18, 18);
        p.setPen(QPen(_selected ? blue : (dark ? QColor(0x64748B) : QColor(0x94A3B8)), 1.4));
        p.setBrush(_selected ? blue : Qt::transparent);
        p.drawRoundedRect(check, 5, 5);
        if (_selected) {
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // Three points inside the 18 px box, measured from its top-left corner, form the tick.
            p.drawPolyline(QPolygonF({check.topLeft() + QPointF(4.5, 9.5), check.topLeft() + QPointF(8, 13),
                                      check.topLeft() + QPointF(13.5, 5.5)}));
        }
        x += 28;
        p.drawPixmap(x, height() / 2 - 12,
                     kit::SvgIcon::render(u":/svgs/vornbook.svg"_s, QSize(24, 24), QColor(0x327EFA), devicePixelRatioF()));
        x += 34;
        const int textWidth = width() - x - 10;
        QFont tf = font();
        tf.setPixelSize(14);
        tf.setWeight(QFont::Medium);
        p.setFont(tf);
        p.setPen(dark ? QColor(0xF1F5F9) : QColor(0x0F172A));
        // The title fills the band from y 8 to 28 and the meta line the band from 30 to 48; both
        // are elided at the right to the same width.
        p.drawText(QRect(x, 8, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(tf).elidedText(_title, Qt::ElideRight, textWidth));
        QFont mf = font();
        mf.setPixelSize(12);   // 11.5 on the pixel grid
        p.setFont(mf);
        p.setPen(dark ? QColor(0x94A3B8) : QColor(0x627188));
        p.drawText(QRect(x, 30, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(mf).elidedText(_meta + u"  •  "_s + _created, Qt::ElideRight, textWidth));
    }
    // Fires only when the release lands inside the row, so pressing and then dragging off the row
    // selects nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
    QString _title;
    QString _meta;
    QString _created;
    bool _selected = false;
};

class ImportPanel : public QWidget {
public:
    // On a narrow (mobile) context the panel gains a drag handle, and Add stretches across the
    // width. Otherwise Add is 140 px wide and sits at the right. Add starts disabled, and loading
    // starts last, after every widget that fill touches exists.
    ImportPanel(QWidget* ctx, ImportVornbookModal::Chosen chosen) : _chosen(std::move(chosen)) {
        setObjectName(u"ImportVornbookModal"_s);
        setMaximumWidth(480);
        const bool dark = AppTheme::isDark();
        const bool narrow = ctx && Responsive::isMobile(ctx);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(0);
        if (narrow) {
            auto* handle = new QWidget(this);
            handle->setFixedSize(40, 4);
            handle->setStyleSheet(dark ? u"background: rgba(255,255,255,0.2); border-radius: 2px;"_s
                                       : u"background: #E2E8F0; border-radius: 2px;"_s);
            column->addWidget(handle, 0, Qt::AlignHCenter);
            column->addSpacing(16);
        }
        auto* title = new QLabel(chatText(ctx, u"add_from_vornbook"), this);
        QFont tf = title->font();
        tf.setPixelSize(18);
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        title->setStyleSheet(dark ? u"color: #F8FAFC;"_s : u"color: #0F172A;"_s);
        column->addWidget(title);
        column->addSpacing(14);
        auto* recent = new QLabel(chatText(ctx, u"recent"), this);
        QFont rf = recent->font();
        rf.setPixelSize(14);
        rf.setWeight(QFont::Medium);
        recent->setFont(rf);
        recent->setStyleSheet(dark ? u"color: #CBD5E1;"_s : u"color: #334155;"_s);
        column->addWidget(recent);
        column->addSpacing(10);
        _scroll = new QScrollArea(this);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        applyScrollBarLook(_scroll->verticalScrollBar());
        // With no window to measure, 800 is used, so the list may grow to 320 px before it
        // scrolls.
        const int windowHeight = ctx && ctx->window() ? ctx->window()->height() : 800;
        _scroll->setMaximumHeight(int(windowHeight * 0.4));
        auto* list = new QWidget;
        _rows = new QVBoxLayout(list);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(8);
        _scroll->setWidget(list);
        _scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        column->addWidget(_scroll);
        column->addSpacing(18);
        _add = new CustomButton(chatText(ctx, u"add"), this);
        _add->setObjectName(u"NotebookAdd"_s);
        _add->setMinimumHeight(44);
        _add->setBackgroundColor(QColor(0x327EFA));
        if (!narrow) _add->setFixedWidth(140);
        _add->setDisabled(true);
        // setAction takes a coroutine, so the synchronous handleAdd is wrapped in one that
        // finishes at once.
        _add->setAction([this]() -> QCoro::Task<> {
            handleAdd();
            co_return;
        });
        column->addWidget(_add, 0, narrow ? Qt::Alignment() : Qt::AlignRight);
        showLoading();
        kit::detach(load());
    }

private:
    // The ring sits in the rows layout itself, so fill's clearing loop removes it along with any
    // old rows.
    void showLoading() {
        auto* ring = new kit::ProgressRing(20, 2);
        ring->setObjectName(u"NotebooksLoading"_s);
        _rows->addWidget(ring, 0, Qt::AlignCenter);
        _scroll->setMinimumHeight(60);
    }
    // A fetch error leaves books empty, so the user sees "No notebooks found." rather than a
    // spinner that never stops. The alive check after the await stops the code from touching
    // members of a panel destroyed while the fetch ran.
    QCoro::Task<> load() {
        auto alive = kit::alive(this);
        QList<QVariantMap> books;
        try {
            books = co_await ImportVornbookModal::fetchBooksAndSources();
        } catch (...) {
            qCDebug(lcVornbookImport).noquote() << "Error fetching VornBook notebooks: " + kit::Error::current().text();
        }
        if (!alive) co_return;
        _books = books;
        fill();
    }
    void fill() {
        // takeAt(0) empties the layout one item at a time; widgets go through deleteLater so none
        // is destroyed in the middle of an event.
        while (QLayoutItem* item = _rows->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        const bool dark = AppTheme::isDark();
        if (_books.isEmpty()) {
            auto* none = new QLabel(u"No notebooks found."_s);
            none->setObjectName(u"NotebooksEmpty"_s);
            none->setAlignment(Qt::AlignCenter);
            none->setStyleSheet(dark ? u"color: #94A3B8; padding: 28px 0;"_s : u"color: #627188; padding: 28px 0;"_s);
            QFont f = none->font();
            f.setPixelSize(13);
            none->setFont(f);
            _rows->addWidget(none);
            _scroll->setMinimumHeight(90);
            return;
        }
        for (const QVariantMap& book : std::as_const(_books)) {
            const QString id = book.value(u"id"_s).toString();
            // Rows start without a parent; addWidget moves each into the list widget.
            auto* row = new NotebookRow(book, {}, nullptr);
            QPointer<NotebookRow> weak(row);
            row->setOnTap([this, id, weak] { toggleSelect(id, weak); });
            _rows->addWidget(row);
        }
        // The trailing stretch keeps the rows at the top when the scroll area is taller than they
        // are.
        _rows->addStretch(1);
        // Each row takes 64 px, 56 high plus 8 of spacing. Three notebooks ask for 192 px; with an
        // 800 px window the 320 px cap stops at five rows, so six or more scroll.
        _scroll->setMinimumHeight(std::min<int>(int(_books.size()) * 64, _scroll->maximumHeight()));
    }
    // The set holds ids, and only the tapped row repaints. The QPointer check skips a row that is
    // already gone, and Add stays enabled while any id is chosen.
    void toggleSelect(const QString& id, QPointer<NotebookRow> row) {
        if (_selected.contains(id)) _selected.remove(id);
        else _selected.insert(id);
        if (row) row->setSelected(_selected.contains(id));
        _add->setDisabled(_selected.isEmpty());
    }
    // The callback runs before the modal closes, so the composer has the sources by the time the
    // panel goes away.
    void handleAdd() {
        if (_selected.isEmpty()) return;
        const QList<QVariantMap> sources = ImportVornbookModal::chosenSources(_books, _selected);
        if (_chosen) _chosen(sources);
        ModalService::close(this);
    }

    ImportVornbookModal::Chosen _chosen;
    QScrollArea* _scroll;
    QVBoxLayout* _rows;
    CustomButton* _add;
    QList<QVariantMap> _books;
    QSet<QString> _selected;
};

}  // namespace

// Counts elapsed 24-hour blocks, not calendar days. A date of 23:00 yesterday, read at 09:00
// today, is 10 hours old and gives "today". One 36 hours old gives 129,600,000 / 86,400,000 = 1,
// so "1 day ago".
QString ImportVornbookModal::relativeDate(const QVariantMap& notebook, const QDateTime& now) {
    std::optional<QDateTime> date = dateOf(notebook.value(u"updatedAt"_s));
    if (!date) date = dateOf(notebook.value(u"createdAt"_s));
    if (!date) return u"some time ago"_s;
    // Whole days, truncated toward zero; a date ahead of this clock counts as today.
    const qint64 days = std::max<qint64>(0, date->msecsTo(now) / (24LL * 3600 * 1000));
    if (days == 0) return u"today"_s;
    if (days == 1) return u"1 day ago"_s;
    return QString::number(days) + u" days ago"_s;
}

// pdfUrl falls back to url. Because every stored key is written over afterwards, a default
// survives only for a key the stored map lacks. For example, {url: "x"} gives pdfUrl "x", title
// "Untitled Source", type "application/pdf", plus url "x".
QVariantMap ImportVornbookModal::sourceMap(const QString& id, const QVariantMap& stored) {
    QString pdfUrl = stored.value(u"pdfUrl"_s).toString();
    if (pdfUrl.isEmpty()) pdfUrl = stored.value(u"url"_s).toString();
    QVariantMap source{{u"id"_s, id},
                       {u"title"_s, stored.value(u"title"_s).toString().isEmpty() ? u"Untitled Source"_s : stored.value(u"title"_s)},
                       {u"pdfUrl"_s, pdfUrl},
                       {u"type"_s, stored.value(u"type"_s).toString().isEmpty() ? u"application/pdf"_s : stored.value(u"type"_s)}};
    // Stored fields win over the defaults, a stored null included.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) source.insert(it.key(), it.value());
    return source;
}

// The sources are copied into a QVariantList so they can live inside the map. created_at is the
// relative phrase, not a date.
QVariantMap ImportVornbookModal::notebookItem(const QString& id, const QVariantMap& notebook, const QList<QVariantMap>& sources,
                                              const QDateTime& now) {
    QVariantList list;
    for (const QVariantMap& s : sources) list.append(s);
    const QString title = notebook.value(u"title"_s).toString();
    return {{u"id"_s, id},
            {u"title"_s, title.isEmpty() ? u"Untitled Notebook"_s : title},
            {u"sourcesCount"_s, int(sources.size())},
            {u"sources"_s, list},
            {u"created_at"_s, relativeDate(notebook, now)}};
}

QCoro::Task<QList<QVariantMap>> ImportVornbookModal::fetchBooksAndSources() {
    QList<QVariantMap> items;
    const QString uid = signedInUserId();
    // With no signed-in user, no request is made and the list comes back empty.
    if (uid.isEmpty()) co_return items;
    auto& db = fs::FirebaseFirestore::instance();
    const QString base = u"users/%1/notebooks"_s.arg(uid);
    const fs::QuerySnapshot books = co_await db.collection(base).orderBy(u"updatedAt"_s, true).get();
    // now is taken once, so every notebook's relative date is measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const fs::DocumentSnapshot& book : books.docs()) {
        const QString sourcesPath = base + u'/' + book.id() + u"/sources"_s;
        // Each notebook's sources are fetched one after another, so N notebooks mean N + 1 round
        // trips. An exception from any of them leaves this coroutine and is caught in load.
        const fs::QuerySnapshot stored = co_await db.collection(sourcesPath).get();
        QList<QVariantMap> sources;
        for (const fs::DocumentSnapshot& s : stored.docs()) sources.append(sourceMap(s.id(), s.data()));
        items.append(notebookItem(book.id(), book.data(), sources, now));
    }
    co_return items;
}

// Output follows the notebooks' order, not the order they were ticked. Selected ids with no
// matching notebook, and source entries that are not maps, are skipped.
QList<QVariantMap> ImportVornbookModal::chosenSources(const QList<QVariantMap>& notebooks, const QSet<QString>& selected) {
    QList<QVariantMap> out;
    for (const QVariantMap& book : notebooks) {
        if (!selected.contains(book.value(u"id"_s).toString())) continue;
        for (const QVariant& s : book.value(u"sources"_s).toList())
            if (s.metaType().id() == QMetaType::QVariantMap) out.append(s.toMap());
    }
    return out;
}

QCoro::Task<> ImportVornbookModal::show(QWidget* context, Chosen chosen) {
    // Each call of build gets its own copy of the callback. The width passed to ModalService
    // matches the panel's 480 px maximum.
    auto build = [chosen](QWidget* ctx) -> QWidget* { return new ImportPanel(ctx, chosen); };
    co_await ModalService::show(context, build, 480);
}
