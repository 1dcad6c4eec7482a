// Stand-in for libFuzzer's driver where it is not available: feeds every file named on the
// command line (or found in a named folder) to the entry point, then --runs=N inputs made by
// mutating those files with a fixed-seed generator, so a run is repeatable.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    QList<QByteArray> inputs;
    long runs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QStringLiteral("--runs="))) {
            runs = arg.mid(7).toLong();
            continue;
        }
        const QFileInfo info(arg);
        QStringList files;
        if (info.isDir()) {
            for (const QFileInfo& f : QDir(arg).entryInfoList(QDir::Files, QDir::Name)) files.append(f.filePath());
        } else {
            files.append(arg);
        }
        for (const QString& name : files) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly)) inputs.append(f.readAll());
        }
    }
    if (inputs.isEmpty()) inputs.append(QByteArray());
    for (const QByteArray& in : std::as_const(inputs))
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.constData()), static_cast<size_t>(in.size()));

    QRandomGenerator rng(20240601);
    for (long r = 0; r < runs; ++r) {
        QByteArray in = inputs.at(rng.bounded(static_cast<int>(inputs.size())));
        const int edits = 1 + rng.bounded(8);
        for (int e = 0; e < edits; ++e) {
            const int what = rng.bounded(4);
            if (what == 0 || in.isEmpty()) in.insert(in.isEmpty() ? 0 : rng.bounded(static_cast<int>(in.size()) + 1), static_cast<char>(rng.bounded(256)));
            else if (what == 1) in[rng.bounded(static_cast<int>(in.size()))] = static_cast<char>(rng.bounded(256));
            else if (what == 2) in.remove(rng.bounded(static_cast<int>(in.size())), 1);
            else in.truncate(rng.bounded(static_cast<int>(in.size()) + 1));
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.constData()), static_cast<size_t>(in.size()));
    }
    std::printf("replayed %lld inputs\n", static_cast<long long>(inputs.size() + runs));
    return 0;
}
