#include "components/chat/chat_texts.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// English, the texts of the keys whose text is not simply their words.
const QHash<QString, QString>& english() {
    static const QHash<QString, QString> table{
        {u"accept_continue"_s, u"Agree"_s},
        {u"analyzing_document"_s, u"Analyzing Document..."_s},
        {u"could_not_find_original_prompt"_s, u"Could not find original prompt to regenerate."_s},
        {u"deep_researching"_s, u"Deep Researching..."_s},
        {u"start_typing"_s, u"Start typing below to see the magic happen!"_s},
        {u"translating"_s, u"Translating..."_s},
        {u"user_consent_body"_s,
         u"By using Vornix, you agree that your queries will be processed by Vornix's AI to generate responses. "
         u"Please do not submit any sensitive or personal information. Your data privacy is respected."_s},
        {u"user_consent_title"_s, u"AI Safety & Consent"_s},
        {u"writing_code"_s, u"Writing Code..."_s},
        {u"add_from_drive"_s, u"Add from Google Drive"_s},
        {u"add_from_photos"_s, u"Add from Google Photos"_s},
        {u"note_ai_can_make_mistakes"_s, u"NOTE: AI can make mistakes, please verify and review the responses."_s},
        {u"take_photo_camera"_s, u"Take a Photo with Camera"_s},
        {u"read_only_view"_s, u"Read-Only View"_s},
        {u"viewing_shared_thread"_s, u"You are viewing a shared thread owned by another user."_s},
        {u"audio_generation_error"_s, u"Failed to generate audio"_s},
        {u"audio_playback_error"_s, u"Audio playback failed"_s},
        {u"doc_created_opening"_s, u"Document created! Opening..."_s},
        {u"draft_created_opening"_s, u"Draft created in Gmail! Opening..."_s},
        {u"drafting_in_gmail"_s, u"Drafting in Gmail..."_s},
        {u"exporting_to_docs"_s, u"Exporting to Google Docs..."_s},
        {u"failed_to_auth_or_export"_s, u"Failed to authenticate or export."_s},
        {u"failed_to_draft_gmail"_s, u"Failed to create Gmail draft."_s},
        {u"failed_to_export_docs"_s, u"Failed to export to Google Docs."_s},
        {u"mixing_paint_palette"_s, u"Mixing paint palette..."_s},
        {u"rendering_frames"_s, u"Rendering frames..."_s},
        {u"vornix_response_title"_s, u"Vornix's response"_s},
        {u"feedback_submitted_thank_you"_s, u"Feedback submitted. Thank you!"_s},
        {u"regenerating_response"_s, u"Regenerating response..."_s},
        {u"video_ready"_s, u"Video is ready"_s},
        {u"failed_to_send_message"_s, u"Failed to send message: %1"_s},
        {u"failed_to_regenerate"_s, u"Failed to regenerate response: %1"_s},
        {u"generating_image"_s, u"Generating image..."_s},
        {u"generating_video"_s, u"Generating video..."_s},
        {u"generating_email"_s, u"Generating email..."_s},
        {u"generating_response"_s, u"Generating response..."_s},
        {u"conversation_txt"_s, u"Conversation"_s},
        {u"vornix_conversation"_s, u"Vornix Conversation"_s},
        {u"add_from_vornbook"_s, u"Add from VornBook"_s},
        {u"vornix"_s, u"Vornix"_s},
    };
    return table;
}

// A key's own words, the first in upper case ("my_dashboard" → "My dashboard").
QString spelledOut(QStringView key) {
    QString text = key.toString();
    text.replace(u'_', u' ');
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

QString chatText(const QWidget*, QStringView key) {
    const auto& table = english();
    auto it = table.constFind(key.toString());
    return it != table.cend() ? *it : spelledOut(key);
}

QString chatText(const QWidget* context, QStringView key, const QString& value) {
    return chatText(context, key).arg(value);
}
