// The projects page's grid and the studio's rows with many entries, offscreen at 1280 × 800:
// the first placement of 500 projects, one search keystroke (filter and grid), the number of cards
// made, and a row of 1,000 pictures scrolled (cards only for what is on screen).
#include "app/pages/images/card_row.h"
#include "app/pages/projects/project_grid.h"
#include "app/pages/projects/project_rules.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Builds n projects owned by "me"; a title says "apples" only when i is a multiple of 7 (0, 7, …
// 497), which is 72 of 500, and "gardens" otherwise.
QList<Project> manyProjects(int n) {
    QList<Project> out;
    for (int i = 0; i < n; ++i) {
        Project p;
        p.id = u"p%1"_s.arg(i);
        p.title = u"Project %1 about %2"_s.arg(i).arg(i % 7 ? u"gardens"_s : u"apples"_s);
        p.description = u"Notes, drafts and plans number %1"_s.arg(i);
        p.userId = u"me"_s;
        out.append(p);
    }
    return out;
}

// A 1280 × 800 scroll area whose page holds the grid above a stretch; the grid pointer stays valid
// only while the area, which owns the page, lives.
struct GridPage {
    QScrollArea area;
    ProjectGrid* grid;
    GridPage() {
        area.resize(1280, 800);
        area.setWidgetResizable(true);
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        grid = new ProjectGrid(page);
        grid->setScrollArea(&area);
        l->addWidget(grid);
        l->addStretch(1);
        area.setWidget(page);
        area.show();
        // Lets the show and the first layout finish, so the timed work starts from a laid-out
        // empty grid.
        QApplication::processEvents();
    }
};

void BM_ProjectsFirstPaint500(benchmark::State& state) {
    const QList<Project> projects = manyProjects(500);
    for (auto _ : state) {
        // Built inside the loop, so each iteration times a fresh window, the placement of all 500
        // projects and the paint.
        GridPage page;
        page.grid->setProjects(projects);
        page.area.grab();   // the first complete paint
        state.counters["cards"] = double(page.grid->cards().size());
    }
}
BENCHMARK(BM_ProjectsFirstPaint500)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProjectsSearchKeystroke500(benchmark::State& state) {
    const QList<Project> projects = manyProjects(500);
    GridPage page;
    page.grid->setProjects(projects);
    QApplication::processEvents();
    int i = 0;
    // Cycled by i++ % 6: five narrowing queries, then the empty query, which gives back the full
    // list before the next "a".
    const QString queries[] = {u"a"_s, u"ap"_s, u"app"_s, u"appl"_s, u"apple"_s, u""_s};
    for (auto _ : state) {
        const QString& q = queries[i++ % 6];
        page.grid->setProjects(projectrules::filtered(projects, q, projectrules::ProjectFilter::all, u"me"_s));
    }
}
BENCHMARK(BM_ProjectsSearchKeystroke500)->Unit(benchmark::kMillisecond);

void BM_StudioRowScroll1000(benchmark::State& state) {
    CardRow row(u"My Images"_s, 12);
    row.resize(860, 200);
    QList<CardRow::Item> items;
    for (int i = 0; i < 1000; ++i) items.append({QString(), QString()});   // grey placeholders
    row.setItems(items);
    row.show();
    QApplication::processEvents();
    double step = 37;
    for (auto _ : state) {
        // Reverses before a step would leave 0 … maxExtent, so the row bounces between its ends;
        // e.g. at offset 0 with step −37, step becomes 37.
        if (row.offset() + step > row.maxExtent() || row.offset() + step < 0) step = -step;
        row.scrollBy(step);   // one wheel step: move, place, and repaint what shows
        row.repaint();
        state.counters["cards"] = double(row.shownIndexes().size());
    }
}
BENCHMARK(BM_StudioRowScroll1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Keeps a platform the caller already set and falls back to offscreen; it must be set before
    // QApplication is made.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
