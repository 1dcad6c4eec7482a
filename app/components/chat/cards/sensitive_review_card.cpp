/*
 * Paints the sensitive-review card itself, without child widgets: a title with an icon, the body
 * text, a progress bar, a status row and, while under review, a note below the card. The status
 * string selects the title, the body, the colours and the icons. Progress is cached in _progress
 * and, only for "under_review", refreshed by a timer that restarts itself after every tick.
 * heightForWidth repeats the vertical arithmetic of paintEvent so the layout reserves exactly the
 * height that is painted.
 */
#include "components/chat/cards/sensitive_review_card.h"

#include "kit/widgets/fonts.h"
#include "kit/widgets/svg_icon.h"

#include <QDateTime>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by heightForWidth and paintEvent; changing one without the other makes the painted card
// disagree with the reserved height.
constexpr int kPadH = 16, kPadV = 14, kRadius = 16;
const QColor kBlue(0x327EFA);
const QColor kRed(0xEF4444);
const QString kNote = u"You will be notified when review is completed"_s;

QFont reviewFont(double px, int weight, bool italic = false) {
    QFont f = kit::font({u"GoogleSansFlex"_s, u"Noto Sans"_s}, px, weight);
    f.setItalic(italic);
    return f;
}

// Accepts a QDateTime, a number of milliseconds, or an ISO string with milliseconds. A string of
// digits converts through toLongLong first, so it is read as milliseconds, not as a date. Absent,
// null or unparsable values give nullopt.
std::optional<qint64> millisOf(const std::optional<QVariant>& v) {
    if (!v || v->isNull()) return std::nullopt;
    if (v->typeId() == QMetaType::QDateTime) return v->toDateTime().toMSecsSinceEpoch();
    bool ok = false;
    const qint64 ms = v->toLongLong(&ok);
    if (ok) return ms;
    const QDateTime parsed = QDateTime::fromString(v->toString(), Qt::ISODateWithMs);
    if (parsed.isValid()) return parsed.toMSecsSinceEpoch();
    return std::nullopt;
}

QColor muted(bool dark) { return dark ? QColor(0x94A3B8) : QColor(0x64748B); }
QColor strong(bool dark) { return dark ? QColor(Qt::white) : QColor(0x0F131A); }

// Counts the lines the text wraps into at this width, then multiplies by font height and line
// factor and rounds up; for example 3 lines of 18 px at 1.4 gives 75.6, so 76.
int wrappedHeight(const QString& text, const QFont& font, int width, double lineHeight) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return int(std::ceil(lines * QFontMetricsF(font).height() * lineHeight));
}

}  // namespace

SensitiveReviewCard::SensitiveReviewCard(Chat chat, QString status, bool isDark, QWidget* parent)
    : QWidget(parent), _chat(std::move(chat)), _status(std::move(status)), _dark(isDark) {
    setObjectName(u"sensitiveReviewCard"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Computed before any timer fires, so the first paint already has a value; cards that are not
    // under review keep it at 1.0.
    _progress = progress();
    if (_status == u"under_review"_s) {
        // The callback holds a QPointer so that it does nothing if the widget is already gone when
        // it fires.
        QPointer self(this);
        // Each tick restarts the next, so the refresh keeps going for the card's life.
        _timer = kit::clock().startTimer(kRefreshMs, [self] {
            if (self) self->tick();
        });
    }
}

SensitiveReviewCard::~SensitiveReviewCard() {
    // A _timer of 0 means no timer was ever started, which is the case for accepted and declined
    // cards.
    if (_timer) kit::clock().cancelTimer(_timer);
}

void SensitiveReviewCard::tick() {
    _progress = progress();
    // _rebuilds counts ticks only; rebuilds() exposes it.
    ++_rebuilds;
    update();
    QPointer self(this);
    _timer = kit::clock().startTimer(kRefreshMs, [self] {
        if (self) self->tick();
    });
}

double SensitiveReviewCard::progress(const QString& status, std::optional<qint64> startedMs,
                                     std::optional<qint64> createdMs, qint64 nowMs) {
    if (status == u"accepted"_s || status == u"declined"_s) return 1.0;
    // Falls back from the review start to the message creation time to now. Six hours after the
    // start gives 21,600,000 / 86,400,000 = 0.25. At the start the value is 0 and is raised to
    // 0.08; after 30 hours it is 1.25 and is cut to 0.95. A start time in the future also yields
    // 0.08.
    const qint64 start = startedMs ? *startedMs : createdMs ? *createdMs : nowMs;
    return std::clamp(double(nowMs - start) / double(kDayMs), 0.08, 0.95);
}

double SensitiveReviewCard::progress() const {
    // Wall time: the review's timestamps are the store's.
    return progress(_status, millisOf(_chat.startedReviewAt), millisOf(_chat.createdAt),
                    QDateTime::currentMSecsSinceEpoch());
}

QString SensitiveReviewCard::title() const {
    // Any status other than "under_review" reads as complete.
    return _status == u"under_review"_s ? u"Under Human Review"_s : u"Review Complete"_s;
}

QString SensitiveReviewCard::body() const {
    if (_status == u"under_review"_s)
        return u"You query touches a sensitive topic and has been flagged for expert review before I respond. A "
               "specialist is checking this for safety and accuracy."_s;
    if (_status == u"accepted"_s)
        return u"A specialist reviewed your request and confirmed it's safe to proceed. Here's my response below."_s;
    // Any status other than "under_review" or "accepted" gets the declined text.
    return u"After specialist review, we're unable to respond to this request. It may involve content that falls "
           "outside our safety guidelines. You're welcome to rephrase or ask something else."_s;
}

// The card takes at most 85% of the window's width. For example, a width of 800 in a 600-wide
// window gives min(800, 510) = 510.
int SensitiveReviewCard::cardWidth(int width) const {
    const int windowWidth = window() ? window()->width() : width;
    return std::min(width, int(windowWidth * 0.85));
}

int SensitiveReviewCard::bodyHeight(int textWidth) const {
    return wrappedHeight(body(), reviewFont(13, QFont::Normal), textWidth, 1.4);
}

int SensitiveReviewCard::heightForWidth(int width) const {
    const int inner = cardWidth(width) - 2 * kPadH;
    const int titleH = std::max(20, QFontMetrics(reviewFont(16, QFont::DemiBold)).height());
    const int statusH = QFontMetrics(reviewFont(12.5, QFont::DemiBold)).height();
    // Sums the top and bottom padding, the title, an 8 px gap, the body, a 12 px gap, the 5 px
    // bar, a 12 px gap and the status row.
    int h = 2 * kPadV + titleH + 8 + bodyHeight(inner) + 12 + 5 + 12 + statusH;
    // Reserves room for the note that paintEvent draws below the card's rounded box.
    if (_status == u"under_review"_s) h += 6 + QFontMetrics(reviewFont(11.5, QFont::Normal, true)).height();
    return h;
}

void SensitiveReviewCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = cardWidth(width());
    const int inner = w - 2 * kPadH;
    const QFont titleFont = reviewFont(16, QFont::DemiBold);
    const int titleH = std::max(20, QFontMetrics(titleFont).height());
    const int statusH = QFontMetrics(reviewFont(12.5, QFont::DemiBold)).height();
    const int bodyH = bodyHeight(inner);
    const int cardH = 2 * kPadV + titleH + 8 + bodyH + 12 + 5 + 12 + statusH;
    // Inset by half the 0.8 pen width so the border stroke stays inside the widget.
    const QRectF card(0.4, 0.4, w - 0.8, cardH - 0.8);
    p.setPen(QPen(_dark ? QColor(0x1E293B) : QColor(0xE2E8F0), 0.8));
    p.setBrush(_dark ? QColor(0x131B2E) : QColor(0xF5F9FF));
    p.drawRoundedRect(card, kRadius, kRadius);

    int y = kPadV;
    p.setFont(titleFont);
    p.setPen(strong(_dark));
    // Leaves 28 px on the right: 20 px for the icon plus an 8 px gap.
    p.drawText(QRect(kPadH, y, inner - 28, titleH), Qt::AlignLeft | Qt::AlignVCenter, title());
    p.drawPixmap(kPadH + inner - 20, y + (titleH - 20) / 2,
                 kit::SvgIcon::render(_status == u"under_review"_s ? u":/svgs/chat/shield.svg"_s
                                                                    : u":/svgs/icons/check_circle.svg"_s,
                                      QSize(20, 20), muted(_dark), devicePixelRatioF()));
    y += titleH + 8;

    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(reviewFont(13, QFont::Normal));
    doc.setTextWidth(inner);
    // The body is HTML-escaped, so its characters appear literally; the 140% line height and the
    // inner width match the values bodyHeight measures with.
    doc.setHtml(u"<div style=\"line-height:140%; color:"_s + muted(_dark).name() + u"\">"_s + body().toHtmlEscaped() +
                u"</div>"_s);
    p.save();
    p.translate(kPadH, y);
    doc.drawContents(&p);
    p.restore();
    y += bodyH + 12;

    const bool declined = _status == u"declined"_s;
    const QColor track = declined ? QColor(0xFFE4E6) : _dark ? QColor(0x1E293B) : QColor(0xDBEAFE);
    const QColor fill = declined ? kRed : kBlue;
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(kPadH, y, inner, 5), 4, 4);
    p.setBrush(fill);
    // The fill width is inner × _progress; for example, 448 px at 0.25 gives 112 px.
    p.drawRoundedRect(QRectF(kPadH, y, inner * _progress, 5), 4, 4);
    y += 5 + 12;

    const QFont plain = reviewFont(12.5, QFont::Normal);
    const QFont bold = reviewFont(12.5, QFont::DemiBold);
    const QRect row(kPadH, y, inner, statusH);
    p.setFont(plain);
    p.setPen(muted(_dark));
    if (_status == u"under_review"_s) {
        const QString lead = u"Estimated wait time: "_s;
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, lead);
        p.setFont(bold);
        p.setPen(strong(_dark));
        // "24 hours" starts where the lead text ends, measured in the plain font it was drawn in.
        p.drawText(row.adjusted(QFontMetrics(plain).horizontalAdvance(lead), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   u"24 hours"_s);
    } else {
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, u"Done"_s);
    }
    p.setFont(bold);
    if (_status == u"under_review"_s) {
        p.setPen(kBlue);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, u"Reviewing"_s);
    } else if (_status == u"accepted"_s) {
        p.setPen(kBlue);
        p.drawPixmap(row.right() - 15, row.center().y() - 7,
                     kit::SvgIcon::render(u":/svgs/icons/check_circle.svg"_s, QSize(15, 15), kBlue, devicePixelRatioF()));
        // The label is moved 19 px left: 15 px for the icon plus a 4 px gap.
        p.drawText(row.adjusted(0, 0, -19, 0), Qt::AlignRight | Qt::AlignVCenter, u"Accepted"_s);
    } else if (declined) {
        p.setPen(kRed);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, u"Declined"_s);
    }

    if (_status == u"under_review"_s) {
        const QFont note = reviewFont(11.5, QFont::Normal, true);
        p.setFont(note);
        p.setPen(muted(_dark));
        // Drawn at cardH + 6, outside the rounded box but inside the extra height heightForWidth
        // adds for this status.
        p.drawText(QRect(6, cardH + 6, w, QFontMetrics(note).height()), Qt::AlignLeft | Qt::AlignVCenter, kNote);
    }
}
