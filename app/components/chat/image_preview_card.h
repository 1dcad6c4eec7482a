// A generated picture in an answer: the picture (65 % of the window wide, 180 high, covering), a
// shimmer while it loads and a broken-picture box when it cannot; a tap opens the zoom dialog, and two
// small round buttons open it in the browser or save it.
#pragma once

#include <QWidget>

namespace kit {
class CachedNetworkImage;
}
class ChatIconButton;

class ImagePreviewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;

    ImagePreviewCard(const QString& url, bool isDark, QWidget* parent = nullptr);

    kit::CachedNetworkImage* picture() const { return _picture; }
    ChatIconButton* openButton() const { return _open; }
    ChatIconButton* saveButton() const { return _save; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _url;
    bool _dark;
    kit::CachedNetworkImage* _picture;
    ChatIconButton* _open;
    ChatIconButton* _save;
};
