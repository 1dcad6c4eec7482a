/*
 * Draws a row of share buttons and routes each tap to a network or to the clipboard. NetworkButton
 * paints a rounded box and a glyph chosen by its name. SocialShare adds a heading and one button
 * per entry of targets(), in that order. A tap detaches share(name), which first awaits the Ready
 * callback. It then asks shareAddress for a web address: if there is one, it opens it; if not, it
 * runs the Copy callback. shareAddress also answers for whatsapp and telegram, which get no button
 * here.
 */
#include "app/components/dashboard/social_share.h"

#include "app/components/chat/open_url.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// A network's mark, drawn here rather than copied: a plain glyph in the network's colour.
class NetworkButton : public QAbstractButton {
public:
    // The object name is "share_" plus the network name. The height is fixed at 52 while the width
    // stretches with the row.
    NetworkButton(QString name, bool isDark, QWidget* parent) : QAbstractButton(parent), _name(std::move(name)), _dark(isDark) {
        setObjectName(u"share_"_s + _name);
        setAccessibleName(_name);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Every button asks for the same 52 by 52. Added with stretch 1, the buttons share the row's
    // width equally.
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.25 is half the 0.5 pen width, so the stroke, centred on the path, stays
        // inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setPen(QPen(_dark ? QColor(255, 255, 255, 26) : QColor(0x9BBFF9), 0.5));
        p.setBrush(_dark ? QColor(0x1E293B) : QColor(0xEBF2FF));
        p.drawRoundedRect(box, 12, 12);
        // A 24 by 24 square centred in the button: at a height of 52 its top sits at 14.
        const QRectF icon(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        paintMark(p, icon);
    }

private:
    void paintMark(QPainter& p, const QRectF& r) {
        const QColor ink = _dark ? QColor(0xF1F5F9) : QColor(0x0F172A);
        QFont f = font();
        f.setBold(true);
        // The x mark is two diagonals inset by 4, with the top-left to bottom-right stroke twice
        // as thick as the other.
        if (_name == u"x"_s) {
            p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(r.topLeft() + QPointF(4, 4), r.bottomRight() - QPointF(4, 4));
            p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(r.topRight() + QPointF(-4, 4), r.bottomLeft() + QPointF(4, -4));
        } else if (_name == u"facebook"_s) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1877F2));
            p.drawEllipse(r);
            f.setPixelSize(17);
            p.setFont(f);
            p.setPen(Qt::white);
            // adjusted(1, 3, 0, 0) shrinks the box from its top-left corner, which moves the
            // centred "f" 1 right and 3 down.
            p.drawText(r.adjusted(1, 3, 0, 0), Qt::AlignCenter, u"f"_s);
        } else if (_name == u"instagram"_s) {
            // One gradient, running from bottom-left to top-right, colours the outline, the ring
            // and the dot alike.
            QLinearGradient g(r.bottomLeft(), r.topRight());
            g.setColorAt(0, QColor(0xF9A826));
            g.setColorAt(0.5, QColor(0xE1306C));
            g.setColorAt(1, QColor(0x833AB4));
            p.setPen(QPen(QBrush(g), 2.2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 6, 6);
            p.drawEllipse(r.center(), 4.5, 4.5);
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(g));
            // The small dot is centred 6.5 in from the icon's top-right corner.
            p.drawEllipse(QPointF(r.right() - 6.5, r.top() + 6.5), 1.4, 1.4);
        } else if (_name == u"tiktok"_s) {
            // A note: a stem with a flag and a round head, with a coloured echo behind.
            for (const auto& [offset, colour] : {std::pair{QPointF(-1.2, 0.8), QColor(0x25F4EE)},
                                                 std::pair{QPointF(1.2, -0.8), QColor(0xFE2C55)}, std::pair{QPointF(0, 0), ink}}) {
                // Drawn three times: the cyan and red copies are offset by about a pixel first,
                // and the ink copy goes last so it lies on top.
                p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                const QPointF top = r.topLeft() + QPointF(13, 3) + offset;
                p.drawLine(top, top + QPointF(0, 13));
                // Qt measures arc angles in sixteenths of a degree: this is a quarter arc starting
                // at 180 degrees.
                p.drawArc(QRectF(top + QPointF(0, 0), QSizeF(7, 7)), 180 * 16, 90 * 16);
                // The head is a circle of radius 4 centred 4 left of the stem and 14 below its
                // top.
                p.drawEllipse(top + QPointF(-4, 14), 4, 4);
            }
        } else if (_name == u"linkedin"_s) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x0A66C2));
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
            f.setPixelSize(13);
            p.setFont(f);
            p.setPen(Qt::white);
            // A name matched by none of these branches gets the box with no glyph.
            p.drawText(r.adjusted(0, 1, 0, 0), Qt::AlignCenter, u"in"_s);
        }
    }

    QString _name;
    bool _dark;
};

QString encoded(const QString& link) { return QString::fromLatin1(QUrl::toPercentEncoding(link)); }

}  // namespace

const QList<SocialMedia>& SocialShare::targets() {
    // Built on the first call and shared after that. The order here is the order of the buttons.
    static const QList<SocialMedia> list = {{u"x"_s, u"x.svg"_s},
                                            {u"facebook"_s, u"facebook.svg"_s},
                                            {u"instagram"_s, u"instagram.svg"_s},
                                            {u"tiktok"_s, u"tiktok.svg"_s},
                                            {u"linkedin"_s, u"linkedin.svg"_s}};
    return list;
}

std::optional<QString> SocialShare::shareAddress(const QString& target, const QString& link) {
    const QString value = encoded(link);
    if (target == u"x"_s) return u"https://x.com/intent/tweet?url="_s + value;
    if (target == u"facebook"_s) return u"https://www.facebook.com/sharer/sharer.php?u="_s + value;
    if (target == u"linkedin"_s) return u"https://www.linkedin.com/sharing/share-offsite/?url="_s + value;
    if (target == u"whatsapp"_s) return u"https://wa.me/?text="_s + value;
    if (target == u"telegram"_s) return u"https://t.me/share/url?url="_s + value;
    // Any other name, including instagram and tiktok, has no address.
    return std::nullopt;
}

SocialShare::SocialShare(QString link, Ready ready, Copy copy, bool isDark, QWidget* parent)
    : QWidget(parent), _link(std::move(link)), _ready(std::move(ready)), _copy(std::move(copy)) {
    setObjectName(u"SocialShare"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(dashboardText(parent, u"share_via_socials"), this);
    QFont hf = heading->font();
    hf.setPixelSize(14);
    heading->setFont(hf);
    heading->setStyleSheet(isDark ? u"color: rgba(255,255,255,0.7);"_s : u"color: #627188;"_s);
    column->addWidget(heading);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (const SocialMedia& t : targets()) {
        auto* b = new NetworkButton(t.name, isDark, this);
        // The name is captured by value. The task is detached, so the click handler returns at
        // once and each click starts its own share.
        connect(b, &QAbstractButton::clicked, this, [this, name = t.name] { kit::detach(share(name)); });
        row->addWidget(b, 1);
    }
    column->addLayout(row);
}

QCoro::Task<> SocialShare::share(QString target) {
    auto alive = kit::alive(this);
    // A link handed out before the conversation is public would open nothing.
    bool ok = true;
    // With no Ready callback, ok stays true and the link is used at once.
    if (_ready) ok = co_await _ready();
    // Checked after the await: the widget may have been destroyed while it waited, or the link may
    // not work.
    if (!alive || !ok) co_return;
    const std::optional<QString> address = shareAddress(target, _link);
    if (!address) {
        // No share address (instagram, tiktok): the link goes to the clipboard to paste there.
        if (_copy) co_await _copy();
        co_return;
    }
    openUrl(*address);
}
