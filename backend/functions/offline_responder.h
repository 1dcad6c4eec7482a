// The answers given without a model: a fixed sample for a request naming a slide deck, spreadsheet,
// Word document, PDF, e-mail or code, else a fixed choice among six canned texts by keywords of the
// prompt (plain substring tests on the lower-cased prompt, first group wins); and whether the prompt
// asks for a picture or a video, which are answered with the media files shipped with the application.
#pragma once

#include <QString>

namespace backend::functions {

class OfflineResponder {
public:
    enum class Kind { Text, Picture, Video };
    static QString cannedAnswer(const QString& prompt);
    // A picture request wins over a video request; the composer's picture tools count as pictures.
    static Kind kindOf(const QString& prompt, const QString& intent);
};

}  // namespace backend::functions
