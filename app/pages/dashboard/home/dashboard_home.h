// The "/app" page: the turning wheel, the greeting, six prompt suggestions and the composer. Sending
// from here creates a conversation and opens it with the first message in its location.
#pragma once

#include "app/components/chat/custom_chat_box.h"
#include "kit/widgets/text_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class Suggestions;

class DashboardHome : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHome(QWidget* parent = nullptr);
    ~DashboardHome() override;

    CustomChatBox* composer() const { return _composer; }
    Suggestions* suggestions() const { return _suggestions; }
    QLabel* greetingLabel() const { return _greeting; }
    kit::TextController& controller() { return _controller; }
    IntentNotifier& intent() { return _intent; }
    bool isBusy() const { return _busy; }

    // The composer's send action: the trimmed text, the attachments' addresses and the chosen tool.
    QCoro::Task<> _handleStartChat(QString text, QStringList attachmentUrls, std::optional<QString> intent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _onChatTextChanged();
    void updateGreeting();
    void applyWidth();
    void applyTheme(bool force);
    void connectChips();
    void setBusy(bool busy);
    QStringList chipLabels() const;

    kit::TextController _controller;
    IntentNotifier _intent{std::nullopt};
    bool _busy = false;
    int _wide = -1;   // the width class last laid out for (-1: not yet)
    bool _dark = false;
    QScrollArea* _scroll;
    QWidget* _page;
    QVBoxLayout* _pageLayout;
    QVBoxLayout* _column = nullptr;
    QLabel* _greeting;
    Suggestions* _suggestions;
    CustomChatBox* _composer;
};
