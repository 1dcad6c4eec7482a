// The message composer shared by the conversation screen, the home page, a project's workspace and
// the picture studio: the text field, the attachments with their uploads, the add menu, picture
// paste, the send rule and the trailing control (send, spinner, dictation and live voice).
//
// The embedding page owns the text (its controller) and decides what a send does: the composer hands
// it the trimmed text, the selected tool and the attachments' addresses. When the page's send fails
// before anything was sent, restoreLastSend() gives the composer its text and attachments back.
#pragma once

#include "kit/state/state_node.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kit {
class TextController;
class ProgressRing;
}  // namespace kit
class AttachmentTile;
class LiveForm;
class LiveWaveform;
class QAbstractButton;
class ChatIconButton;
class ChatTextField;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The tool chosen for the next send ("create_image", "deep_research" …), shared with the page.
using IntentNotifier = kit::StateNode<std::optional<QString>>;

class CustomChatBox : public QWidget {
    Q_OBJECT
public:
    using SendCallback =
        std::function<void(const QString& text, const std::optional<QString>& intent, const QStringList& files)>;

    struct Attachment {
        quint64 key = 0;   // stable identity while the list changes
        QString path;      // local path, empty for a link
        QString name;
        int progress = 0;  // 0..100
        bool isDone = false;
        bool isDoc = false;
        QString url;       // download address once known
        std::function<void()> cancelUpload;  // while the upload runs
    };

    enum class Trailing { Dictation, Spinner, Send, Voice };

    CustomChatBox(kit::TextController* controller, bool isSending, bool isDark, IntentNotifier* intentNotifier,
                  SendCallback onSend, bool isImageMode = false, QWidget* parent = nullptr);
    ~CustomChatBox() override;

    void setSending(bool isSending);
    bool isSending() const { return _isSending; }
    void setDark(bool isDark);
    bool isDark() const { return _isDark; }
    bool isImageMode() const { return _isImageMode; }

    // A link ("http://", "https://") becomes a finished picture entry at once; anything else is a
    // local file uploaded as a picture.
    void addAttachment(const QString& pathOrLink, const QString& name);
    // Cancels every running upload, then empties the list.
    void clearAttachments();
    const QList<Attachment>& attachments() const { return _attachments; }
    void removeAttachment(int index);

    // The send rule (send button, Enter without Shift).
    void handleSend();
    // Puts back what the last send handed over (text into an empty field, its intent, its attachments)
    // when the page could not send it.
    void restoreLastSend();

    std::optional<QString> selectedIntent() const { return _selectedIntent; }
    Trailing trailing() const { return _trailing; }
    ChatTextField* textField() const { return _field; }
    QAbstractButton* sendButton() const;
    QAbstractButton* addButton() const;

    // The chosen notebook sources (maps with "title", "pdfUrl", "url") become finished document
    // entries; duplicates by url or name and sources without an address are skipped.
    void addVornBookSources(const QList<QVariantMap>& sources);

    // Picture paste: a clipboard picture is written to a temporary PNG and attached. Answers whether
    // a picture was added.
    QCoro::Task<bool> pasteClipboardImage();
    // Text paste: the clipboard's text, when it holds one, goes in at the cursor. Answers whether
    // text was added.
    QCoro::Task<bool> pasteClipboardText();

    // Hooks for the voice modes: the trailing microphone and live buttons appear once set.
    void setVoiceHandlers(std::function<void()> toggleListening, std::function<void()> toggleLive);
    void setDictating(bool dictating);
    bool isDictating() const { return _dictating; }
    // Live voice: the live row replaces the input form at once; while the assistant speaks the wide
    // waveform shows above the box.
    void setLive(bool live);
    bool isLive() const { return _liveMode; }
    void setAssistantSpeaking(bool speaking);
    bool isAssistantSpeaking() const { return _assistantSpeaking; }
    LiveForm* liveForm() const { return _liveForm; }
    LiveWaveform* liveWaveform() const { return _liveWaveform; }
    // Hook for the suggestions: a panel shown above the input box (nullptr: none).
    void setSuggestionPanel(QWidget* panel);

    // Where picked and pasted files are uploaded: the signed-in user's uploads folder.
    static QString uploadPath(const QString& uid, const QString& uuid, const QString& name);

Q_SIGNALS:
    // Every change of the text (the suggestions' debounce listens here).
    void textEdited(const QString& text);
    void attachmentsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void keepFieldFocus();
    void onIntentNotifierChanged();
    void uploadFile(const QString& path, const QString& name, bool isDoc);
    QCoro::Task<> runUpload(quint64 key, QString path, QString name);
    void failUpload(quint64 key, const QString& name, const QString& error);
    int indexOf(quint64 key) const;
    void showPlusMenu();
    QCoro::Task<> pickImages(int source);
    QCoro::Task<> pickDocuments();
    void pickVornBook();
    void rebuildAttachments();
    void updateTrailing();
    void applyColors();
    void resetAfterSend();

    QPointer<kit::TextController> _controller;
    bool _isSending;
    bool _isDark;
    QPointer<IntentNotifier> _intentNotifier;
    SendCallback _onSend;
    bool _isImageMode;

    std::optional<QString> _selectedIntent;
    QList<Attachment> _attachments;
    quint64 _nextKey = 1;
    bool _dictating = false;
    bool _liveMode = false;
    bool _assistantSpeaking = false;
    QWidget* _inputForm = nullptr;
    LiveForm* _liveForm = nullptr;
    LiveWaveform* _liveWaveform = nullptr;
    std::function<void()> _toggleListening;
    std::function<void()> _toggleLive;

    struct LastSend {
        QString text;
        std::optional<QString> intent;
        QList<Attachment> attachments;
    };
    std::optional<LastSend> _lastSend;

    Trailing _trailing = Trailing::Voice;
    QVBoxLayout* _column = nullptr;
    QWidget* _suggestionSlot = nullptr;
    QWidget* _box = nullptr;
    QWidget* _attachmentsArea = nullptr;
    QHBoxLayout* _tilesRow = nullptr;
    QLabel* _uploadsLabel = nullptr;
    QLabel* _clearAll = nullptr;
    ChatTextField* _field = nullptr;
    ChatIconButton* _plus = nullptr;
    ChatIconButton* _picture = nullptr;
    ChatIconButton* _send = nullptr;
    ChatIconButton* _mic = nullptr;
    ChatIconButton* _live = nullptr;
    QAbstractButton* _pulsingMic = nullptr;
    kit::ProgressRing* _spinner = nullptr;
    QLabel* _note = nullptr;
};
