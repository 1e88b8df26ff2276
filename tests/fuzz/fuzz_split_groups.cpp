// The split-group scan over random grids. Any table: groups come in row order, never overlap, stay
// inside the data rows, are named, and a scan ended early stops at once. A grid expanded from a
// walk-shaped list: the three layouts give the same groups (blanks and branch marks only hide what the
// full layout writes out).

#include "fuzz_check.h"
#include "grid/grid.h"
#include "transfer/grid_table.h"
#include "transfer/sheet_layout.h"

#include <cstdlib>
#include <filesystem>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

using namespace darvick;
using namespace darvick::transfer;

namespace {

// Folders named "a" and "b" nested four deep, so that the expansion's folder test finds real folders.
std::string gBase;
constexpr int kDepth = 4;

void makeFolders(const std::string& at, int depth) {
    if (depth == 0)
        return;
    for (const char* n : {"a", "b"}) {
        std::filesystem::create_directory(at + "/" + n);
        makeFolders(at + "/" + n, depth - 1);
    }
}

void checkStructure(const TransferTable& t, std::size_t l, const std::vector<SplitGroup>& groups) {
    const std::size_t R = t.rowCount();
    std::size_t prevEnd = 1;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const SplitGroup& g = groups[i];
        FUZZ_CHECK(!g.rawName.empty());
        FUZZ_CHECK(g.m >= prevEnd && g.m < g.e && g.e <= std::max<std::size_t>(R, 1));
        FUZZ_CHECK(g.n == (i == 0 ? 1 : g.m));
        FUZZ_CHECK(!markedCell(t.cell(l, g.m)));
        prevEnd = g.e;
    }
    // Ending the scan at the k-th group hands over exactly k groups.
    for (std::size_t k = 1; k <= groups.size() && k <= 3; ++k) {
        std::size_t seen = 0;
        bool whole = scanSplitGroups(t, l, [&](const SplitGroup&) { return ++seen < k; });
        FUZZ_CHECK(!whole && seen == k);
    }
}

void anyTable(FuzzedDataProvider& in) {
    static const char* const kCells[] = {"", "", "└─", "└──", "a", "b", "c", "/", "a/", "D", "F"};
    std::size_t columns = in.ConsumeIntegralInRange<std::size_t>(3, 8);
    std::size_t rows = in.ConsumeIntegralInRange<std::size_t>(1, 30);
    std::vector<std::vector<std::string>> cells(rows, std::vector<std::string>(columns));
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            cells[r][c] = c == 1 ? (in.ConsumeBool() ? "D" : "F")
                                 : kCells[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCells) - 1)];
    VectorTable t(cells);
    std::size_t l = in.ConsumeIntegralInRange<std::size_t>(0, columns + 1);
    checkStructure(t, l, splitGroups(t, l));
}

// A random tree below gBase, listed as a walk lists it: a folder before its contents.
void listTree(FuzzedDataProvider& in, const std::string& folder, int depth, SearchCondition cond,
              SearchResult& out) {
    std::size_t entries = in.ConsumeIntegralInRange<std::size_t>(0, depth == 0 ? 4 : 3);
    bool usedA = false, usedB = false;
    for (std::size_t k = 0; k < entries && out.paths.size() < 40; ++k) {
        bool sub = depth < kDepth && in.ConsumeBool();
        if (sub) {
            bool a = !usedA && (usedB || in.ConsumeBool());
            if (a ? usedA : usedB)
                continue;
            (a ? usedA : usedB) = true;
            std::string path = folder + "/" + (a ? "a" : "b");
            if (cond != SearchCondition::Files)
                out.paths.append(path);
            listTree(in, path, depth + 1, cond, out);
        } else if (cond != SearchCondition::Folders) {
            out.paths.append(folder + "/f" + std::to_string(k) + ".txt");
        }
    }
}

void walkShaped(FuzzedDataProvider& in) {
    SearchCondition cond =
        in.PickValueInArray({SearchCondition::Files, SearchCondition::Folders, SearchCondition::Both});
    SearchResult list;
    listTree(in, gBase, 0, cond, list);
    ExpandObserver quiet;
    ExpandOptions options;
    options.pathField = gBase;
    options.parentField = std::filesystem::path(gBase).parent_path().string();

    std::vector<std::vector<SplitGroup>> byLayout;
    std::size_t l = 0;
    for (ExMode mode : {ExMode::AllData, ExMode::Tree, ExMode::Branch}) {
        options.layout = mode;
        ExpandResult e = expandGrid(list, options, quiet);
        GridTable table(e.grid);
        if (l == 0)
            l = 2 + in.ConsumeIntegralInRange<std::size_t>(0, table.columnCount());
        byLayout.push_back(splitGroups(table, l));
        checkStructure(table, l, byLayout.back());
    }
    for (std::size_t k = 1; k < byLayout.size(); ++k) {
        FUZZ_CHECK(byLayout[k].size() == byLayout[0].size());
        for (std::size_t i = 0; i < byLayout[0].size(); ++i) {
            const SplitGroup &a = byLayout[0][i], &b = byLayout[k][i];
            FUZZ_CHECK(a.rawName == b.rawName && a.m == b.m && a.e == b.e && a.n == b.n);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/darvick-fuzz-XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    gBase = tmpl;
    makeFolders(gBase, kDepth);
    std::atexit([] { std::filesystem::remove_all(gBase); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        walkShaped(in);
    else
        anyTable(in);
    return 0;
}
