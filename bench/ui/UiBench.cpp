// Times what one change costs on the screen: the model changes, then the renderer brings it onto the
// widgets and Qt paints (Renderer::flush). A grid of 8 columns gets one visible cell changed; a list box
// gets a line appended. Each at 50 and at 2000 rows; the cost should not grow with the rows.
#include "platform/ui/Application.h"
#include "platform/ui/qt/QtRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

struct Figures {
    double median, mean;
};

// Runs `change` (followed by a flush) `repetitions` times after a few rounds to warm up.
Figures measure(qt::Renderer& renderer, int repetitions, const std::function<void(int)>& change) {
    for (int i = 0; i < 20; ++i) {
        change(-1 - i);
        renderer.flush();
    }
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        auto start = std::chrono::steady_clock::now();
        change(i);
        renderer.flush();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], sum / static_cast<double>(ms.size())};
}

// The forms hold their controls from their constructors on, as the programs' forms do.
struct GridForm : Form {
    GridForm() : Form("GridBench") {
        SetBounds(0, 0, 700, 500);
        add<StringGrid>("Grid").SetBounds(0, 0, 680, 480);
    }
};

struct ListForm : Form {
    ListForm() : Form("ListBench") {
        SetBounds(0, 0, 400, 320);
        add<ListBox>("List").SetBounds(0, 0, 380, 300);
    }
};

Figures gridCell(qt::Renderer& renderer, int rows, int repetitions) {
    auto& form = application().CreateForm<GridForm>();
    auto& grid = *control<StringGrid>(form, "Grid");
    grid.SetColCount(8);
    grid.SetRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 8; ++c)
            grid.SetCell(c, r, std::to_string(r) + ":" + std::to_string(c));
    form.Show();
    renderer.flush();
    auto figures =
        measure(renderer, repetitions, [&](int i) { grid.SetCell(3, 5, "Wert " + std::to_string(i)); });
    application().DestroyForms();
    return figures;
}

Figures listAppend(qt::Renderer& renderer, int rows, int repetitions) {
    auto& form = application().CreateForm<ListForm>();
    auto& list = *control<ListBox>(form, "List");
    std::vector<std::string> lines;
    for (int r = 0; r < rows; ++r)
        lines.push_back("Zeile " + std::to_string(r));
    list.SetItems(lines);
    form.Show();
    renderer.flush();
    auto figures = measure(renderer, repetitions, [&](int i) { list.AddItem("neu " + std::to_string(i)); });
    application().DestroyForms();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    int qtArgc = 1;
    qt::Renderer renderer(qtArgc, argv);
    std::printf("%-32s %8s %12s %12s\n", "change", "rows", "median ms", "mean ms");
    double grid[2], list[2];
    const int sizes[2] = {50, 2000};
    for (int k = 0; k < 2; ++k) {
        auto g = gridCell(renderer, sizes[k], repetitions);
        std::printf("%-32s %8d %12.3f %12.3f\n", "one cell of an 8-column grid", sizes[k], g.median, g.mean);
        grid[k] = g.median;
    }
    for (int k = 0; k < 2; ++k) {
        auto l = listAppend(renderer, sizes[k], repetitions);
        std::printf("%-32s %8d %12.3f %12.3f\n", "a line appended to a list box", sizes[k], l.median, l.mean);
        list[k] = l.median;
    }
    std::printf("2000 rows against 50 (median): grid %.2fx, list %.2fx\n", grid[1] / grid[0],
                list[1] / list[0]);
    return 0;
}
