// The style dialog of the image studio: the style's picture, and a choice between a photo of the
// user's own and the style's picture. Answers {style, imagePath, imageName}, or nothing when dismissed.
#pragma once

#include "models/image_style.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class CustomButton;

class ChooseImageTemplateModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    ChooseImageTemplateModal(ImageStyle style, bool isDark, QWidget* parent = nullptr);

    // Opens the dialog; the result's "imagePath" is a photo's path or the style's picture.
    static QCoro::Task<std::optional<QVariantMap>> show(QWidget* context, ImageStyle style);

    CustomButton* chooseButton() const { return _choose; }
    CustomButton* cancelButton() const { return _cancel; }
    QCoro::Task<> _chooseImage();

private:
    ImageStyle _style;
    CustomButton* _choose;
    CustomButton* _cancel;
    bool _picking = false;
};
