/*
 * Builds the shared frame of the project dialogs: a heading row with a close icon, a subtitle that
 * is hidden when empty, and a scrolling Body around a holder whose column layout, returned by
 * content(), each dialog fills. Body reports the height its content needs at a given width, so the
 * dialog grows with its fields and scrolls only when it is held shorter. When the holder's layout
 * asks to be laid out again, the body's geometry is invalidated and the frame is measured again.
 * The colour, field-style and button helpers take their values from the light or dark flag given
 * at construction.
 */
#include "app/components/projects/project_dialog_frame.h"

#include "app/components/form/custom_button.h"
#include "app/services/modal_service.h"
#include "app/theme/scroll_bar_look.h"
#include "kit/widgets/layout_watch.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
class CloseControl : public kit::SvgIcon {
public:
    CloseControl(bool dark, QWidget* parent) : kit::SvgIcon(u":/svgs/chat/close.svg"_s, dark ? QColor(0xCBD5E1) : QColor(0x475467), 20, parent) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(u"dialogClose"_s);
        setToolTip(u"Close"_s);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a release inside the icon closes the modal, so dragging off it before letting go
        // cancels.
        if (rect().contains(e->position().toPoint())) ModalService::close(this);
    }
};

// The dialog's body: as tall as what it holds, so that the dialog takes the height it needs; only
// where the dialog cannot (a bottom sheet keeps to part of the window) does the body scroll, rather
// than squeeze its fields and buttons.
class Body : public QScrollArea {
public:
    explicit Body(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        // With a resizable widget the holder takes the viewport's width, so wrapped labels are
        // laid out at the body's width.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        applyScrollBarLook(verticalScrollBar());
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height-for-width flag makes parent layouts ask heightForWidth instead of relying on
        // a fixed hint.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QLayout* l = widget() ? widget()->layout() : nullptr;
        if (!l) return 0;
        // Wrapping content gives a height that depends on the width; otherwise the layout's plain
        // hint height is used. With no holder or no layout the body asks for 0.
        return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    }
    QSize sizeHint() const override {
        const QLayout* l = widget() ? widget()->layout() : nullptr;
        const QSize hint = l ? l->totalSizeHint() : QSize();
        // The width comes from the content's hint, and the height is computed for that same width,
        // so the two agree.
        return {hint.width(), heightForWidth(hint.width())};
    }
};
}  // namespace

ProjectDialogFrame::ProjectDialogFrame(const QString& heading, const QString& subtitle, bool isDark, QWidget* parent)
    : QWidget(parent), _dark(isDark) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    // Zero spacing leaves the gaps to the explicit addSpacing calls: 6 px under the heading and 18
    // px above the body.
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(heading, this);
    title->setObjectName(u"dialogHeading"_s);
    title->setWordWrap(true);
    QFont hf = title->font();
    hf.setPixelSize(20);
    hf.setWeight(QFont::DemiBold);
    title->setFont(hf);
    title->setStyleSheet(u"color: %1;"_s.arg(textColor()));
    top->addWidget(title, 1);
    _close = new CloseControl(isDark, this);
    // Top-aligned so the close icon stays on the first line when the heading wraps.
    top->addWidget(_close, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addSpacing(6);
    _subtitle = new QLabel(subtitle, this);
    _subtitle->setObjectName(u"dialogSubtitle"_s);
    _subtitle->setWordWrap(true);
    _subtitle->setTextFormat(Qt::PlainText);
    QFont sf = _subtitle->font();
    sf.setPixelSize(13);
    _subtitle->setFont(sf);
    _subtitle->setStyleSheet(u"color: %1;"_s.arg(mutedColor()));
    // An empty subtitle is hidden, but the spacings around it remain.
    _subtitle->setVisible(!subtitle.isEmpty());
    column->addWidget(_subtitle);
    column->addSpacing(18);
    auto* body = new Body(this);
    body->setObjectName(u"dialogBody"_s);
    // Created without a parent; setWidget below takes it into the body.
    auto* holder = new QWidget;
    _content = new QVBoxLayout(holder);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(12);
    body->setWidget(holder);
    holder->setAutoFillBackground(false);  // after setWidget, which turns it on: the panel shows through
    // What the body holds changed its height (a section unfolded): the dialog measures itself again.
    kit::onLayoutRequest(holder, [this, body] {
        body->updateGeometry();
        kit::measureAgain(this);
    });
    // Stretch 1 gives the body any height left over after the heading and subtitle.
    column->addWidget(body, 1);
}

QString ProjectDialogFrame::textColor() const { return _dark ? u"#FFFFFF"_s : u"#0F172A"_s; }
QString ProjectDialogFrame::mutedColor() const { return _dark ? u"#94A3B8"_s : u"#627188"_s; }
QString ProjectDialogFrame::lineColor() const { return _dark ? u"#334155"_s : u"#E2E8F0"_s; }

QString ProjectDialogFrame::fieldStyle() const {
    return u"QLineEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
           u"padding: 8px 10px; font-size: 14px; } QLineEdit:focus, QPlainTextEdit:focus { border-color: #327EFA; }"_s
        .arg(_dark ? u"#0F172A"_s : u"#FFFFFF"_s, textColor(), lineColor());
}

CustomButton* ProjectDialogFrame::primaryButton(const QString& label, bool danger) {
    auto* b = new CustomButton(label, this);
    b->setMinimumHeight(44);
    if (danger) {
        b->setBackgroundColor(QColor(0xEF4444));
        b->setBorderColor(QColor(0xFCA5A5));
        b->setShadow(false);
    }
    // Without danger the button keeps CustomButton's own colours and shadow.
    return b;
}

CustomButton* ProjectDialogFrame::secondaryButton(const QString& label) {
    auto* b = new CustomButton(label, this);
    b->setMinimumHeight(44);
    b->setBackgroundColor(_dark ? QColor(0x1E293B) : QColor(Qt::white));
    b->setLabelColor(_dark ? QColor(0xE2E8F0) : QColor(0x334155));
    b->setBorderColor(_dark ? QColor(0x334155) : QColor(0xE2E8F0));
    b->setShadow(false);
    return b;
}
