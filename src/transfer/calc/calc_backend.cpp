#include "transfer/calc/calc_backend.h"

#include "platform/output_file.h"
#include "platform/path_rules.h"
#include "platform/url_text.h"
#include "transfer/calc/calc_document.h"
#include "transfer/utf8_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace darvick::calc {

using transfer::ProgressCounter;

namespace {

constexpr int kFrameWidth = 20; // hundredths of a millimetre
constexpr int kInnerWidth = 10;
constexpr std::int16_t kSingleUnderline = 1;
constexpr int kClearEverything = 255;
// Cells per block handed to the office at once: large enough that a block's fixed cost is small, small
// enough that the stop request is seen often.
constexpr std::size_t kBlockCells = 200000;

constexpr const char* kLinkCheckFailedText = "リンク処理ができません";
constexpr const char* kSheetNameFailedText = "Sheet名が変更できませんでした";

void appendDoubled(std::string& out, std::string_view text) {
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
}

// An expanded sheet's import file: the a empty rows above the table, then its rows, sheet row i from
// grid row first + i - 1 (row 0 the header). last[i] becomes the row's rightmost written column;
// afterRow() is asked after each row, and false from it ends the writing (false).
template <class AfterRow>
bool writeImportRows(TextImportFile& file, const transfer::TransferTable& table, int a, int rows,
                     std::size_t first, std::vector<int>& last, AfterRow&& afterRow) {
    for (int i = 0; i < a; ++i)
        file.addEmptyRow();
    for (int i = 0; i < rows; ++i) {
        // Straight from the table: no row of copies on the way.
        const std::size_t row = i == 0 ? 0 : first + static_cast<std::size_t>(i) - 1;
        file.addRow([&](int j) {
            std::string_view t = table.cell(static_cast<std::size_t>(j), row);
            if (!t.empty())
                last[static_cast<std::size_t>(i)] = j;
            return t;
        });
        if (!afterRow())
            return false;
    }
    file.close();
    return true;
}

} // namespace

std::string hyperlinkFormula(std::string_view address, std::string_view text) {
    std::string f = "=HYPERLINK(\"file://";
    appendDoubled(f, address);
    f += "\";\"";
    appendDoubled(f, text);
    f += "\")";
    return f;
}

std::string linkUrl(std::string_view target, std::string_view linkBase) {
    if (!target.empty() && target.front() == paths::kSeparator)
        return "file://" + paths::percentEncoded(target);
    if (target.starts_with(paths::kRelativeLinkPrefix) && !linkBase.empty())
        return "file://" +
               paths::percentEncoded(paths::withTrailingSeparator(linkBase) +
                                     std::string(target.substr(paths::kRelativeLinkPrefix.size())));
    return paths::percentEncoded(target);
}

// One writer run over one sheet. Sheet rows are counted from the table's first row (the header row):
// row i of the sheet is sheet row a + i. Columns are counted from the table's first column b.
struct CalcBackend::Sheet {
    bool split = false;
    int a = 0, b = 0;
    std::size_t l = 0, m = 0, e = 0; // split sheets only
    bool links = false;
    int rows = 0, width = 0;
    std::vector<int> last; // per sheet row: the column of its entry cell (0: none on a split sheet)
    // Per sheet column, the distinct texts written there: what its width depends on. Kept only for a
    // sheet without links, whose cells are all plain text.
    // Found by views, so that a text already kept costs no copy.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view t) const noexcept { return std::hash<std::string_view>{}(t); }
    };
    std::vector<std::unordered_set<std::string, TextHash, std::equal_to<>>> texts;
    // Per sheet column, the lengths of its digit-only texts (row numbers above all): one text of each
    // length is kept, which gives the same width when digits are all equally wide.
    std::vector<std::unordered_set<std::size_t>> digitLengths;
    bool digitsFolded = false;
    // The kept texts of the first columns, moved out for fitting (taken while the office loads, when
    // the sheet was loaded whole).
    std::optional<WidthTexts> widthTexts;
    void takeWidthTexts(int columns) {
        std::vector<std::vector<std::string>> out(static_cast<std::size_t>(columns));
        for (int j = 0; j < columns; ++j) {
            auto& column = texts[static_cast<std::size_t>(j)];
            out[static_cast<std::size_t>(j)].reserve(column.size());
            while (!column.empty())
                out[static_cast<std::size_t>(j)].push_back(std::move(column.extract(column.begin()).value()));
        }
        texts.clear();
        widthTexts = widthTextsOf(std::move(out));
    }

    void keepForWidth(int column, std::string_view text) {
        const auto j = static_cast<std::size_t>(column);
        const bool digits =
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits && !digitLengths[j].insert(text.size()).second) {
            digitsFolded = true;
            return;
        }
        if (texts[j].find(text) == texts[j].end())
            texts[j].emplace(text);
    }
    int maxcol = 0;
    // Written in one call and fitted by the office on the sheet itself (a small sheet).
    bool direct = false;
    std::unique_ptr<ProgressCounter> counter;
    const transfer::TransferTable* table = nullptr;
    std::string rawGroupName;

    std::size_t first = 1; // expanded sheet: the grid row on sheet row 1 (a part of a long table)
    bool lastPart = true;
    std::size_t gridRow(int i) const {
        if (i == 0)
            return 0;
        return (split ? m : first) + static_cast<std::size_t>(i) - 1;
    }
    // The texts of sheet row i, noting its entry column, the texts the widths depend on and maxcol.
    std::vector<std::string> takeRow(int i, bool noteWidths = true) {
        std::vector<std::string> row(static_cast<std::size_t>(width));
        for (int j = 0; j < width; ++j) {
            std::string& t = row[static_cast<std::size_t>(j)];
            t = text(i, j);
            if (!t.empty()) {
                if (!split || j > 0)
                    last[static_cast<std::size_t>(i)] = j;
                if (!links && noteWidths)
                    keepForWidth(j, t);
            }
        }
        if (split && i > 0)
            maxcol = std::max(maxcol, last[static_cast<std::size_t>(i)]);
        return row;
    }
    void startRows() {
        last.assign(static_cast<std::size_t>(rows), 0);
        if (!links) {
            texts.assign(static_cast<std::size_t>(width), {});
            digitLengths.assign(static_cast<std::size_t>(width), {});
        }
    }
    // The text this writer puts at column j of sheet row i. A copy: a table may hand out views that
    // the next call reuses.
    std::string text(int i, int j) const {
        if (!split)
            return std::string(table->cell(static_cast<std::size_t>(j), gridRow(i)));
        if (j == 0)
            return i == 0 ? std::string("s/n") : std::to_string(i);
        return std::string(table->cell(l + static_cast<std::size_t>(j) - 1, i == 0 ? 0 : gridRow(i)));
    }
};

CalcBackend::CalcBackend(CalcBackendOptions options)
    : options_(std::move(options)), connection_(options_.launch) {}

CalcBackend::~CalcBackend() {
    awaitStart();
    if (options_.launch.outlivesOwner)
        leave();
    else
        dropConnection();
}

void CalcBackend::leave() {
    awaitStart();
    prepared_.reset();
    dropBook();
    document_.reset();
    documentPending_ = false;
    connection_.leave();
    sheetCounter_ = 1;
}

void CalcBackend::prepare() {
    if (starting_.joinable() || connection_.connected())
        return;
    startError_.reset();
    connection_.openingElsewhere();
    starting_ = std::thread([this] {
        try {
            connection_.open();
        } catch (const CalcError& e) {
            startError_ = e;
        }
    });
}

void CalcBackend::awaitStart() {
    if (starting_.joinable())
        starting_.join();
}

bool CalcBackend::wholeFileWanted(const transfer::TransferContext& context, bool hidden) const {
    const auto& o = context.options;
    const auto& table = *context.table;
    const std::size_t cells = table.rowCount() * table.columnCount();
    // Links made in the office cost a few calls each (about 2 ms a row), far more than the office
    // takes to read them from a file it loads, at any size; a document shown while it is filled is
    // filled where the user watches it instead. Without links the one file serves split sheets of
    // small tables, where it is the faster way.
    const bool links =
        table.linkCount() > 0 && (o.linksOnExpandedSheet() || (o.splitSheets && o.linksOnSplitSheets()));
    const bool oneSheet = !transfer::tableFitProblem(
        table.rowCount(), table.columnCount() + o.extraColumns.size(), o, limits());
    return options_.wholeFile &&
           ((o.splitSheets && cells <= options_.wholeFileCells) || (hidden && links && oneSheet));
}

void CalcBackend::prepareImportFile(const transfer::TransferContext& context) {
    // Only for the way open then takes: a document to be stored, with no frozen panes and not written
    // whole, gets the expanded sheet from an import file, in one piece when it fits a sheet.
    const auto& o = context.options;
    const auto& table = *context.table;
    const bool hidden = !o.showProgress || options_.launch.headless;
    if (options_.storePath.empty() || o.freezeHeader || wholeFileWanted(context, hidden) ||
        table.rowCount() == 0 ||
        transfer::tableFitProblem(table.rowCount(), table.columnCount() + o.extraColumns.size(), o, limits()))
        return;
    const std::string officeFolder = connection_.startedFolder();
    if (officeFolder.empty())
        return;
    PreparedImport p;
    p.a = o.rowPos;
    p.b = o.columnPos;
    p.width = static_cast<int>(table.columnCount());
    p.rows = static_cast<int>(table.rowCount());
    p.last.assign(static_cast<std::size_t>(p.rows), 0);
    try {
        p.file = std::make_unique<TextImportFile>(officeFolder, p.b, p.width);
        writeImportRows(*p.file, table, p.a, p.rows, 1, p.last, [] { return true; });
    } catch (const CalcError&) {
        return; // written again once the office answers, where a fault is told
    }
    prepared_ = std::move(p);
}

transfer::SheetLimits CalcBackend::limits() const {
    return {};
}

bool CalcBackend::connected() const {
    return connection_.connected();
}

bool CalcBackend::hasUnsavedDocument() {
    return connection_.hasModifiedDocuments();
}

std::string CalcBackend::closeQuestion() {
    return hasUnsavedDocument() ? kUnsavedCalcQuestion : "";
}

void CalcBackend::fail(const CalcError& e) {
    lastDetail_ = e.detail;
    abort();
    context_->observer->message(e.what());
}

bool CalcBackend::open(const transfer::TransferContext& context) {
    context_ = &context;
    dropBook();
    refusedRelativeLinks_ = false;
    sheetCounter_ = 1;
    document_.reset();
    documentPending_ = false;
    if (!options_.launch.headless && !options_.launch.canShowWindows()) {
        // Its document could never be shown: the user would be left with nothing.
        lastDetail_ = "the installed office cannot show windows (Debian: install libreoffice-calc)";
        context.observer->message(kCannotStartText);
        return false;
    }
    prepared_.reset();
    // The office cannot take the table before it answers: the file written meanwhile costs no time.
    if (starting_.joinable())
        prepareImportFile(context);
    awaitStart();
    try {
        // An early start that failed is not tried again: it already had its full bound.
        if (startError_) {
            CalcError e = *startError_;
            startError_.reset();
            throw e;
        }
        connection_.open();
    } catch (const CalcError& e) {
        lastDetail_ = e.detail;
        connection_.terminate();
        context.observer->message(kCannotStartText);
        return false;
    }
    productName_ = options_.productName.empty() ? connection_.productName() : options_.productName;
    const auto& o = context.options;
    if (refusesRelativeLinks(productName_) && o.hyperlinks && o.relativeLinks) {
        refusedRelativeLinks_ = true;
        connection_.terminate();
        context.observer->message(kRelativeLinksRefusedText);
        return false;
    }
    linkBase_ =
        context.linkBase.empty() ? paths::withTrailingSeparator(context.parentField) : context.linkBase;
    try {
        connection_.setRelativeLinkSaving(o.hyperlinks && o.relativeLinks);
        bool hidden = !o.showProgress || options_.launch.headless;
        // Frozen panes live in a view, and only a view that is not hidden is stored with the document:
        // a document that is to hold them gets one (a headless office shows nothing all the same).
        const bool frozenInFile = !options_.storePath.empty() && o.freezeHeader;
        // A document shown while it is filled ("転送状況表示") must keep redrawing.
        holdWhenMade_ = hidden;
        const bool linksAsFields = !o.hyperlinks || makesUrlFields(productName_);
        if (wholeFileWanted(context, hidden) && linksAsFields && startBook(hidden && !frozenInFile)) {
            // Written whole and loaded in finish.
        } else if (!options_.storePath.empty() && !frozenInFile) {
            // The office's own import then fills it with the whole expanded sheet at once.
            documentPending_ = true;
        } else {
            document_ = connection_.newDocument(hidden && !frozenInFile, false);
            if (hidden)
                document_->holdUpdates();
        }
        sheetCounter_ = 2;
    } catch (const CalcError& e) {
        fail(e);
        return false;
    }
    return true;
}

bool CalcBackend::progress(ProgressCounter& counter) {
    if (context_->observer->progressPoint(counter.done(), counter.total())) {
        abort();
        return true;
    }
    return false;
}

std::optional<std::string> CalcBackend::writeExpandedSheet(const transfer::ExpandedSheetLayout& sheet) {
    const auto& table = *context_->table;
    Sheet s;
    s.a = sheet.a;
    s.b = sheet.b;
    s.table = &table;
    s.links = context_->options.linksOnExpandedSheet() && table.linkCount() > 0;
    const std::size_t R = table.rowCount();
    s.first = std::min(sheet.firstRow, R);
    const std::size_t end = sheet.endRow == 0 ? R : std::min(sheet.endRow, R);
    s.lastPart = sheet.lastPart;
    const std::size_t rows = R == 0 ? 0 : 1 + (end > s.first ? end - s.first : 0);
    s.rows = static_cast<int>(rows);
    s.width = static_cast<int>(table.columnCount());
    std::size_t n = R - 1;
    s.counter =
        std::make_unique<ProgressCounter>(rows + (s.links && rows > 0 ? rows - 1 : 0), s.links,
                                          transfer::progressStep(n), s.first > 0 ? s.first - 1 : 0, n);
    context_->observer->progressStarted(n);
    if (!runWriter(s))
        return std::nullopt;
    return transfer::cleanSheetName(context_->searchRoot);
}

bool CalcBackend::writeSplitSheet(const transfer::SplitSheetLayout& sheet) {
    const auto& table = *context_->table;
    Sheet s;
    s.split = true;
    s.a = sheet.a;
    s.b = sheet.b;
    s.l = sheet.l;
    s.m = sheet.m;
    s.e = sheet.e;
    s.table = &table;
    s.links = context_->options.linksOnSplitSheets() && table.linkCount() > 0;
    std::size_t n = sheet.e - sheet.m;
    s.rows = static_cast<int>(n) + 1;
    s.width = static_cast<int>(table.columnCount() - sheet.l) + 1;
    s.counter = std::make_unique<ProgressCounter>(n * (s.links ? 2 : 1), s.links, transfer::progressStep(n),
                                                  sheet.m - 1, context_->rowCountField);
    context_->observer->progressStarted(context_->rowCountField);
    s.rawGroupName = sheet.rawGroupName;
    return runWriter(s);
}

bool CalcBackend::runWriter(Sheet& s) {
    if (book_)
        return bookSheet(s);
    auto& observer = *context_->observer;
    try {
        if (documentPending_ && !s.split && s.rows > 0) {
            if (!loadRows(s))
                return false;
        } else {
            makeDocument();
            if (!writeRows(s))
                return false;
        }
        CalcDocument& doc = *document_;
        if (s.links && !linkPass(s))
            return false;
        observer.progressEnded(false);

        const auto& extras = context_->options.extraColumns;
        const int X = static_cast<int>(extras.size());
        const int bottom = s.a + s.rows - 1;
        // The expanded sheet's extras follow the grid's last level; a split sheet's follow its own last
        // written column, with the levels its group never reaches right of them.
        int extraColumn = s.b + s.width, frameRight = s.b + s.width - 1 + X, usedRight = frameRight;
        bool spare = false;
        if (s.split) {
            const transfer::SplitColumns cols =
                transfer::splitColumns(*s.table, s.l, s.m, s.e, extras.size());
            extraColumn = s.b + static_cast<int>(cols.extras);
            frameRight = s.b + static_cast<int>(cols.right);
            usedRight = s.b + static_cast<int>(cols.lastUsed);
            spare = cols.spare;
        }
        if (X > 0)
            writeExtras(s, extraColumn);
        // A small sheet never wrote into its spare block: its table gets the lines the cleared block
        // leaves behind (the right edge as an inner line), and the block only its left line.
        const bool spareUntouched = spare && s.direct;
        if (spareUntouched)
            doc.setTableLines({s.b, s.a, usedRight, bottom}, 0, kFrameWidth, kInnerWidth, kInnerWidth);
        else
            doc.setTableLines({s.b, s.a, frameRight, bottom}, 0, kFrameWidth, kInnerWidth);
        // Columns beyond the table are empty, so fitting them would change nothing.
        const int fitted = s.split ? s.maxcol + 1 : s.width;
        // The extras follow the fitted columns directly: one call fits both.
        const bool extrasFitted = s.direct && X > 0 && extraColumn == s.b + fitted;
        if ((s.texts.empty() && !s.widthTexts) || s.direct) {
            doc.fitColumns(s.b, s.b + fitted - 1 + (extrasFitted ? X : 0));
        } else {
            if (!s.widthTexts)
                s.takeWidthTexts(fitted);
            doc.fitColumnsTo(s.b, *s.widthTexts, s.digitsFolded);
            s.widthTexts.reset();
        }
        doc.dropWorkSheet();
        if (s.b > 0)
            doc.setColumnWidths(0, std::vector<int>(static_cast<std::size_t>(s.b), doc.columnWidth(s.b)));
        if (spare) {
            CellRect block{usedRight + 1, s.a, frameRight, bottom};
            if (!spareUntouched)
                doc.clearContents(block, kClearEverything);
            doc.setLeftLineOnly(block, 0, kFrameWidth);
        }
        const auto& o = context_->options;
        if (X > 0 && !extrasFitted)
            doc.fitColumns(extraColumn, extraColumn + X - 1);
        if (o.outline)
            groupRows(s);
        if (o.autoFilter)
            doc.setAutoFilter({s.b, s.a, usedRight, bottom});
        // The header row and the row numbers (and D/F on the expanded sheet) stay in view.
        if (o.freezeHeader)
            doc.freezeAt(s.b + (s.split ? 1 : 2), s.a + 1);
        if (o.titleWanted())
            doc.setCellText(s.b, o.titleRow, s.split ? s.rawGroupName : context_->searchRoot);
        if (o.dateLine && s.lastPart)
            doc.setCellText(s.b, s.a + s.rows, context_->dateLine);
    } catch (const CalcError& e) {
        fail(e);
        return false;
    }
    if (!s.split)
        observer.progressEnded(true);
    return true;
}

void CalcBackend::writeExtras(Sheet& s, int column) {
    const auto& extras = context_->options.extraColumns;
    const transfer::EntryFacts* facts = context_->facts;
    CalcDocument& doc = *document_;
    constexpr int kExtraBlockRows = 50000;
    std::vector<std::vector<CalcDocument::Value>> block;
    int blockStart = 0;
    for (int i = 0; i < s.rows; ++i) {
        std::vector<CalcDocument::Value> row(extras.size());
        for (std::size_t k = 0; k < extras.size(); ++k) {
            CalcDocument::Value& v = row[k];
            if (i == 0) {
                v.kind = CalcDocument::Value::Text;
                v.text = std::string(transfer::extraColumnHeader(extras[k]));
                continue;
            }
            if (!facts)
                continue;
            transfer::ExtraCell cell = transfer::extraCell(*facts, s.gridRow(i) - 1, extras[k]);
            if (cell.kind == transfer::ExtraCell::Text) {
                v.kind = CalcDocument::Value::Text;
                v.text = transfer::validUtf8(cell.text);
            } else if (cell.kind != transfer::ExtraCell::Empty) {
                v.kind = CalcDocument::Value::Number;
                v.number = cell.number;
            }
        }
        block.push_back(std::move(row));
        if (static_cast<int>(block.size()) >= kExtraBlockRows || i == s.rows - 1) {
            doc.writeValues(column, s.a + blockStart, block);
            block.clear();
            blockStart = i + 1;
        }
    }
    for (std::size_t k = 0; k < extras.size() && s.rows > 1; ++k) {
        const int c = column + static_cast<int>(k);
        if (extras[k] == transfer::ExtraColumn::Size)
            doc.setNumberFormat({c, s.a + 1, c, s.a + s.rows - 1}, transfer::kSizeFormat);
        else if (extras[k] == transfer::ExtraColumn::Modified)
            doc.setNumberFormat({c, s.a + 1, c, s.a + s.rows - 1}, transfer::kDateTimeFormat);
    }
}

void CalcBackend::groupRows(Sheet& s) {
    std::vector<int> level(static_cast<std::size_t>(s.rows), 0);
    int deepest = 0;
    for (int i = 1; i < s.rows; ++i) {
        const int entry = s.last[static_cast<std::size_t>(i)];
        int& lv = level[static_cast<std::size_t>(i)];
        if (!s.split)
            lv = transfer::outlineLevel(static_cast<std::size_t>(entry), context_->outlineRootColumn);
        else if (entry > 0)
            lv = transfer::outlineLevel(s.l + static_cast<std::size_t>(entry) - 1, s.l);
        deepest = std::max(deepest, lv);
    }
    // Outer groups first: a group made inside one that exists becomes the next level down.
    for (int depth = 1; depth <= deepest; ++depth)
        for (int i = 1; i < s.rows;) {
            if (level[static_cast<std::size_t>(i)] < depth) {
                ++i;
                continue;
            }
            int j = i;
            while (j + 1 < s.rows && level[static_cast<std::size_t>(j + 1)] >= depth)
                ++j;
            document_->groupRows(s.a + i, s.a + j);
            i = j + 1;
        }
}

bool CalcBackend::writeRows(Sheet& s) {
    const std::size_t cells = static_cast<std::size_t>(s.rows) * static_cast<std::size_t>(s.width);
    if (cells <= options_.smallSheetCells) {
        // A small sheet costs what its calls cost: the import and the measuring on the work sheet
        // each take a few calls of their own and would be most of it.
        s.direct = true;
        s.startRows();
        std::vector<std::vector<std::string>> rows;
        rows.reserve(static_cast<std::size_t>(s.rows));
        for (int i = 0; i < s.rows; ++i) {
            rows.push_back(s.takeRow(i, false));
            if (!(s.split && i == 0) && s.counter->advance() && progress(*s.counter))
                return false;
        }
        if (s.split && s.maxcol + 1 < s.width) {
            // The levels a split sheet's group never reaches would only be cleared again; the extra
            // columns that stand there keep the standard format the written texts have.
            for (auto& row : rows)
                row.resize(static_cast<std::size_t>(s.maxcol) + 1);
            const int extras = static_cast<int>(context_->options.extraColumns.size());
            const int right = std::min(s.b + s.maxcol + extras, s.b + s.width - 1);
            if (right > s.b + s.maxcol)
                document_->setNumberFormatKey({s.b + s.maxcol + 1, s.a, right, s.a + s.rows - 1}, 0);
        }
        document_->writeTexts(s.b, s.a, rows);
        return true;
    }
    const std::size_t blockRows = std::max<std::size_t>(1, kBlockCells / static_cast<std::size_t>(s.width));
    std::vector<std::vector<std::string>> block;
    int blockStart = 0;
    s.startRows();
    // The office takes one block on a thread of its own while the next one is made here. Every way out
    // waits for it first: nothing else may talk to the office meanwhile.
    std::future<void> importing;
    struct Await {
        std::future<void>& f;
        ~Await() {
            if (f.valid())
                f.wait();
        }
    } await{importing};
    for (int i = 0; i < s.rows; ++i) {
        block.push_back(s.takeRow(i));
        // A stop drops the document, so a block need not be complete at a progress point.
        bool point = !(s.split && i == 0) && s.counter->advance();
        if (block.size() >= blockRows || i == s.rows - 1) {
            auto prepared =
                std::make_shared<CalcDocument::TextBlock>(CalcDocument::prepareTexts(std::move(block)));
            block.clear();
            if (importing.valid())
                importing.get(); // the office's failure, if any, is this run's
            importing =
                std::async(std::launch::async, [doc = document_.get(), column = s.b, row = s.a + blockStart,
                                                prepared] { doc->importTexts(column, row, *prepared); });
            blockStart = i + 1;
        }
        if (point && context_->observer->progressPoint(s.counter->done(), s.counter->total())) {
            if (importing.valid())
                importing.wait();
            abort();
            return false;
        }
    }
    if (importing.valid())
        importing.get();
    return true;
}

bool CalcBackend::loadRows(Sheet& s) {
    std::unique_ptr<TextImportFile> file;
    try {
        s.startRows();
        std::optional<PreparedImport> prepared = std::move(prepared_);
        prepared_.reset();
        importWrittenEarly_ = false;
        // Written while the office started: the whole table from its first row, nothing else.
        if (prepared && prepared->a == s.a && prepared->b == s.b && prepared->width == s.width &&
            prepared->rows == s.rows && s.first == 1) {
            file = std::move(prepared->file);
            s.last = std::move(prepared->last);
            importWrittenEarly_ = true;
            for (int i = 0; i < s.rows; ++i)
                if (s.counter->advance() && progress(*s.counter))
                    return false;
        } else {
            prepared.reset();
            file = std::make_unique<TextImportFile>(connection_.officeFolder(), s.b, s.width);
            if (!writeImportRows(*file, *s.table, s.a, s.rows, s.first, s.last,
                                 [&] { return !(s.counter->advance() && progress(*s.counter)); }))
                return false;
        }
        // The texts the widths depend on are gathered while the office loads.
        auto loading = std::async(std::launch::async, [&] { return connection_.documentFromText(*file); });
        if (!s.links) {
            for (int i = 0; i < s.rows; ++i) {
                const std::size_t row = s.gridRow(i);
                for (int j = 0; j < s.width; ++j)
                    // The expanded sheet's own cells; each view is used before the table is asked again.
                    if (std::string_view t = s.table->cell(static_cast<std::size_t>(j), row); !t.empty())
                        s.keepForWidth(j, t);
            }
            s.takeWidthTexts(s.width);
        }
        document_ = loading.get();
    } catch (const CalcError& e) {
        if (e.kind == CalcError::Kind::OfficeGone)
            throw;
        // The office would not take the table that way: an empty document takes it in blocks.
        lastDetail_ = e.detail;
        file.reset();
        s.widthTexts.reset();
        s.counter->restart();
        makeDocument();
        return writeRows(s);
    }
    file.reset();
    documentPending_ = false;
    if (holdWhenMade_)
        document_->holdUpdates();
    document_->settleImportedTable({s.b, s.a, s.b + s.width - 1, s.a + s.rows - 1});
    return true;
}

void CalcBackend::makeDocument() {
    if (document_ || !documentPending_)
        return;
    document_ = connection_.newDocument(true, true);
    documentPending_ = false;
    if (holdWhenMade_)
        document_->holdUpdates();
}

std::string CalcBackend::writtenText(int column, int row) {
    constexpr int kRowsPerRead = 2048;
    if (writtenTop_ < 0 || row < writtenTop_ || row >= writtenTop_ + static_cast<int>(writtenRows_.size())) {
        writtenTop_ = row;
        writtenRows_ = document_->cellTexts(
            {writtenLeft_, row, writtenRight_, std::min(writtenBottom_, row + kRowsPerRead - 1)});
    }
    const auto& cell = writtenRows_[static_cast<std::size_t>(row - writtenTop_)]
                                   [static_cast<std::size_t>(column - writtenLeft_)];
    return cell ? *cell : document_->cellText(column, row);
}

bool CalcBackend::checkCell(int column, int row, std::string_view gridText) {
    std::string written = writtenText(column, row);
    std::string expected = transfer::validUtf8(gridText);
    if (written == expected)
        return true;
    auto& observer = *context_->observer;
    abort();
    observer.message(kLinkCheckFailedText);
    observer.message(written + " / " + expected);
    return false;
}

void CalcBackend::linkCell(int column, int row, const std::string& address, std::string_view text) {
    try {
        if (makesUrlFields(productName_))
            document_->setUrlField(column, row, linkUrl(address, linkBase_), text);
        else
            document_->setCellFormula(column, row, hyperlinkFormula(address, text));
        linked_.emplace_back(column, row);
    } catch (const CalcError& e) {
        if (e.kind == CalcError::Kind::OfficeGone)
            throw;
        lastDetail_ = e.detail;
        context_->observer->message(productName_ + "はリンク処理ができません");
    }
}

bool CalcBackend::linkPass(Sheet& s) {
    const auto& table = *s.table;
    const bool urlFields = makesUrlFields(productName_);
    writtenLeft_ = s.b;
    writtenRight_ = s.b + s.width - 1;
    writtenBottom_ = s.a + s.rows - 1;
    writtenTop_ = -1;
    writtenRows_.clear();
    linked_.clear();
    for (int i = 1; i < s.rows; ++i) {
        bool point = s.counter->advance();
        const int entry = s.last[static_cast<std::size_t>(i)];
        std::string target(table.link(s.gridRow(i)));
        if (!target.empty() && (!s.split || entry != 0)) {
            const int row = s.a + i;
            if (i == 1 && (s.split || s.first == 1) && context_->options.rootLink) {
                if (!s.split) {
                    // Link fields may start in column C; formulas keep to D onwards, as the workbook does.
                    const std::size_t firstColumn = urlFields ? 2 : 3;
                    for (const transfer::RootLinkStep& step : transfer::rootLinkWalk(
                             target, static_cast<std::size_t>(entry), static_cast<std::size_t>(s.b),
                             firstColumn, context_->pathField, context_->parentField)) {
                        const int col = s.b + static_cast<int>(step.column);
                        std::string grid = s.text(i, static_cast<int>(step.column));
                        if (!checkCell(col, row, grid))
                            return false;
                        if (step.linked)
                            linkCell(col, row, step.folder, grid);
                    }
                } else if (s.b + entry - 1 >= 2) {
                    std::string grid(s.text(i, entry - 1));
                    if (!checkCell(s.b + entry - 1, row, grid))
                        return false;
                    linkCell(s.b + entry - 1, row, transfer::linkFolderPart(target), grid);
                }
            }
            std::string grid(s.text(i, entry));
            if (!checkCell(s.b + entry, row, grid))
                return false;
            linkCell(s.b + entry, row, target, grid);
        }
        if (point && progress(*s.counter))
            return false;
    }
    writtenRows_.clear();
    try {
        document_->setLinkLook(linked_, kLinkColor, kSingleUnderline);
    } catch (const CalcError& e) {
        if (e.kind == CalcError::Kind::OfficeGone)
            throw;
        lastDetail_ = e.detail;
        context_->observer->message(productName_ + "はリンク処理ができません");
    }
    linked_.clear();
    return true;
}

void CalcBackend::nameExpandedSheet(const std::string& name) {
    if (book_) {
        book_->renameSheet(book_->sheetCount() - 1, name);
        return;
    }
    try {
        document_->setSheetName(name);
    } catch (const CalcError& e) {
        // A dead office is reported by the next step, which cannot go on without it.
        lastDetail_ = e.detail;
    }
}

bool CalcBackend::nextSheet() {
    if (book_) {
        int n = book_->sheetCount() + 1;
        while (book_->hasSheet("Sheet" + std::to_string(n)))
            ++n;
        book_->addSheet("Sheet" + std::to_string(n));
        ++sheetCounter_;
        return true;
    }
    try {
        makeDocument();
        CalcDocument& doc = *document_;
        int count = doc.sheetCount();
        if (count <= sheetCounter_) {
            // Sheet names are unique in a document; a split sheet may already carry the usual one.
            int n = count + 1;
            while (doc.hasSheet("Sheet" + std::to_string(n)))
                ++n;
            doc.insertSheet("Sheet" + std::to_string(n), count);
        }
        doc.useSheet(sheetCounter_ - 1);
        // Only a document shown while it is filled follows the sheet being written.
        if (!holdWhenMade_)
            doc.activateCurrentSheet();
        ++sheetCounter_;
        return true;
    } catch (const CalcError& e) {
        fail(e);
        return false;
    }
}

transfer::SheetNaming CalcBackend::nameSplitSheet(const std::string& name, const std::string& fallback) {
    if (book_) {
        const int last = book_->sheetCount() - 1;
        if (book_->renameSheet(last, name))
            return transfer::SheetNaming::Named;
        if (book_->renameSheet(last, fallback))
            return transfer::SheetNaming::Fallback;
        context_->observer->message(kSheetNameFailedText);
        context_->observer->status("");
        return transfer::SheetNaming::Refused;
    }
    auto tryName = [&](const std::string& candidate) {
        document_->setSheetName(candidate);
        return equalNoCase(document_->sheetName(), transfer::validUtf8(candidate));
    };
    try {
        try {
            if (tryName(name))
                return transfer::SheetNaming::Named;
        } catch (const CalcError& e) {
            if (e.kind == CalcError::Kind::OfficeGone)
                throw;
        }
        if (tryName(fallback))
            return transfer::SheetNaming::Fallback;
    } catch (const CalcError& e) {
        lastDetail_ = e.detail;
        if (e.kind == CalcError::Kind::OfficeGone)
            return transfer::SheetNaming::Refused;
    }
    context_->observer->message(kSheetNameFailedText);
    context_->observer->status("");
    return transfer::SheetNaming::Refused;
}

bool CalcBackend::finish() {
    try {
        if (book_)
            loadBook();
        makeDocument();
        // The user starts reading at the expanded sheet, not at the last split sheet written.
        if (sheetCounter_ > 2) {
            document_->useSheet(0);
            document_->activateCurrentSheet();
        }
        document_->releaseUpdates();
        if (options_.storePath.empty()) {
            // A headless office has no windows; asking it for one ends it.
            if (!options_.launch.headless)
                document_->show();
            return true;
        }
        // Stored into a staging file and put in place only when complete: an office that dies while
        // storing leaves no half-written file, and a replaced file keeps its mode, owner and links.
        FileReplacement replacement;
        if (!replacement.begin(options_.storePath)) {
            lastDetail_ = replacement.error();
            abort();
            context_->observer->message(replacement.error());
            return false;
        }
        document_->storeAsOds(replacement.stagingPath());
        if (!replacement.commit()) {
            lastDetail_ = replacement.error();
            abort();
            context_->observer->message(replacement.error());
            return false;
        }
        // The office has done its work.
        awaitStart();
        document_.reset();
        connection_.endStoredWork();
        sheetCounter_ = 1;
        return true;
    } catch (const CalcError& e) {
        fail(e);
        return false;
    }
}

void CalcBackend::dropConnection() {
    awaitStart();
    prepared_.reset();
    dropBook();
    document_.reset();
    documentPending_ = false;
    connection_.terminate();
    sheetCounter_ = 1;
}

void CalcBackend::abort() {
    awaitStart();
    prepared_.reset();
    if (options_.launch.outlivesOwner && document_ && connection_.documentCount() > 1) {
        // The office holds documents of earlier transfers, which are the user's: only the unfinished
        // one goes.
        try {
            document_->close();
        } catch (const CalcError&) {
        }
        leave();
    } else {
        dropConnection();
    }
    if (context_) {
        context_->observer->progressEnded(true);
        context_->observer->status("");
    }
}

void CalcBackend::close() {
    dropConnection();
}

bool CalcBackend::startBook(bool hidden) {
    try {
        const std::string folder = importFolderIn(connection_.officeFolder());
        bookPath_ = folder + "/document.ods";
    } catch (const CalcError& e) {
        lastDetail_ = e.detail;
        return false;
    }
    ::unlink(bookPath_.c_str());
    bookFd_ = ::open(bookPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (bookFd_ < 0) {
        // Nowhere to put the file: the sheets are written through calls instead.
        lastDetail_ = bookPath_ + ": " + std::strerror(errno);
        bookPath_.clear();
        return false;
    }
    book_ = std::make_unique<OdsBook>();
    book_->addSheet("Sheet1");
    bookHidden_ = hidden;
    patches_.clear();
    fits_.clear();
    return true;
}

void CalcBackend::dropBook() {
    book_.reset();
    if (bookFd_ >= 0)
        ::close(bookFd_);
    bookFd_ = -1;
    if (!bookPath_.empty())
        ::unlink(bookPath_.c_str());
    bookPath_.clear();
    patches_.clear();
    fits_.clear();
    firstColumns_.clear();
    filters_.clear();
    freezes_.clear();
}

bool CalcBackend::bookSheet(Sheet& s) {
    auto& observer = *context_->observer;
    const auto& o = context_->options;
    const auto& extras = o.extraColumns;
    const transfer::EntryFacts* facts = context_->facts;
    const int X = static_cast<int>(extras.size());
    const int sheetIndex = book_->sheetCount() - 1;
    const int bottom = s.a + s.rows - 1;
    int extraColumn = s.b + s.width, frameRight = s.b + s.width - 1 + X, usedRight = frameRight;
    bool spare = false;
    int fitted = s.width;
    if (s.split) {
        const transfer::SplitColumns cols = transfer::splitColumns(*s.table, s.l, s.m, s.e, extras.size());
        extraColumn = s.b + static_cast<int>(cols.extras);
        frameRight = s.b + static_cast<int>(cols.right);
        usedRight = s.b + static_cast<int>(cols.lastUsed);
        spare = cols.spare;
        fitted = static_cast<int>(cols.maxcol) + 1;
    }
    if (s.rows > 0) {
        OdsSheetLook look;
        look.frame = {s.b, s.a, spare ? usedRight : frameRight, bottom};
        look.frameRightWidth = spare ? kOdsInnerWidth : kOdsFrameWidth;
        if (spare)
            look.spare = {usedRight + 1, s.a, frameRight, bottom};
        look.standard = {s.b, s.a, s.b + s.width - 1, bottom};
        for (int k = 0; k < X; ++k) {
            if (extras[static_cast<std::size_t>(k)] == transfer::ExtraColumn::Size)
                look.columnFormats.emplace_back(extraColumn + k, OdsFormat::Size);
            else if (extras[static_cast<std::size_t>(k)] == transfer::ExtraColumn::Modified)
                look.columnFormats.emplace_back(extraColumn + k, OdsFormat::DateTime);
        }
        look.formatTop = s.a + 1;
        look.formatBottom = bottom;
        book_->setLook(std::move(look));
    }
    const bool urlFields = makesUrlFields(productName_);
    // Texts outside the table: the title and the date line, by row.
    std::vector<std::pair<int, std::string>> loose;
    if (o.titleWanted())
        loose.emplace_back(o.titleRow, s.split ? s.rawGroupName : context_->searchRoot);
    if (o.dateLine && s.lastPart)
        loose.emplace_back(s.a + s.rows, context_->dateLine);
    auto put = [&](std::vector<OdsCell>& cells, int column, int row, std::string text, std::string url = {}) {
        if (cells.size() <= static_cast<std::size_t>(column))
            cells.resize(static_cast<std::size_t>(column) + 1);
        OdsCell& cell = cells[static_cast<std::size_t>(column)];
        const bool link = !url.empty();
        if (link)
            cell.linkLook = true;
        if (!odsCanHold(text) || !odsCanHold(url)) {
            patches_.push_back({sheetIndex, column, row, std::move(text), std::move(url)});
            cell.kind = OdsCell::Empty;
            return;
        }
        cell.kind = text.empty() ? OdsCell::Empty : link ? OdsCell::Link : OdsCell::Text;
        cell.text = std::move(text);
        cell.url = std::move(url);
    };
    auto addLoose = [&](int row, std::vector<OdsCell>& cells) {
        for (auto& [r, text] : loose)
            if (r == row)
                put(cells, s.b, row, text);
    };
    std::vector<int> level(static_cast<std::size_t>(std::max(s.rows, 0)), 0);
    for (int r = 0; r < s.a; ++r) {
        std::vector<OdsCell> cells;
        addLoose(r, cells);
        if (!cells.empty())
            book_->addRow(r, cells);
    }
    s.startRows();
    std::vector<OdsCell> cells;
    FirstColumn firstColumn;
    firstColumn.sheet = sheetIndex;
    firstColumn.column = s.b;
    for (int i = 0; i < s.rows; ++i) {
        const int row = s.a + i;
        std::vector<std::string> texts = s.takeRow(i, false);
        if (s.width > 0) {
            const std::string& first = texts[0];
            if (!first.empty() &&
                std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; }))
                firstColumn.digits = std::max(firstColumn.digits, first.size());
            else if (!first.empty())
                firstColumn.texts.insert(transfer::validUtf8(first));
        }
        cells.assign(static_cast<std::size_t>(s.b), OdsCell{});
        // Levels a split sheet's group never reaches (their headers) are the cleared spare block's.
        for (int j = 0; j < std::min(s.width, fitted); ++j)
            put(cells, s.b + j, row, transfer::validUtf8(texts[static_cast<std::size_t>(j)]));
        const int entry = s.last[static_cast<std::size_t>(i)];
        if (s.links && i > 0) {
            const std::string target(s.table->link(s.gridRow(i)));
            if (!target.empty() && (!s.split || entry != 0)) {
                auto link = [&](int j, const std::string& address) {
                    put(cells, s.b + j, row, transfer::validUtf8(texts[static_cast<std::size_t>(j)]),
                        urlFields ? linkUrl(address, linkBase_) : std::string());
                };
                if (i == 1 && (s.split || s.first == 1) && o.rootLink) {
                    if (!s.split) {
                        for (const transfer::RootLinkStep& step : transfer::rootLinkWalk(
                                 target, static_cast<std::size_t>(entry), static_cast<std::size_t>(s.b), 2,
                                 context_->pathField, context_->parentField))
                            if (step.linked)
                                link(static_cast<int>(step.column), step.folder);
                    } else if (s.b + entry - 1 >= 2) {
                        link(entry - 1, transfer::linkFolderPart(target));
                    }
                }
                link(entry, target);
            }
        }
        for (int k = 0; k < X; ++k) {
            const int column = extraColumn + k;
            if (i == 0) {
                put(cells, column, row,
                    std::string(transfer::extraColumnHeader(extras[static_cast<std::size_t>(k)])));
                continue;
            }
            if (!facts)
                continue;
            transfer::ExtraCell cell =
                transfer::extraCell(*facts, s.gridRow(i) - 1, extras[static_cast<std::size_t>(k)]);
            if (cell.kind == transfer::ExtraCell::Text) {
                put(cells, column, row, transfer::validUtf8(cell.text));
            } else if (cell.kind != transfer::ExtraCell::Empty) {
                if (cells.size() <= static_cast<std::size_t>(column))
                    cells.resize(static_cast<std::size_t>(column) + 1);
                cells[static_cast<std::size_t>(column)].kind = OdsCell::Number;
                cells[static_cast<std::size_t>(column)].number = cell.number;
            }
        }
        addLoose(row, cells);
        int lv = 0;
        if (o.outline && i > 0) {
            if (!s.split)
                lv = transfer::outlineLevel(static_cast<std::size_t>(entry), context_->outlineRootColumn);
            else if (entry > 0)
                lv = transfer::outlineLevel(s.l + static_cast<std::size_t>(entry) - 1, s.l);
        }
        book_->addRow(row, cells, lv);
        if (!(s.split && i == 0) && s.counter->advance() && progress(*s.counter))
            return false;
        // The link pass of the other way has its own share of the progress.
        if (s.links && i > 0 && s.counter->advance() && progress(*s.counter))
            return false;
    }
    for (auto& [r, text] : loose)
        if (r >= s.a + s.rows) {
            std::vector<OdsCell> after;
            addLoose(r, after);
            book_->addRow(r, after);
        }
    observer.progressEnded(false);
    if (s.rows > 0) {
        const bool extrasFitted = X > 0 && extraColumn == s.b + fitted;
        fits_.push_back({sheetIndex, s.b + 1, s.b + fitted - 1 + (extrasFitted ? X : 0), 0});
        firstColumns_.push_back(std::move(firstColumn));
        if (X > 0 && !extrasFitted)
            fits_.push_back({sheetIndex, extraColumn, extraColumn + X - 1, 0});
        // The filter goes on after the widths are fitted, which its buttons would widen; frozen panes
        // need the view, which a document loaded as a template does not take from the file.
        if (o.autoFilter)
            filters_.push_back({sheetIndex, {s.b, s.a, usedRight, bottom}});
        // The header row and the row numbers (and D/F on the expanded sheet) stay in view.
        if (o.freezeHeader)
            freezes_.push_back({sheetIndex, s.b + (s.split ? 1 : 2), s.a + 1});
    }
    (void)level;
    if (!s.split)
        observer.progressEnded(true);
    return true;
}

static std::string digitRun(char digit, std::size_t n) {
    return std::string(n, digit);
}

void CalcBackend::sizeFirstColumns(OdsBook& book) {
    std::set<std::string> wanted;
    for (const FirstColumn& f : firstColumns_) {
        wanted.insert(f.texts.begin(), f.texts.end());
        // Any number of that many digits is at most as wide as the widest run of one digit.
        for (char d = '0'; d <= '9' && f.digits > 0; ++d)
            wanted.insert(digitRun(d, f.digits));
    }
    std::vector<std::string> missing;
    for (const std::string& t : wanted)
        if (!measured_.count(t))
            missing.push_back(t);
    if (!missing.empty()) {
        // A document of its own, as the book's is not loaded yet.
        std::unique_ptr<CalcDocument> scratch = connection_.newDocument(true, true);
        struct Close {
            CalcDocument& doc;
            ~Close() {
                try {
                    doc.close();
                } catch (const CalcError&) {
                }
            }
        } close{*scratch};
        const std::vector<int> widths = scratch->fittedWidths(missing);
        for (std::size_t k = 0; k < missing.size(); ++k)
            measured_[missing[k]] = widths[k];
    }
    for (const FirstColumn& f : firstColumns_) {
        int width = 0;
        for (const std::string& t : f.texts)
            width = std::max(width, measured_[t]);
        for (char d = '0'; d <= '9' && f.digits > 0; ++d)
            width = std::max(width, measured_[digitRun(d, f.digits)]);
        if (width > 0)
            book.setLeadingWidth(f.sheet, f.column + 1, width);
        else
            fits_.push_back({f.sheet, f.column, f.column, f.column});
    }
    firstColumns_.clear();
}

void CalcBackend::loadBook() {
    std::unique_ptr<OdsBook> book = std::move(book_);
    // The file goes once the office has it, and also when anything on the way fails.
    struct Remove {
        std::string path;
        int fd;
        ~Remove() {
            if (fd >= 0)
                ::close(fd);
            ::unlink(path.c_str());
        }
    } remove{bookPath_, bookFd_};
    bookFd_ = -1;
    bookPath_.clear();
    book->setActiveSheet(0);
    sizeFirstColumns(*book);
    bool written = book->write(remove.fd);
    int err = written ? 0 : book->error();
    if (::close(remove.fd) != 0 && written) {
        written = false;
        err = errno;
    }
    remove.fd = -1;
    if (!written)
        throw CalcError(CalcError::Kind::Other, kWorkFileText, remove.path + ": " + std::strerror(err));
    book.reset();
    document_ = connection_.documentFromFile(remove.path, bookHidden_);
    if (holdWhenMade_)
        document_->holdUpdates();
    document_->fitSheets(fits_);
    document_->setAutoFilters(filters_);
    for (const auto& f : freezes_) {
        document_->useSheet(f.sheet);
        document_->freezeAt(f.column, f.row);
    }
    for (const Patch& p : patches_) {
        document_->useSheet(p.sheet);
        if (p.url.empty())
            document_->setCellText(p.column, p.row, p.text);
        else
            document_->setUrlField(p.column, p.row, p.url, p.text);
    }
    patches_.clear();
    fits_.clear();
    filters_.clear();
    freezes_.clear();
}

} // namespace darvick::calc
