/*
 * Maps an interface-language code to the two texts of the window's own menu, taken from a fixed
 * table that is built once, on first use. menuTextsFor trims the code and tries it as it stands,
 * then its bare language, and falls back to the English entry.
 */
#include "host/menu_texts.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// A function-local static, so the hash is built on the first call and shared after that. Its keys
// carry no region, so a code such as "en_GB" only matches through the second lookup in
// menuTextsFor. An '&' marks the mnemonic letter, and the "(&F)" forms put that letter after the
// text.
const QHash<QString, MenuTexts>& table() {
    static const QHash<QString, MenuTexts> texts{
        {u"aa"_s, {u"&Fayil"_s, u"&Vornix yawqu"_s}},
        {u"am"_s, {u"&ፋይል"_s, u"&ከVornix ውጣ"_s}},
        {u"ar"_s, {u"&ملف"_s, u"&إنهاء Vornix"_s}},
        {u"de"_s, {u"&Datei"_s, u"Vornix &beenden"_s}},
        {u"efi"_s, {u"&File"_s, u"&Wọrọ ke Vornix"_s}},
        {u"en"_s, {u"&File"_s, u"&Quit Vornix"_s}},
        {u"es"_s, {u"&Archivo"_s, u"&Salir de Vornix"_s}},
        {u"fr"_s, {u"&Fichier"_s, u"&Quitter Vornix"_s}},
        {u"ha"_s, {u"&Fayil"_s, u"&Fita daga Vornix"_s}},
        {u"hr"_s, {u"&Datoteka"_s, u"&Zatvori Vornix"_s}},
        {u"ht"_s, {u"&Fichye"_s, u"&Kite Vornix"_s}},
        {u"hy"_s, {u"&Ֆայլ"_s, u"&Դուրս գալ Vornix-ից"_s}},
        {u"ig"_s, {u"&Faịlụ"_s, u"&Pụọ na Vornix"_s}},
        {u"it"_s, {u"&File"_s, u"&Esci da Vornix"_s}},
        {u"ja"_s, {u"ファイル(&F)"_s, u"Vornix を終了(&Q)"_s}},
        {u"jam"_s, {u"&File"_s, u"&Lef Vornix"_s}},
        {u"kmb"_s, {u"&Mukanda"_s, u"&Tunda mu Vornix"_s}},
        {u"ln"_s, {u"&Fisyé"_s, u"&Bima na Vornix"_s}},
        {u"nl"_s, {u"&Bestand"_s, u"Vornix &afsluiten"_s}},
        {u"om"_s, {u"&Faayilii"_s, u"&Vornix irraa ba'i"_s}},
        {u"pt"_s, {u"&Ficheiro"_s, u"&Sair do Vornix"_s}},
        {u"ru"_s, {u"&Файл"_s, u"&Выйти из Vornix"_s}},
        {u"sn"_s, {u"&Faira"_s, u"&Buda muVornix"_s}},
        {u"so"_s, {u"&Fayl"_s, u"&Ka bax Vornix"_s}},
        {u"sw"_s, {u"&Faili"_s, u"&Toka kwenye Vornix"_s}},
        {u"ti"_s, {u"&ፋይል"_s, u"&ካብ Vornix ውጻእ"_s}},
        {u"tw"_s, {u"&Fael"_s, u"&Fi Vornix mu"_s}},
        {u"wo"_s, {u"&Fisye"_s, u"&Génn Vornix"_s}},
        {u"yo"_s, {u"&Fáìlì"_s, u"&Jáde nínú Vornix"_s}},
        {u"zh"_s, {u"文件(&F)"_s, u"退出 Vornix(&Q)"_s}},
        {u"zu"_s, {u"&Ifayela"_s, u"&Phuma ku-Vornix"_s}},
    };
    return texts;
}

}  // namespace

MenuTexts menuTextsFor(const QString& languageCode) {
    const QString code = languageCode.trimmed();
    // The exact lookup is case-sensitive, so "DE" misses here and is caught by the lowercased
    // lookup below.
    if (auto it = table().find(code); it != table().end()) return *it;
    // Keeps what comes before the first '_' and then before the first '-', lowercased. For example
    // " PT-br " becomes "pt", and "fr_CA" becomes "fr". An empty code stays empty, misses both
    // lookups and gets English.
    const QString language = code.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    if (auto it = table().find(language); it != table().end()) return *it;
    return table().value(u"en"_s);
}
