// "/app/images": the image studio. The turning wheel, the heading, a composer in picture mode, the
// picture-style catalogue and the user's recent pictures. Sending opens a new picture conversation;
// choosing a style attaches its picture (or the user's own photo) and starts the description.
#pragma once

#include "app/components/chat/custom_chat_box.h"
#include "kit/widgets/text_controller.h"
#include "models/chat.h"
#include "models/image_style.h"

#include <QCoroTask>
#include <QWidget>

class CardRow;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RotatingWheel;

class DashboardImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 860;

    explicit DashboardImage(QWidget* parent = nullptr);
    ~DashboardImage() override;

    CustomChatBox* composer() const { return _composer; }
    kit::TextController& controller() { return _controller; }
    CardRow* styles() const { return _styles; }
    CardRow* myImages() const { return _mine; }
    RotatingWheel* wheel() const { return _wheel; }
    bool isBusy() const { return _busy; }
    const QList<ImageStyle>& styleList() const { return _styleList; }
    const QList<Chat>& imageList() const { return _imageList; }

    QCoro::Task<> _handleSend(QString text, QStringList attachmentUrls, std::optional<QString> intent);
    // A style card was tapped: the dialog, then the style's text and picture in the composer.
    QCoro::Task<> _chooseStyle(int index);
    void onStyleSelected(const ImageStyle& style, const QString& imagePath, const QString& imageName);
    void openImage(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> loadStyles();
    QCoro::Task<> loadImages();
    void applyWidth();
    void applyTheme();
    void setBusy(bool busy);

    kit::TextController _controller;
    IntentNotifier _intent{std::nullopt};
    bool _busy = false;
    bool _stylesLoaded = false;
    int _wide = -1;
    QList<ImageStyle> _styleList;
    QList<Chat> _imageList;
    QScrollArea* _scroll;
    QVBoxLayout* _pageLayout;
    RotatingWheel* _wheel;
    QLabel* _heading;
    CustomChatBox* _composer;
    CardRow* _styles;
    CardRow* _mine;
};
