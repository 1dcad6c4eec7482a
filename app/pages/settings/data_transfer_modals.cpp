/*
 * Builds the data export and import dialogs of the settings pages, plus the range chip, date field
 * and calendar panel the export form uses. Export runs in one detached coroutine: it switches the
 * stacked view from the form to the compiling page, advances the step list, calls the
 * exportUserData callable, asks where to save, then encodes and writes on a worker thread before
 * showing the success page; any error returns to the form with a toast. Import lets the user pick
 * one file, shows its name and size, then reads it in the background and calls importAIData. The
 * coroutines hold a kit::alive guard and stop after an await once the dialog is gone.
 */
#include "app/pages/settings/data_transfer_modals.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/pages/settings/settings_controls.h"
#include "app/services/data_export_file.h"
#include "app/services/data_import_file.h"
#include "app/services/function_service.h"
#include "app/services/modal_service.h"
#include "app/services/service_unavailable.h"
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/current_page_stack.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/file_selector/client/file_selector.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroFuture>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

// In this file the category only carries the debug line written when the save-location picker
// throws.
Q_LOGGING_CATEGORY(lcDataTransfer, "vornix.settings.data")

namespace {

// Replaces every occurrence of name, on a copy of text; e.g. fill("Saved to {location}",
// "{location}", "/x/a.json") gives "Saved to /x/a.json".
QString fill(QString text, const QString& name, const QString& value) { return text.replace(name, value); }

// The title with a close button, and a subtitle below.
QWidget* dialogHeader(QWidget* dialog, const QString& title, const QString& subtitle, bool dark) {
    // The close button closes the whole modal (dialog), not this box; the title takes stretch 1 so
    // the button sits at the right edge, aligned to the top when the title wraps.
    auto* box = new QWidget(dialog);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    auto* t = settingsLabel(title, 20, 700, box);
    t->setStyleSheet(settingsTitleStyle(dark));
    row->addWidget(t, 1);
    QToolButton* close = settingsCloseButton(dark, box);
    QObject::connect(close, &QToolButton::clicked, dialog, [dialog] { ModalService::close(dialog); });
    row->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(row);
    auto* s = settingsLabel(subtitle, 13, 400, box);
    s->setStyleSheet(settingsMutedStyle(dark));
    col->addWidget(s);
    return box;
}

// Encoding and writing run on a worker thread; a failure comes back as text and is thrown here.
QCoro::Task<QString> encodeAndWrite(QVariant result, QString name, std::optional<QString> chosen, QDir fallback) {
    // The worker turns a std::exception from encode or write into text in the pair's second slot,
    // so the failure crosses threads as plain data; an empty second slot means the first holds the
    // written path.
    auto work = [](QVariant result, QString name, std::optional<QString> chosen, QDir fallback) {
        try {
            const QByteArray bytes = data_export::encode(result);
            return std::pair<QString, QString>(data_export::write(bytes, name, chosen, fallback), QString());
        } catch (const std::exception& e) {
            return std::pair<QString, QString>(QString(), QString::fromUtf8(e.what()));
        }
    };
    QFuture<std::pair<QString, QString>> future = QtConcurrent::run(work, result, name, chosen, fallback);
    // Suspends the coroutine until the worker finishes; the GUI event loop keeps running
    // meanwhile.
    const std::pair<QString, QString> written = co_await future;
    // Rethrown on the awaiting side so the caller's catch (...) in _handleExport shows it as a
    // toast.
    if (!written.second.isEmpty()) throw std::runtime_error(written.second.toStdString());
    co_return written.first;
}

}  // namespace

// ---- chips and dates -------------------------------------------------------------------------------

TimeRangeChip::TimeRangeChip(QString label, bool dark, QWidget* parent) : QWidget(parent), _label(std::move(label)), _dark(dark) {
    // _colour blends the unselected look into the selected one over 150 ms; _press shrinks the
    // chip over 100 ms; each tick of either repaints.
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    _colour.setDuration(150);
    _press.setDuration(100);
    _press.setCurve(QEasingCurve::InOutQuad);
    connect(&_colour, &kit::Animation::valueChanged, this, [this] { update(); });
    connect(&_press, &kit::Animation::valueChanged, this, [this] { update(); });
}

void TimeRangeChip::setSelected(bool selected) {
    // Skipping an unchanged state keeps the colour animation from restarting; forward runs the
    // blend toward the selected look, reverse back.
    if (selected == _selected) return;
    _selected = selected;
    if (selected) _colour.forward();
    else _colour.reverse();
    update();
}

QSize TimeRangeChip::sizeHint() const {
    // 14 is the ring and 8 the gap before the text, as in paintEvent, plus 12 px left and 16 px
    // right; a label 60 px wide gives a 110 × 38 chip.
    return QSize(QFontMetrics(settingsFont(13, 600)).horizontalAdvance(_label) + 14 + 8 + 28, 38);
}

void TimeRangeChip::mousePressEvent(QMouseEvent*) { _press.forward(); }

void TimeRangeChip::mouseReleaseEvent(QMouseEvent* e) {
    _press.reverse();
    // Only a left-button release inside the chip counts, so dragging off before releasing cancels
    // the tap while the shrink still reverses.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT tapped();
}

void TimeRangeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // s = 1 − 0.05 × curved, so a full press draws the chip at 0.95 scale; the translate, scale,
    // translate steps keep the centre fixed.
    const double s = 1.0 - 0.05 * _press.curved();
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.translate(-width() / 2.0, -height() / 2.0);
    const double t = _colour.value();
    const QColor primary = QColor::fromRgba(kSettingsPrimary);
    // Interpolates each RGBA channel linearly by t: t = 0 gives a, t = 1 gives b, t = 0.5 the
    // midpoint.
    auto mix = [t](QColor a, QColor b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    const QColor fillOff = _dark ? QColor(255, 255, 255, 10) : QColor(0xF8, 0xFA, 0xFC);
    const QColor fillOn = QColor(50, 126, 250, _dark ? 40 : 22);
    const QColor borderOff = _dark ? QColor(0x33, 0x41, 0x55) : QColor(0xE2, 0xE8, 0xF0);
    QPainterPath box;
    // The half-pixel inset puts the 1 px border on pixel centres so it is not clipped at the
    // widget edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    box.addRoundedRect(r, 10, 10);
    p.fillPath(box, mix(fillOff, fillOn));
    p.setPen(QPen(mix(borderOff, primary), 1));
    p.drawPath(box);
    // A 14 px ring at x = 12, vertically centred; its 1.5 px pen is drawn 0.75 px inside the rect
    // so the stroke stays within it.
    const QRectF ring(12, height() / 2.0 - 7, 14, 14);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mix(_dark ? QColor(0x64, 0x74, 0x8B) : QColor(0x94, 0xA3, 0xB8), primary), 1.5));
    p.drawEllipse(ring.adjusted(0.75, 0.75, -0.75, -0.75));
    // The 6 px inner dot fades in with t and is not drawn at all while the chip is fully
    // unselected.
    if (t > 0) {
        p.setPen(Qt::NoPen);
        QColor dot = primary;
        dot.setAlphaF(t);
        p.setBrush(dot);
        p.drawEllipse(QRectF(ring.center().x() - 3, ring.center().y() - 3, 6, 6));
    }
    p.setFont(settingsFont(13, 600));
    p.setPen(mix(_dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x33, 0x41, 0x55), primary));
    // The label fills the space from 8 px after the ring to the right edge.
    p.drawText(QRectF(ring.right() + 8, 0, width() - ring.right() - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

// Passed by pick() as the first and last day the calendar allows.
const QDate DateSelector::kFirst{2020, 1, 1};
const QDate DateSelector::kLast{2030, 1, 1};

namespace {

// The calendar in the panel's colours: no grid, no week numbers, the chosen day in the primary colour.
QString calendarStyle(bool dark) {
    // Arguments: %1 text, %2 muted (borders and disabled days), %3 hover, %4 menu and spin-box
    // background, %5 the panel colour, so the calendar blends with the dialog, %6 the theme's
    // primary fill for selections.
    const QString text = dark ? u"#E2E8F0"_s : u"#0F172A"_s;
    const QString muted = dark ? u"#475569"_s : u"#CBD5E1"_s;
    const QString hover = dark ? u"rgba(255,255,255,0.08)"_s : u"rgba(50,126,250,0.08)"_s;
    const QString menu = dark ? u"#1E293B"_s : u"#FFFFFF"_s;
    const QString panel = dark ? u"#131720"_s : u"#FFFFFF"_s;   // the dialogs' panel
    return uR"(
QCalendarWidget QWidget { background-color: %5; alternate-background-color: %5; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %5; }
QCalendarWidget QToolButton { color: %1; background: transparent; border: none; border-radius: 8px;
    padding: 6px 10px; font-size: 15px; font-weight: 700; }
QCalendarWidget QToolButton:hover { background: %3; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }
QCalendarWidget QMenu { background: %4; color: %1; border: 1px solid %2; }
QCalendarWidget QMenu::item:selected { background: %6; color: white; }
QCalendarWidget QSpinBox { color: %1; background: %4; border: 1px solid %2; border-radius: 6px;
    padding: 2px 6px; font-size: 15px; font-weight: 700; selection-background-color: %6; }
QCalendarWidget QAbstractItemView { background-color: %5; color: %1; font-size: 13px; outline: 0;
    selection-background-color: %6; selection-color: white; border: none; }
QCalendarWidget QAbstractItemView:disabled { color: %2; }
)"_s.arg(text, muted, hover, menu, panel, (dark ? AppTheme::darkTheme() : AppTheme::lightTheme()).primaryFill.name());
}

}  // namespace

// Returns its answer through ModalService::close: the chosen QDate on OK or activation, no value
// on cancel or close, which DateSelector::pick treats as cancelled; narrow adds the grabber and a
// 12 px top margin.
DatePickerPanel::DatePickerPanel(const QString& title, QDate date, QDate first, QDate last, bool narrow, bool dark,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"datePicker"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, narrow ? 12 : 20, 20, 24);
    col->setSpacing(12);
    if (narrow) col->addWidget(settingsGrabber(dark, this), 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    auto* t = settingsLabel(title, 18, 700, this);
    t->setStyleSheet(settingsTitleStyle(dark));
    row->addWidget(t, 1);
    QToolButton* close = settingsCloseButton(dark, this);
    connect(close, &QToolButton::clicked, this, [this] { ModalService::close(this); });
    row->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(row);

    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(u"calendar"_s);
    _calendar->setDateRange(first, last);
    _calendar->setSelectedDate(date);
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    _calendar->setFirstDayOfWeek(Qt::Sunday);
    _calendar->setMinimumHeight(280);
    _calendar->setStyleSheet(calendarStyle(dark));
    // Weekends look like any other day.
    QTextCharFormat plain;
    plain.setForeground(QColor(dark ? 0xE2E8F0 : 0x0F172A));
    // Runs over Qt::Monday (1) to Qt::Sunday (7), so every weekday column gets the same
    // foreground.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) _calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), plain);
    QTextCharFormat header;
    header.setForeground(QColor(dark ? 0x94A3B8 : 0x64748B));
    header.setBackground(QColor(dark ? 0x131720 : 0xFFFFFF));
    header.setFontWeight(QFont::DemiBold);
    _calendar->setHeaderTextFormat(header);
    const QColor arrows(dark ? 0xE2E8F0 : 0x334155);
    // The month arrows are found by the calendar's internal object names; if a button is not found
    // it keeps its default icon. Icons are rendered at the device pixel ratio to stay sharp.
    if (auto* prev = _calendar->findChild<QToolButton*>(u"qt_calendar_prevmonth"_s))
        prev->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/chevron_left.svg"_s, QSize(18, 18), arrows, devicePixelRatioF())));
    if (auto* next = _calendar->findChild<QToolButton*>(u"qt_calendar_nextmonth"_s))
        next->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/chevron_right.svg"_s, QSize(18, 18), arrows, devicePixelRatioF())));
    col->addWidget(_calendar, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = settingsCancelButton(dashboardText(this, u"cancel"), dark, this);
    cancel->setObjectName(u"cancelDateButton"_s);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    // The picker stands for the platform's date picker: its confirm button is the toolkit's own "OK", in the
    // interface language where the toolkit has a translation.
    auto* select = settingsFilledButton(QCoreApplication::translate("QPlatformTheme", "OK"), this);
    select->setObjectName(u"selectDateButton"_s);
    // The selected date becomes the modal's result for whoever awaited ModalService::show.
    connect(select, &QPushButton::clicked, this, [this] { ModalService::close(this, _calendar->selectedDate()); });
    // A double click (or Enter) on a day picks it at once.
    connect(_calendar, &QCalendarWidget::activated, this, [this](QDate d) { ModalService::close(this, d); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(select, 1);
    col->addLayout(buttons);
}

// A label above a bordered box that shows the date and a calendar icon; a click anywhere opens the
// picker and a picked date is stored and announced through changed.
DateSelector::DateSelector(QString label, QDate date, bool dark, QWidget* parent)
    : QWidget(parent), _label(label), _dark(dark), _date(date) {
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* l = settingsLabel(label, 12, 500, this);
    l->setStyleSheet(settingsMutedStyle(dark));
    col->addWidget(l);
    auto* box = new QWidget(this);
    box->setObjectName(u"dateBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(u"#dateBox { border: 1px solid %1; border-radius: 10px; background: %2; }"_s.arg(
        dark ? u"#334155"_s : u"#E2E8F0"_s, dark ? u"rgba(255,255,255,0.04)"_s : u"#FFFFFF"_s));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(12, 10, 12, 10);
    _text = settingsLabel({}, 13, 500, box);
    _text->setStyleSheet(settingsTitleStyle(dark));
    h->addWidget(_text, 1);
    h->addWidget(new kit::SvgIcon(u":/svgs/chat/table.svg"_s, QColor(0x94, 0xA3, 0xB8), 16, box));
    col->addWidget(box);
    // Fills _text, which exists only once the box above is built.
    setDate(date);
}

void DateSelector::setDate(QDate date) {
    _date = date;
    _text->setText(shownText());
}

// Month, day and four-digit year, zero-padded and fixed regardless of locale.
QString DateSelector::shownText() const { return _date.toString(u"MM/dd/yyyy"_s); }

void DateSelector::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) pick();
}

void DateSelector::pick() {
    // _picking is cleared only when the modal returns and this selector still exists.
    if (_picking) return;   // one picker at a time
    _picking = true;
    // The builder captures copies, not this, so it never reads the selector; the narrow layout is
    // judged at the moment of the click.
    const bool narrow = Responsive::isMobile(this);
    const QString title = _label;
    const QDate date = _date;
    const bool dark = _dark;
    ModalService::Builder build = [title, date, narrow, dark](QWidget*) -> QWidget* {
        return new DatePickerPanel(title, date, kFirst, kLast, narrow, dark);
    };
    // Detached so the click handler returns at once; if the selector is destroyed while the modal
    // is open, the coroutine ends without touching it.
    kit::detach([](DateSelector* self, ModalService::Builder build) -> QCoro::Task<> {
        auto alive = kit::alive(self);
        const QVariant picked = co_await ModalService::show(self, std::move(build), 380);
        if (!alive) co_return;
        self->_picking = false;
        // Cancelled or closed: the date stays.
        if (picked.typeId() != QMetaType::QDate) co_return;
        self->setDate(picked.toDate());
        // Emitted for any picked date, even one equal to the old date.
        Q_EMIT self->changed(self->_date);
    }(this, std::move(build)));
}

// ---- export ----------------------------------------------------------------------------------------

const QStringList& ExportDataModal::ranges() {
    // Internal range keys; their order fixes the chip order and must match the labels list in the
    // constructor.
    static const QStringList list{u"all"_s, u"30days"_s, u"90days"_s, u"custom"_s};
    return list;
}

// Maps a key to the "range" value sent to the backend, e.g. "90days" gives "ninety_days"; "all"
// and any unknown key give "all_time".
QString ExportDataModal::rangeValue(const QString& range) {
    if (range == u"30days"_s) return u"thirty_days"_s;
    if (range == u"90days"_s) return u"ninety_days"_s;
    if (range == u"custom"_s) return u"custom"_s;
    return u"all_time"_s;
}

// _handleExport moves _currentStep through these texts by index while the export runs.
const QStringList& ExportDataModal::steps() {
    static const QStringList list{u"Accessing Afrocentric database archive..."_s,
                                  u"Validating Yoruba, Swahili, & Creole chat schemas..."_s,
                                  u"Compiling chat transcripts & history matrices..."_s,
                                  u"Structuring user credentials and workspace tokens..."_s,
                                  u"Saving the file on this computer, where you choose..."_s,
                                  u"Finishing the export..."_s};
    return list;
}

QString ExportDataModal::dateArgument(QDate date) {
    // The day at local midnight with no zone, in the form yyyy-MM-ddT00:00:00.000.
    return QDateTime(date, QTime(0, 0)).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

// The three pages are added to the stack in the order form, compiling, success; showView indexes
// the stack with int(View), so this order must match the View enum.
ExportDataModal::ExportDataModal(bool narrow, bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {
    setObjectName(u"ExportDataModal"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, narrow ? 12 : 20, 20, 24);
    outer->setSpacing(12);
    if (narrow) outer->addWidget(settingsGrabber(dark, this), 0, Qt::AlignHCenter);
    auto* holder = new QWidget(this);
    // As tall as the view shown: the short success view does not keep the form's height.
    _stack = new kit::CurrentPageStack(holder);
    outer->addWidget(holder);

    // Form.
    auto* form = new QWidget;
    form->setObjectName(u"form_view"_s);
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(dialogHeader(this, dashboardText(this, u"export_data_title"), dashboardText(this, u"export_data_subtitle"), dark));
    auto* from = settingsLabel(dashboardText(this, u"conversations_from"), 13, 600, form);
    from->setStyleSheet(settingsTitleStyle(dark));
    col->addWidget(from);
    auto* chips = new QGridLayout;
    chips->setSpacing(8);
    // Translation keys parallel to ranges(): index i picks both label and key; with two columns, i
    // = 3 lands in row 1, column 1.
    const QStringList labels{u"all_time"_s, u"thirty_days"_s, u"ninety_days"_s, u"custom"_s};
    for (int i = 0; i < ranges().size(); ++i) {
        auto* chip = new TimeRangeChip(dashboardText(this, labels[i]), dark, form);
        chip->setObjectName(u"rangeChip_"_s + ranges()[i]);
        const QString range = ranges()[i];
        // The key is captured by value per chip, so each chip always selects its own range.
        connect(chip, &TimeRangeChip::tapped, this, [this, range] { setRange(range); });
        chips->addWidget(chip, i / 2, i % 2);
        _chips << chip;
    }
    col->addLayout(chips);
    _dates = new QWidget(form);
    _dates->setObjectName(u"customDates"_s);
    auto* dates = new QHBoxLayout(_dates);
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setSpacing(12);
    auto* fromDate = new DateSelector(dashboardText(this, u"from_label"), _from, dark, _dates);
    fromDate->setObjectName(u"fromDate"_s);
    auto* toDate = new DateSelector(dashboardText(this, u"to_label"), _to, dark, _dates);
    toDate->setObjectName(u"toDate"_s);
    // Picked dates are written back to _from and _to, which _handleExport reads when building the
    // payload.
    connect(fromDate, &DateSelector::changed, this, [this](QDate d) { _from = d; });
    connect(toDate, &DateSelector::changed, this, [this](QDate d) { _to = d; });
    dates->addWidget(fromDate, 1);
    dates->addWidget(toDate, 1);
    // Hidden until the custom range is chosen; setRange reveals it.
    _dates->hide();
    col->addWidget(_dates);
    auto* includes = settingsLabel(dashboardText(this, u"exports_will_include"), 13, 600, form);
    includes->setStyleSheet(settingsTitleStyle(dark));
    col->addWidget(includes);
    auto* card = new QWidget(form);
    card->setObjectName(u"includedExports"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#includedExports { background: %1; border-radius: 12px; }"_s.arg(
        dark ? u"rgba(255,255,255,0.05)"_s : u"#F8FAFC"_s));
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(14, 12, 14, 12);
    cl->setSpacing(10);
    // A fixed list of what the archive includes, independent of the chosen range.
    const std::pair<const char16_t*, const char16_t*> items[] = {{u"chats_item", u":/svgs/chat/chat.svg"},
                                                                 {u"users_item", u":/svgs/dashboard/users.svg"}};
    for (const auto& [key, icon] : items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new kit::SvgIcon(QString::fromUtf16(icon), QColor::fromRgba(kSettingsPrimary), 16, card));
        auto* l = settingsLabel(dashboardText(this, QStringView(key)), 13, 500, card);
        l->setStyleSheet(settingsTitleStyle(dark));
        row->addWidget(l, 1);
        cl->addLayout(row);
    }
    col->addWidget(card);
    auto* run = settingsFilledButton(dashboardText(this, u"export_data_button"), form);
    run->setObjectName(u"exportButton"_s);
    connect(run, &QPushButton::clicked, this, [this] { _handleExport(); });
    col->addWidget(run);
    auto* cancel = settingsCancelButton(dashboardText(this, u"cancel"), dark, form);
    cancel->setObjectName(u"cancelButton"_s);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    col->addWidget(cancel);

    // Compiling.
    auto* compiling = new QWidget;
    compiling->setObjectName(u"compiling_view"_s);
    auto* cc = new QVBoxLayout(compiling);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(12);
    auto* ch = new QHBoxLayout;
    ch->addWidget(new kit::ProgressRing(20, 2, QColor::fromRgb(kSettingsPrimary), compiling));
    auto* ct = settingsLabel(u"Compiling Vornix Archive"_s, 18, 700, compiling);
    ct->setStyleSheet(settingsTitleStyle(dark));
    ch->addWidget(ct, 1);
    cc->addLayout(ch);
    auto* cdesc = settingsLabel(u"We are gathering your conversations and account details into one file on this computer. "
                                u"Please keep the app open."_s,
                                13, 400, compiling);
    cdesc->setStyleSheet(settingsMutedStyle(dark));
    cc->addWidget(cdesc);
    // The list shows steps(); refreshSteps tells it which one is current.
    _stepList = new SettingsStepList(steps(), dark, compiling);
    cc->addWidget(_stepList);
    cc->addStretch(1);

    // Success.
    auto* success = new QWidget;
    success->setObjectName(u"success_view"_s);
    auto* sc = new QVBoxLayout(success);
    sc->setContentsMargins(0, 8, 0, 0);
    sc->setSpacing(12);
    auto* circle = new QWidget(success);
    circle->setFixedSize(56, 56);
    circle->setAttribute(Qt::WA_StyledBackground);
    circle->setStyleSheet(u"background: rgba(18,183,106,0.14); border-radius: 28px;"_s);
    auto* check = new kit::SvgIcon(u":/svgs/icons/check.svg"_s, QColor(0x12, 0xB7, 0x6A), 28, circle);
    // (56 − 28) / 2 = 14 centres the 28 px check in the 56 px circle.
    check->move(14, 14);
    sc->addWidget(circle, 0, Qt::AlignHCenter);
    auto* st = settingsLabel(u"Export Completed!"_s, 20, 700, success);
    st->setAlignment(Qt::AlignCenter);
    st->setStyleSheet(settingsTitleStyle(dark));
    sc->addWidget(st);
    _savedText = settingsLabel({}, 13, 400, success);
    _savedText->setObjectName(u"savedPathText"_s);
    _savedText->setAlignment(Qt::AlignCenter);
    // Selectable so the user can copy the saved path.
    _savedText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _savedText->setStyleSheet(settingsMutedStyle(dark));
    sc->addWidget(_savedText);
    auto* dismiss = settingsFilledButton(u"Dismiss"_s, success);
    dismiss->setObjectName(u"dismissButton"_s);
    connect(dismiss, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    sc->addWidget(dismiss);

    _stack->addWidget(form);
    _stack->addWidget(compiling);
    _stack->addWidget(success);
    _stack->setCurrentIndex(0);
    // Applies the initial _range to the chips and the date row; chip 0 is then marked selected as
    // well.
    setRange(_range);
    _chips[0]->setSelected(true);
}

void ExportDataModal::setRange(const QString& range) {
    _range = range;
    // Selects only the chip whose key equals range; setSelected ignores chips whose state is
    // unchanged.
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(ranges()[i] == range);
    const bool custom = range == u"custom"_s;
    // Returns when the date row's visibility already matches, so tapping custom again does not
    // restart the fade.
    if (custom == _dates->isVisible()) return;
    if (!custom) {
        _dates->hide();
        return;
    }
    // The dates unfold over 200 ms.
    auto* effect = new QGraphicsOpacityEffect(_dates);
    effect->setOpacity(0);
    _dates->setGraphicsEffect(effect);
    _dates->show();
    auto* reveal = new kit::Animation(_dates);
    reveal->setDuration(200);
    connect(reveal, &kit::Animation::valueChanged, _dates, [effect](double v) { effect->setOpacity(v); });
    connect(reveal, &kit::Animation::finished, _dates, [this, reveal](kit::Animation::Direction) {
        _dates->setGraphicsEffect(nullptr);
        reveal->deleteLater();
    });
    reveal->forward();
}

void ExportDataModal::showView(View view) {
    // _view is updated before the switch so the next call compares against the page now shown; the
    // old page is cross-faded out as the new one appears.
    if (view == _view) return;
    QWidget* from = _stack->widget(int(_view));
    QWidget* to = _stack->widget(int(view));
    _view = view;
    _stack->setCurrentWidget(to);
    settingsCrossFade(from, to);
}

void ExportDataModal::refreshSteps() { _stepList->setCurrent(_currentStep); }

void ExportDataModal::_handleExport() {
    kit::detach([](ExportDataModal* dialog) -> QCoro::Task<> {
        auto alive = kit::alive(dialog);
        dialog->_currentStep = 0;
        dialog->refreshSteps();
        dialog->showView(View::Compiling);
        try {
            // Two 300 ms pauses set steps 0 and 1 before the backend call.
            for (int i = 0; i < 2; ++i) {
                co_await kit::delay(300);
                if (!alive) co_return;
                dialog->_currentStep = i;
                dialog->refreshSteps();
            }
            // from and to are sent only for the custom range; otherwise they are null.
            const bool custom = dialog->_range == u"custom"_s;
            const QVariantMap payload{
                {u"range"_s, rangeValue(dialog->_range)},
                {u"from"_s, custom ? QVariant(dateArgument(dialog->_from)) : QVariant()},
                {u"to"_s, custom ? QVariant(dateArgument(dialog->_to)) : QVariant()}};
            // Called directly: the export carries no session.
            requireHost("the backend functions are not connected");
            const auto callable = FunctionService::functions().httpsCallable(u"exportUserData"_s);
            const auto answer = co_await callable.call(payload);
            if (!alive) co_return;
            dialog->_currentStep = 3;
            dialog->refreshSteps();
            // The suggested file name comes from the returned data and the current time in
            // milliseconds.
            const QString name = data_export::fileName(answer.data, QDateTime::currentMSecsSinceEpoch());
            dialog->_currentStep = 4;
            dialog->refreshSteps();
            std::optional<QString> chosen;
            // Picker errors are caught here and only logged, leaving chosen empty, as for a
            // cancelled dialog, so the export goes on to the fallback folder.
            try {
                namespace fsel = plugins::file_selector;
                fsel::DialogOptions options;
                options.title = u"Save Vornix Data Export"_s;
                options.suggestedName = name;
                options.filters = {{u"JSON"_s, {u"json"_s}}};
                const QString where = co_await fsel::FileSelector::getSaveLocation(options);
                // An empty answer means the dialog was cancelled, so chosen stays unset.
                if (!where.isEmpty()) chosen = where;
            } catch (...) {
                qCDebug(lcDataTransfer).noquote() << "FilePicker saveFile error:" << kit::Error::current().text();
            }
            if (!alive) co_return;
            // A cancelled save dialog still keeps the archive: as a new file in Downloads.
            const QDir fallback = StorageService::downloadsFolder();
            // path is where the archive was written, chosen or fallback, and is what the success
            // page shows.
            const QString path = co_await encodeAndWrite(answer.data, name, chosen, fallback);
            if (!alive) co_return;
            dialog->_savedPath = path;
            dialog->_currentStep = 5;
            dialog->refreshSteps();
            co_await kit::delay(300);
            if (!alive) co_return;
            // The {location} placeholder in the translated text is replaced by the saved path.
            dialog->_savedText->setText(fill(dashboardText(dialog, u"export_data_saved"), u"{location}"_s, path));
            dialog->showView(View::Success);
        } catch (...) {
            // The text is read at once inside the handler, before the alive check; the form comes
            // back so the user can retry.
            const QString error = kit::Error::current().text();
            if (!alive) co_return;
            dialog->showView(View::Form);
            ToastService::show(dialog, error, std::nullopt, ToastType::error);
        }
    }(this));
}

// ---- import ----------------------------------------------------------------------------------------

QString ImportDataModal::sizeText(qint64 bytes) { return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s; }

// The drop zone is a button: a click opens the file picker, and refresh swaps its empty and chosen
// contents depending on _path.
ImportDataModal::ImportDataModal(bool narrow, bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {
    setObjectName(u"ImportDataModal"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, narrow ? 12 : 20, 20, 24);
    col->setSpacing(14);
    if (narrow) col->addWidget(settingsGrabber(dark, this), 0, Qt::AlignHCenter);
    col->addWidget(dialogHeader(this, dashboardText(this, u"import_data_title"), dashboardText(this, u"import_data_subtitle"), dark));

    auto* zone = new QPushButton(this);
    zone->setObjectName(u"dropZone"_s);
    zone->setCursor(Qt::PointingHandCursor);
    zone->setMinimumHeight(120);
    zone->setStyleSheet(u"#dropZone { border: 1.5px dashed %1; border-radius: 14px; background: %2; }"_s.arg(
        dark ? u"#334155"_s : u"#CBD5E1"_s, dark ? u"#0F172A"_s : u"#F8FAFC"_s));
    connect(zone, &QPushButton::clicked, this, [this] { _pickFile(); });
    auto* zl = new QVBoxLayout(zone);
    zl->setContentsMargins(16, 16, 16, 16);
    _empty = new QWidget(zone);
    // Clicks pass through the empty-state contents to the zone button underneath.
    _empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* el = new QVBoxLayout(_empty);
    el->setSpacing(6);
    el->addWidget(new kit::SvgIcon(u":/svgs/dashboard/download.svg"_s, QColor::fromRgba(kSettingsPrimary), 26, _empty), 0,
                  Qt::AlignHCenter);
    auto* select = settingsLabel(dashboardText(this, u"select_file"), 14, 600, _empty);
    select->setAlignment(Qt::AlignCenter);
    select->setStyleSheet(settingsTitleStyle(dark));
    el->addWidget(select);
    auto* hint = settingsLabel(u"JSON or TXT (Max 750KB)"_s, 12, 400, _empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(settingsMutedStyle(dark));
    el->addWidget(hint);
    zl->addWidget(_empty);
    _chosen = new QWidget(zone);
    auto* chl = new QHBoxLayout(_chosen);
    chl->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    _name = settingsLabel({}, 13, 700, _chosen);
    _name->setObjectName(u"chosenFileName"_s);
    _name->setStyleSheet(settingsTitleStyle(dark));
    // Caps the name at two lines plus 2 px so a long file name cannot grow the zone.
    _name->setMaximumHeight(QFontMetrics(_name->font()).lineSpacing() * 2 + 2);
    _sizeLabel = settingsLabel({}, 12, 400, _chosen);
    _sizeLabel->setObjectName(u"chosenFileSize"_s);
    _sizeLabel->setStyleSheet(settingsMutedStyle(dark));
    texts->addWidget(_name);
    texts->addWidget(_sizeLabel);
    chl->addLayout(texts, 1);
    auto* remove = settingsCloseButton(dark, _chosen);
    remove->setObjectName(u"removeFile"_s);
    connect(remove, &QToolButton::clicked, this, [this] {
        // Clearing _path is enough: the stale size is only shown while a path is set.
        _path.reset();
        refresh();
    });
    chl->addWidget(remove);
    zl->addWidget(_chosen);
    col->addWidget(zone);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = settingsCancelButton(dashboardText(this, u"cancel"), dark, this);
    cancel->setObjectName(u"cancelButton"_s);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    _import = settingsFilledButton(dashboardText(this, u"import_data_button"), this);
    _import->setObjectName(u"importButton"_s);
    connect(_import, &QPushButton::clicked, this, [this] { _handleImport(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(_import, 1);
    col->addLayout(buttons);
    refresh();
}

// The one place that matches the zone contents, the texts and the import button to _path and
// _importing; without a path the button is disabled.
void ImportDataModal::refresh() {
    _empty->setVisible(!_path);
    _chosen->setVisible(_path.has_value());
    if (_path) {
        _name->setText(QFileInfo(*_path).fileName());
        // Bytes / 1024 with one decimal, e.g. 1536 bytes gives "1.5 KB".
        _sizeLabel->setText(sizeText(_size));
    }
    _import->setEnabled(_path.has_value());
    settingsSetButtonBusy(_import, _importing, dashboardText(this, u"import_data_button"));
}

void ImportDataModal::_pickFile() {
    kit::detach([](ImportDataModal* dialog) -> QCoro::Task<> {
        auto alive = kit::alive(dialog);
        try {
            namespace fsel = plugins::file_selector;
            fsel::DialogOptions options;
            options.filters = {{u"JSON or text"_s, {u"json"_s, u"txt"_s}}};
            const QString path = co_await fsel::FileSelector::openFile(options);
            // A cancelled picker returns an empty path and leaves the current choice untouched.
            if (!alive || path.isEmpty()) co_return;
            dialog->_path = path;
            // The size is read once, when the file is picked.
            dialog->_size = QFileInfo(path).size();
            dialog->refresh();
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(dialog, u"Error picking file: "_s + error, std::nullopt, ToastType::error);
        }
    }(this));
}

void ImportDataModal::_handleImport() {
    // Ignores a click with no file or while an import runs; the path is passed by value so
    // removing the file later does not affect the running import.
    if (!_path || _importing) return;
    kit::detach([](ImportDataModal* dialog, QString path) -> QCoro::Task<> {
        auto alive = kit::alive(dialog);
        // The busy state is shown before the first await.
        dialog->_importing = true;
        dialog->refresh();
        try {
            auto reading = data_import::readInBackground(path);
            const data_import::Content content = co_await reading;
            if (!alive) co_return;
            const QVariantMap payload{{u"provider"_s, u"other_ai"_s},
                                      {u"filename"_s, content.filename},
                                      {u"content"_s, content.text}};
            // Called directly: the import carries no session.
            requireHost("the backend functions are not connected");
            const auto callable = FunctionService::functions().httpsCallable(u"importAIData"_s);
            co_await callable.call(payload);
            // The window and the success text are taken before close, so the toast appears on the
            // window after the modal has gone; returning here skips resetting the busy state.
            if (alive) {
                QWidget* context = dialog->window();
                const QString done = dashboardText(dialog, u"import_data_success");
                ModalService::close(dialog);
                ToastService::show(context, done, std::nullopt, ToastType::success);
                co_return;
            }
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(dialog, error, std::nullopt, ToastType::error);
        }
        // Reached after a failure: the button leaves its busy state so the user can try again.
        if (!alive) co_return;
        dialog->_importing = false;
        dialog->refresh();
    }(this, *_path));
}
