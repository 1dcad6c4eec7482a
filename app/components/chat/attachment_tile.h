// One attachment of the composer: a 72 × 72 tile with the picture (or a document mark), darkened
// with a progress bar and percentage while it uploads, and a small close button. A picture at an
// address outside this installation's storage (handed over by a link) is a plain link chip: nothing
// is fetched from there unless the user sends it.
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
    bool isLinkChip() const { return _linkChip; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _isDoc;
    bool _linkChip = false;
    bool _dark;
    int _progress = 0;
    bool _done = false;
    kit::CachedNetworkImage* _picture = nullptr;
    ChatIconButton* _close;
};
