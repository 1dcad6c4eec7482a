// The application's picture picker.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace plugins::image_picker {

enum class ImageSource { Gallery, Camera };

// A bound of 0 means none; quality -1 keeps the encoder's default.
struct ImageBound {
    int maxWidth = 0;
    int maxHeight = 0;
    int quality = -1;
};

// A cancelled picker answers a null QString or an empty list. Failures (the camera on a desktop
// without one, an unreadable picture) throw engine::PlatformException.
class ImagePicker {
public:
    static QCoro::Task<QString> pickImage(ImageSource source, ImageBound bound = {});
    static QCoro::Task<QStringList> pickMultiImage(ImageBound bound = {});
    // Whether the device has a camera to take a photo with.
    static QCoro::Task<bool> hasCamera();
};

}  // namespace plugins::image_picker
