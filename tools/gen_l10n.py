#!/usr/bin/env python3
"""Generates the text tables (AppLocalizations and one table class per locale) from the data files.

Input: a folder of JSON files named app_<locale>.json. app_en.json is the template: it names every key,
in order, with its English text; "@<key>" entries declare a message's values ("placeholders", each with
a "type" of String or int, in the order the message function takes them). Every other file may give
texts for any of those keys (keys it leaves out answer the English text); app_en_XX.json files are
regional English tables that replace some English texts.

The build stops (exit status 1, one line per fault) when: a file names a key the template does not
have; the template lacks a text for a declared message or a text is empty; a message text does not hold
each of its values exactly once or holds an unknown {value}; a locale of --locales has no file, or a
file is not in --locales.
"""
import argparse
import json
import os
import re
import sys
from collections import OrderedDict

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit", "const_cast", "continue",
    "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else",
    "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
    "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq",
    "private", "protected", "public", "register", "reinterpret_cast", "requires", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "wchar_t", "while", "xor", "xor_eq",
    # names the class itself uses
    "text", "message", "localeName", "of", "delegate", "keys", "textByKey",
}
KEY_RE = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
PLACEHOLDER_RE = re.compile(r"\{([A-Za-z][A-Za-z0-9_]*)\}")
TYPES = {"String": ("const QString&", None), "int": ("qint64", "QString::number({})")}


class Faults:
    def __init__(self):
        self.lines = []

    def add(self, where, what):
        self.lines.append(f"{where}: {what}")


def accessor(key):
    return key + "_" if key in CPP_KEYWORDS else key


def class_suffix(locale):
    parts = locale.split("_")
    return "".join(p[:1].upper() + p[1:].lower() for p in parts)


def cpp_string(text):
    out = ['u"']
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif code < 0x20:
            out.append("\\x%02x" % code)
        elif code < 0x80:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append("\\u%04X" % code)
        else:
            out.append("\\U%08X" % code)
    out.append('"')
    return "".join(out)


def parse_message(text, names, where, faults):
    """Splits a message text into literal pieces and value indexes; checks each value is there once."""
    pieces = []
    pos = 0
    seen = {}
    for m in PLACEHOLDER_RE.finditer(text):
        name = m.group(1)
        if name not in names:
            faults.add(where, f"unknown value {{{name}}}")
            continue
        if m.start() > pos:
            pieces.append((text[pos:m.start()], -1))
        pieces.append((None, names.index(name)))
        seen[name] = seen.get(name, 0) + 1
        pos = m.end()
    if pos < len(text):
        pieces.append((text[pos:], -1))
    for name in names:
        count = seen.get(name, 0)
        if count != 1:
            faults.add(where, f"the value {{{name}}} appears {count} times (it must appear exactly once)")
    return pieces


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f, object_pairs_hook=OrderedDict)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--locales", required=True, help="comma-separated, in the supported order")
    args = ap.parse_args()
    faults = Faults()
    locales = [l for l in args.locales.split(",") if l]

    files = {}
    for name in sorted(os.listdir(args.data)):
        m = re.match(r"^app_([A-Za-z]+(?:_[A-Za-z]+)?)\.json$", name)
        if not m:
            continue
        files[m.group(1)] = os.path.join(args.data, name)
    for loc in locales:
        if loc not in files:
            faults.add(f"app_{loc}.json", "missing: every supported locale needs its table")
    for loc in files:
        if loc not in locales:
            faults.add(f"app_{loc}.json", "not a supported locale")
    if "en" not in files:
        print("\n".join(faults.lines + ["app_en.json: missing template"]), file=sys.stderr)
        return 1

    template = load(files["en"])
    keys = []
    texts_en = {}
    meta = {}
    for k, v in template.items():
        if k == "@@locale":
            continue
        if k.startswith("@"):
            meta[k[1:]] = v
            continue
        if not KEY_RE.match(k):
            faults.add("app_en.json", f"key {k!r} is not a valid name")
            continue
        if not isinstance(v, str) or v == "":
            faults.add("app_en.json", f"{k}: the text must be a non-empty string")
            continue
        keys.append(k)
        texts_en[k] = v
    messages = OrderedDict()
    for k, m in meta.items():
        if k not in texts_en:
            faults.add("app_en.json", f"@{k}: values declared for an unknown key")
            continue
        placeholders = m.get("placeholders", OrderedDict())
        names, types = [], []
        for name, spec in placeholders.items():
            t = spec.get("type", "String")
            if t not in TYPES:
                faults.add("app_en.json", f"@{k}: value {name} has unknown type {t!r}")
                t = "String"
            names.append(name)
            types.append(t)
        messages[k] = (names, types)

    tables = {}
    for loc in locales:
        if loc not in files:
            continue
        data = load(files[loc])
        declared = data.get("@@locale")
        if declared is not None and declared != loc:
            faults.add(f"app_{loc}.json", f"@@locale is {declared!r}")
        table = {}
        for k, v in data.items():
            if k == "@@locale":
                continue
            if k.startswith("@"):
                if loc != "en":
                    faults.add(f"app_{loc}.json", f"{k}: values are declared in the template only")
                continue
            if k not in texts_en:
                faults.add(f"app_{loc}.json", f"unknown key {k!r}")
                continue
            if not isinstance(v, str) or v == "":
                faults.add(f"app_{loc}.json", f"{k}: the text must be a non-empty string")
                continue
            table[k] = v
        tables[loc] = table

    # Every message text of every table is parsed now, so a bad one stops the build.
    parsed = {}
    for loc, table in tables.items():
        for k, (names, _) in messages.items():
            text = table.get(k, texts_en[k]) if loc != "en" else texts_en[k]
            parsed[(loc, k)] = parse_message(text, names, f"app_{loc}.json: {k}", faults)
        for k, v in table.items():
            if k not in messages and PLACEHOLDER_RE.search(v) and not PLACEHOLDER_RE.search(texts_en[k]):
                faults.add(f"app_{loc}.json", f"{k}: a plain text holds a value {PLACEHOLDER_RE.search(v).group(0)}")

    if faults.lines:
        print("Text tables cannot be generated:", file=sys.stderr)
        print("\n".join("  " + l for l in faults.lines), file=sys.stderr)
        return 1

    plain = [k for k in keys if k not in messages]
    msg_keys = [k for k in keys if k in messages]
    os.makedirs(args.out, exist_ok=True)
    write_header(os.path.join(args.out, "app_localizations.h"), plain, msg_keys, messages, locales)
    write_source(os.path.join(args.out, "app_localizations_tables.cpp"), plain, msg_keys, messages, locales, tables,
                 texts_en, parsed)
    return 0


def base_of(loc):
    return "en" if loc.startswith("en_") else None


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_header(path, plain, msg_keys, messages, locales):
    o = []
    o.append("// Generated from app/l10n/data by tools/gen_l10n.py. Do not edit: change the data files.")
    o.append("#pragma once\n")
    o.append("#include <QString>\n#include <QStringList>\n#include <QStringView>\n")
    o.append("#include <cstdint>\n#include <initializer_list>\n#include <memory>\n")
    o.append("class QWidget;\nclass AppLocalizationsDelegate;\n")
    o.append("// A text table: one text per key in one language. Tables are made by the lookup and never change.")
    o.append("class AppLocalizations {\npublic:")
    o.append("    virtual ~AppLocalizations() = default;")
    o.append(f"    static constexpr int kTextCount = {len(plain)};")
    o.append(f"    static constexpr int kMessageCount = {len(msg_keys)};")
    o.append(f"    static constexpr int kKeyCount = {len(plain) + len(msg_keys)};\n")
    o.append("    // The locale the table was made for (\"en\", \"en_US\", \"fr\", ...).")
    o.append("    const QString& localeName() const { return _localeName; }\n")
    for i, k in enumerate(plain):
        o.append(f"    QString {accessor(k)}() const {{ return text({i}); }}")
    o.append("")
    for i, k in enumerate(msg_keys):
        names, types = messages[k]
        params = ", ".join(f"{TYPES[t][0]} {n}" for n, t in zip(names, types))
        values = ", ".join((TYPES[t][1].format(n) if TYPES[t][1] else n) for n, t in zip(names, types))
        o.append(f"    QString {accessor(k)}({params}) const {{ return message({i}, {{{values}}}); }}")
    o.append("")
    o.append("    // Every key, in the template's order; whether a key is a message; the text of a plain key or the")
    o.append("    // pattern of a message with its values as {name} (for checks and tools, not for screens).")
    o.append("    static const QStringList& keys();")
    o.append("    static bool isMessage(QStringView key);")
    o.append("    QString textByKey(QStringView key) const;\n")
    o.append("    // The table installed for the locale in force where context sits.")
    o.append("    static const AppLocalizations* of(const QWidget* context);")
    o.append("    // The delegate through which the root loads tables.")
    o.append("    static const AppLocalizationsDelegate delegate;\n")
    o.append("    // A message as stored: its pieces (literal texts and values) and its pattern.")
    o.append("    struct Piece {\n        const char16_t* text;  // literal text, or nullptr for a value\n        int value;\n    };")
    o.append("    struct Message {\n        const Piece* pieces;\n        int count;\n        const char16_t* pattern;\n    };\n")
    o.append("protected:")
    o.append("    // `texts`: where each text starts in the one pool of every table's texts. Offsets, not pointers:")
    o.append("    // a table of pointers would be relocated, page by page, for every table when the library loads.")
    o.append("    AppLocalizations(QString localeName, const std::uint32_t* texts, const Message* messages)")
    o.append("        : _localeName(std::move(localeName)), _texts(texts), _messages(messages) {}\n")
    o.append("private:")
    o.append("    QString text(int index) const;")
    o.append("    // Joins the pieces and the values in one pass: a value is never read for further values.")
    o.append("    QString message(int index, std::initializer_list<QStringView> values) const;")
    o.append("    QString _localeName;")
    o.append("    const std::uint32_t* _texts;")
    o.append("    const Message* _messages;")
    o.append("};\n")
    for loc in locales:
        cls = "AppLocalizations" + class_suffix(loc)
        base = "AppLocalizations" + class_suffix(base_of(loc)) if base_of(loc) else "AppLocalizations"
        o.append(f"class {cls} : public {base} {{\npublic:\n    {cls}();")
        if loc == "en":
            o.append("\nprotected:\n    AppLocalizationsEn(QString localeName, const std::uint32_t* texts, const Message* messages)")
            o.append("        : AppLocalizations(std::move(localeName), texts, messages) {}")
        o.append("};\n")
    o.append("// The table of a locale by its canonical codes (country may be empty), or nullptr when no table")
    o.append("// serves the language.")
    o.append("std::unique_ptr<AppLocalizations> makeAppLocalizations(const QString& languageCode, const QString& countryCode);")
    write_if_changed(path, "\n".join(o) + "\n")


def write_source(path, plain, msg_keys, messages, locales, tables, texts_en, parsed):
    o = []
    o.append("// Generated from app/l10n/data by tools/gen_l10n.py. Do not edit: change the data files.")
    o.append('#include "l10n/app_localizations.h"\n')
    o.append("#include <QHash>\n")
    o.append("namespace {\n")
    # Every distinct text once, in one pool, each ended by a NUL; a table is the offset (in UTF-16 code
    # units) of each of its texts there. Offsets need no relocation when the library is loaded, so only
    # the pages of the table in use are ever read.
    pool = {}
    pool_parts = []
    size = 0
    def offset_of(text):
        nonlocal size
        if text not in pool:
            pool[text] = size
            pool_parts.append(cpp_string(text)[:-1] + '\\0"')
            size += len(text.encode("utf-16-le")) // 2 + 1
        return pool[text]
    # English first: its texts, which every table falls back on, lie together at the pool's start.
    offsets = {"en": [offset_of(texts_en[k]) for k in plain]}
    for loc in locales:
        table = tables.get(loc, {})
        offsets[loc] = [offset_of(table[k] if loc != "en" and k in table else texts_en[k]) for k in plain]
    o.append("constexpr char16_t kTextPool[] =")
    for part in pool_parts:
        o.append(f"    {part}")
    o.append("    ;\n")
    for loc in locales:
        sym = loc.replace("_", "")
        o.append(f"constexpr std::uint32_t texts_{sym}[] = {{")
        row = [str(x) for x in offsets[loc]]
        for i in range(0, len(row), 16):
            o.append("    " + ", ".join(row[i:i + 16]) + ",")
        o.append("};")
    o.append("")
    o.append("using Piece = AppLocalizations::Piece;")
    o.append("using Message = AppLocalizations::Message;\n")
    for loc in locales:
        sym = loc.replace("_", "")
        for i, k in enumerate(msg_keys):
            pieces = parsed[(loc, k)]
            items = ", ".join(
                "{" + (cpp_string(t) if t is not None else "nullptr") + f", {v}" + "}" for t, v in pieces)
            o.append(f"const Piece pieces_{sym}_{i}[] = {{{items}}};")
        o.append(f"const Message messages_{sym}[] = {{")
        for i, k in enumerate(msg_keys):
            text = tables[loc].get(k, texts_en[k]) if loc != "en" else texts_en[k]
            o.append(f"    {{pieces_{sym}_{i}, {len(parsed[(loc, k)])}, {cpp_string(text)}}},")
        o.append("};\n")
    all_keys = plain + msg_keys
    o.append("const QStringList& allKeys() {")
    o.append("    static const QStringList keys = {")
    for k in all_keys:
        o.append(f"        QStringLiteral({json.dumps(k)}),")
    o.append("    };\n    return keys;\n}\n")
    o.append("}  // namespace\n")
    o.append("const QStringList& AppLocalizations::keys() { return allKeys(); }\n")
    o.append("QString AppLocalizations::text(int index) const { return QString::fromUtf16(kTextPool + _texts[index]); }\n")
    o.append("bool AppLocalizations::isMessage(QStringView key) {")
    o.append("    return allKeys().indexOf(key.toString()) >= kTextCount;\n}\n")
    o.append("QString AppLocalizations::textByKey(QStringView key) const {")
    o.append("    const qsizetype i = allKeys().indexOf(key.toString());")
    o.append("    if (i < 0) return QString();")
    o.append("    if (i < kTextCount) return text(int(i));")
    o.append("    return QString::fromUtf16(_messages[i - kTextCount].pattern);\n}\n")
    o.append("QString AppLocalizations::message(int index, std::initializer_list<QStringView> values) const {")
    o.append("    const Message& m = _messages[index];")
    o.append("    QString out;")
    o.append("    for (int i = 0; i < m.count; ++i) {")
    o.append("        const Piece& p = m.pieces[i];")
    o.append("        if (p.text) out += QStringView(p.text);")
    o.append("        else out += *(values.begin() + p.value);")
    o.append("    }")
    o.append("    return out;\n}\n")
    for loc in locales:
        sym = loc.replace("_", "")
        cls = "AppLocalizations" + class_suffix(loc)
        # The regional tables derive from the English one (they replace only some of its texts).
        base = "AppLocalizationsEn" if base_of(loc) else "AppLocalizations"
        o.append(f"{cls}::{cls}() : {base}(QStringLiteral({json.dumps(loc)}), texts_{sym}, messages_{sym}) {{}}\n")
    o.append("std::unique_ptr<AppLocalizations> makeAppLocalizations(const QString& languageCode, const QString& countryCode) {")
    o.append("    if (languageCode == u\"en\") {")
    for loc in locales:
        if base_of(loc):
            country = loc.split("_")[1]
            o.append(f"        if (countryCode == u\"{country}\") return std::make_unique<AppLocalizations{class_suffix(loc)}>();")
    o.append("    }")
    for loc in locales:
        if not base_of(loc):
            o.append(f"    if (languageCode == u\"{loc}\") return std::make_unique<AppLocalizations{class_suffix(loc)}>();")
    o.append("    return nullptr;\n}")
    write_if_changed(path, "\n".join(o) + "\n")


if __name__ == "__main__":
    sys.exit(main())
