/*
 * Shows a dialog with a style's picture and two buttons, run through ModalService; show() builds
 * it and waits for the value it closes with. Cancel closes without a value, so show() yields
 * nothing. Choose opens the gallery picker and closes with a map of the style key, an image path
 * and a name. The _picking flag stops a second picker from opening while one is still open.
 */
#include "app/pages/images/choose_image_template_modal.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/projects/project_dialog_frame.h"
#include "app/services/modal_service.h"
#include "app/theme/app_theme.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/cached_network_image.h"
#include "plugins/image_picker/client/image_picker.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcImageTemplate, "vornix.image_template")

ChooseImageTemplateModal::ChooseImageTemplateModal(ImageStyle style, bool isDark, QWidget* parent)
    : QWidget(parent), _style(std::move(style)) {
    setObjectName(u"ChooseImageTemplateModal"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new ProjectDialogFrame(dashboardText(this, u"create_new_image"),
                                         dashboardText(this, u"create_an_image_using_this_style"), isDark, this);
    outer->addWidget(frame);
    auto* picture = new kit::CachedNetworkImage(frame);
    picture->setObjectName(u"stylePicture"_s);
    picture->setRadius(16);
    picture->setFixedHeight(200);
    picture->setSource(_style.image);
    frame->content()->insertWidget(0, picture);
    _choose = frame->primaryButton(dashboardText(this, u"choose_images"));
    _choose->setObjectName(u"chooseImages"_s);
    _cancel = frame->secondaryButton(dashboardText(this, u"cancel"));
    _cancel->setObjectName(u"cancelStyle"_s);
    frame->content()->addWidget(_choose);
    frame->content()->addWidget(_cancel);
    connect(_cancel, &QAbstractButton::clicked, this, [this] { ModalService::close(this); });
    // The click lambda checks that the dialog still exists before starting the coroutine, which
    // runs detached so the click handler returns at once.
    QPointer<ChooseImageTemplateModal> self(this);
    connect(_choose, &QAbstractButton::clicked, this, [self] {
        if (self) kit::detach(self->_chooseImage());
    });
}

QCoro::Task<> ChooseImageTemplateModal::_chooseImage() {
    if (_picking) co_return;
    _picking = true;
    // The dialog can be closed and deleted while the picker is open, so alive is checked after the
    // wait and no member is touched if it is gone.
    auto alive = kit::alive(this);
    QString path;
    try {
        plugins::image_picker::ImageBound bound;
        bound.maxWidth = 1024;
        bound.maxHeight = 1024;
        path = co_await plugins::image_picker::ImagePicker::pickImage(plugins::image_picker::ImageSource::Gallery, bound);
    } catch (...) {
        qCDebug(lcImageTemplate).noquote() << u"Error picking image: "_s + kit::Error::current().text();
    }
    if (!alive) co_return;
    _picking = false;
    QVariantMap result;
    // The style key goes back in every case, so the caller always knows which style was used.
    result.insert(u"style"_s, QVariant::fromValue(_style.key));
    if (!path.isEmpty()) {
        result.insert(u"imagePath"_s, path);
        result.insert(u"imageName"_s, QFileInfo(path).fileName());
    } else {
        // Nothing chosen (or the picker failed): the style's own picture stands in.
        result.insert(u"imagePath"_s, _style.image);
        result.insert(u"imageName"_s, _style.name);
    }
    ModalService::close(this, result);
}

QCoro::Task<std::optional<QVariantMap>> ChooseImageTemplateModal::show(QWidget* context, ImageStyle style) {
    const bool dark = AppTheme::isDark();
    // Named before the wait: g++ 12 can destroy a temporary of the awaited call twice.
    const ModalService::Builder build = [style, dark](QWidget*) -> QWidget* { return new ChooseImageTemplateModal(style, dark); };
    const QVariant result = co_await ModalService::show(context, build, kWidth);
    // An invalid QVariant means the dialog closed without a value, such as through Cancel, and
    // becomes nullopt.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toMap();
}
