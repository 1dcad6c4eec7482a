// The answer being streamed into the conversation screen: the raw chunks, the progress markers the
// backend writes into them (pictures and videos), and the typewriter that reveals the rest.
//
// Markers are taken out before anything is typed: the text the typewriter types towards never holds
// a marker or a part of one, also when a chunk ends in the middle of a marker line. Every chunk costs
// work in proportion to its own length (and its unfinished line), and every typewriter step in
// proportion to the characters it adds, never to the length of the answer so far.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct LiveMarkers {
    bool imageGenerating = false;  // "__IMG_GENERATING__": the answer is a picture
    bool videoGenerating = false;  // "__VID_GENERATING__": the answer is a video
    bool videoMerging = false;     // "__VID_MERGING__"
    QString imageUrl;              // first "__IMG_URL__:"
    QString videoUrl;              // first "__VID_URL__:"
    QString mergedVideoUrl;        // first "__VID_MERGED__:"
    QStringList videoScenes;       // first "__VID_SCENES__:" holding a JSON array
    QString progress;              // the last "__VID_PROGRESS__:" line, trimmed
    std::optional<QString> videoError;  // first "__VID_ERROR__:"

    // The video's address: the merged one when there is one.
    QString generatedVideo() const { return mergedVideoUrl.isEmpty() ? videoUrl : mergedVideoUrl; }
    bool hasMedia() const { return !imageUrl.isEmpty() || !videoUrl.isEmpty() || !mergedVideoUrl.isEmpty(); }
};

class LiveAnswer {
public:
    static constexpr int kTickMs = 15;
    // Characters revealed per tick: 8 while more than 100 wait, 4 while more than 40, else 1.
    static int stepFor(qsizetype pending) { return pending > 100 ? 8 : pending > 40 ? 4 : 1; }

    void reset();
    // Adds the next chunk of the raw stream (markers included).
    void appendChunk(const QString& chunk);
    // The stream has ended: its unfinished last line is settled as it stands.
    void finish();

    const QString& raw() const { return _raw; }
    const LiveMarkers& markers() const { return _markers; }
    bool isFinished() const { return _finished; }

    // The text the typewriter types towards: markers and Markdown pictures removed, trimmed.
    QStringView target() const { return QStringView(_target).left(_typable); }
    qsizetype targetLength() const { return _typable; }

    // One typewriter step: reveals the next characters of the target (never half of a surrogate pair).
    // Returns how many characters were added.
    qsizetype tick();
    const QString& displayed() const { return _displayed; }
    bool caughtUp() const { return _displayed.size() >= _typable; }
    // Set when a chunk changed text already shown (it cannot happen with well-formed markers); the
    // shown text was cut back to what still holds, and the view should take it whole.
    bool takeRewound() { return std::exchange(_rewound, false); }

    // The live bubble's text: the displayed text, "Video Generation Failed: " and the error when the
    // video failed, or the progress line while there is nothing else to show.
    QString bubbleText() const;

private:
    void settleLine(QStringView line);
    void rebuildTail();
    void keepDisplayedAPrefix(qsizetype stableUpTo);
    void appendClean(QStringView text);

    QString _raw;
    qsizetype _lineStart = 0;  // start of the unfinished last line in _raw
    LiveMarkers _markers;
    bool _scenesSeen = false;
    bool _finished = false;
    QString _target;           // settled clean text, then the shown part of the unfinished line
    qsizetype _settled = 0;    // length of the settled part of _target
    qsizetype _typable = 0;    // _target without its trailing white space
    QString _displayed;
    bool _rewound = false;
};
