/*
 * Builds the writes that fill a fresh store: one document under "languages/" per row of the
 * language table, keyed by its code, and one document under "image styles/" per row of the style
 * table, keyed by its style key. Languages come first and styles after, 42 writes in all.
 */
#include "docstore/seed_data.h"

using namespace Qt::StringLiterals;

namespace docstore {

namespace {

// One row per language document; code is both the document id and the languageCode field, and the
// two flags are stored as isAfrican and isGlobal.
struct Language {
    const char* code;
    const char* name;
    const char* country;
    bool african;
    bool global;
};

// Interface languages first, then other languages people speak to the assistant in.
constexpr Language kLanguages[] = {
    {"aa", "Afar", "DJ", true, false},
    {"am", "Amharic", "ETH", true, false},
    {"ar", "Arabic", "SAU", true, true},
    {"de", "German", "DEU", false, true},
    {"efi", "Efik", "NG", true, false},
    {"en", "English", "GBR", false, true},
    {"es", "Spanish", "ES", false, true},
    {"fr", "French", "FRA", false, true},
    {"ha", "Hausa", "NG", true, false},
    {"hr", "Croatian", "HR", false, true},
    {"ht", "Haitian Creole", "HT", false, true},
    {"hy", "Armenian", "AM", false, true},
    {"ig", "Igbo", "NG", true, false},
    {"it", "Italian", "ITA", false, true},
    {"ja", "Japanese", "JPN", false, true},
    {"jam", "Jamaican Patois", "JM", false, true},
    {"kmb", "Kimbundu", "AO", true, false},
    {"ln", "Lingala", "CD", true, false},
    {"nl", "Dutch", "NL", false, true},
    {"om", "Oromo", "ET", true, false},
    {"pt", "Portuguese", "POR", false, true},
    {"ru", "Russian", "RUS", false, true},
    {"sn", "Shona", "ZW", true, false},
    {"so", "Somali", "SO", true, false},
    {"sw", "Swahili", "KEN", true, false},
    {"ti", "Tigrinya", "ER", true, false},
    {"tw", "Twi", "GH", true, false},
    {"wo", "Wolof", "SN", true, false},
    {"yo", "Yoruba", "NG", true, false},
    {"zh", "Chinese", "CHN", false, true},
    {"zu", "Zulu", "ZAF", true, false},
    {"pcm", "Nigerian Pidgin", "NG", true, false},
    {"rw", "Kinyarwanda", "RW", true, false},
    {"xh", "Xhosa", "ZA", true, false},
    {"ff", "Fula", "SN", true, false},
    {"hi", "Hindi", "IN", false, true},
};

// key serves as the document id, the key field and the file name of the sample picture; name is
// the shown title.
struct Style {
    const char* key;
    const char* name;
};

constexpr Style kStyles[] = {
    {"watercolour", "Watercolour"},
    {"oil_painting", "Oil Painting"},
    {"pencil_sketch", "Pencil Sketch"},
    {"pop_art", "Pop Art"},
    {"afrofuturism", "Afrofuturism"},
    {"pixel_art", "Pixel Art"},
};

}  // namespace

// For example "pop_art" gives "qrc:/images/styles/pop_art.svg".
QString imageStyleUrl(const QString& key) { return u"qrc:/images/styles/"_s + key + u".svg"_s; }

// The list is rebuilt from the constant tables on each call.
QList<Write> seedWrites() {
    QList<Write> writes;
    for (const Language& l : kLanguages) {
        // Code and country are plain ASCII and read as Latin-1; names go through UTF-8 so any
        // non-ASCII text in them survives.
        writes.append(Write::set(u"languages/"_s + QString::fromLatin1(l.code),
                                 {{u"name"_s, QString::fromUtf8(l.name)},
                                  {u"countryCode"_s, QString::fromLatin1(l.country)},
                                  {u"languageCode"_s, QString::fromLatin1(l.code)},
                                  {u"isAfrican"_s, l.african},
                                  {u"isGlobal"_s, l.global}}));
    }
    for (const Style& s : kStyles) {
        const QString key = QString::fromLatin1(s.key);
        // The image field holds the same address that imageStyleUrl returns for the key.
        writes.append(Write::set(u"image styles/"_s + key,
                                 {{u"name"_s, QString::fromUtf8(s.name)}, {u"key"_s, key}, {u"image"_s, imageStyleUrl(key)}}));
    }
    return writes;
}

}  // namespace docstore
