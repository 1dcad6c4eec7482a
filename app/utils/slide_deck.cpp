/*
 * Turns a JSON answer into a SlideDeck and the deck into one HTML page. decode checks the shape,
 * keeps titles as optional text and turns every bullet of a list into text. html then writes a
 * page with the deck title as its heading and one card per slide, filling missing titles with
 * defaults. The two share only the struct's fields.
 */
#include "utils/slide_deck.h"

#include "utils/generated_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

QString textForm(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String: return v.toString();
        case QJsonValue::Bool: return v.toBool() ? u"true"_s : u"false"_s;
        // Up to 15 significant digits: 3.0 prints as "3" and 0.1 as "0.1", without binary noise.
        case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 15);
        case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null: return u"null"_s;
        case QJsonValue::Undefined: break;
    }
    return {};
}

std::optional<QString> optionalText(const QJsonObject& o, const QString& key) {
    if (!o.contains(key)) return std::nullopt;
    const QJsonValue v = o.value(key);
    // A missing key and an explicit null both mean no title, so html shows its default; other
    // values keep their text form.
    if (v.isNull()) return std::nullopt;
    return textForm(v);
}

}  // namespace

std::optional<SlideDeck> SlideDeck::decode(const QString& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue slides = root.value(u"slides"_s);
    if (!slides.isArray() || slides.toArray().isEmpty()) return std::nullopt;
    SlideDeck deck;
    deck.title = optionalText(root, u"title"_s);
    // One slide that is not an object rejects the whole deck, so a caller gets no partial deck.
    for (const QJsonValue& s : slides.toArray()) {
        // A list of plain texts or numbers is no deck we can show slide by slide.
        if (!s.isObject()) return std::nullopt;
        const QJsonObject o = s.toObject();
        Slide slide;
        slide.title = optionalText(o, u"title"_s);
        const QJsonValue bullets = o.value(u"bullets"_s);
        // Bullets that are absent or not a list leave the slide without bullets; each element,
        // string or not, becomes one line.
        if (bullets.isArray())
            for (const QJsonValue& b : bullets.toArray()) slide.bullets << textForm(b);
        deck.slides << slide;
    }
    return deck;
}

QString SlideDeck::html() const {
    using generated_files::escapeHtml;
    // The title is escaped once and used for both the page title and the heading.
    const QString t = escapeHtml(title.value_or(u"Presentation"_s));
    QString out;
    out += u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n"_s;
    out += u"<title>"_s + t + u"</title>\n"_s;
    out += u"<style>\n"_s;
    out += u"body { font-family: Arial, sans-serif; background: #0F172A; color: white; padding: 40px; }\n"
           ".slide { background: #1E293B; border-radius: 12px; padding: 32px; margin-bottom: 24px; }\n"
           "h1 { font-size: 24px; color: #EA580C; margin-bottom: 16px; }\n"
           "h2 { font-size: 18px; margin-bottom: 12px; }\n"
           "ul { margin: 0; padding-left: 20px; }\n"
           "li { font-size: 14px; margin-bottom: 8px; line-height: 1.5; }\n"_s;
    out += u"</style></head><body>\n"_s;
    out += u"<h1>"_s + t + u"</h1>\n"_s;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        const Slide& s = slides[i];
        out += u"<div class=\"slide\">\n"_s;
        // Slides are numbered from one: a third slide without a title is headed "Slide 3".
        out += u"<h2>"_s + escapeHtml(s.title.value_or(u"Slide "_s + QString::number(i + 1))) + u"</h2>\n"_s;
        // No list element is written for a slide without bullets.
        if (!s.bullets.isEmpty()) {
            out += u"<ul>\n"_s;
            for (const QString& b : s.bullets) out += u"<li>"_s + escapeHtml(b) + u"</li>\n"_s;
            out += u"</ul>\n"_s;
        }
        out += u"</div>\n"_s;
    }
    out += u"</body></html>\n"_s;
    return out;
}
