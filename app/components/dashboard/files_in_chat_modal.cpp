/*
 * Lists the files of one thread in a modal, split into generated and uploaded sections, each file
 * with a download button. FilesPanel opens a live Firestore listener on the thread's chats,
 * ordered by createdAt and capped at chat_files::kMessageLimit. Each snapshot goes through
 * chat_files::collectFiles, and the list is rebuilt while the scroll position is kept. A progress
 * ring shows until the first snapshot, and a listener error replaces the body with failure text. A
 * download either opens a URL or hands a byte-building task to answer_cards::startDownload.
 */
#include "app/components/dashboard/files_in_chat_modal.h"

#include "app/components/chat/cards/generated_file_download.h"
#include "app/components/chat/cards/pdf_document_card.h"
#include "app/components/chat/chat_icon_button.h"
#include "app/components/chat/open_url.h"
#include "app/components/dashboard/chat_files.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/services/modal_service.h"
#include "app/theme/responsive.h"
#include "kit/async/task.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

Q_LOGGING_CATEGORY(lcFilesInChat, "vornix.files_in_chat")

namespace {

// Plain-text format keeps any markup in the text from being interpreted. The colour comes from the
// stylesheet, over a transparent background.
QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight, const QString& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour));
    return label;
}

// Saves or opens one file. Once the dialog is gone nothing is said.
void download(QWidget* panel, const chat_files::FileItem& item) {
    // A URL takes precedence and is opened directly; stored content is used only when there is no
    // URL.
    if (!item.url.isEmpty()) {
        openUrl(item.url);
        return;
    }
    // An item with neither a URL nor content has nothing to save.
    if (item.content.isEmpty()) return;
    const chat_files::DocumentFile file = chat_files::documentFile(item);
    answer_cards::Download d;
    // A PDF is rendered on a worker from the title and extracted text only when the download runs.
    // Other files hand back their bytes as they are.
    if (file.pdf) {
        d.build = [title = item.name, text = file.pdfText]() -> QCoro::Task<QByteArray> {
            kit::pdf::Document doc = PDFDocumentCard::document(title, text);
            auto build = kit::pdf::buildOnWorker(std::move(doc));
            const kit::pdf::Result pdf = co_await build;
            co_return pdf.bytes;
        };
    } else {
        d.build = [bytes = file.bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
    }
    d.fileName = file.fileName;
    d.subject = item.name;
    d.pdf = file.pdf;
    // The success toast is the file name followed by the localized download text. If saving fails,
    // the raw content goes to the clipboard with a fixed English toast.
    d.successToast = item.name + u' ' + dashboardText(panel, u"download_file");
    d.fallbackText = item.content;
    d.fallbackToast = u"Content copied to clipboard"_s;
    answer_cards::startDownload(panel, std::move(d));
}

// One file: its type's picture, the name on one line, "TYPE • size", and the download button.
class FileCard : public QWidget {
public:
    // The name, type and size are also set as dynamic properties on the card.
    FileCard(const chat_files::FileItem& item, bool dark, std::function<void()> onDownload, QWidget* parent)
        : QWidget(parent), _dark(dark) {
        setObjectName(u"FileCard"_s);
        setProperty("fileName", item.name);
        setProperty("fileType", item.type);
        setProperty("fileSize", item.size);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setFixedSize(36, 36);
        icon->setPixmap(kit::SvgIcon::render(chat_files::iconFor(item.type), QSize(36, 36), QColor(), devicePixelRatioF()));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new kit::ElidedLabel(item.name, this);
        name->setObjectName(u"FileName"_s);
        name->setTextFormat(Qt::PlainText);   // names come from answers and uploads
        QFont nf = name->font();
        nf.setPixelSize(14);   // 13.5 on the pixel grid
        nf.setWeight(QFont::DemiBold);
        name->setFont(nf);
        name->setStyleSheet(dark ? u"color: #F1F5F9;"_s : u"color: #0F172A;"_s);
        texts->addWidget(name);
        // Cut to the card's width like the name: a long type must never push the button out.
        auto* details = new kit::ElidedLabel(item.type + u" \u2022 "_s + item.size, this);
        details->setObjectName(u"FileDetails"_s);
        details->setTextFormat(Qt::PlainText);
        QFont df = details->font();
        df.setPixelSize(12);
        df.setWeight(QFont::Normal);
        details->setFont(df);
        details->setStyleSheet(u"color: %1; background: transparent;"_s.arg(dark ? u"#94A3B8"_s : u"#627188"_s));
        texts->addWidget(details);
        row->addLayout(texts, 1);
        // The download button uses a fixed blue icon on a circle tinted for the theme.
        auto* get = new ChatIconButton(u":/svgs/dashboard/download.svg"_s, 18, QColor(0x327EFA), 36, this);
        get->setObjectName(u"FileDownload"_s);
        get->setCircle(dark ? QColor(50, 126, 250, 40) : QColor(0xEBF2FF));
        get->setCursor(Qt::PointingHandCursor);
        get->setToolTip(dashboardText(parent, u"download_file"));
        // The callback is moved into the click handler, so each card owns its own copy.
        connect(get, &QAbstractButton::clicked, this, [onDownload = std::move(onDownload)] { onDownload(); });
        row->addWidget(get);
    }

protected:
    // The half-pixel inset puts the one-pixel border on whole pixels, around a card rounded at 16.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_dark ? QColor(0x334155) : QColor(0xE2E8F0), 1));
        p.setBrush(_dark ? QColor(0x0F172A) : QColor(0xFFFFFF));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    bool _dark;
};

class FilesPanel : public QWidget {
public:
    // The panel is capped at 85% of the window height on a narrow screen and 70% otherwise, with
    // 800 assumed when there is no window. A 1000-high desktop window gives 700.
    FilesPanel(QWidget* ctx, QString ownerId, QString threadId, QString title, bool dark)
        : _title(std::move(title)), _dark(dark) {
        setObjectName(u"FilesInChatModal"_s);
        const bool narrow = ctx && Responsive::isMobile(ctx);
        const int windowHeight = ctx && ctx->window() ? ctx->window()->height() : 800;
        setMaximumHeight(int(windowHeight * (narrow ? 0.85 : 0.7)));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 12, 0, 12);
        column->setSpacing(0);
        // On a narrow screen a small grab handle sits centred above the header.
        if (narrow) {
            auto* handle = new QWidget(this);
            handle->setFixedSize(40, 4);
            handle->setStyleSheet(dark ? u"background: rgba(255,255,255,0.2); border-radius: 2px;"_s
                                       : u"background: #E2E8F0; border-radius: 2px;"_s);
            column->addWidget(handle, 0, Qt::AlignHCenter);
            column->addSpacing(8);
        }
        auto* header = new QHBoxLayout;
        header->setContentsMargins(20, 8, 20, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(plainLabel(dashboardText(ctx, u"files_in_chat"), 20, QFont::Bold, dark ? u"#F8FAFC"_s : u"#0F172A"_s, this));
        auto* description = plainLabel(dashboardText(ctx, u"files_in_chat_desc"), 13, QFont::Normal,
                                       dark ? u"#94A3B8"_s : u"#627188"_s, this);
        description->setWordWrap(true);
        texts->addWidget(description);
        header->addLayout(texts, 1);
        auto* close = new ChatIconButton(u":/svgs/chat/close.svg"_s, 20, dark ? QColor(0xCBD5E1) : QColor(0x475569), 36, this);
        close->setObjectName(u"FilesClose"_s);
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QAbstractButton::clicked, this, [this] { ModalService::close(this); });
        header->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(header);
        _body = new QVBoxLayout;
        _body->setContentsMargins(0, 0, 0, 0);
        column->addLayout(_body, 1);
        // The loading state is in place before the listener exists, so the first snapshot or error
        // always replaces it.
        showState(u"FilesLoading"_s);
        // Messages are read from users/<ownerId>/threads/<threadId>/chats.
        const QString path = u"users/%1/threads/%2/chats"_s.arg(ownerId, threadId);
        const fs::Query query =
            fs::FirebaseFirestore::instance().collection(path).orderBy(u"createdAt"_s).limit(chat_files::kMessageLimit);
        // Listener callbacks can arrive after the panel is deleted, so both check the QPointer.
        // The error is still logged either way.
        QPointer<FilesPanel> self(this);
        // The registration is held as a member for the panel's lifetime.
        _listener = query.snapshots(
            [self](const fs::QuerySnapshot& snapshot) {
                if (self) self->showFiles(snapshot);
            },
            [self](const fs::FirestoreException& e) {
                qCDebug(lcFilesInChat).noquote() << "Files could not be read: " + e.message;
                if (self) self->showState(u"FilesError"_s);
            });
    }

private:
    // Widgets are deleted later, not at once, because this can run inside a listener callback.
    // _scroll is reset so the next snapshot builds a new scroll area.
    void clearBody() {
        while (QLayoutItem* item = _body->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        _scroll = nullptr;
    }
    // The progress circle while the first answer is awaited, or the failure text.
    void showState(const QString& state) {
        clearBody();
        QWidget* shown = nullptr;
        // Any state other than FilesLoading shows the failure text. The state name becomes the
        // shown widget's object name, inside a holder at least 160 high.
        if (state == u"FilesLoading"_s) {
            shown = new kit::ProgressRing(24, 2);
        } else {
            auto* failed = plainLabel(u"Failed to load files"_s, 14, QFont::Normal, _dark ? u"#CBD5E1"_s : u"#475569"_s, this);
            failed->setAlignment(Qt::AlignCenter);
            shown = failed;
        }
        shown->setObjectName(state);
        auto* holder = new QWidget(this);
        holder->setMinimumHeight(160);
        auto* l = new QVBoxLayout(holder);
        l->addWidget(shown, 0, Qt::AlignCenter);
        _body->addWidget(holder);
    }
    // Each snapshot builds a new list widget. An existing scroll area is reused and its offset
    // kept. After a loading or error state _scroll is null, so the body is cleared and a scroll
    // area is made.
    void showFiles(const fs::QuerySnapshot& snapshot) {
        QList<chat_files::StoredMessage> messages;
        for (const fs::DocumentSnapshot& doc : snapshot.docs()) messages.append({doc.id(), doc.data()});
        const chat_files::Files files = chat_files::collectFiles(messages, _title);
        const int keep = _scroll ? _scroll->verticalScrollBar()->value() : 0;
        if (!_scroll) {
            clearBody();
            _scroll = new QScrollArea(this);
            _scroll->setObjectName(u"FilesList"_s);
            _scroll->setFrameShape(QFrame::NoFrame);
            _scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
            _scroll->setWidgetResizable(true);
            _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            _scroll->viewport()->setAutoFillBackground(false);
            _body->addWidget(_scroll);
        }
        auto* list = new QWidget;
        list->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(8);
        addSection(column, u"GeneratedSection"_s, dashboardText(this, u"generated"), files.generated,
                   u":/svgs/generated.svg"_s, dashboardText(this, u"no_files_in_chat"));
        column->addSpacing(12);
        addSection(column, u"UploadedSection"_s, dashboardText(this, u"uploaded"), files.uploaded,
                   u":/svgs/uploaded.svg"_s, dashboardText(this, u"no_files_uploaded_to_this_chat_yet"));
        column->addStretch(1);
        // Setting a new widget makes QScrollArea destroy the previous list.
        _scroll->setWidget(list);
        // The minimum height is the list's own height, capped at max(160, maximum height − 110).
        // With a 700 maximum the cap is 590, so a list of 300 gets 300. With a 200 maximum the cap
        // is 160.
        _scroll->setMinimumHeight(std::min(list->sizeHint().height(), std::max(160, maximumHeight() - 110)));
        // The offset is restored only after the new list is in place, so a live update does not
        // jump to the top.
        _scroll->verticalScrollBar()->setValue(keep);
    }
    // An empty section shows its picture and text under an object name of the section name plus
    // "Empty". Otherwise it shows one card per item.
    void addSection(QVBoxLayout* column, const QString& name, const QString& heading, const QList<chat_files::FileItem>& items,
                    const QString& picture, const QString& emptyText) {
        auto* section = new QWidget;
        section->setObjectName(name);
        auto* l = new QVBoxLayout(section);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        l->addWidget(plainLabel(heading, 14, QFont::DemiBold, _dark ? u"#E2E8F0"_s : u"#334155"_s, section));
        if (items.isEmpty()) {
            auto* empty = new QWidget(section);
            empty->setObjectName(name + u"Empty"_s);
            auto* e = new QVBoxLayout(empty);
            e->setContentsMargins(0, 12, 0, 12);
            e->setSpacing(8);
            auto* art = new QLabel(empty);
            art->setPixmap(kit::SvgIcon::render(picture, QSize(48, 48), QColor(), devicePixelRatioF()));
            e->addWidget(art, 0, Qt::AlignHCenter);
            auto* text = plainLabel(emptyText, 13, QFont::Normal, _dark ? u"#94A3B8"_s : u"#627188"_s, empty);
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            e->addWidget(text);
            l->addWidget(empty);
        }
        QPointer<FilesPanel> self(this);
        for (const chat_files::FileItem& item : items)
            l->addWidget(new FileCard(item, _dark, [self, item] { if (self) download(self, item); }, section));
        column->addWidget(section);
    }

    QString _title;
    bool _dark;
    QVBoxLayout* _body;
    QScrollArea* _scroll = nullptr;
    fs::ListenerRegistration _listener;
};

}  // namespace

// The builder captures its arguments by value, so it can run after the caller's frame has
// returned. The modal is kWidth wide, and the call completes when it closes.
QCoro::Task<> FilesInChatModal::show(QWidget* context, QString ownerId, QString threadId, QString title, bool isDark) {
    ModalService::Builder build = [ownerId, threadId, title, isDark](QWidget* ctx) -> QWidget* {
        return new FilesPanel(ctx, ownerId, threadId, title, isDark);
    };
    auto shown = ModalService::show(context, std::move(build), kWidth);
    co_await shown;
}
