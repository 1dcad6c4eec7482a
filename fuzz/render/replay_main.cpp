// Without libFuzzer: runs the fuzz entry on every corpus file given (files or folders), then on
// a bounded number of generated inputs built from pieces that stress the parsers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdint>
#include <cstdio>

// The entry points come from the fuzz target linked with this driver, the same two that libFuzzer
// would call.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// Hands the bytes straight to the entry point; its return value is ignored.
void runOne(const QByteArray& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// The first byte becomes the mode byte that the entry point reads as data[0]. Bit 0 picks the TeX
// engine, bit 1 is passed on as a flag, and the high four bits set the streaming step. Then 0 to
// 59 pieces are drawn uniformly from the list.
QByteArray generated(QRandomGenerator& rng) {
    static const char* pieces[] = {"```", "```js\n", "\n", "\\n", "\\\\n", "$", "$$", "\\(", "\\)", "\\[", "\\]",
                                   "\\frac{", "}{", "}", "{", "^", "_", "\\left(", "\\right)", "\\begin{pmatrix}",
                                   "&", "\\\\", "\\end{pmatrix}", "\\sqrt[", "]", "|", "- ", "1. ", "> ", "# ",
                                   "| a | b |\n|---|---|\n", "**", "*", "`", "[x](http://a)", "![p](a.png)", "#tag",
                                   "Subject: ", "Dear ", "Best regards,", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", " ",
                                   "\\alpha", "\\sum_{i}", "\\text{", "\\unknown", "\xf0\x9f\x8d\x83", "\\"};
    QByteArray out;
    out.append(char(rng.bounded(256)));
    const int n = int(rng.bounded(60));
    for (int i = 0; i < n; ++i) out.append(pieces[rng.bounded(int(sizeof(pieces) / sizeof(*pieces)))]);
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    // The application and fonts must exist before any input, as under libFuzzer, because the
    // answer view builds widgets.
    LLVMFuzzerInitialize(&argc, &argv);
    int generatedRuns = 0;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QStringLiteral("--generated="))) {
            // mid(12) skips the 12 characters of "--generated="; a value that is not a number
            // reads as 0, so no generated inputs run.
            generatedRuns = arg.mid(12).toInt();
            continue;
        }
        const QFileInfo info(arg);
        // A folder is expanded to its files in name order, so corpus files run in a repeatable
        // order.
        const QStringList paths = info.isDir() ? [&] {
            QStringList l;
            for (const QString& f : QDir(arg).entryList(QDir::Files, QDir::Name)) l << QDir(arg).filePath(f);
            return l;
        }()
                                               : QStringList{arg};
        for (const QString& path : paths) {
            QFile f(path);
            // A file that cannot be opened ends the run with status 1 before any generated input
            // runs.
            if (!f.open(QIODevice::ReadOnly)) return 1;
            runOne(f.readAll());
            ++files;
        }
    }
    // The fixed seed gives the same generated inputs on every run.
    QRandomGenerator rng(1234);
    for (int i = 0; i < generatedRuns; ++i) runOne(generated(rng));
    std::printf("replayed %d corpus files and %d generated inputs\n", files, generatedRuns);
    return 0;
}
