/*
 * A base card for a generated file. It shows the file type's icon, an elided title and subtitle, a
 * text-only preview pill and an icon-only download button. Clicks on the two buttons are
 * re-emitted as previewRequested and downloadRequested. Subclasses connect to these signals to do
 * the actual work. resizeEvent places the buttons at the right edge, and paintEvent fits the text
 * into the room left of the preview pill.
 */
#include "components/chat/cards/generated_file_card.h"

#include "components/chat/cards/card_look.h"
#include "kit/widgets/svg_icon.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
// Vertical margin, inner padding, icon size and corner radius, in pixels.
constexpr int kMarginV = 10, kPadH = 14, kPadV = 12, kIcon = 40, kRadius = 16;
}

GeneratedFileCard::GeneratedFileCard(QString title, QString subtitle, QString fileType, QString previewLabel, bool dark,
                                     QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _subtitle(std::move(subtitle)), _icon(iconForFileType(fileType)),
      _dark(dark) {
    const QColor accent(0x327EFA);
    // An empty icon makes the preview a label-only pill.
    _preview = new card_look::PillButton({}, previewLabel, accent, card_look::faded(accent, 0.12), this);
    _preview->setObjectName(u"preview"_s);
    _download = new card_look::PillButton(u":/svgs/chat/download.svg"_s, {}, card_look::text(dark),
                                          card_look::faded(card_look::muted(dark), 0.14), this);
    _download->setObjectName(u"download"_s);
    // Radius 8 makes a rounded square instead of a stadium. It has no label, so its accessible
    // name is set by hand.
    _download->setRadius(8);
    _download->setPadding(8, 8);
    _download->setIconSize(16);
    _download->setAccessibleName(u"Download"_s);
    connect(_preview, &QAbstractButton::clicked, this, &GeneratedFileCard::previewRequested);
    connect(_download, &QAbstractButton::clicked, this, &GeneratedFileCard::downloadRequested);
    setAccessibleName(_title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString GeneratedFileCard::iconForFileType(const QString& fileType) {
    // Matching ignores case but needs the whole name: "Docx" matches, "docx2" gets the generic
    // icon.
    const QString t = fileType.toLower();
    auto in = [&t](std::initializer_list<const char16_t*> names) {
        for (auto n : names)
            if (t == QStringView(n)) return true;
        return false;
    };
    if (in({u"docx", u"doc", u"word"})) return u":/svgs/file_docx.svg"_s;
    if (in({u"pdf"})) return u":/svgs/file_pdf.svg"_s;
    if (in({u"xlsx", u"xls", u"excel", u"csv"})) return u":/svgs/file_xlsx.svg"_s;
    if (in({u"code", u"html", u"css"})) return u":/svgs/file_code.svg"_s;
    if (in({u"pptx", u"ppt", u"slides", u"slide"})) return u":/svgs/file_slide.svg"_s;
    return u":/svgs/file_generic.svg"_s;
}

QAbstractButton* GeneratedFileCard::previewButton() const { return _preview; }
QAbstractButton* GeneratedFileCard::downloadButton() const { return _download; }

QSize GeneratedFileCard::sizeHint() const {
    // The row is as tall as the tallest of icon and buttons. Example: with both buttons shorter
    // than the 40 px icon, 2 × 10 + 2 × 12 + 40 = 84 px.
    const int inner = std::max({kIcon, _preview->sizeHint().height(), _download->sizeHint().height()});
    return QSize(360, 2 * kMarginV + 2 * kPadV + inner);
}

void GeneratedFileCard::resizeEvent(QResizeEvent*) {
    const int mid = height() / 2;
    const QSize d = _download->sizeHint();
    _download->setGeometry(width() - kPadH - d.width(), mid - d.height() / 2, d.width(), d.height());
    const QSize pv = _preview->sizeHint();
    // The preview sits 6 px left of the download button. Both are centred vertically on the card.
    _preview->setGeometry(_download->x() - 6 - pv.width(), mid - pv.height() / 2, pv.width(), pv.height());
}

void GeneratedFileCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel inset so the 1 px border lands on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, kMarginV + 0.5, -0.5, -kMarginV - 0.5);
    p.setPen(QPen(card_look::border(_dark), 1));
    p.setBrush(card_look::surface(_dark));
    p.drawRoundedRect(box, kRadius, kRadius);
    const int mid = height() / 2;
    p.drawPixmap(kPadH, mid - kIcon / 2, kit::SvgIcon::render(_icon, QSize(kIcon, kIcon), QColor(), devicePixelRatioF()));
    const int left = kPadH + kIcon + 12;
    // The text may run up to 8 px short of the preview pill, so this depends on resizeEvent having
    // placed the pill.
    const int room = _preview->x() - 8 - left;
    const QFont titleFont = card_look::font(13.5, QFont::Bold);
    const QFont subFont = card_look::font(11.5, QFont::Medium);
    const int th = QFontMetrics(titleFont).height(), sh = QFontMetrics(subFont).height();
    // Title and subtitle, with 3 px between them, are centred together on the card's middle.
    const int top = mid - (th + 3 + sh) / 2;
    p.setFont(titleFont);
    p.setPen(card_look::text(_dark));
    p.drawText(QRect(left, top, room, th), Qt::AlignLeft | Qt::AlignVCenter, card_look::elided(_title, titleFont, room));
    p.setFont(subFont);
    p.setPen(card_look::muted(_dark));
    p.drawText(QRect(left, top + th + 3, room, sh), Qt::AlignLeft | Qt::AlignVCenter,
               card_look::elided(_subtitle, subFont, room));
}
