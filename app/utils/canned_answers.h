// The answers the device composes itself when the user asks for a new version of an answer: which
// kind of answer a prompt asks for, which stock picture fits it, and the six canned texts.
#pragma once

#include <QString>

enum class RegeneratedKind { Picture, Video, Text };

// Keyword tests are plain substring tests on the lower-cased prompt, so "hi" also matches inside
// "this". A picture request wins over a video request.
RegeneratedKind regeneratedKindFor(const QString& prompt);

// The stock picture for a picture request (its storage object path): the woman, landscape and art
// groups in this order, else the general picture.
QString regeneratedPictureFor(const QString& prompt);

// The first canned answer whose keyword group matches, else the default answer.
QString cannedAnswerFor(const QString& prompt);

// Fixed media of the regenerated answers: object paths in the storage, whose download URLs the
// messages carry.
namespace regenerated_media {
extern const QString kWomanPicture;
extern const QString kLandscapePicture;
extern const QString kArtPicture;
extern const QString kGeneralPicture;
extern const QString kVideoBannerPicture;  // the still shown in a video answer's banner
extern const QString kSampleVideo;
}  // namespace regenerated_media
