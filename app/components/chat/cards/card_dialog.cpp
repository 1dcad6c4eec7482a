/*
 * Opens card content in a modal dialog on the nearest overlay, and builds the dialog's header row
 * of an icon square, an elided title and a close button. The close button looks up its route from
 * the row only when clicked, so it closes whichever modal route holds the header.
 */
#include "components/chat/cards/card_dialog.h"

#include "components/chat/cards/card_look.h"
#include "kit/overlay/modal_route.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace card_dialog {

namespace {

class IconSquare : public QWidget {
public:
    IconSquare(QString icon, QColor colour, QWidget* parent) : QWidget(parent), _icon(std::move(icon)), _colour(colour) {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The square is the accent colour at 10 % behind a 20 px icon. The icon is inset 8 px,
        // which centres it in the 36 px square.
        p.setBrush(card_look::faded(_colour, 0.10));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        p.drawPixmap(8, 8, kit::SvgIcon::render(_icon, QSize(20, 20), _colour, devicePixelRatioF()));
    }

private:
    QString _icon;
    QColor _colour;
};

class ElidedTitle : public QWidget {
public:
    ElidedTitle(QString text, bool dark, QWidget* parent) : QWidget(parent), _text(std::move(text)), _dark(dark) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(_text);
    }
    // The height is one line of the widget's font plus 4. The width of 100 is only a hint; the
    // expanding policy takes whatever width the row leaves.
    QSize sizeHint() const override { return {100, QFontMetrics(font()).height() + 4}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFont f = card_look::font(16, QFont::Bold);
        p.setFont(f);
        p.setPen(card_look::text(_dark));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, card_look::elided(_text, f, width()));
    }

private:
    QString _text;
    bool _dark;
};

}  // namespace

QColor background(bool dark) { return dark ? QColor(0x161B22) : QColor(Qt::white); }

kit::ModalRoute* open(QWidget* context, QWidget* content, qreal widthShare, qreal heightShare, bool dark) {
    // The context's own overlay is preferred, and the root overlay is the fallback.
    kit::Overlay* overlay = context ? kit::Overlay::of(context) : nullptr;
    if (!overlay) overlay = kit::Overlay::root();
    if (!overlay || !overlay->host()) {
        // With no overlay or host to show on, nothing has taken the content, so it is deleted here
        // and null is returned.
        delete content;
        return nullptr;
    }
    const QSize host = overlay->host()->size();
    kit::ModalOptions options;
    options.opener = context;
    options.kind = kit::ModalOptions::Kind::Dialog;
    options.background = background(dark);
    options.radius = 20;
    // The side insets leave widthShare of the host's width to the dialog: a 1000 px host at 0.8
    // gives 100 px on each side.
    const int side = int(host.width() * (1 - widthShare) / 2);
    options.insets = QMargins(side, 0, side, 0);
    options.maxHeightFactor = heightShare;
    return kit::ModalRoute::open(overlay, options, content);
}

QWidget* header(const QString& icon, QColor colour, const QString& title, bool dark, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new IconSquare(icon, colour, row));
    auto* name = new ElidedTitle(title, dark, row);
    name->setFont(card_look::font(16, QFont::Bold));
    // Stretch 1 gives the title the row's spare width, which pushes the close button to the right
    // end.
    layout->addWidget(name, 1);
    auto* close = new card_look::PillButton(u":/svgs/chat/close.svg"_s, {}, card_look::text(dark),
                                            card_look::faded(card_look::muted(dark), 0.12), row);
    close->setObjectName(u"close"_s);
    close->setAccessibleName(u"Close"_s);
    close->setPadding(8, 8);
    close->setIconSize(16);
    QObject::connect(close, &QAbstractButton::clicked, row, [row] {
        if (auto* route = kit::ModalRoute::of(row)) route->close();
    });
    layout->addWidget(close);
    return row;
}

}  // namespace card_dialog
