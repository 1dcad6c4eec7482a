/*
 * Maps content segments to their card widgets, and installs that mapping into the shared hooks of
 * ParsedContentView and ChatBubble. The same call installs the review card and the feedback and
 * report dialogs. Each installed hook is a plain function or a lambda that captures nothing.
 */
#include "components/chat/cards/answer_cards.h"

#include "components/chat/cards/code_block_card.h"
#include "components/chat/cards/email_card.h"
#include "components/chat/cards/excel_document_card.h"
#include "components/chat/cards/pdf_document_card.h"
#include "components/chat/cards/sensitive_review_card.h"
#include "components/chat/cards/slide_deck_card.h"
#include "components/chat/cards/word_document_card.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/feedback_modal.h"
#include "components/chat/report_issue_modal.h"
#include "kit/async/task.h"
#include "components/chat/parsed_content_view.h"

namespace answer_cards {

// Each document or code type gets its own card built from the segment's content; code blocks also
// take the segment's language.
QWidget* makeCard(const ContentSegment& s, bool dark, QWidget* parent) {
    switch (s.type) {
        case SegmentType::slideDeck: return new SlideDeckCard(s.content, dark, parent);
        case SegmentType::pdfDocument: return new PDFDocumentCard(s.content, dark, parent);
        case SegmentType::wordDocument: return new WordDocumentCard(s.content, dark, parent);
        case SegmentType::excelDocument: return new ExcelDocumentCard(s.content, dark, parent);
        case SegmentType::email: return new EmailCard(s.content, dark, parent);
        case SegmentType::codeBlock: return new CodeBlockCard(s.content, s.language, dark, parent);
        // Prose has no card: a text segment yields null, as does any value the switch does not
        // match.
        case SegmentType::text: break;
    }
    return nullptr;
}

void registerCards() {
    ParsedContentView::setCardFactory(&makeCard);
    ChatBubble::hooks().reviewCard = [](const Chat& message, const QString& state, bool dark, QWidget* parent) -> QWidget* {
        return new SensitiveReviewCard(message, state, dark, parent);
    };
    ChatBubble::hooks().feedbackDialog = [](QWidget* context, const Chat& message, const QString& owner, bool like,
                                            bool dark) { FeedbackModal::open(context, message, owner, like, dark); };
    ChatBubble::hooks().reportDialog = [](QWidget* context, const Chat& message, bool dark) {
        // The report dialog opens in a detached coroutine. The message is a by-value parameter, so
        // the coroutine frame holds its own copy across the await.
        kit::detach([](QWidget* context, Chat message, bool dark) -> QCoro::Task<> {
            co_await ReportIssueModal::open(context, message, dark);
        }(context, message, dark));
    };
}

}  // namespace answer_cards
