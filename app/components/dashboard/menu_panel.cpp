/*
 * Lays out and paints the thread menu panel by hand. panelWidthFor measures every label in the
 * same 13-pixel medium font that paintPanel draws with. panelRect and panelEntryRect stack the
 * entries kEntryHeight apart inside a kPanelPad border. paintPanel uses those same rectangles for
 * hover testing and for drawing, so callers that hit-test with panelEntryRect match what is
 * painted.
 */
#include "app/components/dashboard/menu_panel.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QPainter>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace threadmenu {

namespace {
QString iconFor(Action a, bool pinned) {
    switch (a) {
        case Action::TogglePin: return pinned ? u":/svgs/dashboard/pin_off.svg"_s : u":/svgs/dashboard/pin.svg"_s;
        case Action::Rename: return u":/svgs/dashboard/edit.svg"_s;
        case Action::ManageLink: return u":/svgs/dashboard/link.svg"_s;
        case Action::Leave: return u":/svgs/dashboard/log_out.svg"_s;
        case Action::Invite: return u":/svgs/dashboard/user_plus.svg"_s;
        case Action::Delete: return u":/svgs/dashboard/trash.svg"_s;
        case Action::More: return u":/svgs/dashboard/chevron_right.svg"_s;
        case Action::Members: return u":/svgs/dashboard/users.svg"_s;
        case Action::Files: return u":/svgs/dashboard/folder.svg"_s;
        case Action::OpenInDocs: return u":/svgs/dashboard/docs.svg"_s;
        case Action::DownloadPdf: return u":/svgs/dashboard/download.svg"_s;
        case Action::Share: return u":/svgs/dashboard/share.svg"_s;
    }
    // Reached only for an action value outside the cases above, and it yields an empty path.
    return {};
}
}  // namespace

namespace {
QFont labelFont(const QWidget* context) {
    QFont f = context->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}
// Inside an entry: 10, the 16 icon, 10, the label, 10.
constexpr int kLabelInset = 10 + 16 + 10;
constexpr int kLabelEnd = 10;
// A fixedText entry shows textKey as written; any other entry looks textKey up as a dashboard text
// key.
QString labelOf(const QWidget* context, const Entry& e) { return e.fixedText ? e.textKey : dashboardText(context, e.textKey); }
}  // namespace

int panelWidthFor(const QWidget* context, const QList<Entry>& entries, int least) {
    const QFontMetrics metrics(labelFont(context));
    int widest = 0;
    for (const Entry& e : entries) widest = std::max(widest, metrics.horizontalAdvance(labelOf(context, e)));
    // Worked example: a widest label of 100 gives 2*4 + 36 + 100 + 10 + 1 = 155. A least of 200
    // therefore returns 200, and a least of 120 returns 155.
    return std::max(least, 2 * kPanelPad + kLabelInset + widest + kLabelEnd + 1);
}

QRect panelRect(QPoint topLeft, int width, int entries) {
    // Example: three entries give a height of 3*36 + 2*4 = 116.
    return {topLeft, QSize(width, entries * kEntryHeight + 2 * kPanelPad)};
}

// Entry 2 of a panel whose top is at 0 starts at y = 4 + 2*36 = 76, and it is 8 narrower than the
// panel.
QRect panelEntryRect(const QRect& panel, int index) {
    return {panel.left() + kPanelPad, panel.top() + kPanelPad + index * kEntryHeight, panel.width() - 2 * kPanelPad,
            kEntryHeight};
}

void paintPanel(QPainter& p, const QWidget* context, const QRect& panel, const QList<Entry>& entries, bool dark,
                bool pinned, std::optional<QPoint> hover) {
    for (int i = 0; i < 4; ++i) {   // shadow: 4 down, blur 16
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, dark ? 22 : 8));
        // The four layers grow by 2, 5, 8 and 11 pixels, each with a matching larger radius; their
        // low alpha adds up to a shadow that is darkest next to the panel.
        const int g = 2 + i * 3;
        p.drawRoundedRect(QRectF(panel.translated(0, 4)).adjusted(-g, -g, g, g), 16 + g, 16 + g);
    }
    p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0xE2E8F0), 1));
    p.setBrush(dark ? QColor(0x0F172A) : QColor(Qt::white));
    // Inset by half a pixel so the one-pixel border falls on whole pixels.
    p.drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QFont f = labelFont(context);
    p.setFont(f);
    const qreal dpr = context->devicePixelRatioF();
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const QRect r = panelEntryRect(panel, i);
        const QColor fg = e.danger ? QColor(0xEF4444) : (dark ? QColor(0xE2E8F0) : QColor(0x334155));
        if (hover && r.contains(*hover)) {
            p.setPen(Qt::NoPen);
            // In the light look a danger entry gets a red-tinted hover; in the dark look every
            // entry shares one hover colour.
            p.setBrush(dark ? QColor(0x1E293B) : (e.danger ? QColor(0xFEF2F2) : QColor(0xF5F9FF)));
            p.drawRoundedRect(r, 10, 10);
        }
        // Icon then label in reading order: on a right-to-left window the icon sits at the entry's right
        // and the "More" chevron points left.
        const Qt::LayoutDirection dir = context->layoutDirection();
        QPixmap icon = kit::SvgIcon::render(iconFor(e.action, pinned), QSize(16, 16), fg, dpr);
        if (e.action == Action::More) icon = kit::directional(context, icon);
        p.drawPixmap(kit::visualRect(dir, QRectF(r), QRectF(r.left() + 10, r.center().y() - 7.75, 15.5, 15.5)), icon,
                     QRectF(icon.rect()));
        p.setPen(fg);
        const QRect text = kit::visualRect(dir, r, r.adjusted(kLabelInset, 0, -kLabelEnd, 0));
        const QString label = labelOf(context, e);
        // A label wider than its text area is cut with an ellipsis at the end, as happens when the
        // panel is narrower than panelWidthFor would make it.
        p.drawText(text, kit::textFlags(context, label), QFontMetrics(f).elidedText(label, Qt::ElideRight, text.width()));
    }
}

}  // namespace threadmenu
