// Runs a file dialog without blocking the event loop.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace plugins::support {

// A Qt (non-native) file dialog, deleted when closed, so it looks and behaves the same on every
// desktop and under the offscreen platform.
QFileDialog* makeFileDialog(QWidget* parent, const QString& title, const QString& directory);

// Shows `dialog` window-modal and calls `done` once with the chosen paths, or an empty list when the
// user cancelled.
void showFileDialog(QFileDialog* dialog, std::function<void(const QStringList& paths)> done);

// "Label (*.png *.jpg)" from a label and extensions; extensions keep only letters, digits, "_", "+"
// and "-" (a leading "*." or "." is dropped). Empty when no extension is left.
QString nameFilter(const QString& label, const QStringList& extensions);

}  // namespace plugins::support
