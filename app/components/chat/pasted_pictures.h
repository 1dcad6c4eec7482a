// Pictures pasted into the composer wait for their upload in a folder of this process's own: made
// owner-only (0700) with an unpredictable name, each file removed as soon as its upload ended (done,
// failed or cancelled), and the folder with whatever is left removed when the program ends.
#pragma once

#include <QByteArray>
#include <QString>

class PastedPictures {
public:
    // Writes the picture as "pasted_image_<ms>.png" (owner-only) and returns its path. Throws
    // kit::ErrorException when the folder or the file cannot be written.
    static QString save(const QByteArray& png, qint64 nowMs);
    // Removes the file when it is a pasted picture; any other path is left alone.
    static void release(const QString& path);
    static bool isPasted(const QString& path);
    // The private folder (made on first use); empty when it cannot be made.
    static QString folder();
};
