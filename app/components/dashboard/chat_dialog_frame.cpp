/*
 * Builds the common body of the chat dialogs: a drag handle on mobile, a title, an optional
 * description, a slot filled through addContent, then a primary button and a cancel button that
 * closes the surrounding modal through ModalService. setDanger switches the primary button between
 * the red destructive look and the default blue one.
 */
#include "app/components/dashboard/chat_dialog_frame.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/services/modal_service.h"
#include "app/theme/responsive.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ChatDialogFrame::ChatDialogFrame(const QString& title, const QString& description, const QString& primaryLabel,
                                 bool isDark, QWidget* context, QWidget* parent)
    : QWidget(parent) {
    // No width of its own: the dialog bounds it to 440, and as a bottom sheet it spans the window
    // (a fixed column sat at the left of a wide sheet with its handle off-centre).
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(24, 20, 24, 20);
    _column->setSpacing(0);
    // The handle is added only when a context is given and it is on a mobile layout, where the
    // dialog is shown as a bottom sheet.
    if (context && Responsive::isMobile(context)) {
        auto* handle = new QWidget(this);
        handle->setFixedSize(36, 4);
        handle->setStyleSheet(isDark ? u"background: rgba(255,255,255,0.2); border-radius: 2px;"_s
                                     : u"background: #E2E8F0; border-radius: 2px;"_s);
        _column->addWidget(handle, 0, Qt::AlignHCenter);
        _column->addSpacing(16);
    }
    auto* heading = new QLabel(title, this);
    QFont hf = heading->font();
    hf.setPixelSize(20);
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    heading->setStyleSheet(isDark ? u"color: #FFFFFF;"_s : u"color: #0F172A;"_s);
    _column->addWidget(heading);
    _column->addSpacing(8);
    auto* text = new QLabel(description, this);
    text->setTextFormat(Qt::PlainText);
    // An empty description hides the label, and the spacing below it is skipped too, so the
    // content follows the title's 8 px gap directly.
    text->setVisible(!description.isEmpty());
    text->setWordWrap(true);
    QFont tf = text->font();
    tf.setPixelSize(13);   // 13.5 rounds to the pixel grid
    text->setFont(tf);
    text->setStyleSheet(isDark ? u"color: #94A3B8;"_s : u"color: #627188;"_s);
    _column->addWidget(text);
    if (!description.isEmpty()) _column->addSpacing(16);
    // Content sits between the description and the buttons; addContent appends in call order.
    _content = new QVBoxLayout;
    _content->setContentsMargins(0, 0, 0, 0);
    _column->addLayout(_content);
    _column->addSpacing(20);
    _primary = new CustomButton(primaryLabel, this);
    _primary->setMinimumHeight(44);
    // The busy label is looked up through context when given, else through the frame itself.
    _primary->setBusyLabel(dashboardText(context ? context : this, u"please_wait"));
    _column->addWidget(_primary);
    _column->addSpacing(8);
    _cancel = new CustomButton(dashboardText(this, u"cancel"), this);
    _cancel->setMinimumHeight(44);
    _cancel->setBackgroundColor(isDark ? QColor(0x1E293B) : QColor(Qt::white));
    _cancel->setLabelColor(isDark ? QColor(0xE2E8F0) : QColor(0x334155));
    _cancel->setBorderColor(isDark ? QColor(0x334155) : QColor(0xE2E8F0));
    _cancel->setShadow(false);
    // The action finishes at once; ModalService is given this frame to find the modal to close.
    _cancel->setAction([this]() -> QCoro::Task<> {
        ModalService::close(this);
        co_return;
    });
    _column->addWidget(_cancel);
}

void ChatDialogFrame::addContent(QWidget* content) {
    // The frame takes ownership of content as its child.
    content->setParent(this);
    _content->addWidget(content);
}

void ChatDialogFrame::setDanger(bool danger) {
    // Red with a light red border for destructive actions, otherwise the blue with its pale blue
    // border.
    _primary->setBackgroundColor(danger ? QColor(0xEF4444) : QColor(0x327EFA));
    _primary->setBorderColor(danger ? QColor(0xFCA5A5) : QColor(0xC9DDFF));
    _primary->setShadow(!danger);   // the glow is the brand's blue: a red button goes without
}
