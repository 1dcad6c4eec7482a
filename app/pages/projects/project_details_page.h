// "/app/projects/:id": one project's workspace. A composer that starts conversations in the project,
// its recent conversations, the Instructions, Memory and Context cards, and the header with share,
// edit, files and delete. Shows a spinner until the project is known and "Project not found" when it
// does not exist (or the id cannot be one).
#pragma once

#include "app/components/chat/custom_chat_box.h"
#include "kit/async/subscription.h"
#include "kit/widgets/text_controller.h"
#include "models/project.h"
#include "models/thread.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class ProjectDetailsPage : public QWidget {
    Q_OBJECT
public:
    enum class State { Waiting, NotFound, Workspace };
    static constexpr int kMaxWidth = 1100;
    static constexpr int kSideWidth = 320;

    explicit ProjectDetailsPage(QString projectId, QWidget* parent = nullptr);
    ~ProjectDetailsPage() override;

    State state() const { return _state; }
    const std::optional<Project>& project() const { return _project; }
    bool isTwoColumns() const { return _twoColumns == 1; }
    bool isSending() const { return _sending; }
    bool isUploading() const { return _uploading; }
    CustomChatBox* composer() const { return _composer; }
    kit::TextController& controller() { return _controller; }
    QLabel* titleLabel() const { return _title; }
    QWidget* recents() const { return _recents; }
    QList<QWidget*> recentRows() const { return _recentRows; }
    QList<QWidget*> contextRows() const { return _contextRows; }
    QWidget* instructionsCard() const { return _instructionsCard; }
    QWidget* memoryCard() const { return _memoryCard; }
    QWidget* contextCard() const { return _contextCard; }
    QToolButton* menuButton() const { return _menu; }

    // The composer's send action.
    QCoro::Task<> _handleSend(QString text, QStringList attachmentUrls, std::optional<QString> intent);
    // Picks a file and adds it to the project's context.
    QCoro::Task<> _uploadContextFile();
    QCoro::Task<> _removeContextFile(QVariantMap entry);
    void share();
    void editDetails();
    void openFiles();
    void deleteProject();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followUser();
    void showState(State state);
    void showProject();
    void showRecents(const QList<Thread>& threads);
    QWidget* contextRow(const QVariantMap& entry);
    void applyWidth();
    void applyTheme(bool force);
    void setSending(bool sending);
    void setUploading(bool uploading);
    void goBack();
    QWidget* sideCard(const QString& name, const QString& heading, QLabel** body);

    QString _projectId;
    bool _validId;
    QString _uid;
    std::optional<Project> _project;
    kit::Subscription _projectSub;
    kit::Subscription _threadsSub;
    State _state = State::Waiting;
    bool _sending = false;
    bool _uploading = false;
    int _twoColumns = -1;
    int _dark = -1;
    kit::TextController _controller;
    IntentNotifier _intent{std::nullopt};

    QStackedWidget* _states;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _pageLayout = nullptr;
    QBoxLayout* _body = nullptr;
    QVBoxLayout* _mainColumn = nullptr;
    QVBoxLayout* _sideColumn = nullptr;
    QWidget* _sidePanel = nullptr;
    QLabel* _title = nullptr;
    QLabel* _goals = nullptr;
    QToolButton* _menu = nullptr;
    CustomChatBox* _composer = nullptr;
    QWidget* _recents = nullptr;
    QVBoxLayout* _recentList = nullptr;
    QList<QWidget*> _recentRows;
    QWidget* _instructionsCard = nullptr;
    QLabel* _instructionsText = nullptr;
    QWidget* _memoryCard = nullptr;
    QLabel* _memoryText = nullptr;
    QWidget* _contextCard = nullptr;
    QWidget* _contextEmpty = nullptr;
    QVBoxLayout* _contextList = nullptr;
    QList<QWidget*> _contextRows;
    QList<QVariantMap> _contextEntries;  // the entry each row shows
    QLabel* _contextBusy = nullptr;
    QList<QWidget*> _themed;
};
