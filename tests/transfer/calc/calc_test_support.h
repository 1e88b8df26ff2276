#pragma once
// What the Calc tests share: one office for the whole test program (started on first use, replaced
// when a test ended it), an observer that records everything, and a context builder.

#include "transfer/calc/calc_backend.h"
#include "transfer/calc/calc_document.h"
#include "transfer/driver.h"

#include "support/command_output.h"
#include "support/temp_tree.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace darvick::calc::test {

struct RecordingObserver : transfer::TransferObserver {
    std::vector<std::string> messages, statuses;
    std::vector<std::pair<std::size_t, std::size_t>> points;
    std::function<bool(std::size_t done, std::size_t total)> onPoint;
    bool progressPoint(std::size_t done, std::size_t total) override {
        points.emplace_back(done, total);
        return onPoint ? onPoint(done, total) : false;
    }
    void status(std::string_view text) override { statuses.emplace_back(text); }
    void message(std::string_view text) override { messages.emplace_back(text); }
};

// The office's work folders live in one temporary folder for the whole program.
inline darvick::test::TempTree& workFolder() {
    static darvick::test::TempTree tree;
    return tree;
}

// One back end (and so one office) for the whole program: each transfer opens a new document in it.
inline CalcBackend& sharedBackend() {
    static CalcBackend backend([] {
        CalcBackendOptions o;
        o.launch.workRoot = workFolder().path("office");
        // Every sheet goes through the import and the measured widths, however small.
        o.smallSheetCells = 0;
        return o;
    }());
    return backend;
}

// A back end of its own (its own office) that takes the office for another product.
inline CalcBackendOptions playing(const std::string& product) {
    CalcBackendOptions o;
    o.launch.workRoot = workFolder().path("office");
    o.smallSheetCells = 0;
    o.productName = product;
    return o;
}

struct Transfer {
    transfer::VectorTable table;
    transfer::TransferContext context;
    RecordingObserver observer;

    Transfer(std::vector<std::vector<std::string>> rows, std::vector<std::string> links = {})
        : table(std::move(rows), std::move(links)) {
        context.table = &table;
        context.observer = &observer;
        context.options.dateLine = true;
        context.dateLine = "作成日：2026/12/15";
        context.rowCountField = table.rowCount() - 1;
    }
    transfer::TransferOutcome run(CalcBackend& backend = sharedBackend()) {
        return transfer::runTransfer(backend, context);
    }
};

// A part of an OpenDocument file as text, read with Python's zip module.
inline std::string odsPart(const std::string& ods, const std::string& part) {
    return darvick::test::commandOutput(
               "python3 -c \"import zipfile,sys; sys.stdout.write(zipfile.ZipFile('" + ods + "').read('" +
               part + "').decode())\"")
        .text;
}

inline std::string contentXml(const std::string& ods) {
    return odsPart(ods, "content.xml");
}

} // namespace darvick::calc::test
