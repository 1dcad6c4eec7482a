// One attachment of the composer: a 72 × 72 tile with the picture (or a document mark), darkened
// with a progress bar and percentage while it uploads, and a small close button.
#pragma once

#include <QWidget>

namespace kit {
class CachedNetworkImage;
}
class ChatIconButton;

class AttachmentTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 72;

    AttachmentTile(bool isDoc, const QString& source, bool isDark, QWidget* parent = nullptr);

    void setProgress(int percent, bool done);
    int progress() const { return _progress; }
    bool isDone() const { return _done; }
    ChatIconButton* closeButton() const { return _close; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _isDoc;
    bool _dark;
    int _progress = 0;
    bool _done = false;
    kit::CachedNetworkImage* _picture = nullptr;
    ChatIconButton* _close;
};
