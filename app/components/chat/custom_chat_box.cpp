/*
 * Builds the chat composer and keeps its attachment list. The widget is a column holding a
 * suggestion slot, a live waveform, a rounded input box and a note. The box shows either the input
 * form (attachment tiles, text field, trailing buttons) or the live row. Pickers, pastes, links
 * and notebook sources all add entries to `_attachments`. Each entry has a stable key, so
 * asynchronous upload callbacks still find it after other entries are removed. Every change calls
 * `rebuildAttachments`, which redraws the tiles and re-runs `updateTrailing`. A send requires
 * every upload to be finished; it hands text, intent and files to the callback, remembers them for
 * `restoreLastSend`, then resets. The voice buttons stay hidden until `ComposerVoice` installs its
 * handlers at the end of construction.
 */
#include "components/chat/custom_chat_box.h"

#include "app/components/chat/import_vornbook_modal.h"

#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "components/chat/attachment_tile.h"
#include "components/chat/chat_icon_button.h"
#include "components/chat/chat_import.h"
#include "components/chat/chat_session.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/chat_texts.h"
#include "components/chat/chat_uploader.h"
#include "components/chat/composer_suggestions.h"
#include "components/chat/composer_voice.h"
#include "components/chat/pasted_pictures.h"
#include "components/chat/live_voice_widgets.h"
#include "components/chat/pulsing_mic_button.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/text_controller.h"
#include "plugins/clipboard/client/clipboard.h"
#include "plugins/file_selector/client/file_selector.h"
#include "plugins/image_picker/client/image_picker.h"

#include <QUrl>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcComposer, "vornix.composer")

namespace {

// Accent colour, as ARGB, shared by the spinner, the send circle and the live button.
constexpr QRgb kBlue = 0xFF327EFA;

bool isLink(const QString& text) { return text.startsWith(u"http://"_s) || text.startsWith(u"https://"_s); }

// The input box: surface, one-pixel border, rounded corners.
class InputBox : public QWidget {
public:
    explicit InputBox(QWidget* parent) : QWidget(parent) {}
    // Repaints at once, so `applyColors` can change the radius on entering or leaving dictation
    // and see it immediately.
    void setLook(const QColor& fill, const QColor& border, qreal radius) {
        _fill = fill;
        _border = border;
        _radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_border, 1));
        p.setBrush(_fill);
        // The half-pixel inset puts the one-pixel pen on whole pixels, so the border is neither
        // blurred nor clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    }

private:
    QColor _fill, _border;
    // Used until `applyColors` sets the look: 24 while dictating or live, 32 otherwise.
    qreal _radius = 32;
};

// A text that reacts to a tap ("Clear all").
class TapLabel : public QLabel {
public:
    TapLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Fires on release of the left button only; an empty callback makes the tap do nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

CustomChatBox::CustomChatBox(kit::TextController* controller, bool isSending, bool isDark,
                             IntentNotifier* intentNotifier, SendCallback onSend, bool isImageMode, QWidget* parent)
    : QWidget(parent), _controller(controller), _isSending(isSending), _isDark(isDark),
      _intentNotifier(intentNotifier), _onSend(std::move(onSend)), _isImageMode(isImageMode) {
    // Image mode always starts on "create_image", whatever the notifier holds; otherwise the
    // notifier's current choice is taken, or none without a notifier.
    _selectedIntent = isImageMode ? std::optional<QString>(u"create_image"_s)
                                  : (intentNotifier ? intentNotifier->value() : std::nullopt);
    if (_intentNotifier)
        connect(_intentNotifier, &kit::ProviderNode::changed, this, &CustomChatBox::onIntentNotifierChanged);

    // As high as its content: the page's list takes the rest.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);  // the note under the box wraps on narrow windows
    setSizePolicy(policy);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    // The suggestions' place (empty until they are shown).
    _suggestionSlot = new QWidget(this);
    auto* slotLayout = new QVBoxLayout(_suggestionSlot);
    slotLayout->setContentsMargins(0, 0, 0, 12);
    // Stays hidden until `setSuggestionPanel` puts a panel in it.
    _suggestionSlot->hide();
    _column->addWidget(_suggestionSlot);

    // Above the box: the wide waveform while the assistant speaks in a live session.
    _liveWaveform = new LiveWaveform(this);
    _column->addWidget(_liveWaveform);

    auto* box = new InputBox(this);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // `applyColors` casts `_box` back to `InputBox`, so it must stay one.
    _box = box;
    // The box holds either the input form or, in a live session, the live row.
    auto* boxStack = new QVBoxLayout(_box);
    boxStack->setContentsMargins(0, 0, 0, 0);
    boxStack->setSpacing(0);
    _inputForm = new QWidget(_box);
    boxStack->addWidget(_inputForm);
    // The stop button goes through `_toggleLive`, which is empty until the voice handlers are set;
    // until then the tap does nothing.
    _liveForm = new LiveForm([this] {
        if (_toggleLive) _toggleLive();
    }, _box);
    _liveForm->setContentsMargins(0, 12, 0, 12);
    _liveForm->hide();
    boxStack->addWidget(_liveForm);
    auto* boxColumn = new QVBoxLayout(_inputForm);
    boxColumn->setContentsMargins(16, 12, 12, 10);
    boxColumn->setSpacing(6);

    // Attachments: "Uploads", "Clear all" and the tiles.
    _attachmentsArea = new QWidget(_box);
    auto* areaColumn = new QVBoxLayout(_attachmentsArea);
    areaColumn->setContentsMargins(0, 0, 0, 4);
    areaColumn->setSpacing(6);
    auto* header = new QHBoxLayout;
    _uploadsLabel = new QLabel(u"Uploads"_s, _attachmentsArea);
    QFont hf = _uploadsLabel->font();
    hf.setPixelSize(11);
    hf.setWeight(QFont::Bold);
    _uploadsLabel->setFont(hf);
    header->addWidget(_uploadsLabel);
    header->addStretch(1);
    // Clearing cancels running uploads and releases pasted copies, the same as removing each tile.
    _clearAll = new TapLabel(u"Clear all"_s, [this] { clearAttachments(); }, _attachmentsArea);
    QFont cf = hf;
    cf.setWeight(QFont::DemiBold);
    _clearAll->setFont(cf);
    header->addWidget(_clearAll);
    areaColumn->addLayout(header);
    auto* scroller = new QScrollArea(_attachmentsArea);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One row of tiles plus two pixels; with the vertical bar off, the tiles scroll sideways only.
    scroller->setFixedHeight(AttachmentTile::kSide + 2);
    scroller->setWidgetResizable(true);
    scroller->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* strip = new QWidget;
    _tilesRow = new QHBoxLayout(strip);
    _tilesRow->setContentsMargins(0, 0, 0, 0);
    _tilesRow->setSpacing(8);
    // This stretch must stay the last item: `rebuildAttachments` deletes everything before it and
    // inserts the tiles in front of it, which keeps them left-aligned.
    _tilesRow->addStretch(1);
    scroller->setWidget(strip);
    areaColumn->addWidget(scroller);
    _attachmentsArea->hide();
    boxColumn->addWidget(_attachmentsArea);

    _field = new ChatTextField(controller, _box);
    _field->setPlaceholderText(chatText(this, u"ask_anything"));
    QFont ff = AppTheme::current().font(14.5);
    _field->setFont(ff);
    connect(_field, &ChatTextField::sendRequested, this, &CustomChatBox::handleSend);
    // Both pastes go through the clipboard bridge, which answers whatever state the clipboard is in
    // (empty, or left by an owner that has quit) with a picture, a text or nothing.
    connect(_field, &ChatTextField::pasteShortcut, this, [this] {
        // `self` is a parameter, not a capture, so it is copied into the coroutine frame and
        // outlives the temporary lambda object.
        auto job = [](CustomChatBox* self) -> QCoro::Task<> {
            auto guard = kit::alive(self);
            // The shortcut pastes both, text first; the guard skips the picture if the composer
            // was destroyed while the text was read.
            co_await self->pasteClipboardText();
            if (guard) co_await self->pasteClipboardImage();
        };
        kit::detach(job(this));
    });
    connect(_field, &ChatTextField::pasteFromMenu, this, [this] {
        auto job = [](CustomChatBox* self) -> QCoro::Task<> {
            auto guard = kit::alive(self);
            // The menu paste prefers a picture and reads text only when no picture was added.
            const bool added = co_await self->pasteClipboardImage();
            if (guard && !added) co_await self->pasteClipboardText();
        };
        kit::detach(job(this));
    });
    if (controller)
        connect(controller, &kit::TextController::textChanged, this, [this](const QString& text) {
            // Every edit re-decides the trailing buttons, so typing the first character swaps the
            // voice buttons for send.
            updateTrailing();
            Q_EMIT textEdited(text);
        });
    ComposerSuggestions::attach(this, controller);

    _spinner = new kit::ProgressRing(18, 2, QColor::fromRgba(kBlue), _box);
    _send = new ChatIconButton(u":/svgs/chat/send.svg"_s, 15, Qt::white, 30, _box);
    _send->setCircle(QColor::fromRgba(kBlue));
    _send->setObjectName(u"send"_s);
    connect(_send, &QAbstractButton::clicked, this, &CustomChatBox::handleSend);
    // The plain microphone and the pulsing one both call the same toggle; `updateTrailing` shows
    // at most one of them.
    _mic = new ChatIconButton(u":/svgs/chat/mic.svg"_s, 18, QColor(0x94A3B8), 30, _box);
    _mic->setObjectName(u"mic"_s);
    connect(_mic, &QAbstractButton::clicked, this, [this] {
        if (_toggleListening) _toggleListening();
    });
    _live = new ChatIconButton(u":/svgs/chat/live.svg"_s, 13, QColor::fromRgba(kBlue), 24, _box);
    _live->setCircle(QColor(0, 0, 0, 0), QColor(0x60A5FA), 1);
    _live->setObjectName(u"live"_s);
    connect(_live, &QAbstractButton::clicked, this, [this] {
        if (_toggleLive) _toggleLive();
    });
    _pulsingMic = new PulsingMicButton([this] {
        if (_toggleListening) _toggleListening();
    }, _box);
    _pulsingMic->setObjectName(u"pulsingMic"_s);
    _pulsingMic->hide();
    // All five trailing buttons share this row; `updateTrailing` decides which are visible for the
    // current state.
    auto* trailing = new QHBoxLayout;
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    trailing->addWidget(_mic);
    trailing->addWidget(_pulsingMic);
    trailing->addWidget(_live);
    trailing->addWidget(_spinner);
    trailing->addWidget(_send);

    if (isImageMode) {
        // Image mode puts the picture button, the field and the trailing buttons on one row, with
        // no plus button.
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        _picture = new ChatIconButton(u":/svgs/chat/photo.svg"_s, 20, QColor(0x94A3B8), 30, _box);
        // Source 0 is the gallery.
        connect(_picture, &QAbstractButton::clicked, this, [this] { kit::detach(pickImages(0)); });
        row->addWidget(_picture, 0, Qt::AlignBottom);
        row->addWidget(_field, 1);
        row->addLayout(trailing);
        boxColumn->addLayout(row);
    } else {
        // The other layout gives the field its own row above the plus button and the trailing
        // buttons.
        boxColumn->addWidget(_field);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        _plus = new ChatIconButton(u":/svgs/chat/plus.svg"_s, 18, QColor(0x94A3B8), 30, _box);
        _plus->setObjectName(u"add"_s);
        connect(_plus, &QAbstractButton::clicked, this, &CustomChatBox::showPlusMenu);
        row->addWidget(_plus);
        row->addStretch(1);
        row->addLayout(trailing);
        boxColumn->addLayout(row);
    }
    _column->addWidget(_box);
    _column->addSpacing(16);
    _note = new QLabel(chatText(this, u"note_ai_can_make_mistakes"), this);
    _note->setAlignment(Qt::AlignCenter);
    _note->setWordWrap(true);
    QFont nf = _note->font();
    nf.setPixelSize(10);
    _note->setFont(nf);
    _column->addWidget(_note);

    // Colours are applied before the first `updateTrailing`, so the box has its look and radius
    // before it is shown.
    applyColors();
    updateTrailing();
    new ComposerVoice(this, controller);  // sets the voice handlers
}

CustomChatBox::~CustomChatBox() {
    // Uploads still running belong to nobody once the composer is gone.
    for (Attachment& a : _attachments)
        if (a.cancelUpload) a.cancelUpload();
}

QAbstractButton* CustomChatBox::sendButton() const { return _send; }
QAbstractButton* CustomChatBox::addButton() const { return _plus; }

// Example: uid "u1", uuid "abc", name "a.png" give "uploads/u1/abc_a.png". The name is used as
// given.
QString CustomChatBox::uploadPath(const QString& uid, const QString& uuid, const QString& name) {
    return u"uploads/"_s + uid + u'/' + uuid + u'_' + name;
}

void CustomChatBox::setSending(bool isSending) {
    // An unchanged value returns early, without redoing the trailing buttons.
    if (_isSending == isSending) return;
    _isSending = isSending;
    updateTrailing();
}

void CustomChatBox::setDark(bool isDark) {
    if (_isDark == isDark) return;
    _isDark = isDark;
    applyColors();
    // Tiles take the dark flag only when they are built, so they are rebuilt to follow the new
    // look.
    rebuildAttachments();
}

void CustomChatBox::applyColors() {
    auto* box = static_cast<InputBox*>(_box);
    box->setLook(_isDark ? QColor(0x1A222D) : QColor(Qt::white), _isDark ? QColor(0x263241) : QColor(0xE2E8F0),
                 _dictating || _liveMode ? 24 : 32);
    _liveForm->setDark(_isDark);
    _liveWaveform->setDark(_isDark);
    const QColor text = _isDark ? QColor(0xF1F5F9) : QColor(0x0F131A);
    // The hint stays readable on the field in both looks (a faint one all but vanished in dark).
    _field->setTextColor(text, _isDark ? QColor(0x94A3B8) : QColor(0x64748B));
    auto setColor = [](QWidget* w, const QColor& c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, c);
        w->setPalette(pal);
    };
    setColor(_uploadsLabel, text);
    setColor(_clearAll, QColor(0xFF5252));
    setColor(_note, _isDark ? QColor(0x94A3B8) : QColor(0x6B7280));
}

// Paints nothing itself: the surface and border are drawn by `InputBox`.
void CustomChatBox::paintEvent(QPaintEvent*) {}

void CustomChatBox::onIntentNotifierChanged() {
    if (!_intentNotifier) return;
    // `resetAfterSend` and `restoreLastSend` block this notifier's signals, so this only runs for
    // a choice made elsewhere.
    const std::optional<QString> value = _intentNotifier->value();
    if (value != _selectedIntent) _selectedIntent = value;
    // Choosing these tools opens the matching picker at once.
    if (value == u"edit_image"_s) kit::detach(pickImages(0));
    else if (value == u"summarize_document"_s) kit::detach(pickDocuments());
}

// An empty function hides its button: no microphone without `toggleListening`, no live button
// without `toggleLive`.
void CustomChatBox::setVoiceHandlers(std::function<void()> toggleListening, std::function<void()> toggleLive) {
    _toggleListening = std::move(toggleListening);
    _toggleLive = std::move(toggleLive);
    updateTrailing();
}

// No early return: each call reapplies the radius and the trailing buttons.
void CustomChatBox::setDictating(bool dictating) {
    _dictating = dictating;
    applyColors();
    updateTrailing();
}

void CustomChatBox::setLive(bool live) {
    if (_liveMode == live) return;
    _liveMode = live;
    // Leaving live mode clears the speaking flag, so the next session starts silent.
    if (!live) _assistantSpeaking = false;
    _inputForm->setVisible(!live);
    _liveForm->setVisible(live);
    _liveForm->setSpeaking(_assistantSpeaking);
    _liveWaveform->setActive(live && _assistantSpeaking);
    applyColors();
}

void CustomChatBox::setAssistantSpeaking(bool speaking) {
    // A speaking report outside live mode is stored as false, so the waveform never runs without
    // the live row.
    _assistantSpeaking = speaking && _liveMode;
    _liveForm->setSpeaking(_assistantSpeaking);
    _liveWaveform->setActive(_assistantSpeaking);
}

void CustomChatBox::setSuggestionPanel(QWidget* panel) {
    auto* slotLayout = static_cast<QVBoxLayout*>(_suggestionSlot->layout());
    // Any previous panel is removed and deleted later, so the slot holds at most one panel. A null
    // panel leaves the slot empty and hidden.
    while (QLayoutItem* item = slotLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (panel) slotLayout->addWidget(panel);
    _suggestionSlot->setVisible(panel != nullptr);
}

void CustomChatBox::updateTrailing() {
    const bool hasText = _controller && !_controller->text().isEmpty();  // blanks count
    // Priority order: dictation, then sending, then content, then voice. Example: dictating with
    // text shows the pulsing microphone; sending with attachments shows the spinner. Text of only
    // spaces shows send, but `handleSend` trims it and does nothing unless there are attachments.
    if (_dictating) _trailing = Trailing::Dictation;
    else if (_isSending) _trailing = Trailing::Spinner;
    else if (hasText || !_attachments.isEmpty()) _trailing = Trailing::Send;
    else _trailing = Trailing::Voice;
    _spinner->setVisible(_trailing == Trailing::Spinner);
    _send->setVisible(_trailing == Trailing::Send);
    // The voice buttons are there once the voice modes are.
    _mic->setVisible(_trailing == Trailing::Voice && bool(_toggleListening));
    _pulsingMic->setVisible(_trailing == Trailing::Dictation);
    // Image mode never shows the live button.
    _live->setVisible(_trailing == Trailing::Voice && !_isImageMode && bool(_toggleLive));
}

// --- Sending -----------------------------------------------------------------------------------

void CustomChatBox::handleSend() {
    if (_dictating && _toggleListening) _toggleListening();  // the send goes on without waiting
    // The trimmed text is what is sent; the untrimmed text is what is kept for restoring.
    const QString text = _controller ? _controller->text().trimmed() : QString();
    for (const Attachment& a : _attachments) {
        // A single unfinished upload stops the whole send with a warning; the text and attachments
        // stay as they are.
        if (!a.isDone) {
            ToastService::show(this, u"Please wait for files to finish uploading."_s, std::nullopt, ToastType::warning);
            return;
        }
    }
    if (text.isEmpty() && _attachments.isEmpty()) return;
    QStringList files;
    // Each file is its web address when it has one (uploaded files and links), otherwise its local
    // path.
    for (const Attachment& a : _attachments) files << (a.url.isEmpty() ? a.path : a.url);
    // The attachments kept here are all finished, so `restoreLastSend` can re-add them without
    // uploading again.
    _lastSend = LastSend{_controller ? _controller->text() : QString(), _selectedIntent, _attachments};
    const auto intent = _selectedIntent;
    // The send callback may destroy the composer; the reset runs only if it is still alive.
    auto guard = kit::alive(this);
    if (_onSend) _onSend(text, intent, files);
    if (!guard) return;
    // The field's text is not cleared here; the send callback has the controller for that.
    resetAfterSend();
}

void CustomChatBox::resetAfterSend() {
    _attachments.clear();
    _selectedIntent = _isImageMode ? std::optional<QString>(u"create_image"_s) : std::nullopt;
    if (_intentNotifier) {
        const QSignalBlocker block(_intentNotifier);  // the reset is not a new choice of tool
        _intentNotifier->set(_selectedIntent);
    }
    setSuggestionPanel(nullptr);
    rebuildAttachments();
}

void CustomChatBox::restoreLastSend() {
    // `_lastSend` is used once: it is emptied before restoring, so a second call does nothing
    // until the next send.
    if (!_lastSend) return;
    LastSend last = std::move(*_lastSend);
    _lastSend.reset();
    // The old text comes back only into a blank field, so nothing typed since the send is
    // overwritten.
    if (_controller && _controller->text().trimmed().isEmpty()) _controller->setText(last.text);
    if (!_isImageMode && last.intent) {
        _selectedIntent = last.intent;
        if (_intentNotifier) {
            const QSignalBlocker block(_intentNotifier);
            _intentNotifier->set(last.intent);
        }
    }
    for (Attachment& a : last.attachments) {
        // A kept entry is skipped when an equal one is already listed: same web address, or, for
        // entries without one, the same path.
        const bool known = std::any_of(_attachments.cbegin(), _attachments.cend(), [&](const Attachment& b) {
            return (!a.url.isEmpty() && b.url == a.url) || (a.url.isEmpty() && b.path == a.path);
        });
        if (known) continue;
        // Fresh keys keep restored entries from clashing with keys already in the list.
        a.key = _nextKey++;
        // Restored entries were finished at send time, so there is no upload to cancel.
        a.cancelUpload = nullptr;
        _attachments.append(a);
    }
    rebuildAttachments();
}

// --- Attachments -------------------------------------------------------------------------------

int CustomChatBox::indexOf(quint64 key) const {
    // Returns -1 once the entry is gone; `removeAttachment` ignores -1, so late tile signals do
    // nothing.
    for (int i = 0; i < _attachments.size(); ++i)
        if (_attachments[i].key == key) return i;
    return -1;
}

void CustomChatBox::addAttachment(const QString& pathOrLink, const QString& name) {
    // A link needs no upload: it is added already done, at 100 percent.
    if (isLink(pathOrLink)) {
        Attachment a;
        a.key = _nextKey++;
        a.name = name;
        a.progress = 100;
        a.isDone = true;
        a.url = pathOrLink;
        _attachments.append(a);
        rebuildAttachments();
        return;
    }
    // Anything else is a local file, uploaded as a picture tile (`isDoc` false).
    uploadFile(pathOrLink, name, false);
}

void CustomChatBox::addVornBookSources(const QList<QVariantMap>& sources) {
    QList<Attachment> added;
    // Duplicates are checked against both the current list and this batch, by address or by name.
    // Example: two sources without a title both become "Document.pdf", so the second is skipped.
    auto seen = [&](const QString& url, const QString& name) {
        auto match = [&](const Attachment& a) { return a.url == url || a.name == name; };
        return std::any_of(_attachments.cbegin(), _attachments.cend(), match) ||
               std::any_of(added.cbegin(), added.cend(), match);
    };
    for (const QVariantMap& source : sources) {
        QString name = source.contains(u"title"_s) && !source.value(u"title"_s).isNull()
                           ? source.value(u"title"_s).toString()
                           : u"Document"_s;
        // The test is case-sensitive: "Report.PDF" becomes "Report.PDF.pdf".
        if (!name.endsWith(u".pdf"_s)) name += u".pdf"_s;
        QString url = source.value(u"pdfUrl"_s).toString();
        // `pdfUrl` is preferred; `url` is used only when it is empty.
        if (url.isEmpty()) url = source.value(u"url"_s).toString();
        // Only web addresses become attachments: a notebook can hold anything in its fields.
        const QString scheme = QUrl(url).scheme().toLower();
        if ((scheme != u"http"_s && scheme != u"https"_s) || seen(url, name)) continue;
        Attachment a;
        a.key = _nextKey++;
        a.name = name;
        a.url = url;
        a.progress = 100;
        a.isDone = true;
        a.isDoc = true;
        added.append(a);
    }
    // Nothing is rebuilt or signalled when every source was skipped.
    if (added.isEmpty()) return;
    _attachments.append(added);
    rebuildAttachments();
}

void CustomChatBox::removeAttachment(int index) {
    if (index < 0 || index >= _attachments.size()) return;
    // The cancel function is moved out, so it runs only once; if it throws, the error is logged
    // and the entry is still removed.
    if (auto cancel = std::move(_attachments[index].cancelUpload)) {
        try {
            cancel();
        } catch (...) {
            qCDebug(lcComposer).noquote() << "Error cancelling upload task: " << kit::Error::current().text();
        }
    }
    PastedPictures::release(_attachments[index].path);
    _attachments.removeAt(index);
    rebuildAttachments();
}

void CustomChatBox::clearAttachments() {
    for (Attachment& a : _attachments) {
        if (auto cancel = std::move(a.cancelUpload)) {
            try {
                cancel();
            } catch (...) {
                qCDebug(lcComposer).noquote() << "Error cancelling upload task: " << kit::Error::current().text();
            }
        }
        PastedPictures::release(a.path);
    }
    _attachments.clear();
    rebuildAttachments();
}

void CustomChatBox::rebuildAttachments() {
    // Everything except the trailing stretch is removed; `deleteLater` lets a tile whose own
    // remove signal led here finish returning.
    while (_tilesRow->count() > 1) {
        QLayoutItem* item = _tilesRow->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < _attachments.size(); ++i) {
        const Attachment& a = _attachments[i];
        auto* tile = new AttachmentTile(a.isDoc, a.url.isEmpty() ? a.path : a.url, _isDark);
        // The names follow positions, so they shift after each removal.
        tile->setObjectName(u"attachment_"_s + QString::number(i));
        tile->setProgress(a.progress, a.isDone);
        const quint64 key = a.key;
        // The tile captures the key, not the index: indices shift as entries are removed, and a
        // stale tile then finds -1 and does nothing.
        connect(tile, &AttachmentTile::removeRequested, this, [this, key] { removeAttachment(indexOf(key)); });
        _tilesRow->insertWidget(i, tile);
    }
    _attachmentsArea->setVisible(!_attachments.isEmpty());
    // "Clear all" appears only for two or more attachments.
    _clearAll->setVisible(_attachments.size() >= 2);
    updateTrailing();
    Q_EMIT attachmentsChanged();
}

void CustomChatBox::uploadFile(const QString& path, const QString& name, bool isDoc) {
    const QString uid = signedInUid();
    // Without a signed-in user nothing is added, and the local file is released at once.
    if (uid.isEmpty()) {
        qCDebug(lcComposer).noquote() << "No authenticated user session.";
        PastedPictures::release(path);
        return;
    }
    Attachment a;
    a.key = _nextKey++;
    a.path = path;
    a.name = name;
    a.isDoc = isDoc;
    _attachments.append(a);
    rebuildAttachments();
    // The entry is listed before the upload starts, so its tile shows at zero progress and the
    // send stays blocked until `isDone`.
    kit::detach(runUpload(a.key, path, name));
}

void CustomChatBox::failUpload(quint64 key, const QString& name, const QString& error) {
    qCDebug(lcComposer).noquote() << "Error uploading file to Firebase Storage: " << error;
    // The toast is shown even if the entry was removed meanwhile.
    ToastService::show(this, u"Failed to upload "_s + name + u": "_s + error, std::nullopt, ToastType::error);
    const int i = indexOf(key);
    if (i < 0) return;
    PastedPictures::release(_attachments[i].path);
    // Called from the task's failed signal: the cancel function, which holds the task, is released
    // on the next turn rather than inside that signal.
    QTimer::singleShot(0, [keep = std::move(_attachments[i].cancelUpload)] {});
    _attachments.removeAt(i);
    rebuildAttachments();
}

// The path and name are taken by value, since the coroutine must not hold references to the
// caller's strings.
QCoro::Task<> CustomChatBox::runUpload(quint64 key, QString path, QString name) {
    ChatUploader* uploader = chatUploader();
    if (!uploader) {
        failUpload(key, name, u"not connected"_s);
        co_return;
    }
    const QString storagePath =
        uploadPath(signedInUid(), QUuid::createUuid().toString(QUuid::WithoutBraces), name);
    std::shared_ptr<UploadTask> task;
    try {
        task = uploader->start(path, storagePath);
    } catch (...) {
        failUpload(key, name, kit::Error::current().text());
        co_return;
    }
    if (!task) {
        failUpload(key, name, u"not connected"_s);
        co_return;
    }
    const int at = indexOf(key);
    // If the entry was removed while the task was being started, the task is cancelled and not
    // tracked.
    if (at < 0) {
        task->cancel();
        co_return;
    }
    // This function holds a shared pointer to the task, so the task stays alive after this
    // coroutine returns, until the entry lets go of the function.
    _attachments[at].cancelUpload = [task] { task->cancel(); };
    connect(task.get(), &UploadTask::progress, this, [this, key](qint64 done, qint64 total) {
        const int i = indexOf(key);
        if (i < 0) return;
        // Example: 512 of 2048 bytes gives 25; a total of 0 gives 0; the result is clamped to
        // 0..100. An unchanged percent skips the rebuild.
        const int percent = total > 0 ? int(qBound(qint64(0), done * 100 / total, qint64(100))) : 0;
        if (_attachments[i].progress == percent) return;
        _attachments[i].progress = percent;
        rebuildAttachments();
    });
    connect(task.get(), &UploadTask::finished, this, [this, key](const QString& url) {
        const int i = indexOf(key);
        if (i < 0) return;
        _attachments[i].progress = 100;
        _attachments[i].isDone = true;
        _attachments[i].url = url;
        PastedPictures::release(_attachments[i].path);  // uploaded: the local copy has served
        // The task is reporting right now: it is let go on the next turn, not inside its own signal.
        QTimer::singleShot(0, [keep = std::move(_attachments[i].cancelUpload)] {});
        // The entry no longer has anything to cancel, so removing it later does not touch the
        // finished task.
        _attachments[i].cancelUpload = nullptr;
        rebuildAttachments();
    });
    connect(task.get(), &UploadTask::failed, this, [this, key, name](const QString& error) {
        qCDebug(lcComposer).noquote() << "Upload process error: " << error;
        failUpload(key, name, error);
    });
    co_return;
}

// --- Pickers and paste -------------------------------------------------------------------------

void CustomChatBox::showPlusMenu() {
    auto job = [](CustomChatBox* self) -> QCoro::Task<> {
        const bool dark = self->_isDark;
        // The menu actions run later, from the modal, when the composer may be gone; each one
        // checks `weak` first.
        QPointer<CustomChatBox> weak(self);
        ChatImport::Actions actions;
        actions.pickPictures = [weak](ChatImport::PictureSource source) {
            if (weak) kit::detach(weak->pickImages(source == ChatImport::PictureSource::Camera ? 1 : 0));
        };
        actions.pickDocuments = [weak] {
            if (weak) kit::detach(weak->pickDocuments());
        };
        // Drive documents use the same local file dialog.
        actions.pickDriveDocuments = actions.pickDocuments;
        actions.pickVornBook = [weak] {
            if (weak) weak->pickVornBook();
        };
        // The camera entry only where there is a camera to take the photo with.
        try {
            // If the check throws, the camera flag stays at its default value.
            actions.camera = co_await plugins::image_picker::ImagePicker::hasCamera();
        } catch (...) {
            qCDebug(lcComposer).noquote() << "Error looking for a camera: " << kit::Error::current().text();
        }
        if (!weak) co_return;
        // Named before the wait: g++ 12 frees a capturing lambda built inside a co_await twice.
        ModalService::Builder content = [dark, actions](QWidget*) mutable {
            // The close action needs the menu, which exists only after the actions are copied into
            // it. The shared holder is filled in afterwards, and the `QPointer` turns null if the
            // menu is destroyed, so a late close does nothing.
            auto holder = std::make_shared<QPointer<QWidget>>();
            actions.close = [holder] {
                if (*holder) ModalService::close(*holder);
            };
            auto* menu = new ChatImport(dark, actions);
            *holder = menu;
            return static_cast<QWidget*>(menu);
        };
        const QColor background = dark ? QColor(0x131720) : QColor(Qt::white);
        co_await ModalService::show(self, std::move(content), 460, background);
    };
    kit::detach(job(this));
}

QCoro::Task<> CustomChatBox::pickImages(int source) {
    namespace picker = plugins::image_picker;
    auto guard = kit::alive(this);
    // Single picks (the camera, the gallery's fallback) are bounded; the gallery's own pick is not.
    const picker::ImageBound single{1024, 1024};
    // Source 1 is the camera; any other value uses the gallery.
    if (source == 1) {
        try {
            const QString path = co_await picker::ImagePicker::pickImage(picker::ImageSource::Camera, single);
            if (guard && !path.isEmpty()) uploadFile(path, QFileInfo(path).fileName(), false);
        } catch (...) {
            qCDebug(lcComposer).noquote() << "Error picking image: " << kit::Error::current().text();
        }
        co_return;
    }
    // The fallback runs only when the multi-pick throws; an empty result, such as a cancelled
    // pick, does not fall back.
    bool fallBack = false;
    try {
        const picker::ImageBound unbounded;
        const QStringList paths = co_await picker::ImagePicker::pickMultiImage(unbounded);
        if (!guard) co_return;
        // Each file is named by the last part of its path.
        for (const QString& path : paths) uploadFile(path, path.section(u'/', -1), false);
    } catch (...) {
        qCDebug(lcComposer).noquote() << "Error picking image: " << kit::Error::current().text();
        fallBack = true;
    }
    if (!fallBack || !guard) co_return;
    try {
        const QString path = co_await picker::ImagePicker::pickImage(picker::ImageSource::Gallery, single);
        if (guard && !path.isEmpty()) uploadFile(path, QFileInfo(path).fileName(), false);
    } catch (...) {
        qCDebug(lcComposer).noquote() << "Fallback error picking image: " << kit::Error::current().text();
    }
}

QCoro::Task<> CustomChatBox::pickDocuments() {
    namespace files = plugins::file_selector;
    auto guard = kit::alive(this);
    try {
        // Each chosen file is uploaded as a document tile; empty paths are skipped.
        const files::DialogOptions anyFile;  // every type, several at once
        const QStringList paths = co_await files::FileSelector::openFiles(anyFile);
        if (!guard) co_return;
        for (const QString& path : paths)
            if (!path.isEmpty()) uploadFile(path, QFileInfo(path).fileName(), true);
    } catch (...) {
        qCDebug(lcComposer).noquote() << "Error picking document: " << kit::Error::current().text();
    }
}

void CustomChatBox::pickVornBook() {
    // The notebooks belong to an account: without one there is nothing to list.
    if (signedInUid().isEmpty()) return;
    QPointer<CustomChatBox> self(this);
    // The modal can outlive the composer, so the callback holds a `QPointer` and drops the sources
    // once the composer is gone.
    kit::detach(ImportVornbookModal::show(this, [self](const QList<QVariantMap>& sources) {
        if (self) self->addVornBookSources(sources);
    }));
}

QCoro::Task<bool> CustomChatBox::pasteClipboardText() {
    auto guard = kit::alive(this);
    try {
        const QString text = co_await plugins::clipboard::Clipboard::getText();
        // Returns true only when text was inserted; an empty clipboard, a destroyed composer or an
        // error gives false.
        if (text.isEmpty() || !guard) co_return false;
        // Inserted at the cursor, so it does not replace the rest of the field.
        _field->insertPlainText(text);
        co_return true;
    } catch (...) {
        qCDebug(lcComposer).noquote() << "Error reading clipboard text: " << kit::Error::current().text();
    }
    co_return false;
}

QCoro::Task<bool> CustomChatBox::pasteClipboardImage() {
    auto guard = kit::alive(this);
    try {
        const QByteArray png = co_await plugins::clipboard::Clipboard::getImage();
        if (png.isEmpty() || !guard) co_return false;
        // A second paste within the same millisecond must not overwrite the first one's file.
        qint64 stamp = QDateTime::currentMSecsSinceEpoch();
        while (QFileInfo::exists(QDir(PastedPictures::folder()).filePath(u"pasted_image_%1.png"_s.arg(stamp)))) ++stamp;
        const QString path = PastedPictures::save(png, stamp);
        // The saved path is not a link, so `addAttachment` uploads it as a picture; the local copy
        // is released once the upload finishes or fails.
        addAttachment(path, QFileInfo(path).fileName());
        co_return true;
    } catch (...) {
        qCDebug(lcComposer).noquote() << "Error reading clipboard image: " << kit::Error::current().text();
    }
    co_return false;
}
