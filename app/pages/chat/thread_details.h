// The conversation page "/app/threads/:threadId": the app bar, the thread's messages live in a
// reversed list that grows backwards page by page, the answer being produced as its first item, and
// the composer for the thread's owner or the read-only banner for anybody else. It sends messages and
// shows the streamed answer (see thread_details.cpp for the road of one message).
#pragma once

#include "app/routes/thread_route_args.h"

#include <QWidget>

#include <memory>

class ThreadDetailsState;
class ChatMessageList;
class CustomChatBox;

class ThreadDetails : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;
    static constexpr int kPagingDelayMs = 600;
    static constexpr int kSafetyTimeoutMs = 60000;
    static constexpr int kLiveClearDelayMs = 1500;
    static constexpr int kMaxWidth = 860;

    explicit ThreadDetails(ThreadRouteArgs args, QWidget* parent = nullptr);
    ~ThreadDetails() override;

    // Gives a new message to scroll to (the page stays).
    void setTargetChatId(const QString& targetChatId);

    // What tests look at.
    ThreadDetailsState* state() const { return _state.get(); }
    ChatMessageList* list() const;
    CustomChatBox* composer() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<ThreadDetailsState> _state;
};
