#include "pages/chat/live_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

struct Patterns {
    QRegularExpression imageUrl{u"__IMG_URL__:(https?://[^\\s]+)"_s};
    QRegularExpression videoUrl{u"__VID_URL__:(https?://[^\\s]+)"_s};
    QRegularExpression merged{u"__VID_MERGED__:(https?://[^\\s]+)"_s};
    QRegularExpression scenes{u"__VID_SCENES__:(\\[[^\\]]+\\])"_s};
    QRegularExpression progress{u"__VID_PROGRESS__:(.+?)(?:\\n|$)"_s};
    QRegularExpression error{u"__VID_ERROR__:(.+)"_s};
    // Everything that is taken out of the shown text, each to the end of its value.
    QRegularExpression removed{
        u"__IMG_GENERATING__|__VID_GENERATING__|__VID_MERGING__|"
        u"__IMG_URL__:https?://[^\\s]+|__VID_URL__:https?://[^\\s]+|__VID_MERGED__:https?://[^\\s]+|"
        u"__VID_PROGRESS__:.+|__VID_ESTIMATE__:\\d+|__VID_MULTI_SCENE__:\\d+|__VID_SCENE_START__:.+|"
        u"__VID_SCENE_DONE__:.+|__VID_SCENES__:.+|__VID_ERROR__:.+"_s};
    QRegularExpression picture{u"!\\[.*?\\]\\(.*?\\)"_s};
    // What is left of a marker the patterns above do not know (a malformed value): the whole line goes.
    QRegularExpression strayMarker{u"__(?:IMG|VID)_[A-Z_]*__"_s};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

bool isBlank(QStringView s) {
    for (QChar c : s)
        if (!c.isSpace()) return false;
    return true;
}

// How much of an unfinished line may be shown already: up to a place where a marker or a Markdown
// picture may be starting, whose end has not arrived yet.
qsizetype shownPrefixOfUnfinishedLine(QStringView line) {
    qsizetype cut = line.size();
    // A marker: "__" then the start of IMG_ or VID_ (or just "_" / "__" at the very end).
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u'_') continue;
        const QStringView rest = line.mid(i);
        if (rest == u"_" || rest == u"__") {
            cut = i;
            break;
        }
        if (!rest.startsWith(u"__")) continue;
        const QStringView name = rest.mid(2, 4);
        if (QStringView(u"IMG_").startsWith(name) || QStringView(u"VID_").startsWith(name)) {
            cut = i;
            break;
        }
    }
    // A picture "![...](...)" whose closing bracket has not arrived, or a lone "!" at the end.
    const QStringView head = line.left(cut);
    for (qsizetype i = head.lastIndexOf(u'!'); i >= 0; i = i > 0 ? head.lastIndexOf(u'!', i - 1) : -1) {
        const QStringView rest = head.mid(i);
        if (rest == u"!" || (rest.startsWith(u"![") && !rest.contains(u')'))) {
            cut = i;
            continue;
        }
        break;
    }
    return cut;
}

// A settled line without its markers and pictures; a line that held only markers goes entirely.
QString cleanLine(QStringView line) {
    QString out = line.toString();
    const qsizetype before = out.size();
    out.remove(patterns().removed);
    if (patterns().strayMarker.match(out).hasMatch()) return {};
    const bool hadMarker = out.size() != before;
    out.remove(patterns().picture);
    if (hadMarker && isBlank(out)) return {};
    return out;
}

}  // namespace

void LiveAnswer::reset() { *this = LiveAnswer(); }

void LiveAnswer::appendChunk(const QString& chunk) {
    if (chunk.isEmpty() || _finished) return;
    const qsizetype stable = _settled;
    _raw += chunk;
    // Settle every line the chunk finished.
    qsizetype from = qMax(_lineStart, _raw.size() - chunk.size());
    for (qsizetype nl = _raw.indexOf(u'\n', from); nl >= 0; nl = _raw.indexOf(u'\n', nl + 1)) {
        settleLine(QStringView(_raw).mid(_lineStart, nl + 1 - _lineStart));
        _lineStart = nl + 1;
    }
    rebuildTail();
    keepDisplayedAPrefix(stable);
}

void LiveAnswer::finish() {
    if (_finished) return;
    const qsizetype stable = _settled;
    if (_lineStart < _raw.size()) {
        settleLine(QStringView(_raw).mid(_lineStart));
        _lineStart = _raw.size();
    }
    _finished = true;
    rebuildTail();
    keepDisplayedAPrefix(stable);
}

void LiveAnswer::settleLine(QStringView line) {
    const Patterns& p = patterns();
    const QString text = line.toString();
    if (text.contains(u"__IMG_GENERATING__")) _markers.imageGenerating = true;
    if (text.contains(u"__VID_GENERATING__")) _markers.videoGenerating = true;
    if (text.contains(u"__VID_MERGING__")) _markers.videoMerging = true;
    if (text.contains(u"__")) {
        auto first = [&](const QRegularExpression& re, QString& into) {
            if (!into.isEmpty()) return;
            if (auto m = re.match(text); m.hasMatch()) into = m.captured(1);
        };
        first(p.imageUrl, _markers.imageUrl);
        first(p.videoUrl, _markers.videoUrl);
        first(p.merged, _markers.mergedVideoUrl);
        if (!_scenesSeen) {
            if (auto m = p.scenes.match(text); m.hasMatch()) {
                _scenesSeen = true;
                const QJsonDocument doc = QJsonDocument::fromJson(m.captured(1).toUtf8());
                if (doc.isArray())
                    for (const QJsonValue& v : doc.array())
                        _markers.videoScenes.append(v.isString() ? v.toString() : v.toVariant().toString());
            }
        }
        for (auto it = p.progress.globalMatch(text); it.hasNext();) _markers.progress = it.next().captured(1).trimmed();
        if (!_markers.videoError)
            if (auto m = p.error.match(text); m.hasMatch()) _markers.videoError = m.captured(1);
    }
    // Cut the shown part back to the settled text, then add this line cleaned.
    _target.truncate(_settled);
    appendClean(cleanLine(line));
    _settled = _target.size();
}

void LiveAnswer::appendClean(QStringView text) {
    if (_target.isEmpty()) {
        // The shown text is trimmed: nothing before its first visible character.
        qsizetype i = 0;
        while (i < text.size() && text[i].isSpace()) ++i;
        text = text.mid(i);
    }
    _target += text;
}

void LiveAnswer::rebuildTail() {
    _target.truncate(_settled);
    if (_lineStart < _raw.size()) {
        const QStringView line = QStringView(_raw).mid(_lineStart);
        QString shown = line.left(shownPrefixOfUnfinishedLine(line)).toString();
        if (shown.contains(u"![")) shown.remove(patterns().picture);
        if (!isBlank(shown) || !_target.isEmpty()) appendClean(shown);
    }
    _typable = _target.size();
    while (_typable > 0 && _target[_typable - 1].isSpace()) --_typable;
}

void LiveAnswer::keepDisplayedAPrefix(qsizetype stableUpTo) {
    // Text before stableUpTo was settled before this change and cannot have changed; only the rest
    // of what is shown is compared.
    qsizetype keep = qMin(_displayed.size(), _typable);
    for (qsizetype i = qMin(stableUpTo, keep); i < keep; ++i) {
        if (_displayed[i] != _target[i]) {
            keep = i;
            break;
        }
    }
    if (keep < _displayed.size()) {
        _displayed.truncate(keep);
        _rewound = true;
    }
}

qsizetype LiveAnswer::tick() {
    const qsizetype shown = _displayed.size();
    if (shown >= _typable) return 0;
    qsizetype next = qMin(_typable, shown + stepFor(_typable - shown));
    if (next < _typable && _target[next - 1].isHighSurrogate()) ++next;
    _displayed += QStringView(_target).mid(shown, next - shown);
    return next - shown;
}

QString LiveAnswer::bubbleText() const {
    if (_markers.videoError) return u"Video Generation Failed: "_s + *_markers.videoError;
    // The shown text never starts with white space; a trailing blank is harmless to the view, so the
    // text is handed on as it is (no copy of a long answer per step).
    if (isBlank(_displayed) && !_markers.progress.isEmpty() && !_markers.hasMedia()) return _markers.progress;
    return _displayed;
}
