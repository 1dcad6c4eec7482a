// The image studio's reads: the pictures the signed-in user generated, and the picture-style catalogue.
#pragma once

#include "models/chat.h"
#include "models/image_style.h"

#include <QCoroTask>
#include <QList>

class ImageService {
public:
    static constexpr int kMyImagesLimit = 20;

    // The user's picture answers, newest first (undated ones last, in the store's order), at most 20,
    // each with id, chatId and threadId set. Never fails: a failure is logged and gives the empty list,
    // as does having nobody signed in.
    static QCoro::Task<QList<Chat>> getMyImages();
    // The catalogue "image styles" in the store's order; an unreadable entry fails the read.
    static QCoro::Task<QList<ImageStyle>> getImageStyles();
};
