// What every benchmark program over widgets and the embedded backend does around its runs.
#pragma once

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

// Runs the benchmarks the command line names inside an App (QApplication or QCoreApplication), offscreen,
// with the device's folders in a private temporary tree, never the user's own. atEnd runs while the
// application still stands: a backend made by the benchmarks must go before it.
template <class App>
int runInPrivateHome(int argc, char** argv, const std::function<void()>& atEnd = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(var, (home.path() + u'/' + QString::fromLatin1(var)).toUtf8());
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd) atEnd();
    return 0;
}

// The p-quantile (0..1) of the samples, at the nearest rank; 0 when there are none.
inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace bench
